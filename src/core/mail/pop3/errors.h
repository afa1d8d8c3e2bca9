// The POP3 client's failures, as table texts rendered where they are shown
// (French, English, German). Protocol failures are `Pop3` errors, refusals and time-outs the
// classified mail errors whose text begins with "POP3: ".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace kelv::core::mail::pop3 {

// The name of a step in refusal texts: a command's own word ("USER"), shown
// as it is, or a table text (the greeting), rendered with the refusal.
struct StepName {
  StepName(std::string_view word) : arg{std::string(word), {}} {}
  StepName(const char* word) : StepName(std::string_view(word)) {}
  StepName(const std::string& word) : StepName(std::string_view(word)) {}
  StepName(base::texts::CoreText text) : arg{{}, {base::texts::CodedText{text}}} {}
  base::texts::TextArg arg;
};

CoreError timed_out();                  // Mail/Timeout "POP3: délai dépassé"
CoreError connect_timed_out(std::string_view host, std::uint16_t port);
CoreError connect_failed(std::string_view host, std::uint16_t port, std::string_view reason);
CoreError closed_by_server();           // Pop3 "connexion fermée par le serveur"
CoreError closed_mid_reply();           // Pop3 "connexion fermée au milieu d'une réponse"
CoreError line_too_long();              // Pop3 "ligne de réponse trop longue"
CoreError message_too_large();          // Pop3 "message trop volumineux"
CoreError data_before_tls();            // Pop3 "données inattendues avant TLS"
CoreError unencrypted_refused();        // Invalid "POP3 non chiffré désactivé ..."
CoreError unsafe_command_argument();    // Invalid: CR, LF or NUL in a command argument
CoreError refused(const StepName& name, std::string_view detail);  // Mail/Refused "POP3: {} refusé : {}"
CoreError xoauth2_refused(std::string_view detail);                 // Pop3 "XOAUTH2 refusé : {}"
CoreError io_error(const std::error_code& ec);  // Io: the socket's own error

// Names of the sign-in steps in refusal texts.
base::texts::CoreText greeting_name();  // "accueil"
base::texts::CoreText pass_name();      // "authentification"

// What the user is told when a fetch left messages on the server that it
// will not try again (too large, or refused by the server).
base::texts::CodedText undownloadable_text(std::uint64_t count);

// True for the errors message_too_large() makes.
bool is_message_too_large(const CoreError& e);

}  // namespace kelv::core::mail::pop3
