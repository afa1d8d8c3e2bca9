// What stands between the user and an open database, said in the user's
// language with the path and what to do: a file or folder that cannot be
// written, a damaged file, a file that cannot be opened, no credential store.
// The raw library texts go to the log only.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/error.h"

namespace kelv::core::storage {

// Checks, before anything is opened, that the folder takes new files (the
// journal lives beside the database) and that the database file and its
// journal files, where they exist, open for writing. Probes by trying, so
// that permissions, immutable files and read-only mounts all show. A
// missing folder is made (0700); when that fails, the ancestor that refused
// is named.
Result<void> db_check_writable(const std::filesystem::path& path, std::uint8_t lang);

// The database file is made owner-only (0600) before SQLite first opens it,
// so that its journal files, which SQLite creates with the file's mode,
// are too; an existing file or journal file of ours that is wider is
// narrowed. Failures are left to the open to report.
void db_files_owner_only(const std::filesystem::path& path);

// The error of an open turned into the user's message when SQLite's code
// says the file is damaged, cannot be opened, is read-only, or the disk is
// full or failing; any other error comes back unchanged.
CoreError db_open_error_for_user(const CoreError& e, const std::filesystem::path& path, std::uint8_t lang);

// The key of the database cannot be read because no credential store answers.
std::string text_keyring_unavailable(std::uint8_t lang, const std::filesystem::path& path);
// `reason`, the system's words for the refusal, may be empty.
std::string text_file_unwritable(std::uint8_t lang, const std::filesystem::path& path, std::string_view reason);
std::string text_folder_unwritable(std::uint8_t lang, const std::filesystem::path& folder,
                                   const std::filesystem::path& path, std::string_view reason);
// The folder of the database is missing and `parent`, its nearest existing
// ancestor, refuses to hold it.
std::string text_folder_not_created(std::uint8_t lang, const std::filesystem::path& folder,
                                    const std::filesystem::path& parent, std::string_view reason);
std::string text_db_damaged(std::uint8_t lang, const std::filesystem::path& path);
std::string text_db_cannot_open(std::uint8_t lang, const std::filesystem::path& path);
std::string text_disk_full(std::uint8_t lang, const std::filesystem::path& path);
std::string text_disk_error(std::uint8_t lang, const std::filesystem::path& path);

}  // namespace kelv::core::storage
