#include "core/storage/db/vec0.h"

#include "core/storage/db/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelv::core::storage {
namespace {

// Column numbers of the declared table.
constexpr int kColEmbedding = 0;
constexpr int kColDistance = 1;
constexpr int kColK = 2;

// Plans chosen by xBestIndex.
constexpr int kPlanScan = 0;
constexpr int kPlanKnn = 1;
constexpr int kPlanRowid = 2;

std::string quote_ident(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

char* dup_message(const std::string& s) { return sqlite3_mprintf("%s", s.c_str()); }

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "embedding float[256]" -> name and width.
bool parse_column(std::string_view def, std::string& name, int& dims, std::string& err) {
  std::string d = trim(def);
  auto sp = d.find_first_of(" \t");
  if (sp == std::string::npos) {
    err = "vec0: column definition needs a type such as float[256]";
    return false;
  }
  name = d.substr(0, sp);
  std::string type = lower_ascii(trim(std::string_view(d).substr(sp)));
  std::string_view prefix;
  if (type.rfind("float[", 0) == 0) prefix = "float[";
  else if (type.rfind("f32[", 0) == 0) prefix = "f32[";
  if (prefix.empty() || type.back() != ']') {
    err = "vec0: only float[N] vector columns are supported";
    return false;
  }
  std::string num = type.substr(prefix.size(), type.size() - prefix.size() - 1);
  if (num.empty() || num.size() > 5 || num.find_first_not_of("0123456789") != std::string::npos) {
    err = "vec0: invalid vector width";
    return false;
  }
  dims = std::stoi(num);
  if (dims < 1 || dims > kVecMaxDimensions) {
    err = "vec0: vector width must be between 1 and " + std::to_string(kVecMaxDimensions);
    return false;
  }
  if (name.empty() || name.size() > 128) {
    err = "vec0: invalid column name";
    return false;
  }
  return true;
}

// A vector argument: a blob of little-endian 32-bit floats, or a JSON array
// of numbers. Returns false with a message on bad input.
bool read_vector(sqlite3_value* v, std::vector<float>& out, std::string& err) {
  out.clear();
  int t = sqlite3_value_type(v);
  if (t == SQLITE_BLOB) {
    int n = sqlite3_value_bytes(v);
    if (n <= 0 || n % 4 != 0) {
      err = "vec0: a vector blob must hold a whole number of 32-bit floats";
      return false;
    }
    if (n / 4 > kVecMaxDimensions) {
      err = "vec0: vector too long";
      return false;
    }
    out.resize(static_cast<std::size_t>(n / 4));
    std::memcpy(out.data(), sqlite3_value_blob(v), static_cast<std::size_t>(n));
    return true;
  }
  if (t == SQLITE_TEXT) {
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    int n = sqlite3_value_bytes(v);
    std::string s(p ? p : "", static_cast<std::size_t>(n));
    std::size_t i = 0;
    auto skip_ws = [&] {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    };
    skip_ws();
    if (i >= s.size() || s[i] != '[') {
      err = "vec0: a vector text must be a JSON array of numbers";
      return false;
    }
    ++i;
    skip_ws();
    if (i < s.size() && s[i] == ']') {
      err = "vec0: empty vector";
      return false;
    }
    while (true) {
      skip_ws();
      const char* start = s.c_str() + i;
      char* end = nullptr;
      float f = std::strtof(start, &end);
      if (end == start) {
        err = "vec0: a vector text must be a JSON array of numbers";
        return false;
      }
      if (out.size() >= static_cast<std::size_t>(kVecMaxDimensions)) {
        err = "vec0: vector too long";
        return false;
      }
      out.push_back(f);
      i += static_cast<std::size_t>(end - start);
      skip_ws();
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (i < s.size() && s[i] == ']') {
        ++i;
        break;
      }
      err = "vec0: a vector text must be a JSON array of numbers";
      return false;
    }
    skip_ws();
    if (i != s.size()) {
      err = "vec0: trailing characters after the vector";
      return false;
    }
    return true;
  }
  err = "vec0: a vector must be a blob of floats or a JSON array";
  return false;
}

float l2(const float* a, const float* b, int n) {
  // Eight partial sums let the compiler vectorise without reassociating.
  float s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) {
      float d = a[i + j] - b[i + j];
      s[j] += d * d;
    }
  float tail = 0;
  for (; i < n; ++i) {
    float d = a[i] - b[i];
    tail += d * d;
  }
  return std::sqrt(((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7])) + tail);
}

// The block index of a table. Rows are grouped by row id in blocks of
// kBlockRows. A built block keeps, in `<t>_cols`, one row per vector
// component holding that component of each of the block's rows quantised to
// a signed byte (the row's scale is its largest magnitude ÷ 127), and in
// `<t>_heads` one row giving each slot's scale and squared length. A search
// reads only the components where the query is not zero, bounds each row's
// distance from them (a component is off by at most half its row's scale)
// and measures exactly, from `<t>_rows`, only the rows whose bound can reach
// the k nearest: its answer is the exact one. A block without a head row (the
// last one, which grows, and those of a table made before the index) is read
// whole and measured exactly.
constexpr int kBlockShift = 12;
constexpr std::int64_t kBlockRows = std::int64_t{1} << kBlockShift;
static_assert(kBlockRows == kVecBlockRows);
// Component rows are keyed component << 48 | block (widths up to 8192), so
// that one component's rows of consecutive blocks lie side by side in the
// file: a row of 4,096 bytes keeps 479 of them in its leaf, with seven
// other blocks' rows, and the rest on one page of its own, so a search,
// which reads the same components of every block, reads little more than
// one page a row. Blocks from 2^48 on, and those of negative row ids, are
// never built.
constexpr int kKeyBlockBits = 48;
constexpr std::int64_t kBuiltBlockEnd = std::int64_t{1} << kKeyBlockBits;
static_assert(kVecMaxDimensions <= (1 << 14));
// A slot's scale: no row (or one of the wrong width), or a row measured
// exactly by every search (written since the block was built, or holding a
// value that is not finite).
constexpr float kSlotAbsent = -1.0f;
constexpr float kSlotExact = -2.0f;
// A row whose vector is, bit for bit, that of an earlier row `j` of its
// block when the block was built: its scale is kSlotCopyBase - j (exact in a
// float) and it shares that row's scale, length and codes. A search
// measures the first of them only and checks the copies that reach its
// answer, so a mailbox holding the same message many times (in several
// folders, or sent again) costs one measure per block.
constexpr float kSlotCopyBase = -4.0f;
bool is_copy(float scale) { return scale <= kSlotCopyBase; }
// The slot a copy names; kBlockRows (no slot) for a damaged value.
std::int64_t copy_of(float scale) {
  const float j = kSlotCopyBase - scale;
  return j < static_cast<float>(kBlockRows) ? static_cast<std::int64_t>(j) : kBlockRows;
}
// Rows of a built block written since it was built past which an index step
// builds it again.
constexpr std::int64_t kStaleSlots = kBlockRows / 16;
// What a table connection keeps of what its searches read: component rows
// up to this size, and the rows of unbuilt blocks up to that one; the head
// rows (8 bytes a row) are always kept.
constexpr std::size_t kColumnCacheBytes = std::size_t{24} << 20;
constexpr std::size_t kOpenBlockCacheBytes = std::size_t{8} << 20;

struct Slot {
  float scale;
  float norm2;
};
static_assert(sizeof(Slot) == 8);

// Raised by every index step, so that the table connections of the process
// forget what they read of the index before it.
std::atomic<std::uint64_t> g_index_generation{0};

