// The local side of accounts whose mail lives only on this machine (POP3):
// their folders (INBOX always, "Envoyés" once it holds a sent copy), the
// copy of a sent message, and opening a local message.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/records/outcomes.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::mailbox {

inline constexpr std::string_view kLocalSentFolder = "Envoyés";

Result<std::vector<records::Folder>> local_folder_list(storage::CacheDb& db, std::string_view account_id);

// Local or Failed (logged); never an error.
records::SentCopyOutcome save_local_sent_copy(storage::CacheDb& db, std::string_view account_id,
                                              std::string_view message);

// The detail of a local message from its raw copy; NotFound "message local
// uid=N" (in the interface language) without one.
Result<records::MailDetail> local_message_detail(storage::CacheDb& db, std::string_view account_id,
                                                 std::string_view folder, std::uint32_t uid);

struct OpenedDetail {
  records::MailDetail detail;
  bool newly_read = false;
};

// Opening a local message: from the cache (rebuilt from the raw copy when
// the cached one lacks what the raw copy gives), then marked read.
Result<OpenedDetail> load_cached_detail(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                        std::uint32_t uid);

}  // namespace kelv::core::commands::mailbox
