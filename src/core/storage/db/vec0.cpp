#include "core/storage/db/vec0.h"

#include "core/storage/db/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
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

// The in-memory copy of a table's vectors.
struct Mirror {
  std::vector<std::int64_t> rowids;
  std::vector<float> data;  // rowids.size() * dims
  std::unordered_map<std::int64_t, std::size_t> pos;

  void clear() {
    rowids.clear();
    data.clear();
    data.shrink_to_fit();
    pos.clear();
  }
  void put(std::int64_t rowid, const float* v, int dims) {
    auto it = pos.find(rowid);
    if (it != pos.end()) {
      std::memcpy(&data[it->second * dims], v, sizeof(float) * dims);
      return;
    }
    pos.emplace(rowid, rowids.size());
    rowids.push_back(rowid);
    data.insert(data.end(), v, v + dims);
  }
  void erase(std::int64_t rowid, int dims) {
    auto it = pos.find(rowid);
    if (it == pos.end()) return;
    std::size_t i = it->second, last = rowids.size() - 1;
    pos.erase(it);
    if (i != last) {
      rowids[i] = rowids[last];
      std::memcpy(&data[i * dims], &data[last * dims], sizeof(float) * dims);
      pos[rowids[i]] = i;
    }
    rowids.pop_back();
    data.resize(last * dims);
  }
};

struct VecTable {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
  std::string schema;
  std::string name;
  std::string column;
  int dims = 0;

  bool mirror_valid = false;
  std::int64_t mirror_data_version = -1;
  Mirror mirror;

  // The writes' statements on the shadow table, prepared once per table
  // connection (preparing one per written row was most of a write's cost).
  enum Write { kDelete, kInsert, kInsertWithRowid, kUpdate, kWrites };
  std::array<sqlite3_stmt*, kWrites> writes{};
  // The read of one row by its id (what a write's "WHERE rowid = ?" does),
  // kept by the table while no cursor uses it.
  sqlite3_stmt* spare_rowid_read = nullptr;
  ~VecTable() { finalize_statements(); }
  void finalize_statements() {
    for (auto*& st : writes) {
      sqlite3_finalize(st);
      st = nullptr;
    }
    sqlite3_finalize(spare_rowid_read);
    spare_rowid_read = nullptr;
  }
  // The statement of `w`, prepared on first use; null when that fails.
  sqlite3_stmt* write_statement(Write w) {
    if (writes[w]) return writes[w];
    std::string sql;
    switch (w) {
      case kDelete: sql = "DELETE FROM " + shadow() + " WHERE rowid = ?1"; break;
      case kInsert: sql = "INSERT INTO " + shadow() + "(embedding) VALUES (?2)"; break;
      case kInsertWithRowid: sql = "INSERT INTO " + shadow() + "(rowid, embedding) VALUES (?1, ?2)"; break;
      case kUpdate: sql = "UPDATE " + shadow() + " SET rowid = ?3, embedding = ?2 WHERE rowid = ?1"; break;
      case kWrites: return nullptr;
    }
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &writes[w], nullptr) != SQLITE_OK) {
      sqlite3_finalize(writes[w]);
      writes[w] = nullptr;
    }
    return writes[w];
  }

  std::string shadow() const { return quote_ident(schema) + "." + quote_ident(name + "_rows"); }
  std::string shadow_bare() const { return name + "_rows"; }

  void set_error(const std::string& msg) {
    sqlite3_free(base.zErrMsg);
    base.zErrMsg = dup_message(msg);
  }
  void set_db_error() { set_error(sqlite3_errmsg(db)); }

  // PRAGMA data_version changes only when another connection commits.
  std::int64_t data_version() {
    std::string sql = "PRAGMA " + quote_ident(schema) + ".data_version";
    sqlite3_stmt* st = nullptr;
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }

  int load_mirror() {
    std::int64_t dv = data_version();
    if (mirror_valid && dv == mirror_data_version) return SQLITE_OK;
    mirror.clear();
    mirror_valid = false;
    std::string sql = "SELECT rowid, embedding FROM " + shadow();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) {
      set_db_error();
      return rc;
    }
    const std::size_t width = static_cast<std::size_t>(dims) * sizeof(float);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (static_cast<std::size_t>(sqlite3_column_bytes(st, 1)) != width) continue;
      const auto* p = static_cast<const float*>(sqlite3_column_blob(st, 1));
      if (p) mirror.put(sqlite3_column_int64(st, 0), p, dims);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
      set_db_error();
      mirror.clear();
      return rc;
    }
    mirror_valid = true;
    mirror_data_version = dv;
    return SQLITE_OK;
  }

  void drop_mirror() {
    mirror_valid = false;
    mirror.clear();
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
  // Search plan: the answer, nearest first.
  std::vector<Row> rows;
  std::vector<float> row_vectors;  // rows.size() * dims, copied for the answer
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
    std::string sql = "CREATE TABLE " + t->shadow() + "(rowid INTEGER PRIMARY KEY, embedding BLOB NOT NULL)";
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
  std::string sql = "DROP TABLE IF EXISTS " + t->shadow();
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
  int rc = t->load_mirror();
  if (rc != SQLITE_OK) return rc;

  const Mirror& m = t->mirror;
  const std::size_t n = m.rowids.size();
  std::vector<Row> all(n);
  for (std::size_t i = 0; i < n; ++i)
    all[i] = {m.rowids[i], l2(&m.data[i * t->dims], q.data(), t->dims)};
  auto nearer = [](const Row& a, const Row& b) {
    // NaN distances sort last.
    bool an = std::isnan(a.distance), bn = std::isnan(b.distance);
    if (an != bn) return bn;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.rowid < b.rowid;
  };
  std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(k));
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(take), all.end(), nearer);
  all.resize(take);
  c->rows = std::move(all);
  c->row_vectors.resize(take * t->dims);
  for (std::size_t i = 0; i < take; ++i) {
    std::size_t p = m.pos.at(c->rows[i].rowid);
    std::memcpy(&c->row_vectors[i * t->dims], &m.data[p * t->dims], sizeof(float) * t->dims);
  }
  return SQLITE_OK;
}

