// Collection rules of the mail sessions, the automatic address
// verification, the web bridge, the browser pairing, the maker's directory
// and the remote-image prefetch.
#pragma once

#include <cstdint>
#include <map>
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

namespace kelv::core::collections {

std::vector<std::string> u32_list_to_strings(const std::vector<std::uint32_t>& uids);

// One line of a POP3 UIDL answer.
struct Pop3Listing {
  std::uint32_t number = 0;
  std::string uid;
  bool operator==(const Pop3Listing&) const = default;
};
// The entries whose unique id is not stored, last listed (newest) first.
template <class StoredMap>
std::vector<const Pop3Listing*> new_pop3_entries(const std::vector<Pop3Listing>& listing, const StoredMap& stored) {
  std::vector<const Pop3Listing*> out;
  for (auto it = listing.rbegin(); it != listing.rend(); ++it) {
    if (!stored.contains(it->uid)) out.push_back(&*it);
  }
  return out;
}
void listed_uids_except(const std::vector<Pop3Listing>& listing, const std::set<std::string>& excluded,
                        std::set<std::string>& out);

// UIDs of `found` not yet examined for `address`.
std::vector<std::uint32_t> unexamined_uids(const std::vector<std::uint32_t>& found, std::string_view address,
                                           const std::set<std::pair<std::string, std::uint32_t>>& examined);

// The string items of the bridge's "entries", each cut to 320 characters.
std::vector<std::string> bridge_block_entries(const nlohmann::json& entries);
// Ids of the accounts that are not Google OAuth accounts.
std::vector<std::string> bridge_account_ids(const std::vector<records::Account>& accounts);
struct BridgeHit {
  std::string account_id;
  records::MailListItem item;
};
void hits_of_accounts(std::vector<BridgeHit>& hits, const std::vector<std::string>& account_ids);

struct PendingPairing {
  std::string id;
  crypto::EphPub keys;
};
// The first pairing whose check code equals the typed code (both read with
// the code-reading rules); pairings whose keys do not decode never match.
const PendingPairing* find_pending_pairing(const std::vector<PendingPairing>& pairings, std::string_view typed);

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