std::int64_t block_of(std::int64_t rowid) { return rowid >> kBlockShift; }
bool buildable(std::int64_t block) { return block >= 0 && block < kBuiltBlockEnd; }
std::int64_t column_key(std::int64_t block, int dim) { return (static_cast<std::int64_t>(dim) << kKeyBlockBits) | block; }

std::string shadow_of(const std::string& schema, const std::string& name, std::string_view suffix) {
  return quote_ident(schema) + "." + quote_ident(name + std::string(suffix));
}

std::string index_tables_sql(const std::string& schema, const std::string& name) {
  return "CREATE TABLE IF NOT EXISTS " + shadow_of(schema, name, "_heads") +
         "(block INTEGER PRIMARY KEY, data BLOB NOT NULL); CREATE TABLE IF NOT EXISTS " +
         shadow_of(schema, name, "_cols") + "(key INTEGER PRIMARY KEY, data BLOB NOT NULL)";
}

// One statement prepared, stepped and finalised.
struct OneShot {
  sqlite3_stmt* st = nullptr;
  OneShot(sqlite3* db, const std::string& sql, int* rc) { *rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr); }
  ~OneShot() { sqlite3_finalize(st); }
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
};

// The smallest row id from `from` on, if any (`st` is the table's seek).
std::optional<std::int64_t> seek_row(sqlite3_stmt* st, std::int64_t from, int* rc) {
  sqlite3_bind_int64(st, 1, from);
  std::optional<std::int64_t> out;
  *rc = sqlite3_step(st);
  if (*rc == SQLITE_ROW) {
    if (sqlite3_column_type(st, 0) != SQLITE_NULL) out = sqlite3_column_int64(st, 0);
    *rc = SQLITE_OK;
  } else if (*rc == SQLITE_DONE) {
    *rc = SQLITE_OK;
  }
  sqlite3_reset(st);
  return out;
}

// The first row id of the block after `block`, if there is one.
std::optional<std::int64_t> next_block_start(std::int64_t block) {
  if (block >= (std::numeric_limits<std::int64_t>::max() >> kBlockShift)) return std::nullopt;
  return (block + 1) * kBlockRows;
}

