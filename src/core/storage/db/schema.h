// The file format of the cache database: the creation batches, made of
// pragmas and IF NOT EXISTS statements only, so running them again on an
// existing file changes nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

inline constexpr std::int64_t kSchemaVersion = 5;
inline constexpr int kSearchVectorWidth = 256;

// Batches A to H, in the order the open runs them. A starts with the
// foreign-key and WAL pragmas.
const std::array<std::string_view, 8>& schema_creation_batches();
// Section I: full-text table, search meta, labels, semantic vectors,
// sender categories, learning examples and their indexes (not the vector table).
std::string_view search_tables_batch();
// The full-text table's own settings, stored in it and written only when
// they differ: the memory a write transaction gathers its new index entries
// in before writing them out as a segment. The table's default (1 MiB)
// writes a new segment every few hundred messages, which later merges
// rewrite again and again and every search has to read.
inline constexpr std::int64_t kSearchFtsHashBytes = 16 * 1024 * 1024;
// The writes merge no segments (automerge 0): the offline download merges
// them by size tiers behind its writes, in transactions of their own, and
// the embedding indexer once no mail has been stored for a while
// (search_merge.h). The
// table's own merges do work per page written in proportion to the levels
// the index holds, so with them a download's writes grew dearer as its
// index grew: at 100,000 messages stored in writes of 1,000, the commits
// of the last tenth cost 2.6 times those of the first, and the whole run
// stored a quarter fewer messages a second. Left to the indexer, each write
// only adds its segment (about 1,000 messages' worth): a search meanwhile
// reads more of them (99 at 100,000 messages, its 95th percentile 4 ms
// against 1.3 ms) and finds the same rows. The crisis merge, which rewrites
// a whole level inside one commit, is kept at the table's largest count, so
// that it comes only after some two million messages stored without a
// pause (its default, 16, gave a 5 s commit at 64,000 messages).
inline constexpr std::int64_t kSearchFtsAutomerge = 0;
inline constexpr std::int64_t kSearchFtsCrisismerge = 1999;
// The largest leaf of the index. The table's default (4050 bytes) is made
// for SQLite's whole 4 KiB page, but the cipher keeps 80 bytes of each
// page for its IV and MAC: a 4050-byte leaf no longer fits in a row of one
// page, so every full leaf took a second (overflow) page to write, encrypt
// and read. A leaf of at most kSearchFtsLeafBytes stays in its page: a table
// row holds up to the page's usable 4016 bytes less 35 of cell overhead and
// 3 of record header, 3978 bytes, with a margin for the leaf's last varints.
inline constexpr std::int64_t kSearchFtsLeafBytes = 3950;
Result<void> search_fts_settings_apply(Connection& c);
// The vector table statement with the given width.
std::string search_vector_table_sql(int width);
// Section J: conversation names with their index and trigger.
std::string_view thread_names_batch();

// Runs the eight creation batches in order.
Result<void> schema_create(Connection& c);

}  // namespace kelv::core::storage
