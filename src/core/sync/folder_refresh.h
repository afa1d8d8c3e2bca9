// One page of one folder brought up to date from the server: 50 messages
// counted from the newest (page 0 the newest 50), read newest first, stored
// in the cache and decorated with what the cache knows. Page 0 also removes
// cached messages the server no longer has, anywhere in the folder: those
// QRESYNC reports expunged, else those missing from the folder's UIDs
// (UID SEARCH ALL on the listing's session). It deletes only on proof: a
// listing that cannot be shown complete deletes nothing below its smallest
// UID, and messages the server could not describe are never deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/protocol/gmail_ids.h"
#include "core/mail/imap/credentials.h"
#include "core/records/message.h"
#include "core/state/app_state.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::sync {

inline constexpr std::uint32_t kRefreshPageSize = 50;

extern const std::string_view kPageItemsWithPreview;
extern const std::string_view kPageItemsWithoutPreview;
extern const std::string_view kPageItemsMinimal;

// Sequence numbers start..end of a page; none when the folder is empty or
// the page lies beyond its end.
struct PageRange {
  std::uint32_t start = 1;
  std::uint32_t end = 0;
};
std::optional<PageRange> page_range(std::uint32_t exists, std::uint32_t page);

// The Gmail ids of fetched messages in the form the cache stores.
std::vector<storage::GmailIds> stored_gmail_ids(const std::vector<mail::imap::GmailIds>& ids);

struct ListedPage {
  std::vector<records::MailListItem> items;  // newest first, undated last
  bool reaches_start = true;
  std::vector<mail::imap::GmailIds> gmail;
  // UIDs the server has but could not describe; unknown_unreadable when one
  // of them could not even be named.
  std::set<std::uint32_t> unreadable_uids;
  bool unknown_unreadable = false;
  // UIDVALIDITY and EXISTS of the one session the listing used; none when a
  // fallback had to reconnect.
  std::optional<std::uint32_t> uidvalidity;
  std::uint32_t exists = 0;
  // Every UID of the folder, when page 0 asked the listing's session for
  // them (the cache could hold rows below the page that QRESYNC did not
  // vouch for): the clean-up compares the whole cached folder with them.
  std::optional<std::vector<std::uint32_t>> folder_uids;
};

// With `flags_of`, page 0 also brings the flags other clients changed
// anywhere in the folder into its cached rows, on the same session: the
// changes since the stored mod-sequence where the server offers CONDSTORE,
// a sweep of every cached row's flags where it does not (only while the
// cache holds the folder under the UIDVALIDITY the server gives). It drops
// the rows QRESYNC reports expunged, and where QRESYNC could not tell them
// all it lists the folder's UIDs for the clean-up (`folder_uids`).
struct FlagsOf {
  storage::CacheDb& db;
  std::string account_id;
};
boost::asio::awaitable<Result<ListedPage>> imap_list_page(mail::imap::ImapTarget target,
                                                          mail::imap::SessionCredential credential,
                                                          std::string folder, std::uint32_t page,
                                                          std::optional<FlagsOf> flags_of = std::nullopt);

// The setting that remembers the UIDVALIDITY a folder's cache was last
// checked under.
std::string folder_uidvalidity_key(std::string_view account_id, std::string_view folder);

// Deletes the cached messages of the folder that page 0's listing shows
// gone (see the comment at the top); remembers the listing's UIDVALIDITY.
void clean_up_page_zero(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                        const ListedPage& listed);

struct RefreshOptions {
  std::optional<mail::imap::ImapTarget> target;  // the account's server unless set
  mail::imap::CredentialSource credentials;      // the stored secret unless set
};

// Every page, the newest as any later one, is listed from the server on a
// session of its own: only the page's sequence range is fetched, and what
// it shows and stores is the server's state at that moment. Nothing of the
// folder beyond the page is fetched ahead of it: rows read earlier could
// show flags and deletions the server has changed since.
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> refresh_folder(state::AppState& state,
                                                                                  std::string account_id,
                                                                                  std::string folder,
                                                                                  std::uint32_t page,
                                                                                  RefreshOptions options = {});

// Every message of the folder whose UID is above `seen_uid` brought into
// the cache: page 0 as refresh_folder does it, then the following pages
// for as long as each one still holds only UIDs above it, at most
// `max_pages` pages in all (page 0 alone when `seen_uid` is 0: nothing
// seen yet). What a list that has seen UIDs up to
// `seen_uid` needs to show all that arrived since, however much it was.
// The number of pages refreshed; only page 0 failing fails it.
inline constexpr std::uint32_t kSinceMaxPages = 40;
boost::asio::awaitable<Result<std::uint32_t>> refresh_folder_since(state::AppState& state, std::string account_id,
                                                                   std::string folder, std::uint32_t seen_uid,
                                                                   RefreshOptions options = {},
                                                                   std::uint32_t max_pages = kSinceMaxPages);

}  // namespace kelv::core::sync
