// Small parsing steps other subsystems call: settings-sync keys, delivery
// status fields, iCalendar rule parts, full-text query terms, address
// coverage of an account key, accounts the web bridge excludes, gpg colon
// listings and dotted object identifiers. Pure; none fails.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include "shim/lifetimebound.h"

namespace kelv::base::text {

void add_example_sync_keys(std::vector<std::string> ids, std::set<std::string>& keys);
void add_sender_sync_keys(std::vector<std::string> senders, std::set<std::string>& keys);

std::optional<std::pair<std::string, std::string>> split_status_field_line(std::string_view line);

std::vector<std::pair<std::string_view, std::string_view>> rule_part_pairs(std::string_view text KELV_LIFETIMEBOUND);

// One full-text prefix term per alphanumeric run, each written as a quoted
// FTS5 string followed by "*" ("term"*), so that words such as OR, AND,
// NOT or NEAR are searched for, not read as operators.
std::vector<std::string> search_prefix_terms(std::string_view text);

struct AddressView {
  std::string email;
  bool verified = false;
};
struct AccountKeyView {
  std::vector<std::string> emails;
};
std::vector<std::pair<std::string, bool>> verified_address_coverage(const std::vector<AddressView>& addresses,
                                                                    const std::optional<AccountKeyView>& key);

// The fields of an account that the web bridge's exclusion reads.
struct BridgeAccountView {
  std::string email;
  std::string auth_method;  // "password" or "oauth"
  std::optional<std::string> provider;
};
std::vector<nlohmann::json> bridge_excluded_accounts(const std::vector<BridgeAccountView>& accounts);

std::vector<std::string> colon_listing_fingerprints(std::string_view listing);
std::vector<std::uint64_t> object_identifier_arcs(std::string_view text);

}  // namespace kelv::base::text
