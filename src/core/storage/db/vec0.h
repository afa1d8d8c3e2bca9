// Our own vector table module, compatible with the subset of sqlite-vec's
// `vec0` that the store uses (sqlite-vec is not packaged for Debian):
//
//   CREATE VIRTUAL TABLE t USING vec0(embedding float[N])
//   INSERT INTO t(rowid, embedding) VALUES (?1, ?2)      -- blob of N floats (LE) or JSON array
//   DELETE FROM t WHERE rowid = ?1 / rowid IN (...) / all rows
//   SELECT rowid, distance FROM t WHERE embedding MATCH ?1 AND k = ?2 ORDER BY distance
//
// Distances are Euclidean (L2). Vectors live in a shadow table `<t>_rows`;
// k-nearest-neighbour queries scan an in-memory copy of the vectors that
// the table keeps once a search has loaded it, updates in step with its own
// writes, and drops on any rollback or when another connection changed the
// file. Functions: vec_version(), vec_debug(), vec_distance_l2(a, b),
// vec_length(v).
#pragma once

#include <string_view>

struct sqlite3;

namespace kelv::core::storage {

inline constexpr std::string_view kVecVersion = "v0.1.6-kelv";
// The largest k a search may ask for, and the widest vector a table may declare.
inline constexpr int kVecMaxK = 4096;
inline constexpr int kVecMaxDimensions = 8192;

// Registers the module and its functions on one connection.
int vec0_register(sqlite3* db);

// Once per process: adds vec0_register to SQLite's automatic extensions, so
// that every connection opened afterwards knows vec0. Later calls do nothing.
void register_vector_extension();

}  // namespace kelv::core::storage