// Quantises the rows of `block` and writes its component and head rows.
int build_block(sqlite3* db, const std::string& schema, const std::string& name, int dims, std::int64_t block) {
  const std::int64_t first = block * kBlockRows;
  std::vector<std::int8_t> codes(static_cast<std::size_t>(dims) * kBlockRows, 0);
  std::vector<Slot> slots(kBlockRows, Slot{kSlotAbsent, 0.0f});
  // The coded rows' vectors by a hash of their bytes, to find the copies.
  std::vector<float> kept(static_cast<std::size_t>(dims) * kBlockRows);
  std::unordered_multimap<std::uint64_t, std::size_t> by_hash;
  int rc;
  {
    OneShot read(db, "SELECT rowid, embedding FROM " + shadow_of(schema, name, "_rows") +
                         " WHERE rowid >= ?1 AND rowid < ?2", &rc);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int64(read.st, 1, first);
    sqlite3_bind_int64(read.st, 2, first + kBlockRows);
    const std::size_t width = static_cast<std::size_t>(dims) * sizeof(float);
    std::vector<float> v(static_cast<std::size_t>(dims));
    while ((rc = sqlite3_step(read.st)) == SQLITE_ROW) {
      const auto at = static_cast<std::size_t>(sqlite3_column_int64(read.st, 0) - first);
      const void* p = sqlite3_column_blob(read.st, 1);
      if (!p || static_cast<std::size_t>(sqlite3_column_bytes(read.st, 1)) != width) continue;
      std::memcpy(v.data(), p, width);
      std::uint64_t h = 1469598103934665603ull;
      for (std::size_t b = 0; b < width; ++b) h = (h ^ static_cast<const unsigned char*>(p)[b]) * 1099511628211ull;
      std::optional<std::size_t> same;
      for (auto [it, end] = by_hash.equal_range(h); it != end && !same; ++it)
        if (std::memcmp(&kept[it->second * static_cast<std::size_t>(dims)], p, width) == 0) same = it->second;
      float m = 0;
      double n2 = 0;
      bool finite = true;
      for (float x : v) {
        finite = finite && std::isfinite(x);
        m = std::max(m, std::fabs(x));
        n2 += static_cast<double>(x) * x;
      }
      const float scale = m / 127.0f;
      const auto norm2 = static_cast<float>(n2);
      if (!finite || !std::isfinite(norm2) || (m > 0 && !(scale > 0))) {
        slots[at] = {kSlotExact, 0.0f};
        continue;
      }
      if (same) {
        slots[at] = {kSlotCopyBase - static_cast<float>(*same), norm2};
      } else {
        slots[at] = {scale, norm2};
        by_hash.emplace(h, at);
        std::memcpy(&kept[at * static_cast<std::size_t>(dims)], p, width);
      }
      if (m == 0) continue;
      for (int d = 0; d < dims; ++d) {
        const long c = std::lround(v[static_cast<std::size_t>(d)] / scale);
        codes[static_cast<std::size_t>(d) * kBlockRows + at] = static_cast<std::int8_t>(std::clamp(c, -127L, 127L));
      }
    }
    if (rc != SQLITE_DONE) return rc;
  }
  OneShot col(db, "INSERT OR REPLACE INTO " + shadow_of(schema, name, "_cols") + "(key, data) VALUES (?1, ?2)", &rc);
  if (rc != SQLITE_OK) return rc;
  for (int d = 0; d < dims; ++d) {
    sqlite3_bind_int64(col.st, 1, column_key(block, d));
    sqlite3_bind_blob(col.st, 2, &codes[static_cast<std::size_t>(d) * kBlockRows], kBlockRows, SQLITE_STATIC);
    rc = sqlite3_step(col.st);
    sqlite3_reset(col.st);
    if (rc != SQLITE_DONE) return rc;
  }
  OneShot head(db, "INSERT OR REPLACE INTO " + shadow_of(schema, name, "_heads") + "(block, data) VALUES (?1, ?2)",
               &rc);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_int64(head.st, 1, block);
  sqlite3_bind_blob(head.st, 2, slots.data(), static_cast<int>(slots.size() * sizeof(Slot)), SQLITE_STATIC);
  rc = sqlite3_step(head.st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool has_index_tables(sqlite3* db, const std::string& schema, const std::string& name);

// What a table connection keeps of one block.
struct BlockState {
  bool built = false;
  std::vector<Slot> slots;           // built: one per row id of the block
  std::vector<std::int64_t> rowids;  // unbuilt: its rows, when kept
  std::vector<float> vectors;
  bool rows_kept = false;
};

// Component rows read, the least recently used dropped past the cap.
struct ColumnCache {
  std::list<std::int64_t> order;  // most recent first
  std::unordered_map<std::int64_t, std::pair<std::vector<std::int8_t>, std::list<std::int64_t>::iterator>> rows;
  std::size_t bytes = 0;

  const std::vector<std::int8_t>* find(std::int64_t key) {
    auto it = rows.find(key);
    if (it == rows.end()) return nullptr;
    order.splice(order.begin(), order, it->second.second);
    return &it->second.first;
  }
  const std::vector<std::int8_t>* put(std::int64_t key, std::vector<std::int8_t> data) {
    while (bytes + data.size() > kColumnCacheBytes && !order.empty()) {
      auto last = rows.find(order.back());
      bytes -= last->second.first.size();
      rows.erase(last);
      order.pop_back();
    }
    order.push_front(key);
    bytes += data.size();
    auto [it, _] = rows.insert_or_assign(key, std::make_pair(std::move(data), order.begin()));
    return &it->second.first;
  }
  void erase_block(std::int64_t block, int dims) {
    for (int d = 0; d < dims; ++d) {
      auto it = rows.find(column_key(block, d));
      if (it == rows.end()) continue;
      bytes -= it->second.first.size();
      order.erase(it->second.second);
      rows.erase(it);
    }
  }
  void clear() {
    order.clear();
    rows.clear();
    bytes = 0;
  }
};

struct VecTable {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
  std::string schema;
  std::string name;
  std::string column;
  int dims = 0;

  // What the searches read, valid while the file's data version and the
  // process's index generation stay those it was read under.
  std::int64_t cache_data_version = -1;
  std::uint64_t cache_generation = 0;
  std::map<std::int64_t, BlockState> blocks;
  std::size_t open_block_bytes = 0;
  ColumnCache columns;
  // The block of the last row inserted: a row in another block may close
  // the block before it, which is then built.
  std::int64_t last_insert_block = std::numeric_limits<std::int64_t>::min();

  // The table's statements, prepared once per table connection (preparing
  // one per written row was most of a write's cost).
  enum Statement {
    kDelete,
    kInsert,
    kInsertWithRowid,
    kUpdate,
    kReadOne,
    kSeek,
    kReadHead,
    kReadColumn,
    kReadBlockRows,
    kDataVersion,
    kStatements
  };
  std::array<sqlite3_stmt*, kStatements> statements{};
  // The read of one row by its id (what a write's "WHERE rowid = ?" does),
  // kept by the table while no cursor uses it.
  sqlite3_stmt* spare_rowid_read = nullptr;
  ~VecTable() { finalize_statements(); }
  void finalize_statements() {
    for (auto*& st : statements) {
      sqlite3_finalize(st);
      st = nullptr;
    }
    sqlite3_finalize(spare_rowid_read);
    spare_rowid_read = nullptr;
  }
  // The statement `w`, reset, prepared on first use; null when that fails
  // (the index statements fail on a table made before the index).
  sqlite3_stmt* statement(Statement w) {
    if (statements[w]) {
      sqlite3_reset(statements[w]);
      sqlite3_clear_bindings(statements[w]);
      return statements[w];
    }
    std::string sql;
    switch (w) {
      case kDelete: sql = "DELETE FROM " + shadow() + " WHERE rowid = ?1"; break;
      case kInsert: sql = "INSERT INTO " + shadow() + "(embedding) VALUES (?2)"; break;
      case kInsertWithRowid: sql = "INSERT INTO " + shadow() + "(rowid, embedding) VALUES (?1, ?2)"; break;
      case kUpdate: sql = "UPDATE " + shadow() + " SET rowid = ?3, embedding = ?2 WHERE rowid = ?1"; break;
      case kReadOne: sql = "SELECT embedding FROM " + shadow() + " WHERE rowid = ?1"; break;
      case kSeek: sql = "SELECT min(rowid) FROM " + shadow() + " WHERE rowid >= ?1"; break;
      case kReadHead: sql = "SELECT data FROM " + shadow_of(schema, name, "_heads") + " WHERE block = ?1"; break;
      case kReadColumn: sql = "SELECT data FROM " + shadow_of(schema, name, "_cols") + " WHERE key = ?1"; break;
      case kReadBlockRows:
        sql = "SELECT rowid, embedding FROM " + shadow() + " WHERE rowid >= ?1 AND rowid < ?2";
        break;
      case kDataVersion: sql = "PRAGMA " + quote_ident(schema) + ".data_version"; break;
      case kStatements: return nullptr;
    }
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statements[w], nullptr) != SQLITE_OK) {
      sqlite3_finalize(statements[w]);
      statements[w] = nullptr;
    }
    return statements[w];
  }

  std::string shadow() const { return shadow_of(schema, name, "_rows"); }

  void set_error(const std::string& msg) {
    sqlite3_free(base.zErrMsg);
    base.zErrMsg = dup_message(msg);
  }
  void set_db_error() { set_error(sqlite3_errmsg(db)); }
  int db_error() {
    set_db_error();
    const int rc = sqlite3_errcode(db);
    return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  }

  // PRAGMA data_version changes only when another connection commits.
  std::int64_t data_version() {
    sqlite3_stmt* st = statement(kDataVersion);
    std::int64_t v = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    if (st) sqlite3_reset(st);
    return v;
  }

  void drop_caches() {
    blocks.clear();
    open_block_bytes = 0;
    columns.clear();
  }
  // Forgets what was read before another connection's commit or an index
  // step.
  void check_caches() {
    const std::int64_t dv = data_version();
    const std::uint64_t gen = g_index_generation.load();
    if (dv == cache_data_version && gen == cache_generation) return;
    drop_caches();
    cache_data_version = dv;
    cache_generation = gen;
  }
  void forget_block(std::int64_t block) {
    auto it = blocks.find(block);
    if (it == blocks.end()) return;
    if (it->second.rows_kept) open_block_bytes -= it->second.vectors.size() * sizeof(float);
    blocks.erase(it);
  }

  // A read of the index failed: no error when the index tables are gone
  // (the statement is made again once they exist).
  int index_read_failed(Statement w) {
    const int rc = db_error();
    sqlite3_finalize(statements[w]);
    statements[w] = nullptr;
    return has_index_tables(db, schema, name) ? rc : SQLITE_OK;
  }

  // Whether `block` has a head row: an error only when the read fails on a
  // table that has the index.
  int head_exists(std::int64_t block, bool* exists) {
    *exists = false;
    if (!buildable(block)) return SQLITE_OK;
    sqlite3_stmt* st = statement(kReadHead);
    if (!st) return SQLITE_OK;  // a table made before the index
    sqlite3_bind_int64(st, 1, block);
    const int rc = sqlite3_step(st);
    *exists = rc == SQLITE_ROW;
    sqlite3_reset(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : index_read_failed(kReadHead);
  }

  // A write changed the row `rowid`: in a built block its slot becomes
  // `scale` (absent for a removed row, exact for a new vector).
  int row_written(std::int64_t rowid, float scale) {
    const std::int64_t block = block_of(rowid);
    forget_block(block);
    bool built = false;
    if (int rc = head_exists(block, &built); rc != SQLITE_OK || !built) return rc;
    sqlite3_blob* blob = nullptr;
    const std::string heads = name + "_heads";
    int rc = sqlite3_blob_open(db, schema.c_str(), heads.c_str(), "data", block, 1, &blob);
    if (rc != SQLITE_OK) {
      sqlite3_blob_close(blob);
      return db_error();
    }
    const auto offset = static_cast<int>((rowid - block * kBlockRows) * static_cast<std::int64_t>(sizeof(Slot)));
    const Slot slot{scale, 0.0f};
    if (sqlite3_blob_bytes(blob) == static_cast<int>(kBlockRows * sizeof(Slot)))
      rc = sqlite3_blob_write(blob, &slot, sizeof(slot), offset);
    else rc = SQLITE_CORRUPT;
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) {
      set_error("vec0: the index of a block cannot be written");
      return rc;
    }
    return SQLITE_OK;
  }

  // After a row was inserted: a row in a new block closes the block before
  // it, which is built when it has rows and no head yet.
  int row_inserted(std::int64_t rowid) {
    const std::int64_t block = block_of(rowid);
    if (block == last_insert_block) return SQLITE_OK;
    last_insert_block = block;
    const std::int64_t prev = block - 1;
    if (!buildable(prev) || !has_index_tables(db, schema, name)) return SQLITE_OK;
    bool built = false;
    if (int rc = head_exists(prev, &built); rc != SQLITE_OK || built) return rc;
    sqlite3_stmt* seek = statement(kSeek);
    if (!seek) return db_error();
    int rc;
    const auto first = seek_row(seek, prev * kBlockRows, &rc);
    if (rc != SQLITE_OK) return db_error();
    if (!first || block_of(*first) != prev) return SQLITE_OK;
    rc = build_block(db, schema, name, dims, prev);
    if (rc != SQLITE_OK) return db_error();
    forget_block(prev);
    columns.erase_block(prev, dims);
    return SQLITE_OK;
  }

  // The block's state, read on first use: its head row, else its rows.
  int block_state(std::int64_t block, BlockState** out) {
    auto it = blocks.find(block);
    if (it != blocks.end()) {
      *out = &it->second;
      return SQLITE_OK;
    }
    BlockState s;
    if (buildable(block)) {
      if (sqlite3_stmt* st = statement(kReadHead)) {
        sqlite3_bind_int64(st, 1, block);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW &&
            sqlite3_column_bytes(st, 0) == static_cast<int>(kBlockRows * sizeof(Slot)) && sqlite3_column_blob(st, 0)) {
          s.built = true;
          s.slots.resize(kBlockRows);
          std::memcpy(s.slots.data(), sqlite3_column_blob(st, 0), kBlockRows * sizeof(Slot));
        }
        sqlite3_reset(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
          if (const int failed = index_read_failed(kReadHead); failed != SQLITE_OK) return failed;
        }
      }
    }
    auto [pos, _] = blocks.emplace(block, std::move(s));
    *out = &pos->second;
    return SQLITE_OK;
  }

  // A component row of a built block; null when it is missing or damaged.
  const std::vector<std::int8_t>* column_of(std::int64_t block, int dim, int* rc) {
    *rc = SQLITE_OK;
    const std::int64_t key = column_key(block, dim);
    if (const auto* c = columns.find(key)) return c;
    sqlite3_stmt* st = statement(kReadColumn);
    if (!st) return nullptr;
    sqlite3_bind_int64(st, 1, key);
    const int step = sqlite3_step(st);
    const std::vector<std::int8_t>* out = nullptr;
    if (step == SQLITE_ROW && sqlite3_column_bytes(st, 0) == kBlockRows && sqlite3_column_blob(st, 0)) {
      const auto* p = static_cast<const std::int8_t*>(sqlite3_column_blob(st, 0));
      out = columns.put(key, std::vector<std::int8_t>(p, p + kBlockRows));
    }
    sqlite3_reset(st);
    if (step != SQLITE_ROW && step != SQLITE_DONE) *rc = index_read_failed(kReadColumn);
    return out;
  }

  // One row's vector, measured against `q`; nullopt when the row is gone or
  // of the wrong width.
  int measure_row(std::int64_t rowid, const std::vector<float>& q, std::optional<float>* out) {
    *out = std::nullopt;
    sqlite3_stmt* st = statement(kReadOne);
    if (!st) return db_error();
    sqlite3_bind_int64(st, 1, rowid);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const std::size_t width = static_cast<std::size_t>(dims) * sizeof(float);
      const void* p = sqlite3_column_blob(st, 0);
      if (p && static_cast<std::size_t>(sqlite3_column_bytes(st, 0)) == width) {
        thread_local std::vector<float> v;
        v.resize(static_cast<std::size_t>(dims));
        std::memcpy(v.data(), p, width);
        *out = l2(v.data(), q.data(), dims);
      }
    }
    sqlite3_reset(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : db_error();
  }
};

