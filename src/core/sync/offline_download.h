// The whole mailbox of one IMAP address copied into the cache for reading
// without a connection, on one signed-in session from folder to folder
// (offline_session.h), the rows written behind the fetch (offline_writes.h).
// Each folder worth keeping goes through these steps, in order:
//  1. open it: a refused SELECT ends it (rows dropped when no longer listed);
//  2. follow a rename, a UIDVALIDITY change, the flags changed elsewhere;
//  3. the server's UIDs, the stale copies dropped on a complete listing;
//  4. the previews: 200 a chunk, a refused chunk read message by message;
//  5. the conversations of a large folder, before its bodies;
//  6. the sizes of the missing bodies, 1000 UIDs a command;
//  7. the bodies: batches of at most 50 messages and 15 MiB;
//  8. the retry rounds: undelivered batches asked again after a pause;
//  9. the count of what is still lacking (see OfflineOutcome).
// Cached folders no listed folder took lose their rows once every folder
// was seen. Progress and the end go out as mail:download, folder after
// folder; the run stops between two batches when cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/credentials.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"
#include "core/sync/offline_session.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"

namespace kelv::core::sync {

inline constexpr std::size_t kPreviewChunk = 200;
inline constexpr std::size_t kSizeQueryChunk = 1000;
inline constexpr std::size_t kBodyBatchCount = 50;
inline constexpr std::uint64_t kBodyBatchBytes = 15ull * 1024 * 1024;
// Batches that wait while the writer stores earlier ones go together in its
// next write, up to this many messages or message bytes. A commit's cost
// hardly grows with its size (the same index and full-text pages are written
// once instead of once per batch): at 100,000 cached messages, writes of up
// to 1,000 store about 40 % more messages a second than writes of 200, and
// the cost of a write no longer grows with the cache.
inline constexpr std::size_t kWriteMergedMessages = 1000;
inline constexpr std::uint64_t kWriteMergedBytes = 16ull << 20;

// `skipped`: the batches given up on their first try; `missing`: the
// messages of the visited folders still without their body in the cache at
// the end (after the retries), those of a folder that could not be opened
// included. A run is complete only when it visited every folder and
// nothing is missing: only then is its date kept, and its end "done";
// otherwise it ends "error" with the missing count in `total` and a text
// that gives it.
struct OfflineOutcome {
  std::uint64_t skipped = 0;
  std::uint64_t missing = 0;
  bool completed = true;
};

boost::asio::awaitable<Result<OfflineOutcome>> offline_download(storage::CacheDb& db, records::Account account,
                                                                mail::imap::ImapTarget target,
                                                                mail::imap::SessionCredential credential,
                                                                std::shared_ptr<std::atomic<bool>> cancel,
                                                                shim::AppHandle handle, SessionOpener open = {});

struct OfflineOptions {
  std::optional<mail::imap::ImapTarget> target;  // the account's server unless set
  mail::imap::CredentialSource credentials;      // the stored secret unless set
  SessionOpener open;                            // connect_imap to the target unless set
};

// When the account's last download that went through to its end finished,
// in seconds since the epoch; none before the first. The job keeps it in
// the settings table once every folder was visited.
std::string offline_last_download_key(std::string_view account_id);
Result<std::optional<std::int64_t>> offline_last_download(storage::CacheDb& db, std::string_view account_id);

// Starts the account's download unless one runs; the join handle of the
// job (invalid when nothing was started). Cancel with
// state::cancel_offline_download.
shim::JoinHandle<void> start_offline_download(shim::AppHandle handle, std::string account_id,
                                              OfflineOptions options = {});

}  // namespace kelv::core::sync
