// The checks of what the user typed in the setup: the address, the
// password and the manual server form. Each refusal is the notice kind the
// setup shows for it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts_setup/provider_presets.h"
#include "app/texts/status_texts.h"

namespace kelv::app::accounts_setup {

using texts::NoticeKind;

// The trimmed address when it holds an "@" that is neither first nor last.
std::optional<std::string> checked_address(std::string_view typed);

// The address is one of the configured ones, letter case aside (an
// address is the same mailbox whatever the case it is typed in).
bool address_in_use(std::string_view address, const std::vector<std::string>& configured);

// A port typed in the address editor's servers form: surrounding blanks
// ignored, then one to five of the digits 0-9 (no sign), a value from 1 to
// 65535.
std::optional<std::uint16_t> parse_port_text(std::string_view typed);
// A port typed in the setup's server form: surrounding blanks ignored, an
// optional leading "+", then decimal digits (leading zeros allowed) of a
// value from 1 to 65535.
std::optional<std::uint16_t> parse_setup_port_text(std::string_view typed);

// A server host as typed: trimmed, not empty, and usable as a TLS server
// name (a DNS name or an IP address).
std::optional<std::string> parse_host(std::string_view typed);

// 0 SSL/TLS, 1 STARTTLS, 2 none; any other index reads as SSL/TLS.
Security security_of_index(int index);
int index_of_security(Security s);

// The manual form as the view holds it.
struct ServerForm {
  std::string imapHost;
  std::string imapPort;
  int imapSecurity = 0;
  std::string smtpHost;
  std::string smtpPort;
  int smtpSecurity = 0;
  int protocol = 0;  // 0 IMAP, 1 POP3
};

// The servers of a filled form, or the first field that is wrong
// (ImapHostInvalid, ImapPortInvalid, SmtpHostInvalid, SmtpPortInvalid in that order).
std::expected<ServerPair, NoticeKind> read_server_form(const ServerForm& form);

}  // namespace kelv::app::accounts_setup
