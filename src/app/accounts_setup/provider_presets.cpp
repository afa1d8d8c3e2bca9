/*
 * Turns an address into proposed mail servers: the domain is cut out and lower-cased, looked up in
 * a fixed table, tried against a pattern for Microsoft's country domains, and failing both used to
 * build guessed host names. What a detection finds can then be laid over the proposal, incoming
 * and outgoing side separately. The choice of a browser sign-in reuses the same domain lookup,
 * after the detection's own evidence.
 */
#include "app/accounts_setup/provider_presets.h"

#include <array>

#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::app::accounts_setup {
namespace {

using base::text::ascii_lower;

constexpr auto S = Security::Ssl;
constexpr auto T = Security::Starttls;

// Configuration data: the providers' published mail domains and servers.
const std::vector<ProviderPreset>& table() {
  // Built on the first call and not changed afterwards, so pointers to rows and spans over them
  // stay valid until the program ends. The ids "gmail" and "outlook" are compared by name further
  // down and have to change together with those places.
  static const std::vector<ProviderPreset> rows{
      {"sarvena", "Sarvena / Tellvane (Mailcow)", {"sarvena.email", "kelvaran.app"}, "mail.kelvaran.app", 993, S,
       "mail.kelvaran.app", 465, S},
      {"gmail", "Gmail / Google Workspace", {"gmail.com", "googlemail.com"}, "imap.gmail.com", 993, S,
       "smtp.gmail.com", 465, S},
      {"outlook", "Outlook.com / Office 365",
       {"outlook.com", "hotmail.com", "live.com", "msn.com", "outlook.fr", "hotmail.fr", "live.fr", "office365.com",
        "microsoft.com"},
       "outlook.office365.com", 993, S, "smtp.office365.com", 587, T},
      {"icloud", "iCloud", {"icloud.com", "me.com", "mac.com"}, "imap.mail.me.com", 993, S, "smtp.mail.me.com", 587, T},
      {"yahoo", "Yahoo Mail", {"yahoo.com", "yahoo.fr", "ymail.com", "rocketmail.com"}, "imap.mail.yahoo.com", 993, S,
       "smtp.mail.yahoo.com", 465, S},
      {"fastmail", "Fastmail", {"fastmail.com", "fastmail.fm", "messagingengine.com"}, "imap.fastmail.com", 993, S,
       "smtp.fastmail.com", 465, S},
      {"protonbridge", "ProtonMail (Bridge local)", {"proton.me", "protonmail.com", "pm.me"}, "127.0.0.1", 1143, T,
       "127.0.0.1", 1025, T},
      {"infomaniak", "Infomaniak", {"ik.me", "ikmail.com", "etik.com", "infomaniak.com"}, "mail.infomaniak.com", 993,
       S, "mail.infomaniak.com", 465, S},
      {"ovh", "OVH", {"ovh.com", "ovh.net", "ovhcloud.com"}, "ssl0.ovh.net", 993, S, "ssl0.ovh.net", 465, S},
      {"free", "Free", {"free.fr"}, "imap.free.fr", 993, S, "smtp.free.fr", 465, S},
      {"orange", "Orange / Wanadoo", {"orange.fr", "wanadoo.fr"}, "imap.orange.fr", 993, S, "smtp.orange.fr", 465, S},
      {"sfr", "SFR / Neuf", {"sfr.fr", "neuf.fr"}, "imap.sfr.fr", 993, S, "smtp.sfr.fr", 465, S},
      {"laposte", "La Poste", {"laposte.net"}, "imap.laposte.net", 993, S, "smtp.laposte.net", 465, S},
      {"gmx", "GMX", {"gmx.com", "gmx.net", "gmx.de", "gmx.fr"}, "imap.gmx.com", 993, S, "mail.gmx.com", 465, S},
      {"zoho", "Zoho Mail", {"zoho.com", "zohomail.com", "zoho.eu", "zohomail.eu"}, "imap.zoho.com", 993, S,
       "smtp.zoho.com", 465, S},
      {"aol", "AOL", {"aol.com", "aol.fr"}, "imap.aol.com", 993, S, "smtp.aol.com", 465, S},
  };
  return rows;
}

// First labels of the consumer Microsoft domains, for the country forms
// (hotmail.co.uk, live.be, outlook.com.br ...).
constexpr std::array<std::string_view, 3> kMicrosoftLabels{"outlook", "hotmail", "live"};
// Microsoft's IMAP and SMTP servers, which make any domain a Microsoft one.
constexpr std::array<std::string_view, 4> kMicrosoftHosts{"outlook.office365.com", "smtp.office365.com",
                                                          "imap-mail.outlook.com", "smtp-mail.outlook.com"};

// Both bounds are inclusive. Capitals, digits, dots and hyphens fail, so the caller passes text
// that is already lower-cased.
bool lower_letters(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// Splits at the first dot: "hotmail.co.uk" becomes "hotmail" and "co.uk", which is too long for
// the short ending but leaves "uk" once "co." is removed. "mail.live.com" fails because its first
// label is "mail".
bool microsoft_shape(std::string_view domain) {
  const auto dot = domain.find('.');
  if (dot == std::string_view::npos) return false;
  const auto first = domain.substr(0, dot);
  const auto rest = domain.substr(dot + 1);
  bool known = false;
  for (auto l : kMicrosoftLabels) known |= first == l;
  if (!known) return false;
  if (lower_letters(rest, 2, 3)) return true;
  // The dot in each prefix keeps them apart: "com.br" does not start with "co.", so only "com." is
  // removed from it.
  for (std::string_view second : {"co.", "com."}) {
    if (rest.starts_with(second) && lower_letters(rest.substr(second.size()), 2, 2)) return true;
  }
  return false;
}

}  // namespace

std::span<const ProviderPreset> provider_presets() { return table(); }

std::string domain_of_address(std::string_view address) {
  const auto at = address.find('@');
  if (at == std::string_view::npos) return {};
  auto rest = address.substr(at + 1);
  if (const auto next = rest.find('@'); next != std::string_view::npos) rest = rest.substr(0, next);
  return ascii_lower(base::text::trim_unicode_space(rest));
}

// The result points into the table and is not the caller's to free; null means no provider is
// known, which is also the answer for an empty domain.
const ProviderPreset* preset_for_domain(std::string_view domain) {
  const auto d = ascii_lower(domain);
  for (const auto& row : table())
    for (auto candidate : row.domains)
      if (candidate == d) return &row;
  if (microsoft_shape(d)) {
    // The row is found by its id, not its position, so the table can be reordered.
    for (const auto& row : table())
      if (row.id == "outlook") return &row;
  }
  return nullptr;
}

// The protocol starts as IMAP whatever the port; a caller with POP3 servers sets it on the
// returned pair, as the setup controller does.
ServerPair make_server_pair(std::string imap_host, std::uint16_t imap_port, Security imap_security,
                            std::string smtp_host, std::uint16_t smtp_port, Security smtp_security) {
  ServerPair p;
  p.imapHost = std::move(imap_host);
  p.imapPort = imap_port;
  p.imapSecurity = imap_security;
  p.smtpHost = std::move(smtp_host);
  p.smtpPort = smtp_port;
  p.smtpSecurity = smtp_security;
  p.protocol = IncomingProtocol::Imap;
  return p;
}

Suggestion suggest_servers(std::string_view address) {
  const auto domain = domain_of_address(address);
  if (const auto* preset = preset_for_domain(domain)) {
    return {preset, make_server_pair(std::string(preset->imapHost), preset->imapPort, preset->imapSecurity,
                                     std::string(preset->smtpHost), preset->smtpPort, preset->smtpSecurity)};
  }
  // Without a substitute the guessed hosts would be a bare "imap." and "smtp.".
  const std::string d = domain.empty() ? std::string("example.com") : domain;
  return {nullptr, make_server_pair("imap." + d, 993, Security::Ssl, "smtp." + d, 465, Security::Ssl)};
}

// Works on its own copy, so the caller can still compare the result with the first proposal. The
// protocol belongs to the incoming side: when only SMTP was found, it stays with the incoming host
// it was proposed for.
ServerPair merge_detected_servers(ServerPair pair, const ServerPair& detected, const DetectedSide& found) {
  if (found.incomingFound) {
    pair.imapHost = detected.imapHost;
    pair.imapPort = detected.imapPort;
    pair.imapSecurity = detected.imapSecurity;
    pair.protocol = detected.protocol;
  }
  if (found.smtpFound) {
    pair.smtpHost = detected.smtpHost;
    pair.smtpPort = detected.smtpPort;
    pair.smtpSecurity = detected.smtpSecurity;
  }
  return pair;
}

// Evidence is taken from strongest to weakest: the provider the detection named, then the hosts it
// found, then the address's domain. Both pointers may be null, as they are before a detection has
// run. Whether this build offers the sign-in is checked by the caller.
std::optional<std::string> oauth_provider_for(std::string_view address, const ServerPair* detected,
                                              const DetectedSide* found) {
  if (found && found->provider && (*found->provider == "google" || *found->provider == "microsoft"))
    return *found->provider;
  // Hosts count only if at least one side was found. This is how a company domain with its mail at
  // outlook.office365.com gets "microsoft" although the table does not know the domain.
  if (detected && found && (found->incomingFound || found->smtpFound)) {
    for (const auto& host : {detected->imapHost, detected->smtpHost}) {
      const auto h = ascii_lower(base::text::trim_unicode_space(host));
      for (auto ms : kMicrosoftHosts)
        if (h == ms) return std::string("microsoft");
    }
  }
  // Also reached when a detection ran but pointed to neither provider; the other presets have no
  // browser sign-in and end with none.
  if (const auto* preset = preset_for_domain(domain_of_address(address))) {
    if (preset->id == "gmail") return std::string("google");
    if (preset->id == "outlook") return std::string("microsoft");
  }
  return std::nullopt;
}

}  // namespace kelv::app::accounts_setup
