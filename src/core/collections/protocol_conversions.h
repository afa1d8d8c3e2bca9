// Per-element decisions of the mail commands: the read-receipt keyword of a
// fetched message, DSN in an EHLO reply, the facts of a LIST entry the
// archive command needs, and the JSON records the web bridge answers with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/parser.h"
#include "core/records/account.h"

namespace kelv::core::collections {

inline constexpr std::string_view kMdnSentKeyword = "$MDNSent";

// A keyword (not a system flag) equal to `keyword`, ASCII case ignored.
bool has_mdn_sent_keyword(const std::vector<std::string>& flags, std::string_view keyword = kMdnSentKeyword);
// A line whose first word is "DSN", ASCII case ignored.
bool server_supports_dsn(const std::vector<std::string>& ehlo_lines);

// The IMAP commands' own reading of a LIST entry: the archive and all
// markers, and selectable unless \Noselect or \NonExistent.
using ListingEntry = mail::imap::ArchiveCandidate;
std::vector<ListingEntry> listing_entries(const std::vector<mail::imap::ListEntry>& entries);

// {"color", "displayName", "email", "excluded", "id"}; excluded for Google
// OAuth accounts, whose mail never reaches the bridge.
nlohmann::json bridge_account_records(const std::vector<records::Account>& accounts);
struct BridgeAddress {
  std::string email;
  std::optional<std::string> name;
};
nlohmann::json bridge_address_records(const std::vector<BridgeAddress>& addresses);

}  // namespace kelv::core::collections
