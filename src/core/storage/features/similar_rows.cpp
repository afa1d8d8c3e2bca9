/*
 * Reads cached messages together with their semantic vectors and the labels the user set or
 * removed. Both queries start with the same column list and differ in what they append, so one row
 * reader serves both and receives the vector already decoded. The full list takes only messages
 * that have a vector, while the single-row load also accepts a message without one and adds its
 * snippet.
 */
#include "core/storage/features/similar_rows.h"

#include <nlohmann/json.hpp>

#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

// These are columns 0 to 10, so the vector each query appends lands at 11 and the snippet at 12; a
// column added here shifts both. SQLite's json_group_array gives an empty array when no label
// matches.
constexpr std::string_view similar_columns =
    "e.id, e.account_id, e.folder, e.uid, e.message_id, e.from_addr, e.from_name, e.subject, e.received_at, "
    "e.has_attachments, (SELECT json_group_array(json_array(l.label_id, l.source)) FROM email_labels l WHERE "
    "l.cache_id = e.id AND l.source IN ('user', 'off'))";

// Labels only when the whole text is an array of [text, text] pairs: one
// entry of another shape means the column is not what the query writes.
std::vector<SimilarLabel> labels_of(std::string_view text) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value and
  // is tested below.
  const auto arr = nlohmann::json::parse(text, nullptr, false);
  if (arr.is_discarded() || !arr.is_array()) return {};
  std::vector<SimilarLabel> out;
  for (const auto& e : arr) {
    // Returning here also drops the pairs already collected, so a partly valid array never gives a
    // partial list.
    if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string()) return {};
    // For example, [["a","user"],["b","off"]] gives label a with user true and label b with user
    // false.
    out.push_back({e[0].get<std::string>(), e[1].get_ref<const std::string&>() == "user"});
  }
  return out;
}

}  // namespace

Result<SimilarRow> read_similar_row(const Stmt& st, std::vector<float> embedding) {
  SimilarRow r;
  KELV_TRY_ASSIGN(auto labels, rows::col_opt_text(st, 10));
  if (labels) r.labels = labels_of(*labels);
  KELV_TRY_ASSIGN(auto id, rows::col_text(st, 0));
  KELV_TRY_ASSIGN(auto acc, rows::col_text(st, 1));
  KELV_TRY_ASSIGN(auto folder, rows::col_text(st, 2));
  KELV_TRY_ASSIGN(auto uid, rows::col_u32(st, 3));
  // The order of these pointers is the order of columns 4 to 7; the loop reads column 4 + i into
  // the i-th member.
  std::optional<std::string>* texts[] = {&r.message_id, &r.from_addr, &r.from_name, &r.subject};
  for (int i = 0; i < 4; ++i) {
    KELV_TRY_ASSIGN(*texts[i], rows::col_opt_text(st, 4 + i));
  }
  KELV_TRY_ASSIGN(auto at, rows::col_opt_int(st, 8));
  KELV_TRY_ASSIGN(auto att, rows::col_bool(st, 9));
  r.id = std::move(id);
  r.account_id = std::move(acc);
  r.folder = std::move(folder);
  r.uid = uid;
  r.received_at = at;
  r.has_attachments = att;
  r.embedding = std::move(embedding);
  return r;
}

Result<std::vector<SimilarRow>> similar_rows_all(CacheDb& db) {
  auto g = db.lock();
  // The inner join leaves out messages without a vector. SQLite sorts NULL lowest, so messages
  // without a received time come last.
  KELV_TRY_ASSIGN(
      auto st, g->prepare("SELECT " + std::string(similar_columns) +
                          ", s.vec FROM emails_cache e JOIN email_sem s ON s.cache_id = e.id ORDER BY e.received_at DESC"));
  std::vector<SimilarRow> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto r, rows::similar_vector_from_row(cur, read_similar_row));
    out.push_back(std::move(r));
    return {};
  }));
  return out;
}

Result<std::optional<SimilarOpen>> similar_row_load(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                    std::uint32_t uid) {
  // The cache id is rebuilt from its parts: account acc, folder INBOX and uid 42 give
  // acc:INBOX:42. It must match the id form used in emails_cache, or the message is not found.
  const std::string id = std::string(account_id) + ":" + std::string(folder) + ":" + std::to_string(uid);
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st,
                  prepare_bound(
      *g,
      "SELECT " + std::string(similar_columns) +
                ", s.vec, e.snippet FROM emails_cache e LEFT JOIN email_sem s ON s.cache_id = e.id WHERE e.id = ?1",
      id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<SimilarOpen>();
  std::vector<float> embedding;
  // The left join leaves this column NULL for a message without a vector; the embedding then stays
  // empty and the row is still returned.
  if (!st.is_null(11)) {
    KELV_TRY_ASSIGN(auto blob, st.blob(11));
    embedding = rows::floats_from_le_bytes(blob);
  }
  KELV_TRY_ASSIGN(auto r, read_similar_row(st, std::move(embedding)));
  KELV_TRY_ASSIGN(auto snippet, st.opt_text(12));
  return std::optional<SimilarOpen>(SimilarOpen{std::move(r), std::move(snippet)});
}

}  // namespace kelv::core::storage
