/*
 * Turns accounts and addresses into JSON arrays, one object per element in input order; an absent
 * optional becomes an explicit null, so every record of a kind has the same keys.
 */
#include "core/collections/protocol_conversions.h"

#include <array>

#include "core/mail/imap/credentials.h"
#include "core/mail/smtp/reply.h"
#include "base/text/header_text.h"

namespace kelv::core::collections {

namespace text = base::text;

nlohmann::json bridge_account_records(const std::vector<records::Account>& accounts) {
  // A default json value is null, so starting from array() makes an empty account list give [].
  auto out = nlohmann::json::array();
  for (const auto& a : accounts) {
    nlohmann::json r;
    r["id"] = a.id;
    r["email"] = a.email;
    r["displayName"] = a.displayName ? nlohmann::json(*a.displayName) : nlohmann::json(nullptr);
    r["color"] = a.color ? nlohmann::json(*a.color) : nlohmann::json(nullptr);
    // Google OAuth accounts stay in this array and are only marked; bridge_account_ids is what
    // leaves them out.
    r["excluded"] = mail::imap::account_is_google_oauth(a);
    out.push_back(std::move(r));
  }
  return out;
}

nlohmann::json bridge_address_records(const std::vector<BridgeAddress>& addresses) {
  auto out = nlohmann::json::array();
  for (const auto& a : addresses) {
    out.push_back({{"email", a.email}, {"name", a.name ? nlohmann::json(*a.name) : nlohmann::json(nullptr)}});
  }
  return out;
}

}  // namespace kelv::core::collections
