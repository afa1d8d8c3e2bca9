/*
 * Turns typed text into checked values: each parser trims its input first and answers nullopt when
 * it is unusable. The form reader chains the host and port parsers, stops at the first refusal and
 * otherwise builds a ServerPair. The functions share no state, so they can be called in any order.
 */
#include "app/accounts_setup/setup_form.h"

#include "base/text/unicode.h"
#include "core/net/tls_stream.h"

namespace kelv::app::accounts_setup {

using base::text::trim_unicode_space;

std::optional<std::string> checked_address(std::string_view typed) {
  const auto a = trim_unicode_space(typed);
  const auto at = a.find('@');
  // Text without an "@", empty text included, is refused by the first test, so front() and back()
  // never see an empty view.
  if (at == std::string_view::npos || a.front() == '@' || a.back() == '@') return std::nullopt;
  return std::string(a);
}

bool address_in_use(std::string_view address, const std::vector<std::string>& configured) {
  const std::string wanted = base::text::lower_full(trim_unicode_space(address));
  for (const auto& c : configured) {
    if (base::text::lower_full(trim_unicode_space(c)) == wanted) return true;
  }
  return false;
}

std::optional<std::uint16_t> parse_port_text(std::string_view typed) {
  auto t = trim_unicode_space(typed);
  // A decimal number, with an optional leading "+"; nothing listens on
  // port 0.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so `value` can't overflow however long the text is: "65536" gives
    // 6553, then 65536, and is refused.
    if (value > 65535) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> parse_host(std::string_view typed) {
  const auto t = trim_unicode_space(typed);
  if (t.empty() || !core::net::check_server_name(t)) return std::nullopt;
  return std::string(t);
}

Security security_of_index(int index) {
  if (index == 1) return Security::Starttls;
  if (index == 2) return Security::None;
  return Security::Ssl;
}

// Inverse of security_of_index for 0 to 2; an index such as 7 becomes Ssl and comes back as 0.
int index_of_security(Security s) { return s == Security::Starttls ? 1 : s == Security::None ? 2 : 0; }

std::expected<ServerPair, NoticeKind> read_server_form(const ServerForm& form) {
  auto imap_host = parse_host(form.imapHost);
  if (!imap_host) return std::unexpected(NoticeKind::ImapHostInvalid);
  auto imap_port = parse_port_text(form.imapPort);
  if (!imap_port) return std::unexpected(NoticeKind::ImapPortInvalid);
  auto smtp_host = parse_host(form.smtpHost);
  if (!smtp_host) return std::unexpected(NoticeKind::SmtpHostInvalid);
  auto smtp_port = parse_port_text(form.smtpPort);
  if (!smtp_port) return std::unexpected(NoticeKind::SmtpPortInvalid);
  auto pair = make_server_pair(std::move(*imap_host), *imap_port, security_of_index(form.imapSecurity),
                               std::move(*smtp_host), *smtp_port, security_of_index(form.smtpSecurity));
  // Set once the pair is built, since make_server_pair isn't given the protocol; any value but 1
  // reads as IMAP.
  pair.protocol = form.protocol == 1 ? IncomingProtocol::Pop3 : IncomingProtocol::Imap;
  return pair;
}

}  // namespace kelv::app::accounts_setup
