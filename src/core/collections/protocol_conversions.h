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
#include "core/mail/imap/detail.h"
#include "core/mail/smtp/reply.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/records/account.h"

namespace kelv::core::collections {

// The rules are those the mail code runs; they are named here too for the
// bridge and the commands that take them from this header.
using mail::imap::has_mdn_sent_keyword;
using mail::imap::kMdnSentKeyword;
using mail::smtp::server_supports_dsn;
using ListingEntry = mail::imap::ArchiveCandidate;
using mail::imap::listing_entries;

// {"color", "displayName", "email", "excluded", "id"}; excluded for Google
// OAuth accounts, whose mail never reaches the bridge.
nlohmann::json bridge_account_records(const std::vector<records::Account>& accounts);
struct BridgeAddress {
  std::string email;
  std::optional<std::string> name;
};
nlohmann::json bridge_address_records(const std::vector<BridgeAddress>& addresses);

}  // namespace kelv::core::collections
