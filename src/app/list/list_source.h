// Where the message list takes its rows from: one page of a folder from the
// cache, the same folder brought up to date from the server, and the
// combined inbox of several accounts. The list handlers call only these, so
// that the mail commands can take their place in one spot.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

// The core's headers go before any Qt header.
#include "core/error.h"
#include "core/records/mail.h"
#include "core/sync/folder_refresh.h"

#include "app/list/list_state.h"
#include "app/list/search_groups.h"

namespace kelv::app::list {

// Page `page` (50 rows, newest first) of the folder as the cache holds it.
core::Result<std::vector<core::records::MailListItem>> cached_folder_page(const std::string& account_id,
                                                                        const std::string& folder,
                                                                        std::uint32_t page);
// The folder's page after a refresh from the server.
boost::asio::awaitable<core::Result<std::vector<core::records::MailListItem>>> server_folder_page(
    std::string account_id, std::string folder, std::uint32_t page);

// Every stored account with the name of its inbox (the cached folder of
// role inbox, else "INBOX").
struct InboxSource {
  std::string account_id;
  std::string inbox;
};
core::Result<std::vector<InboxSource>> account_inboxes();
// Whether the folder has the inbox role in the account's cached folder list
// (the name "INBOX" counts when the list is unknown).
bool folder_is_inbox(const std::string& account_id, const std::string& folder);

// The kind of a folder for its display name: "inbox", "sent", "drafts",
// "trash", "spam", "archive", or "" for any other folder.
std::string folder_kind(const std::string& account_id, const std::string& folder);

// Merges the pages of several accounts: newest first (received time, then
// UID, descending), one row per row key.
std::vector<ListEntry> merge_account_pages(std::vector<std::vector<ListEntry>> pages);

// The list's preferences: the user's addresses, the muted conversations (normalised Message-IDs)
// and when each was muted (seconds since the epoch).
struct ListPrefs {
  std::set<std::string, std::less<>> muted_ids;
  std::map<std::string, std::int64_t, std::less<>> muted_since;
  std::vector<std::string> own_addresses;  // of every stored account
};
// Unreadable preferences give none muted.
ListPrefs list_preferences();

// At most this many hits are asked of a search.
inline constexpr std::uint32_t kSearchHitLimit = 80;

struct Findings {
  std::vector<FoundHit> hits;  // best first
  // Role texts by account, NUL, folder name, for the folders of the hits.
  std::map<std::string, std::string, std::less<>> folder_roles;
};
// The cached mail matching the text, of one account or (none) of all.
core::Result<Findings> search_messages(const std::string& query, const std::optional<std::string>& account_id);

// Server settings for the refresh: the account's own unless set (a test
// points them at its server).
void set_refresh_options(core::sync::RefreshOptions options);

}  // namespace kelv::app::list
