#include "core/storage/db/search_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kelv::core::storage {
namespace {

// BM25's constants, those of the full-text table's bm25().
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// What stays the same for every row of one statement: the averages of the
// table, each phrase's weight (its inverse document frequency) and the
// columns' weights; and the room for a row's counts, kept so that the
// function, which runs for every match, allocates nothing per row.
struct RankData {
  double avg_tokens = 0;
  std::vector<double> idf;
  std::vector<double> weights;
  std::vector<double> freq;
};

// The weight of a phrase held by `hits` of `rows` rows, as bm25() makes it:
// never zero nor negative, so that a very common word still counts a little.
double idf_of(double hits, double rows) {
  if (hits > rows) hits = rows;
  if (hits < 0) hits = 0;
  const double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
  return idf > 0 ? idf : 1e-6;
}

RankData* rank_data(const Fts5ExtensionApi* api, Fts5Context* fts, int argc, sqlite3_value** argv, int* rc) {
  if (auto* d = static_cast<RankData*>(api->xGetAuxdata(fts, 0))) return d;
  auto* d = new (std::nothrow) RankData;
  if (!d) {
    *rc = SQLITE_NOMEM;
    return nullptr;
  }
  sqlite3_int64 rows = 0, tokens = 0;
  *rc = api->xRowCount(fts, &rows);
  if (*rc == SQLITE_OK) *rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (*rc != SQLITE_OK) {
    delete d;
    return nullptr;
  }
  d->avg_tokens = rows > 0 ? static_cast<double>(tokens) / static_cast<double>(rows) : 1.0;
  const int columns = api->xColumnCount(fts);
  d->weights.assign(static_cast<std::size_t>(std::max(columns, 0)), 1.0);
  for (int c = 0; c < columns && c < argc; ++c) d->weights[static_cast<std::size_t>(c)] = sqlite3_value_double(argv[c]);
  sqlite3_value* hits_value = argc >= 4 ? argv[3] : nullptr;
  const int phrases = api->xPhraseCount(fts);
  const void* blob = hits_value ? sqlite3_value_blob(hits_value) : nullptr;
  const int given = blob ? sqlite3_value_bytes(hits_value) / static_cast<int>(sizeof(double)) : 0;
  d->idf.assign(static_cast<std::size_t>(std::max(phrases, 0)), 1.0);
  for (int i = 0; i < phrases && i < given; ++i) {
    double h;
    std::memcpy(&h, static_cast<const char*>(blob) + i * sizeof(double), sizeof h);
    d->idf[static_cast<std::size_t>(i)] = idf_of(h, static_cast<double>(rows));
  }
  *rc = api->xSetAuxdata(fts, d, [](void* p) { delete static_cast<RankData*>(p); });
  if (*rc != SQLITE_OK) return nullptr;  // xSetAuxdata has freed it
  return d;
}

void kelv_rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int rc = SQLITE_OK;
  RankData* d = rank_data(api, fts, argc, argv, &rc);
  if (!d) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  const std::vector<double>& weights = d->weights;
  const int columns = static_cast<int>(weights.size());
  // Each phrase's weighed count in this row.
  std::vector<double>& freq = d->freq;
  freq.assign(d->idf.size(), 0.0);
  int insts = 0;
  if ((rc = api->xInstCount(fts, &insts)) != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  for (int i = 0; i < insts; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if ((rc = api->xInst(fts, i, &phrase, &column, &offset)) != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
    if (phrase >= 0 && static_cast<std::size_t>(phrase) < freq.size() && column >= 0 && column < columns)
      freq[static_cast<std::size_t>(phrase)] += weights[static_cast<std::size_t>(column)];
  }
  int tokens = 0;
  if ((rc = api->xColumnSize(fts, -1, &tokens)) != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  const double norm = kK1 * (1 - kB + kB * static_cast<double>(tokens) / d->avg_tokens);
  double score = 0;
  for (std::size_t i = 0; i < freq.size(); ++i) score += d->idf[i] * (freq[i] * (kK1 + 1)) / (freq[i] + norm);
  sqlite3_result_double(ctx, -score);
}

}  // namespace

namespace {

Result<fts5_api*> fts5_api_of(Connection& c) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT fts5(?1)"));
  (void)st.reset();
  fts5_api* api = nullptr;
  sqlite3_bind_pointer(st.raw(), 1, &api, "fts5_api_ptr", nullptr);
  auto r = st.step();
  (void)st.reset();
  if (!r) return std::unexpected(r.error());
  // Not a failure of the database layer: the library was built without
  // the full-text module.
  if (!api) return std::unexpected(CoreError::not_found("fts5 API"));
  return api;
}

}  // namespace

Result<void> search_fts_tokens(Connection& c, std::span<const std::string_view> texts, bool query,
                               const std::function<void(std::string_view)>& f) {
  auto api = fts5_api_of(c);
  if (!api) return std::unexpected(api.error());
  void* ud = nullptr;
  fts5_tokenizer module{};
  if ((*api)->xFindTokenizer(*api, "unicode61", &ud, &module) != SQLITE_OK)
    return std::unexpected(CoreError::not_found("fts5 tokenizer unicode61"));
  const char* args[] = {"remove_diacritics", "2"};
  Fts5Tokenizer* tok = nullptr;
  // The tokenizer's calls leave no message on the connection: SQLite's
  // text for the code they return is the layer's account.
  if (int made = module.xCreate(ud, args, 2, &tok); made != SQLITE_OK) return std::unexpected(sqlite_code_error(made));
  auto cb = [](void* ctx, int, const char* token, int n, int, int) -> int {
    (*static_cast<const std::function<void(std::string_view)>*>(ctx))(
        std::string_view(token, static_cast<std::size_t>(n)));
    return SQLITE_OK;
  };
  int rc = SQLITE_OK;
  for (std::size_t i = 0; i < texts.size() && rc == SQLITE_OK; ++i)
    rc = module.xTokenize(tok, const_cast<std::function<void(std::string_view)>*>(&f),
                          query ? FTS5_TOKENIZE_QUERY : FTS5_TOKENIZE_DOCUMENT, texts[i].data(),
                          static_cast<int>(texts[i].size()), cb);
  module.xDelete(tok);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_code_error(rc));
  return {};
}

Result<void> search_fts_tokens(Connection& c, std::string_view text, bool query,
                               const std::function<void(std::string_view)>& f) {
  return search_fts_tokens(c, std::span<const std::string_view>(&text, 1), query, f);
}

fts5_api* fts5_api_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  (void)sqlite3_step(st);
  if (sqlite3_finalize(st) != SQLITE_OK) return nullptr;
  return api;
}

int search_rank_register(sqlite3* db) {
  fts5_api* api = fts5_api_of(db);
  if (!api || api->iVersion < 2) return SQLITE_ERROR;
  return api->xCreateFunction(api, "kelv_rank", nullptr, kelv_rank, nullptr);
}

std::string search_rank_hits_blob(std::span<const double> hits) {
  std::string out(hits.size() * sizeof(double), '\0');
  if (!hits.empty()) std::memcpy(out.data(), hits.data(), out.size());
  return out;
}

}  // namespace kelv::core::storage
