// Folder unread counts without the messages the list does not show as
// mail (receipts, reactions, automatic replies...), whether cached or still
// on the server only. Every server step runs under a short budget on the
// core's clock: a slow server gives the counts that could be established,
// never a hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/records/mail.h"
#include "core/records/message.h"

namespace kelv::core::mail::imap {

inline constexpr std::size_t kUidChunk = 300;
inline constexpr std::size_t kScanFolders = 8;

// The unread message of `uid` as remembered outside the cache, from its
// header fields.
records::Uncached uncached_from_headers(std::uint32_t uid, std::string_view header_block);

// For each folder, its cached hidden unread UIDs still unseen on the server
// (UID SEARCH UNSEEN UID <set>, 300 at a time). A folder that cannot be
// examined or searched gets no entry. Results are added to `out` as each
// folder finishes, so a time-out keeps the finished ones.
boost::asio::awaitable<void> verify_hidden_unseen(ImapClient& session,
                                                  std::map<std::string, std::vector<std::uint32_t>> folders,
                                                  std::map<std::string, std::set<std::uint32_t>>& out);

// What a scan of one folder has established, filled in as the scan goes so
// that a scan cut by its caller's time limit keeps what it read.
struct UncachedScan {
  // The folder's UIDVALIDITY, once examined (0 when the server gives none).
  std::uint32_t uid_validity = 0;
  // The folder's unread UIDs the cache does not hold, sorted, once the
  // server's search answered.
  std::optional<std::vector<std::uint32_t>> unseen;
  // The records read so far, in the server's order.
  std::vector<records::Uncached> read;
};

// Unread messages of `folder` the cache does not hold: the headers of those
// whose UID is not in `known` (read under UIDVALIDITY `known_validity`;
// all of them when the folder's is another), all asked at once as ranges,
// each answer read into its record as it arrives and let go. Which of the
// folder's unread UIDs are cached is awaited, so that the lookup can leave
// the task's thread free meanwhile.
using CachedUids = std::function<boost::asio::awaitable<std::set<std::uint32_t>>(
    const std::string& folder, const std::vector<std::uint32_t>& uids)>;
boost::asio::awaitable<Result<void>> scan_uncached_unseen(ImapClient& session, std::string folder, CachedUids cached,
                                                          std::unordered_set<std::uint32_t> known,
                                                          std::uint32_t known_validity, UncachedScan& out);

// The candidates of the scan outside the cache: selectable inbox, archive
// or other folders whose server count exceeds the cached unseen count,
// most unread first, at most eight.
std::vector<std::string> folders_to_recheck(const std::vector<records::Folder>& folders,
                                         const std::map<std::string, std::uint32_t>& cached_unseen);

}  // namespace kelv::core::mail::imap
