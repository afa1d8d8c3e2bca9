// The check of every page of the encrypted file against its authentication
// code ("PRAGMA cipher_integrity_check"), run once after start on a
// connection of its own so that the program's connection stays free. It
// reads only: a damaged page is reported, never deleted or rewritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelv::core::storage {

struct IntegrityReport {
  std::uint64_t problems = 0;        // every failing page counted
  std::vector<std::string> details;  // the first ones, as SQLCipher words them
};

inline constexpr std::size_t kIntegrityDetailsKept = 20;

// One pass over the file at `path` with `key` (64 hex digits), read-only.
Result<IntegrityReport> db_integrity_check(const std::filesystem::path& path, std::string_view key);

// Two passes; only what fails in both counts. A page caught while the
// program's own connection copied the journal into the file reads torn
// once, never twice.
Result<IntegrityReport> db_integrity_check_confirmed(const std::filesystem::path& path, std::string_view key);

// The notice shown when pages are damaged.
base::texts::CodedText text_integrity_notice(const std::filesystem::path& path, std::uint64_t problems);

}  // namespace kelv::core::storage