struct Row {
  std::int64_t rowid;
  float distance;
};

struct VecCursor {
  sqlite3_vtab_cursor base{};
  int plan = kPlanScan;
  // Scan and rowid plans read the shadow table through this statement.
  sqlite3_stmt* stmt = nullptr;
  bool stmt_row = false;
  // Search plan: the answer, nearest first; a row's vector is read only
  // when a statement asks for it.
  std::vector<Row> rows;
  std::size_t at = 0;
  std::int64_t k = 0;

  // A read by row id goes back to the table for the next cursor.
  void close_stmt(VecTable* t) {
    if (stmt && plan == kPlanRowid && !t->spare_rowid_read) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      t->spare_rowid_read = stmt;
    } else if (stmt) {
      sqlite3_finalize(stmt);
    }
    stmt = nullptr;
    stmt_row = false;
  }
};

VecTable* table_of(sqlite3_vtab* v) { return reinterpret_cast<VecTable*>(v); }
VecCursor* cursor_of(sqlite3_vtab_cursor* c) { return reinterpret_cast<VecCursor*>(c); }

int connect_common(sqlite3* db, int argc, const char* const* argv, sqlite3_vtab** out, char** err, bool create) {
  if (argc < 4) {
    *err = sqlite3_mprintf("vec0: one vector column is required, e.g. embedding float[256]");
    return SQLITE_ERROR;
  }
  std::string column;
  int dims = 0;
  bool have_column = false;
  for (int i = 3; i < argc; ++i) {
    std::string arg = trim(argv[i]);
    std::string low = lower_ascii(arg);
    if (low.rfind("distance_metric", 0) == 0) {
      auto eq = low.find('=');
      if (eq == std::string::npos || trim(low.substr(eq + 1)) != "l2") {
        *err = sqlite3_mprintf("vec0: only distance_metric=l2 is supported");
        return SQLITE_ERROR;
      }
      continue;
    }
    if (have_column) {
      *err = sqlite3_mprintf("vec0: only one vector column is supported");
      return SQLITE_ERROR;
    }
    std::string msg;
    if (!parse_column(arg, column, dims, msg)) {
      *err = dup_message(msg);
      return SQLITE_ERROR;
    }
    have_column = true;
  }
  if (!have_column) {
    *err = sqlite3_mprintf("vec0: one vector column is required, e.g. embedding float[256]");
    return SQLITE_ERROR;
  }
  std::string decl = "CREATE TABLE x(" + quote_ident(column) + ", distance HIDDEN, k HIDDEN)";
  int rc = sqlite3_declare_vtab(db, decl.c_str());
  if (rc != SQLITE_OK) return rc;

  auto* t = new (std::nothrow) VecTable();
  if (!t) return SQLITE_NOMEM;
  t->db = db;
  t->schema = argv[1];
  t->name = argv[2];
  t->column = column;
  t->dims = dims;

  if (create) {
    std::string sql = "CREATE TABLE " + t->shadow() + "(rowid INTEGER PRIMARY KEY, embedding BLOB NOT NULL); " +
                      index_tables_sql(t->schema, t->name);
    char* e = nullptr;
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &e);
    if (rc != SQLITE_OK) {
      *err = e;
      delete t;
      return rc;
    }
  }
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  *out = &t->base;
  return SQLITE_OK;
}

int x_create(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return connect_common(db, argc, argv, out, err, true);
}
int x_connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return connect_common(db, argc, argv, out, err, false);
}

int x_disconnect(sqlite3_vtab* v) {
  delete table_of(v);
  return SQLITE_OK;
}

int x_destroy(sqlite3_vtab* v) {
  VecTable* t = table_of(v);
  t->finalize_statements();
  std::string sql = "DROP TABLE IF EXISTS " + t->shadow() + "; DROP TABLE IF EXISTS " +
                    shadow_of(t->schema, t->name, "_heads") + "; DROP TABLE IF EXISTS " +
                    shadow_of(t->schema, t->name, "_cols");
  int rc = sqlite3_exec(t->db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    t->set_db_error();
    return rc;
  }
  delete t;
  return SQLITE_OK;
}

