// Collection rules of the IMAP commands, the automatic address
// verification, the web bridge, the browser pairing, the maker's directory
// and the remote-image prefetch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/crypto/pairing.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "shim/lifetimebound.h"

namespace kelv::core::collections {

std::vector<std::string> u32_list_to_strings(const std::vector<std::uint32_t>& uids);

// UIDs of `found` whose pair (key, UID) is not among the examined ones; the
// key (the folder the UIDs belong to) compares byte for byte.
std::vector<std::uint32_t> unexamined_uids(const std::vector<std::uint32_t>& found, std::string_view key,
                                           const std::set<std::pair<std::string, std::uint32_t>>& examined);

// The string items of the bridge's "entries", each cut to 320 characters.
std::vector<std::string> bridge_block_entries(const nlohmann::json& entries);
// Ids of the accounts that are not Google OAuth accounts.
std::vector<std::string> bridge_account_ids(const std::vector<records::Account>& accounts);
struct BridgeHit {
  std::string account_id;
  records::MailListItem item;
};
// Drops the hits (anything with an `account_id`) of accounts not in
// `account_ids`; the others keep their order.
template <class Hit>
void hits_of_accounts(std::vector<Hit>& hits, const std::vector<std::string>& account_ids) {
  std::erase_if(hits, [&](const Hit& h) {
    return std::find(account_ids.begin(), account_ids.end(), h.account_id) == account_ids.end();
  });
}

struct PendingPairing {
  std::string id;
  crypto::EphPub keys;
};
// The first pairing whose check code equals the typed code (both read with
// the code-reading rules); pairings whose keys do not decode never match.
const PendingPairing* find_pending_pairing(const std::vector<PendingPairing>& pairings KELV_LIFETIMEBOUND, std::string_view typed);

struct ServiceEntry {
  std::string text;
  bool flag = false;
};
std::vector<std::string> flagged_record_names(const std::vector<ServiceEntry>& entries);
std::vector<std::string> unflagged_entry_texts(const std::vector<ServiceEntry>& entries);

// http(s) URLs (scheme checked after trimming, ASCII case ignored), the
// first of each image-cache key (SHA-256 of the URL as given).
std::vector<std::string> fetchable_image_urls(const std::vector<std::string>& urls,
                                              std::unordered_set<std::string>& keys);

}  // namespace kelv::core::collections
