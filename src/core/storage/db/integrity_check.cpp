/*
 * Counts the rows SQLCipher's page check returns, on a connection opened for each pass and closed
 * when that pass returns. The confirmed form matches two such passes by message text and stops
 * early when either one fails or finds nothing.
 */
#include "core/storage/db/integrity_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "core/storage/db/cache_db.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {
namespace fs = std::filesystem;

// An error means the check could not run (open, key or statement); damage comes back as a
// successful report with `problems` above 0.
Result<IntegrityReport> db_integrity_check(const fs::path& path, std::string_view key) {
  KELV_TRY_ASSIGN(auto conn, Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX));
  (void)conn.exec("PRAGMA cipher_log_source = NONE; PRAGMA cipher_log_level = NONE;");
  KELV_TRY(db_apply_key(conn, key));
  KELV_TRY_ASSIGN(auto st, conn.prepare("PRAGMA cipher_integrity_check"));
  IntegrityReport report;
  // Counting goes on once the details are full: 25 rows give `problems` 25 and 20 details.
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    ++report.problems;
    if (report.details.size() < kIntegrityDetailsKept) report.details.push_back(cur.text(0).value_or(""));
    return {};
  }));
  return report;
}

Result<IntegrityReport> db_integrity_check_confirmed(const fs::path& path, std::string_view key) {
  auto first = db_integrity_check(path, key);
  if (!first || first->problems == 0) return first;
  auto second = db_integrity_check(path, key);
  if (!second || second->problems == 0) return second;
  const std::set<std::string> again(second->details.begin(), second->details.end());
  IntegrityReport out;
  for (auto& d : first->details) {
    if (again.contains(d)) out.details.push_back(std::move(d));
  }
  // Past the kept details the passes cannot be compared line by line: the
  // smaller count is the one that held in both.
  const bool all_kept = first->problems <= kIntegrityDetailsKept && second->problems <= kIntegrityDetailsKept;
  // With 3 and 2 problems sharing one text the result is 1, and with none shared it is 0, a clean
  // report. With 30 and 25 it is 25, even if fewer details matched.
  out.problems = all_kept ? out.details.size() : std::min(first->problems, second->problems);
  return out;
}

base::texts::CodedText text_integrity_notice(const fs::path& path, std::uint64_t problems) {
  return base::texts::coded(base::texts::CoreText::StorageDb_the_database_has_damaged_page_s, path.string(), problems);
}

}  // namespace kelv::core::storage