int x_best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  int match = -1, k = -1, limit = -1, rowid_eq = -1;
  bool match_unusable = false;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.op == SQLITE_INDEX_CONSTRAINT_MATCH && c.iColumn == kColEmbedding) {
      if (c.usable) match = i;
      else match_unusable = true;
    } else if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.iColumn == kColK && c.usable) {
      k = i;
    } else if (c.op == SQLITE_INDEX_CONSTRAINT_LIMIT && c.usable) {
      limit = i;
    } else if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.iColumn == -1 && c.usable) {
      rowid_eq = i;
    }
  }
  if (match >= 0) {
    // The search takes the query vector and k; any rowid constraint is left
    // to SQLite, so a search inside a join always ranks the whole table.
    info->idxNum = kPlanKnn;
    info->aConstraintUsage[match].argvIndex = 1;
    info->aConstraintUsage[match].omit = 1;
    if (k >= 0) {
      info->aConstraintUsage[k].argvIndex = 2;
      info->aConstraintUsage[k].omit = 1;
      info->idxStr = const_cast<char*>("k");
    } else if (limit >= 0) {
      info->aConstraintUsage[limit].argvIndex = 2;
      info->aConstraintUsage[limit].omit = 1;
      info->idxStr = const_cast<char*>("limit");
    }
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kColDistance && !info->aOrderBy[0].desc)
      info->orderByConsumed = 1;
    info->estimatedCost = 100.0;
    info->estimatedRows = 20;
    return SQLITE_OK;
  }
  if (match_unusable) return SQLITE_CONSTRAINT;
  if (rowid_eq >= 0) {
    info->idxNum = kPlanRowid;
    info->aConstraintUsage[rowid_eq].argvIndex = 1;
    info->aConstraintUsage[rowid_eq].omit = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    info->estimatedCost = 10.0;
    info->estimatedRows = 1;
    return SQLITE_OK;
  }
  info->idxNum = kPlanScan;
  if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc)
    info->orderByConsumed = 1;
  info->estimatedCost = 1e6;
  info->estimatedRows = 100000;
  return SQLITE_OK;
}

int x_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new (std::nothrow) VecCursor();
  if (!c) return SQLITE_NOMEM;
  *out = &c->base;
  return SQLITE_OK;
}

int x_close(sqlite3_vtab_cursor* cur) {
  VecCursor* c = cursor_of(cur);
  c->close_stmt(table_of(cur->pVtab));
  delete c;
  return SQLITE_OK;
}

int step_stmt(VecCursor* c, VecTable* t) {
  int rc = sqlite3_step(c->stmt);
  if (rc == SQLITE_ROW) {
    c->stmt_row = true;
    return SQLITE_OK;
  }
  c->stmt_row = false;
  if (rc == SQLITE_DONE) return SQLITE_OK;
  t->set_db_error();
  return rc;
}

