// The rules of the accounts page that need no window: the check of the
// servers form before anything is sent, the reading of the form's security
// choices and POP3 delay, and what a failed provider sign-in means for the
// user (cancelled, timed out, refused by the organisation, other).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/accounts/server_settings.h"
#include "base/error.h"

namespace kelv::app::accounts {

// The servers form as the page hands it over (ports as typed).
struct ServersForm {
  std::string incoming_host;
  std::string incoming_port;
  int incoming_security = 0;
  std::string outgoing_host;
  std::string outgoing_port;
  int outgoing_security = 0;
};

// The servers of a valid form, or the code of the first field that is
// wrong, in the order incoming host, incoming port, outgoing host,
// outgoing port: "imap-host", "imap-port", "smtp-host", "smtp-port".
// Hosts and ports are read as the account setup reads them.
std::expected<core::commands::accounts::ServerSettings, std::string> read_servers_form(
    const ServersForm& form, core::records::IncomingProtocol protocol);

// The security choice of the form: 0 SSL/TLS, 1 STARTTLS, 2 none; any other
// number reads as SSL/TLS.
core::records::Security security_of_choice(int choice);

// The POP3 deletion delay chosen on the page: none (keep the server copy)
// for 0 days or fewer.
std::optional<std::uint32_t> pop3_delete_after(int days);

// Why a provider sign-in failed, as the setup and the sign-in repair show it.
enum class SignInFailureKind : int {
  Cancelled = 0,
  TimedOut = 1,
  GoogleRefused = 2,
  MicrosoftConsentNeeded = 3,
  Other = 4,
};
SignInFailureKind classify_sign_in_failure(std::string_view error_text, std::string_view provider);

// The repair view's notice text for a failed provider sign-in: the error's
// own text when the core wrote it for the user (its refusals of a sign-in
// that does not belong to the account or whose session expired, and the
// browser's cancel or silence), the failure's cause (failure_notice_text)
// for the words of a server, the network or the local storage.
std::string sign_in_repair_notice_text(const core::CoreError& error, std::string_view provider);

// The six colours the address editor offers, "#rrggbb"; an index outside
// 0..4 is the last one.
std::string_view address_colour_choice(int index);

// A colour text the address editor may store: "#" and six hexadecimal
// digits, given back in lower case.
std::optional<std::string> checked_colour(std::string_view text);

}  // namespace kelv::app::accounts
