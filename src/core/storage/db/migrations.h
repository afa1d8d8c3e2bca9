// Brings a cache file of any earlier version to the current schema and to
// user_version 5. Every migration first tests whether its work is done (a
// column, a table, the version), so an up-to-date file passes quickly and
// an interrupted upgrade resumes where it stopped.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/progress.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// Names of the columns of a table (PRAGMA table_info). `table` is one of
// our fixed table names.
Result<std::set<std::string>> table_columns_collect(Connection& c, std::string_view table);
Result<bool> table_exists(Connection& c, std::string_view table);

// N: the upgrade steps this open will report.
Result<std::uint64_t> migration_step_count(Connection& c);

Result<void> mail_extras_kind_upgrade(Connection& c);
Result<void> migrate_accounts_columns(Connection& c);
Result<void> migrate_emails_columns(Connection& c, ProgressCounter& p);
Result<void> migrate_cache_v5(Connection& c, ProgressCounter& p, const ContentHooks& hooks);
Result<std::uint64_t> search_subject_reindex(Connection& c, ProgressCounter& p, const ContentHooks& hooks);
Result<void> search_tables_create(Connection& c);
Result<void> thread_names_create(Connection& c, bool version_below_3, ProgressCounter& p);
// A file of version 6 kept the conversation columns of each message in a
// table of their own (`email_threads`), with two tables made from them
// (`thread_heads`, `thread_anchors`). Two steps bring it to the layout of
// version 5, each in its own transaction and each passing at once when its
// work is done, so that a kill at any point leaves a file the next open
// finishes: the columns go back to the message rows with their values and
// the table goes; then the tables made from it go, the unread index is made
// anew with the conversation column, and the version becomes 5 with that
// commit.
Result<void> migrate_conversation_columns(Connection& c, ProgressCounter& p);
Result<void> migrate_layout_v6_finish(Connection& c);
Result<void> migrate_sender_origin(Connection& c);
Result<void> migrate_contacts_columns(Connection& c);
// Run by the settings synchronisation, not by the open.
Result<void> sender_origins_mark(CacheDb& db);
// The same marking inside the caller's transaction.
Result<void> sender_origins_mark_on(Connection& c);

// UPDATE emails_cache SET <assignment> WHERE rowid in a window of 256 AND
// (<condition>), window after window. Both texts are fixed by our own
// upgrade steps; no outside text reaches them.
Result<std::int64_t> cache_rows_batch_update(Connection& c, std::string_view assignment, std::string_view condition,
                                           const ProgressCounter& p);

// The migrations in their fixed order with the log laps and progress
// reports of the open.
Result<void> run_migrations(Connection& c, const OpenProgress& progress, StartupStopwatch& w,
                            const ContentHooks& hooks);

}  // namespace kelv::core::storage
