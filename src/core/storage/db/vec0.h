// Our own vector table module, compatible with the subset of sqlite-vec's
// `vec0` that the store uses (sqlite-vec is not packaged for Debian):
//
//   CREATE VIRTUAL TABLE t USING vec0(embedding float[N])
//   INSERT INTO t(rowid, embedding) VALUES (?1, ?2)      -- blob of N floats (LE) or JSON array
//   DELETE FROM t WHERE rowid = ?1 / rowid IN (...) / all rows
//   SELECT rowid, distance FROM t WHERE embedding MATCH ?1 AND k = ?2 ORDER BY distance
//
// Distances are Euclidean (L2). Vectors live in a shadow table `<t>_rows`.
// Beside it, an index in blocks of 4,096 row ids (`<t>_heads`, `<t>_cols`)
// keeps each closed block's vectors quantised to signed bytes, one row per
// component: a search reads only the components where its query vector is
// not zero, bounds every row's distance from them and measures exactly only
// the rows that can be among the k nearest, so its answer is that of a scan
// of every vector while it reads a small part of them. A row holding the
// vector of an earlier row of its block is marked as its copy and shares
// its measure (checked once it reaches the answer). A block is built
// when the first row of the next one is written; a write into a built block
// marks the row to be measured exactly. What a table connection read of the
// index it keeps (the component rows within 24 MB), forgotten on a
// rollback, when another connection changed the file or after an index
// step. Functions: vec_version(), vec_debug(), vec_distance_l2(a, b),
// vec_length(v), and vec_index_step(table, most), which builds at most
// `most` of the closed blocks still lacking their index or holding many
// rows written since it was built (a table made before the index: run
// vec0_index_tables_sql first) and gives how many are left.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace kelv::core::storage {

inline constexpr std::string_view kVecVersion = "v0.1.6-kelv";
// The largest k a search may ask for, and the widest vector a table may declare.
inline constexpr int kVecMaxK = 4096;
inline constexpr int kVecMaxDimensions = 8192;
// The row ids of one block of the index.
inline constexpr long long kVecBlockRows = 4096;

// The statements that give a table of the main schema made before the
// index its two index tables; run outside any statement on the table.
std::string vec0_index_tables_sql(std::string_view table);

// Registers the module and its functions on one connection.
int vec0_register(sqlite3* db);

// Once per process: adds vec0_register to SQLite's automatic extensions, so
// that every connection opened afterwards knows vec0. Later calls do nothing.
void register_vector_extension();

}  // namespace kelv::core::storage
