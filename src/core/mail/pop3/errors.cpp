/*
 * Builds the POP3 client's errors from table texts, so that the wording is chosen where they are
 * shown. The kind matters to callers as much as the text: sign-in classification and the size test
 * both branch on it.
 */
#include "core/mail/pop3/errors.h"

#include <fmt/format.h>

#include "core/mail/pop3/failures.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::pop3 {

using base::texts::CoreText;

CoreError timed_out() { return net::mail_error(net::MailErrorKind::Timeout, CoreText::Pop3_pop3_timed_out); }

CoreError connect_timed_out(std::string_view host, std::uint16_t port) {
  return net::mail_error(net::MailErrorKind::Timeout,
                         base::texts::coded(CoreText::Pop3_pop3_connection_to_timed_out, host, port));
}

// Unlike the timed-out form above, this is a plain Pop3 error, so callers can tell an unreachable
// server from a slow one.
CoreError connect_failed(std::string_view host, std::uint16_t port, std::string_view reason) {
  return CoreError::pop3(base::texts::coded(CoreText::Pop3_connection_to, host, port, reason));
}

CoreError closed_by_server() { return CoreError::pop3(CoreText::Pop3_connection_closed_by_the_server); }

CoreError closed_mid_reply() { return CoreError::pop3(CoreText::Pop3_connection_closed_in_the_middle_of); }

CoreError line_too_long() { return CoreError::pop3(CoreText::Pop3_response_line_too_long); }

CoreError message_too_large() { return CoreError::pop3(CoreText::Pop3_message_too_large); }

// Compares the kind and the table key rather than the rendered words, so the answer does not
// depend on the language.
bool is_message_too_large(const CoreError& e) {
  return e.kind == ErrorKind::Pop3 && e.is(CoreText::Pop3_message_too_large);
}

CoreError data_before_tls() { return CoreError::pop3(CoreText::Pop3_unexpected_data_before_tls); }

CoreError unencrypted_refused() {
  return CoreError::invalid(CoreText::Pop3_unencrypted_pop3_is_disabled_for_security);
}

CoreError unsafe_command_argument() { return CoreError::invalid(CoreText::Pop3_pop3_line_break_or_nul_character); }

// Made by pop3_error, so it is already prefixed and classified as Refused.
CoreError refused(const StepName& name, std::string_view detail) {
  return pop3_error(base::texts::coded(CoreText::Pop3_refused, name.arg, detail));
}

// A Pop3 error without the prefix; pop3_classify_sign_in_refusal adds it when it turns this into a
// refused sign-in.
CoreError xoauth2_refused(std::string_view detail) {
  return CoreError::pop3(base::texts::coded(CoreText::Pop3_xoauth2_refused, detail));
}

base::texts::CodedText undownloadable_text(std::uint64_t count) {
  // One message has a sentence of its own; other counts, zero included, use the text that takes
  // the number.
  if (count == 1) return CoreText::Pop3_n_1_pop3_message_left_on_the;
  return base::texts::coded(CoreText::Pop3_pop3_messages_left_on_the_server, count);
}

CoreError io_error(const std::error_code& ec) { return CoreError::io(ec); }

CoreText greeting_name() { return CoreText::Pop3_greeting; }
CoreText pass_name() { return CoreText::Pop3_authentication; }

}  // namespace kelv::core::mail::pop3
