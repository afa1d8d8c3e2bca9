// What the SMTP client writes on the wire: envelope addresses checked before
// they enter a command, ESMTP parameter values in xtext (RFC 3461 4), and
// the message body with its line ends made CR LF and dot-stuffed
// (RFC 5321 4.5.2).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::core::mail::smtp {

// An address may stand between "<" and ">" of MAIL FROM / RCPT TO: no
// control character, space, "<" or ">" (they would end or forge the
// command), and at most 512 bytes. The error names the reason.
std::expected<void, std::string> check_envelope_address(std::string_view address);

// xtext: "+", "=", and bytes outside 33..126 become "+" and two upper-case
// hex digits.
std::string xtext_encode(std::string_view value);

using EsmtpParams = std::vector<std::pair<std::string, std::string>>;
// " NAME=xtext(value)" for each parameter (" NAME" when the value is empty).
std::string format_params(const EsmtpParams& params);

// The body as it goes after DATA: every CR LF, bare LF and lone CR becomes
// CR LF, a line starting with "." gets a second one, and the result ends
// with CR LF "." CR LF. Normalising before stuffing keeps a bare-LF "."
// line from ending the data early at a server that reads LF alone as a
// line end (SMTP smuggling).
std::string dot_stuff(std::string_view body);

// True when any byte is 0x80 or above.
bool has_8bit(std::string_view bytes);

}  // namespace kelv::core::mail::smtp
