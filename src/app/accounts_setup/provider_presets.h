// The built-in table of mail providers and the servers proposed for an
// address before any detection: the provider's own servers when the
// address's domain is one of its domains, otherwise a guess from the domain.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/account.h"

namespace kelv::app::accounts_setup {

using core::records::IncomingProtocol;
using core::records::Security;

struct ProviderPreset {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> domains;
  std::string_view imapHost;
  std::uint16_t imapPort = 993;
  Security imapSecurity = Security::Ssl;
  std::string_view smtpHost;
  std::uint16_t smtpPort = 465;
  Security smtpSecurity = Security::Ssl;
};

// The servers proposed for an address (always IMAP when built from the
// table or the guess).
struct ServerPair {
  std::string imapHost;
  std::string smtpHost;
  std::uint16_t imapPort = 993;
  std::uint16_t smtpPort = 465;
  IncomingProtocol protocol = IncomingProtocol::Imap;
  Security imapSecurity = Security::Ssl;
  Security smtpSecurity = Security::Ssl;
  bool operator==(const ServerPair&) const = default;
};

// The sixteen rows, first match wins.
std::span<const ProviderPreset> provider_presets();

// The part after the first "@" up to the next "@" (or the end), trimmed and
// ASCII lower-cased; "" without "@".
std::string domain_of_address(std::string_view address);

// Exact match of the lower-cased domain against every row, then the shape
// rule of the consumer Microsoft domains (hotmail.fr, live.co.uk, ...).
const ProviderPreset* preset_for_domain(std::string_view domain);

ServerPair make_server_pair(std::string imap_host, std::uint16_t imap_port, Security imap_security,
                            std::string smtp_host, std::uint16_t smtp_port, Security smtp_security);

struct Suggestion {
  const ProviderPreset* preset = nullptr;
  ServerPair servers;
};
// The preset's servers, or imap./smtp. + domain on 993/465 over TLS (the
// reserved example.com standing in for an empty domain).
Suggestion suggest_servers(std::string_view address);

// What a server detection found, as far as the setup reads it.
struct DetectedSide {
  bool incomingFound = false;
  bool smtpFound = false;
  std::optional<std::string> provider;  // "google" / "microsoft" when the servers are theirs
};

// Each side the detection found replaces that side of the pair.
ServerPair merge_detected_servers(ServerPair pair, const ServerPair& detected, const DetectedSide& found);

// "google" or "microsoft" when the address can use that provider's
// built-in sign-in; none otherwise.
std::optional<std::string> oauth_provider_for(std::string_view address, const ServerPair* detected,
                                              const DetectedSide* found);

}  // namespace kelv::app::accounts_setup