int knn(VecCursor* c, VecTable* t, int argc, sqlite3_value** argv, const char* idx_str) {
  if (argc < 2 || !idx_str) {
    t->set_error("vec0: a search needs a 'k = ?' or LIMIT constraint");
    return SQLITE_ERROR;
  }
  std::vector<float> q;
  std::string err;
  if (!read_vector(argv[0], q, err)) {
    t->set_error(err);
    return SQLITE_ERROR;
  }
  if (static_cast<int>(q.size()) != t->dims) {
    t->set_error("vec0: query vector has " + std::to_string(q.size()) + " dimensions, the table " +
                 std::to_string(t->dims));
    return SQLITE_ERROR;
  }
  if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER) {
    t->set_error("vec0: k must be an integer");
    return SQLITE_ERROR;
  }
  std::int64_t k = sqlite3_value_int64(argv[1]);
  if (k < 0 || k > kVecMaxK) {
    t->set_error("vec0: k must be between 0 and " + std::to_string(kVecMaxK));
    return SQLITE_ERROR;
  }
  c->k = k;
  if (k == 0) return SQLITE_OK;
  t->check_caches();

  // The query's non-zero components, its squared length and the sum of its
  // magnitudes (what bounds the error of a quantised dot product).
  std::vector<std::pair<int, float>> nonzero;
  double qq = 0, qabs = 0;
  bool finite = true;
  for (int i = 0; i < t->dims; ++i) {
    const float x = q[static_cast<std::size_t>(i)];
    finite = finite && std::isfinite(x);
    if (x == 0.0f) continue;
    nonzero.emplace_back(i, x);
    qq += static_cast<double>(x) * x;
    qabs += std::fabs(static_cast<double>(x));
  }

  // Every row whose squared distance may be among the k smallest, with the
  // bounds of that distance; the k smallest upper bounds so far cut the rows
  // whose lower bound lies above them. A row measured already carries its
  // distance.
  struct Candidate {
    std::int64_t rowid;
    double low;
    std::optional<float> distance;
    // The earlier row of its block holding the same vector, if any.
    std::int64_t same_as = -1;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto kk = static_cast<std::size_t>(k);
  bool again = false;
  auto search = [&](bool prune, std::vector<Row>& answer) -> int {
    std::vector<Candidate> cands;
    std::priority_queue<double> highs;
    auto cut = [&] { return prune && highs.size() >= kk ? highs.top() : kInf; };
    auto offer = [&](std::int64_t rowid, double low, double high, std::optional<float> d, std::int64_t same_as = -1) {
      if (low > cut()) return;
      cands.push_back({rowid, low, d, same_as});
      if (highs.size() < kk) highs.push(high);
      else if (high < highs.top()) {
        highs.pop();
        highs.push(high);
      }
    };
    // A measured distance's square, give or take the rounding of the sum.
    auto offer_measured = [&](std::int64_t rowid, float d) {
      if (std::isnan(d)) return offer(rowid, -kInf, kInf, d);
      const double d2 = static_cast<double>(d) * d;
      offer(rowid, d2 * (1 - 1e-5) - 1e-30, d2 * (1 + 1e-5) + 1e-30, d);
    };
    std::vector<float> acc(kBlockRows), lows(kBlockRows);
    sqlite3_stmt* seek = t->statement(VecTable::kSeek);
    if (!seek) return t->db_error();
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    for (;;) {
      int rc;
      const auto first = seek_row(seek, from, &rc);
      if (rc != SQLITE_OK) return t->db_error();
      if (!first) break;
      const std::int64_t block = block_of(*first);
      BlockState* s = nullptr;
      if ((rc = t->block_state(block, &s)) != SQLITE_OK) return rc;
      bool coded = s->built && finite;
      if (coded) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (const auto& [dim, x] : nonzero) {
          const auto* col = t->column_of(block, dim, &rc);
          if (rc != SQLITE_OK) return rc;
          if (!col) {
            coded = false;  // a damaged block is read whole
            break;
          }
          const std::int8_t* p = col->data();
          for (std::int64_t j = 0; j < kBlockRows; ++j) acc[j] += x * static_cast<float>(p[j]);
        }
      }
      if (coded) {
        // A first lower bound of every row in floats, a little below the
        // bound below (by far more than the rounding of floats), so that
        // most rows are set aside in a loop the compiler vectorises; the
        // others are bounded as closely as doubles allow.
        const auto qqf = static_cast<float>(qq), qabsf = static_cast<float>(qabs);
        for (std::int64_t j = 0; j < kBlockRows; ++j) {
          const Slot& slot = s->slots[static_cast<std::size_t>(j)];
          const float dot = slot.scale * acc[static_cast<std::size_t>(j)];
          const float low = slot.norm2 + qqf - 2 * dot - slot.scale * qabsf * 1.1f -
                            2e-4f * (slot.norm2 + qqf + 2 * std::fabs(dot)) - 1e-30f;
          constexpr float kFloatInf = std::numeric_limits<float>::infinity();
          lows[static_cast<std::size_t>(j)] = slot.scale == kSlotAbsent                  ? kFloatInf
                                              : slot.scale >= 0 && std::isfinite(low) ? low
                                                                                      : -kFloatInf;
        }
        for (std::int64_t j = 0; j < kBlockRows; ++j) {
          if (static_cast<double>(lows[static_cast<std::size_t>(j)]) > cut()) continue;
          const Slot* slot = &s->slots[static_cast<std::size_t>(j)];
          const std::int64_t rowid = block * kBlockRows + j;
          if (slot->scale == kSlotAbsent) continue;
          // A copy is bounded as the row it copies, while that row is
          // coded; it has the same codes.
          std::int64_t same_as = -1;
          if (is_copy(slot->scale) && copy_of(slot->scale) < j) {
            const Slot& first_row = s->slots[static_cast<std::size_t>(copy_of(slot->scale))];
            if (first_row.scale >= 0) {
              if (static_cast<double>(lows[static_cast<std::size_t>(copy_of(slot->scale))]) > cut()) continue;
              same_as = block * kBlockRows + copy_of(slot->scale);
              slot = &first_row;
            }
          }
          if (!(slot->scale >= 0)) {
            offer(rowid, -kInf, kInf, std::nullopt);
            continue;
          }
          const Slot& slot_ref = *slot;
          const double scale = slot_ref.scale, n2 = slot_ref.norm2;
          // Each quantised component is off by at most half the scale; the
          // float sums add their rounding.
          const double err = scale * qabs * (0.5 * 1.001 + 127 * 1e-5);
          const double key = n2 + qq - 2 * scale * acc[static_cast<std::size_t>(j)];
          const double slack = 2 * err + 1e-4 * (n2 + qq) + 1e-30;
          offer(rowid, key - slack, key + slack, std::nullopt, prune ? same_as : -1);
        }
      } else if (s->rows_kept) {
        for (std::size_t j = 0; j < s->rowids.size(); ++j)
          offer_measured(s->rowids[j], l2(&s->vectors[j * t->dims], q.data(), t->dims));
      } else {
        // An unbuilt block: its rows read whole and measured, kept while
        // they fit.
        sqlite3_stmt* st = t->statement(VecTable::kReadBlockRows);
        if (!st) return t->db_error();
        sqlite3_bind_int64(st, 1, block * kBlockRows);
        sqlite3_bind_int64(st, 2, block == block_of(std::numeric_limits<std::int64_t>::max())
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : (block + 1) * kBlockRows);
        const std::size_t width = static_cast<std::size_t>(t->dims) * sizeof(float);
        const bool keep = !s->built && t->open_block_bytes + kBlockRows * width <= kOpenBlockCacheBytes;
        std::vector<float> v(static_cast<std::size_t>(t->dims));
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          const void* p = sqlite3_column_blob(st, 1);
          if (!p || static_cast<std::size_t>(sqlite3_column_bytes(st, 1)) != width) continue;
          std::memcpy(v.data(), p, width);
          const std::int64_t rowid = sqlite3_column_int64(st, 0);
          offer_measured(rowid, l2(v.data(), q.data(), t->dims));
          if (keep) {
            s->rowids.push_back(rowid);
            s->vectors.insert(s->vectors.end(), v.begin(), v.end());
          }
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
          s->rowids.clear();
          s->vectors.clear();
          return t->db_error();
        }
        if (keep) {
          s->rows_kept = true;
          t->open_block_bytes += s->vectors.size() * sizeof(float);
        }
      }
      const auto next = next_block_start(block);
      if (!next) break;
      from = *next;
    }
    // The candidates whose lower bound reaches the final cut, measured in
    // the order of their row ids, which is that of their pages in the file.
    const double limit = cut();
    std::erase_if(cands, [&](const Candidate& cand) { return cand.low > limit; });
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.rowid < b.rowid; });
    // A copy takes the distance of the row it copies, measured before it
    // (its row id is smaller, its bounds the same); it is checked below
    // once it reaches the answer.
    std::vector<Row> all;
    std::unordered_map<std::int64_t, float> measured;
    std::vector<std::int64_t> unchecked;
    std::size_t within = 0;
    for (const auto& cand : cands) {
      std::optional<float> d = cand.distance;
      if (!d && cand.same_as >= 0) {
        if (auto it = measured.find(cand.same_as); it != measured.end()) {
          d = it->second;
          unchecked.push_back(cand.rowid);
        }
      }
      if (!d) {
        if (int rc = t->measure_row(cand.rowid, q, &d); rc != SQLITE_OK) return rc;
        if (!d) continue;  // removed since its block was built
        measured.emplace(cand.rowid, *d);
      }
      const double d2 = static_cast<double>(*d) * *d;
      within += !(d2 * (1 - 1e-5) > limit);
      all.push_back({cand.rowid, *d});
    }
    // Fewer than k rows within the cut means a bound counted a row that is
    // gone: the caller searches again without cutting.
    if (prune && limit < kInf && within < kk) {
      again = true;
      return SQLITE_OK;
    }
    auto nearer = [](const Row& a, const Row& b) {
      // NaN distances sort last.
      bool an = std::isnan(a.distance), bn = std::isnan(b.distance);
      if (an != bn) return bn;
      if (a.distance != b.distance) return a.distance < b.distance;
      return a.rowid < b.rowid;
    };
    const std::size_t take = std::min(all.size(), kk);
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(take), all.end(), nearer);
    all.resize(take);
    // The copies in the answer are measured: one that is gone or changed
    // behind the index's back sends the search again without cut and
    // without copies.
    if (!unchecked.empty()) {
      std::sort(unchecked.begin(), unchecked.end());
      for (const Row& r : all) {
        if (!std::binary_search(unchecked.begin(), unchecked.end(), r.rowid)) continue;
        std::optional<float> d;
        if (int rc = t->measure_row(r.rowid, q, &d); rc != SQLITE_OK) return rc;
        if (!d || std::memcmp(&*d, &r.distance, sizeof(float)) != 0) {
          again = true;
          return SQLITE_OK;
        }
      }
    }
    answer = std::move(all);
    return SQLITE_OK;
  };
  int rc = search(true, c->rows);
  if (rc == SQLITE_OK && again) rc = search(false, c->rows);
  return rc;
}

int x_filter(sqlite3_vtab_cursor* cur, int idx_num, const char* idx_str, int argc, sqlite3_value** argv) {
  VecCursor* c = cursor_of(cur);
  VecTable* t = table_of(cur->pVtab);
  c->close_stmt(t);
  c->rows.clear();
  c->at = 0;
  c->plan = idx_num;
  if (idx_num == kPlanKnn) return knn(c, t, argc, argv, idx_str);

  std::string sql = "SELECT rowid, embedding FROM " + t->shadow();
  if (idx_num == kPlanRowid) sql += " WHERE rowid = ?1";
  else sql += " ORDER BY rowid";
  int rc = SQLITE_OK;
  if (idx_num == kPlanRowid && t->spare_rowid_read) c->stmt = std::exchange(t->spare_rowid_read, nullptr);
  else if (idx_num == kPlanRowid)
    rc = sqlite3_prepare_v3(t->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &c->stmt, nullptr);
  else rc = sqlite3_prepare_v2(t->db, sql.c_str(), -1, &c->stmt, nullptr);
  if (rc != SQLITE_OK) {
    t->set_db_error();
    return rc;
  }
  if (idx_num == kPlanRowid) {
    if (argc < 1) return SQLITE_ERROR;
    sqlite3_bind_value(c->stmt, 1, argv[0]);
  }
  return step_stmt(c, t);
}

