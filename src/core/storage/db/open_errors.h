// What stands between the user and an open database, said with the path and
// what to do (table texts, rendered in the user's language where shown): a file or folder that cannot be
// written, a damaged file, a file that cannot be opened, no credential store.
// The raw library texts go to the log only.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace kelv::core::storage {

// Checks, before anything is opened, that the folder takes new files (the
// journal lives beside the database) and that the database file and its
// journal files, where they exist, open for writing. Probes by trying, so
// that permissions, immutable files and read-only mounts all show. A
// missing folder is made (0700); when that fails, the ancestor that refused
// is named.
Result<void> db_check_writable(const std::filesystem::path& path);

// The database file is made owner-only (0600) before SQLite first opens it,
// so that its journal files, which SQLite creates with the file's mode,
// are too; an existing file or journal file of ours that is wider is
// narrowed. Failures are left to the open to report.
void db_files_owner_only(const std::filesystem::path& path);

// The error of an open turned into the user's message when SQLite's code
// says the file is damaged, cannot be opened, is read-only, or the disk is
// full or failing; any other error comes back unchanged.
CoreError db_open_error_for_user(const CoreError& e, const std::filesystem::path& path);

// The key of the database cannot be read because no credential store answers.
base::texts::CodedText text_keyring_unavailable(const std::filesystem::path& path);
// `reason`, the system's words for the refusal, may be empty.
base::texts::CodedText text_file_unwritable(const std::filesystem::path& path, std::string_view reason);
base::texts::CodedText text_folder_unwritable(const std::filesystem::path& folder, const std::filesystem::path& path,
                                        std::string_view reason);
// The folder of the database is missing and `parent`, its nearest existing
// ancestor, refuses to hold it.
base::texts::CodedText text_folder_not_created(const std::filesystem::path& folder, const std::filesystem::path& parent,
                                         std::string_view reason);
base::texts::CodedText text_db_damaged(const std::filesystem::path& path);
base::texts::CodedText text_db_cannot_open(const std::filesystem::path& path);
base::texts::CodedText text_disk_full(const std::filesystem::path& path);
base::texts::CodedText text_disk_error(const std::filesystem::path& path);

}  // namespace kelv::core::storage