int x_filter(sqlite3_vtab_cursor* cur, int idx_num, const char* idx_str, int argc, sqlite3_value** argv) {
  VecCursor* c = cursor_of(cur);
  VecTable* t = table_of(cur->pVtab);
  c->close_stmt(t);
  c->rows.clear();
  c->row_vectors.clear();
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
      case kColEmbedding:
        sqlite3_result_blob(ctx, &c->row_vectors[c->at * t->dims], t->dims * static_cast<int>(sizeof(float)),
                            SQLITE_TRANSIENT);
        break;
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
int run_write(VecTable* t, VecTable::Write w, std::int64_t rowid, const std::vector<float>* v,
              std::optional<std::int64_t> rowid2 = std::nullopt) {
  sqlite3_stmt* st = t->write_statement(w);
  if (!st) {
    t->set_db_error();
    return sqlite3_errcode(t->db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(t->db);
  }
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
  if (argc == 1) {
    std::int64_t rowid = sqlite3_value_int64(argv[0]);
    int rc = run_write(t, VecTable::kDelete, rowid, nullptr);
    if (rc != SQLITE_OK) return rc;
    if (t->mirror_valid) t->mirror.erase(rowid, t->dims);
    return SQLITE_OK;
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
    if (t->mirror_valid) t->mirror.put(rowid, vec.data(), t->dims);
    return SQLITE_OK;
  }
  std::int64_t old_rowid = sqlite3_value_int64(argv[0]);
  std::int64_t new_rowid = sqlite3_value_int64(argv[1]);
  int rc = run_write(t, VecTable::kUpdate, old_rowid, &vec, new_rowid);
  if (rc != SQLITE_OK) return rc;
  if (t->mirror_valid) {
    t->mirror.erase(old_rowid, t->dims);
    t->mirror.put(new_rowid, vec.data(), t->dims);
  }
  return SQLITE_OK;
}

int x_ok(sqlite3_vtab*) { return SQLITE_OK; }
int x_rollback(sqlite3_vtab* v) {
  table_of(v)->drop_mirror();
  return SQLITE_OK;
}
int x_savepoint(sqlite3_vtab*, int) { return SQLITE_OK; }
int x_rollback_to(sqlite3_vtab* v, int) {
  table_of(v)->drop_mirror();
  return SQLITE_OK;
}

int x_rename(sqlite3_vtab* v, const char* new_name) {
  VecTable* t = table_of(v);
  std::string sql = "ALTER TABLE " + t->shadow() + " RENAME TO " + quote_ident(std::string(new_name) + "_rows");
  int rc = sqlite3_exec(t->db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    t->set_db_error();
    return rc;
  }
  t->name = new_name;
  return SQLITE_OK;
}

int x_shadow_name(const char* suffix) { return std::strcmp(suffix, "rows") == 0; }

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
  return rc;
}

void register_vector_extension() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite_library_settings();
    (void)sqlite3_auto_extension(reinterpret_cast<void (*)()>(auto_init));
  });
}

}  // namespace kelv::core::storage