int x_next(sqlite3_vtab_cursor* cur) {
  VecCursor* c = cursor_of(cur);
  if (c->plan == kPlanKnn) {
    ++c->at;
    return SQLITE_OK;
  }
  return step_stmt(c, table_of(cur->pVtab));
}

int x_eof(sqlite3_vtab_cursor* cur) {
  VecCursor* c = cursor_of(cur);
  if (c->plan == kPlanKnn) return c->at >= c->rows.size();
  return !c->stmt_row;
}

int x_column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  VecCursor* c = cursor_of(cur);
  VecTable* t = table_of(cur->pVtab);
  if (c->plan == kPlanKnn) {
    const Row& r = c->rows[c->at];
    switch (col) {
      case kColEmbedding: {
        sqlite3_stmt* st = t->statement(VecTable::kReadOne);
        if (!st) return t->db_error();
        sqlite3_bind_int64(st, 1, r.rowid);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
        else sqlite3_result_null(ctx);
        sqlite3_reset(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return t->db_error();
        break;
      }
      case kColDistance: sqlite3_result_double(ctx, r.distance); break;
      case kColK: sqlite3_result_int64(ctx, c->k); break;
      default: sqlite3_result_null(ctx);
    }
    return SQLITE_OK;
  }
  if (col == kColEmbedding) sqlite3_result_value(ctx, sqlite3_column_value(c->stmt, 1));
  else sqlite3_result_null(ctx);
  return SQLITE_OK;
}

int x_rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  VecCursor* c = cursor_of(cur);
  if (c->plan == kPlanKnn) *out = c->rows[c->at].rowid;
  else *out = sqlite3_column_int64(c->stmt, 0);
  return SQLITE_OK;
}

// Runs the write `w` with the row id `rowid` (when the statement takes one),
// the vector `v` and the new row id `rowid2`.
int run_write(VecTable* t, VecTable::Statement w, std::int64_t rowid, const std::vector<float>* v,
              std::optional<std::int64_t> rowid2 = std::nullopt) {
  sqlite3_stmt* st = t->statement(w);
  if (!st) return t->db_error();
  if (w != VecTable::kInsert) sqlite3_bind_int64(st, 1, rowid);
  if (v) sqlite3_bind_blob64(st, 2, v->data(), v->size() * sizeof(float), SQLITE_TRANSIENT);
  if (rowid2) sqlite3_bind_int64(st, 3, *rowid2);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) t->set_db_error();
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) return rc == SQLITE_ROW ? SQLITE_ERROR : rc;
  return SQLITE_OK;
}

int x_update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* out_rowid) {
  VecTable* t = table_of(v);
  t->check_caches();
  if (argc == 1) {
    std::int64_t rowid = sqlite3_value_int64(argv[0]);
    int rc = run_write(t, VecTable::kDelete, rowid, nullptr);
    if (rc != SQLITE_OK) return rc;
    return t->row_written(rowid, kSlotAbsent);
  }
  // argv[1] new rowid, argv[2 + column] the column values.
  if (argc < 2 + 3) return SQLITE_ERROR;
  if (sqlite3_value_type(argv[2 + kColDistance]) != SQLITE_NULL ||
      sqlite3_value_type(argv[2 + kColK]) != SQLITE_NULL) {
    t->set_error("vec0: distance and k cannot be written");
    return SQLITE_ERROR;
  }
  std::vector<float> vec;
  std::string err;
  if (!read_vector(argv[2 + kColEmbedding], vec, err)) {
    t->set_error(err);
    return SQLITE_ERROR;
  }
  if (static_cast<int>(vec.size()) != t->dims) {
    t->set_error("vec0: vector has " + std::to_string(vec.size()) + " dimensions, the column " +
                 std::to_string(t->dims));
    return SQLITE_ERROR;
  }
  const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  if (insert) {
    std::int64_t rowid;
    int rc;
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
      rc = run_write(t, VecTable::kInsert, 0, &vec);
      if (rc != SQLITE_OK) return rc;
      rowid = sqlite3_last_insert_rowid(t->db);
    } else {
      if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER) {
        t->set_error("vec0: rowid must be an integer");
        return SQLITE_MISMATCH;
      }
      rowid = sqlite3_value_int64(argv[1]);
      rc = run_write(t, VecTable::kInsertWithRowid, rowid, &vec);
      if (rc != SQLITE_OK) return rc;
    }
    *out_rowid = rowid;
    if ((rc = t->row_written(rowid, kSlotExact)) != SQLITE_OK) return rc;
    return t->row_inserted(rowid);
  }
  std::int64_t old_rowid = sqlite3_value_int64(argv[0]);
  std::int64_t new_rowid = sqlite3_value_int64(argv[1]);
  int rc = run_write(t, VecTable::kUpdate, old_rowid, &vec, new_rowid);
  if (rc != SQLITE_OK) return rc;
  if ((rc = t->row_written(old_rowid, kSlotAbsent)) != SQLITE_OK) return rc;
  return t->row_written(new_rowid, kSlotExact);
}

int x_ok(sqlite3_vtab*) { return SQLITE_OK; }
int x_rollback(sqlite3_vtab* v) {
  table_of(v)->drop_caches();
  return SQLITE_OK;
}
int x_savepoint(sqlite3_vtab*, int) { return SQLITE_OK; }
int x_rollback_to(sqlite3_vtab* v, int) {
  table_of(v)->drop_caches();
  return SQLITE_OK;
}

