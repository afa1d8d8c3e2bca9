/*
 * Compares organisational domains to pick out detected hosts that need the user's consent, and
 * reports whether either side lacks encryption.
 */
#include "app/accounts_setup/server_trust.h"

#include "base/text/header_text.h"
#include "base/text/idna.h"

namespace kelv::app::accounts_setup {

std::vector<std::string> foreign_hosts(std::string_view address, const ServerPair& servers, ServerOrigin origin) {
  std::vector<std::string> out;
  if (origin != ServerOrigin::Detected) return out;
  const auto own = base::text::organizational_domain(domain_of_address(address));
  for (const auto& host : {servers.imapHost, servers.smtpHost}) {
    const auto org = base::text::organizational_domain(base::text::ascii_lower(host));
    // An address without a usable domain has nothing to match, so its detected hosts are then
    // listed as foreign.
    if (!own.empty() && org == own) continue;
    bool seen = false;
    // One host often serves both sides; it is named once.
    for (const auto& h : out) seen |= h == host;
    if (!seen) out.push_back(host);
  }
  return out;
}

bool uses_unencrypted(const ServerPair& servers) {
  return servers.imapSecurity == Security::None || servers.smtpSecurity == Security::None;
}

}  // namespace kelv::app::accounts_setup
