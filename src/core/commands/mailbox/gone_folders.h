// Cached folders the server's folder list no longer names, followed in the
// cache as soon as the list is read: a folder another client renamed keeps
// its rows under its new name (the one listed folder, not cached yet, whose
// UIDVALIDITY is the one the old name's rows were stored under); a folder
// deleted elsewhere loses its rows, with their search rows and the actions
// queued for its messages (folder_rows_drop). Only folders whose rows came
// from the server (a stored UIDVALIDITY) count, and only on proof: a list
// without INBOX is taken for cut short and changes nothing, and each folder
// is looked for again under its own name before its rows go.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/records/mail.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::mailbox {

struct GoneFolders {
  std::uint64_t renamed = 0;  // folders whose rows moved to their new name
  std::uint64_t dropped = 0;  // folders whose rows went
};

// Listed folders asked for their UIDVALIDITY when a cached folder is gone:
// beyond them a rename is not looked for (the rows go; a download fetches
// the renamed folder as new).
inline constexpr std::size_t kRenameCandidates = 100;

// `listed`: the list just read on `session` (list_folders_on), which stays
// open for the STATUS and LIST commands the proof takes; each under
// `timeout`. A failed command keeps the folder's rows.
boost::asio::awaitable<Result<GoneFolders>> follow_gone_folders(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                                const std::string& account_id,
                                                                const std::vector<records::Folder>& listed,
                                                                std::chrono::milliseconds timeout);

}  // namespace kelv::core::commands::mailbox