// Whether the table's index tables exist (a table made before the index
// has none until vec0_index_tables_sql made them).
bool has_index_tables(sqlite3* db, const std::string& schema, const std::string& name) {
  int rc;
  OneShot st(db, "SELECT count(*) FROM " + quote_ident(schema) +
                     ".sqlite_master WHERE type = 'table' AND name IN (?1, ?2)", &rc);
  if (rc != SQLITE_OK) return false;
  const std::string heads = name + "_heads", cols = name + "_cols";
  sqlite3_bind_text(st.st, 1, heads.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st.st, 2, cols.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(st.st) == SQLITE_ROW && sqlite3_column_int64(st.st, 0) == 2;
}

int x_rename(sqlite3_vtab* v, const char* new_name) {
  VecTable* t = table_of(v);
  t->finalize_statements();
  t->drop_caches();
  const bool indexed = has_index_tables(t->db, t->schema, t->name);
  for (std::string_view suffix : {"_rows", "_heads", "_cols"}) {
    if (suffix != "_rows" && !indexed) continue;
    std::string sql = "ALTER TABLE " + shadow_of(t->schema, t->name, suffix) + " RENAME TO " +
                      quote_ident(std::string(new_name) + std::string(suffix));
    int rc = sqlite3_exec(t->db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      t->set_db_error();
      return rc;
    }
  }
  t->name = new_name;
  return SQLITE_OK;
}

int x_shadow_name(const char* suffix) {
  return std::strcmp(suffix, "rows") == 0 || std::strcmp(suffix, "heads") == 0 || std::strcmp(suffix, "cols") == 0;
}

sqlite3_module make_module() {
  sqlite3_module m{};
  m.iVersion = 3;
  m.xCreate = x_create;
  m.xConnect = x_connect;
  m.xBestIndex = x_best_index;
  m.xDisconnect = x_disconnect;
  m.xDestroy = x_destroy;
  m.xOpen = x_open;
  m.xClose = x_close;
  m.xFilter = x_filter;
  m.xNext = x_next;
  m.xEof = x_eof;
  m.xColumn = x_column;
  m.xRowid = x_rowid;
  m.xUpdate = x_update;
  m.xBegin = x_ok;
  m.xSync = x_ok;
  m.xCommit = x_ok;
  m.xRollback = x_rollback;
  m.xRename = x_rename;
  m.xSavepoint = x_savepoint;
  m.xRelease = x_savepoint;
  m.xRollbackTo = x_rollback_to;
  m.xShadowName = x_shadow_name;
  return m;
}

const sqlite3_module kModule = make_module();

void fn_version(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_text(ctx, kVecVersion.data(), static_cast<int>(kVecVersion.size()), SQLITE_STATIC);
}

void fn_debug(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string s = "Version: " + std::string(kVecVersion) + "\nDate: " + __DATE__ +
                  "\nCommit: kelv\nBuild flags: l2 float32";
  sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void fn_distance_l2(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::vector<float> a, b;
  std::string err;
  if (!read_vector(argv[0], a, err) || !read_vector(argv[1], b, err)) {
    sqlite3_result_error(ctx, err.c_str(), -1);
    return;
  }
  if (a.size() != b.size()) {
    sqlite3_result_error(ctx, "vec_distance_l2: vectors differ in width", -1);
    return;
  }
  sqlite3_result_double(ctx, l2(a.data(), b.data(), static_cast<int>(a.size())));
}

void fn_length(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::vector<float> a;
  std::string err;
  if (!read_vector(argv[0], a, err)) {
    sqlite3_result_error(ctx, err.c_str(), -1);
    return;
  }
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(a.size()));
}

// The vector width a vec0 table of the main schema declares; 0 when `name`
// is no such table.
int declared_width(sqlite3* db, const std::string& name) {
  int rc;
  OneShot st(db, "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1", &rc);
  if (rc != SQLITE_OK) return 0;
  sqlite3_bind_text(st.st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(st.st) != SQLITE_ROW || sqlite3_column_type(st.st, 0) != SQLITE_TEXT) return 0;
  const std::string sql(reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0)));
  const std::string low = lower_ascii(sql);
  const auto using_at = low.find("using vec0");
  const auto open = low.find('(', using_at == std::string::npos ? 0 : using_at);
  const auto close = low.rfind(')');
  if (using_at == std::string::npos || open == std::string::npos || close == std::string::npos || close < open)
    return 0;
  std::string_view args(sql.data() + open + 1, close - open - 1);
  while (!args.empty()) {
    const auto comma = args.find(',');
    const std::string arg = trim(args.substr(0, comma));
    args = comma == std::string_view::npos ? std::string_view{} : args.substr(comma + 1);
    if (lower_ascii(arg).rfind("distance_metric", 0) == 0) continue;
    std::string column, err;
    int dims = 0;
    if (parse_column(arg, column, dims, err)) return dims;
  }
  return 0;
}

// vec_index_step(table, most): builds at most `most` of the blocks that
// lack their index or hold kStaleSlots rows or more written since it was
// built (each measured exactly by every search), the last block (which
// still grows) left out, and gives the number of such blocks left.
void fn_index_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const unsigned char* text = sqlite3_value_text(argv[0]);
  const std::string name = text ? reinterpret_cast<const char*>(text) : "";
  const std::int64_t most = sqlite3_value_int64(argv[1]);
  const int dims = declared_width(db, name);
  if (dims <= 0) {
    sqlite3_result_error(ctx, "vec_index_step: no such vector table", -1);
    return;
  }
  if (!has_index_tables(db, "main", name)) {
    sqlite3_result_error(ctx, "vec_index_step: the table's index tables are missing", -1);
    return;
  }
  int rc;
  OneShot last(db, "SELECT max(rowid) FROM " + shadow_of("main", name, "_rows"), &rc);
  OneShot seek(db, "SELECT min(rowid) FROM " + shadow_of("main", name, "_rows") + " WHERE rowid >= ?1", &rc);
  OneShot head(db, "SELECT data FROM " + shadow_of("main", name, "_heads") + " WHERE block = ?1", &rc);
  if (!last.st || !seek.st || !head.st) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    return;
  }
  if (sqlite3_step(last.st) != SQLITE_ROW || sqlite3_column_type(last.st, 0) == SQLITE_NULL) {
    sqlite3_result_int64(ctx, 0);
    return;
  }
  const std::int64_t tail = block_of(sqlite3_column_int64(last.st, 0));
  std::int64_t built = 0, lacking = 0;
  for (std::int64_t from = 0;;) {
    const auto first = seek_row(seek.st, from, &rc);
    if (rc != SQLITE_OK) break;
    if (!first) break;
    const std::int64_t block = block_of(*first);
    if (block >= tail || !buildable(block)) break;
    sqlite3_bind_int64(head.st, 1, block);
    rc = sqlite3_step(head.st);
    // A built block where many rows were written since is built again.
    bool stale = false;
    if (rc == SQLITE_ROW) {
      const void* p = sqlite3_column_blob(head.st, 0);
      std::vector<Slot> slots(kBlockRows);
      if (!p || sqlite3_column_bytes(head.st, 0) != static_cast<int>(kBlockRows * sizeof(Slot))) {
        stale = true;
      } else {
        std::memcpy(slots.data(), p, kBlockRows * sizeof(Slot));
        stale = std::count_if(slots.begin(), slots.end(), [](const Slot& x) { return x.scale == kSlotExact; }) >=
                kStaleSlots;
      }
    }
    sqlite3_reset(head.st);
    if (rc == SQLITE_DONE || (rc == SQLITE_ROW && stale)) {
      if (built < most) {
        if ((rc = build_block(db, "main", name, dims, block)) != SQLITE_OK) break;
        ++built;
      } else {
        ++lacking;
      }
    } else if (rc != SQLITE_ROW) {
      break;
    }
    rc = SQLITE_OK;
    from = (block + 1) * kBlockRows;
  }
  if (built > 0) g_index_generation.fetch_add(1);
  if (rc != SQLITE_OK) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_int64(ctx, lacking);
}

int auto_init(sqlite3* db, const char**, const sqlite3_api_routines*) { return vec0_register(db); }

}  // namespace

int vec0_register(sqlite3* db) {
  int rc = sqlite3_create_module_v2(db, "vec0", &kModule, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  rc = sqlite3_create_function_v2(db, "vec_version", 0, flags, nullptr, fn_version, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "vec_debug", 0, flags, nullptr, fn_debug, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "vec_distance_l2", 2, flags, nullptr, fn_distance_l2, nullptr, nullptr,
                                    nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "vec_length", 1, flags, nullptr, fn_length, nullptr, nullptr, nullptr);
  // It writes, so it is neither deterministic nor innocuous.
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "vec_index_step", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, fn_index_step,
                                    nullptr, nullptr, nullptr);
  return rc;
}

std::string vec0_index_tables_sql(std::string_view table) { return index_tables_sql("main", std::string(table)); }

void register_vector_extension() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite_library_settings();
    (void)sqlite3_auto_extension(reinterpret_cast<void (*)()>(auto_init));
  });
}

}  // namespace kelv::core::storage
