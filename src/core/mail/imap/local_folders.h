// The folders of an account whose mail lives only in the local store
// (POP3): INBOX always, "Envoyés" once it holds a sent copy.
#pragma once

#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/records/mail.h"
#include "core/storage/cache_db.h"

namespace kelv::core::mail::imap {

inline constexpr std::string_view kLocalSentFolder = "Envoyés";

Result<std::vector<records::Folder>> local_folder_list(storage::CacheDb& db, std::string_view account_id);

}  // namespace kelv::core::mail::imap
