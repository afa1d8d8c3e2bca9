/*
 * Stores the user's category and label decisions as examples for a model, one JSON object per
 * decision in model_examples. Rows come from a decision made here, from a synchronised example
 * once it passes validation, or from a backfill out of the cached messages. Examples and messages
 * meet on account and message id, which lets decisions be written back to the cache and lets
 * vectors from email_sem be copied into the examples. The has_vec column tells which examples
 * already carry a vector, and the rowid serves as their age.
 */
#include "core/storage/features/model_examples.h"

#include <array>
#include <cmath>

#include "base/text/base64.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

using nlohmann::json;

// A category's position is its code, as returned by category_code, so reordering the names changes
// the codes: "primary" is 0 and "notifications" is 3.
constexpr std::array<std::string_view, 4> kCategories = {"primary", "newsletters", "promotions", "notifications"};

std::string accounts_json(const std::vector<std::string>& accounts) { return json_string_array(accounts); }

// Both columns must be readable text; the first one that is not stops the walk and fails the whole
// list.
Result<std::vector<std::pair<std::string, std::string>>> id_data_rows(Stmt& st) {
  std::vector<std::pair<std::string, std::string>> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto id, cur.text(0));
    KELV_TRY_ASSIGN(auto data, cur.text(1));
    out.emplace_back(std::move(id), std::move(data));
    return {};
  }));
  return out;
}

// A string member of 1 to 998 bytes, or none.
std::optional<std::string> bounded_member(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  auto s = it->get<std::string>();
  if (s.empty() || s.size() > 998) return std::nullopt;
  return s;
}

}  // namespace

std::optional<int> category_code(std::string_view text) {
  for (std::size_t i = 0; i < kCategories.size(); ++i)
    if (kCategories[i] == text) return static_cast<int>(i);
  return std::nullopt;
}

bool is_known_category(std::string_view text) { return category_code(text).has_value(); }

// synced_example_store rebuilds this form to check incoming ids, and examples_backfill spells it
// out in SQL. All three must change together, or the same decision would be stored under two ids.
// The same goes for label ids.
std::string category_example_id(std::string_view account_id, std::string_view message_id) {
  return "category:" + std::string(account_id) + ":" + std::string(message_id);
}

std::string label_example_id(std::string_view label_id, std::string_view account_id, std::string_view message_id) {
  return "label:" + std::string(label_id) + ":" + std::string(account_id) + ":" + std::string(message_id);
}

// Saves a decision unless the stored example already says the same. The check and the write share
// the caller's connection, so they belong to whatever transaction the caller has open.
Result<void> model_example_save(Connection& c, std::string_view id, std::string_view kind,
                                const std::optional<std::string>& label_id, std::string_view account_id,
                                std::string_view message_id, const json& decision) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT data FROM model_examples WHERE id = ?1"));
  KELV_TRY(st.bind(1, id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (row && decision.is_object()) {
    auto stored_text = st.text(0);
    if (stored_text) {
      auto stored = json::parse(*stored_text, nullptr, false);
      if (!stored.is_discarded() && stored.is_object()) {
        // Only the members of `decision` are compared. Stored data with "on": true and a vector
        // matches a decision of {"on": true}, and returning here keeps that vector, which the
        // rewrite below would lose. Unreadable or damaged data falls through and is rewritten.
        bool same = true;
        for (auto it = decision.begin(); it != decision.end() && same; ++it) {
          auto s = stored.find(it.key());
          same = s != stored.end() && *s == it.value();
        }
        if (same) return {};
      }
    }
  }
  // Assigning an empty statement lets go of the SELECT on this row before the same row is
  // replaced.
  st = Stmt();
  json data = json::object();
  data["kind"] = kind;
  data["account"] = account_id;
  data["messageId"] = message_id;
  if (label_id) data["label"] = *label_id;
  // The decision is copied last, so a member of the same name would override the ones set above.
  if (decision.is_object())
    for (auto it = decision.begin(); it != decision.end(); ++it) data[it.key()] = it.value();
  // The data is rebuilt without a vector, hence has_vec 0, which puts the example in line for
  // example_vectors_attach. REPLACE deletes the old row and inserts a new one, so a changed
  // decision also counts as the newest by rowid.
  KELV_TRY(exec_bound(c,
                      "INSERT OR REPLACE INTO model_examples (id, kind, label_id, account_id, message_id, data, "
                      "has_vec) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)",
                      id, kind, label_id, account_id, message_id,
                      data.dump(-1, ' ', false, json::error_handler_t::replace)));
  return {};
}

Result<std::optional<std::string>> cached_message_id(Connection& c, std::string_view account_id,
                                                     std::string_view folder, std::uint32_t uid) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT message_id FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
  KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<std::string>();
  KELV_TRY_ASSIGN(auto v, st.opt_text(0));
  // An empty message id reads as none, since it would make unrelated messages of one account share
  // an example.
  if (v && v.value().empty()) return std::optional<std::string>();
  return v;
}

// Scales the vector so that its largest magnitude becomes 127, then packs one signed byte per
// value. For {0.5, -1.0, 0.25} the scale is 1.0 and the bytes are 64, -127 and 32. The scale
// itself is not stored, so the direction survives rounding but the length is lost. An empty vector
// gives an empty string.
std::string vector_to_i8_base64(const std::vector<float>& v) {
  if (v.empty()) return {};
  double scale = 0;
  for (float f : v)
    if (!std::isnan(f)) scale = std::max(scale, std::fabs(static_cast<double>(f)));
  // The floor avoids dividing by zero: a vector of zeros is encoded as zero bytes.
  scale = std::max(scale, 1e-12);
  std::string bytes;
  bytes.reserve(v.size());
  for (float f : v) {
    // NaN was left out of the scale and becomes 0 here, because converting it to an integer is
    // undefined.
    double q = std::isnan(f) ? 0.0 : std::round(static_cast<double>(f) / scale * 127.0);
    q = std::clamp(q, -127.0, 127.0);
    bytes.push_back(static_cast<char>(static_cast<std::int8_t>(q)));
  }
  return base::text::base64_encode(bytes);
}

Result<std::vector<std::string>> example_ids_list(CacheDb& db) {
  auto g = db.lock();
  return query_texts(*g, "SELECT id FROM model_examples");
}

// Accepts an example only if its members are complete for its kind and its id agrees with them.
// The JSON is stored whole, including members not checked here, and replaces any example with the
// same id.
Result<void> synced_example_store(CacheDb& db, std::string_view id, const json& data) {
  const auto bad = [] { return fail(CoreError::invalid("example")); };
  if (!data.is_object()) return bad();
  auto kind = bounded_member(data, "kind");
  auto account = bounded_member(data, "account");
  auto message_id = bounded_member(data, "messageId");
  auto label = bounded_member(data, "label");
  if (!kind || !account || !message_id) return bad();
  if (*kind == "label") {
    // `on` must be a JSON boolean, and the label keeps to the same 64 byte limit as
    // message_label_set.
    auto on = data.find("on");
    if (!label || label->size() > 64 || on == data.end() || !on->is_boolean()) return bad();
  } else if (*kind == "category") {
    auto cat = data.find("category");
    if (cat == data.end() || !cat->is_string() || !is_known_category(cat->get<std::string>())) return bad();
  } else {
    return bad();
  }
  // The id is rebuilt from the members: kind "label", label "L1", account "a" and message "m" must
  // arrive as "label:L1:a:m". Without this check, the data could describe one message while its id
  // replaced the example of another.
  std::string expected = *kind;
  if (label) expected += ":" + *label;
  expected += ":" + *account + ":" + *message_id;
  if (expected != id) return bad();
  const auto vec = data.find("vec");
  // An example that brings its own vector is marked at once, so example_vectors_attach does not
  // overwrite it with a local one.
  const std::int64_t has_vec = vec != data.end() && vec->is_string() ? 1 : 0;
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO model_examples (id, kind, label_id, account_id, message_id, data, "
                      "has_vec) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                      id, *kind, label, *account, *message_id,
                      data.dump(-1, ' ', false, json::error_handler_t::replace), has_vec));
  return {};
}

// An unknown id gives an empty optional, not an error.
Result<std::optional<std::string>> example_account(CacheDb& db, std::string_view id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(*g, "SELECT account_id FROM model_examples WHERE id = ?1", id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<std::string>();
  KELV_TRY_ASSIGN(auto v, st.text(0));
  return std::optional<std::string>(std::move(v));
}

Result<void> example_remove(CacheDb& db, std::string_view id) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    // The order matters: the first two statements find the affected messages through the example
    // row, so that row is deleted last. For a category example the user's choice is set back to
    // NULL; for a label example the "user" or "off" row goes, while a "model" row stays. The kind
    // tests in the SQL make the statement for the other kind a no-op.
    for (std::string_view sql : {
             std::string_view("UPDATE emails_cache SET category_user = NULL WHERE id IN (SELECT e.id FROM "
                              "model_examples x JOIN emails_cache e ON e.account_id = x.account_id AND "
                              "e.message_id = x.message_id WHERE x.id = ?1 AND x.kind = 'category')"),
             std::string_view("DELETE FROM email_labels WHERE source IN ('user', 'off') AND EXISTS (SELECT 1 FROM "
                              "model_examples x JOIN emails_cache e ON e.account_id = x.account_id AND "
                              "e.message_id = x.message_id WHERE x.id = ?1 AND x.kind = 'label' AND "
                              "e.id = email_labels.cache_id AND x.label_id = email_labels.label_id)"),
             std::string_view("DELETE FROM model_examples WHERE id = ?1")}) {
      KELV_TRY(exec_bound(c, sql, id));
    }
    return {};
  });
}

Result<std::int64_t> examples_prune_outside(CacheDb& db, std::int64_t keep, const std::vector<std::string>& accounts) {
  auto g = db.lock();
  // The inner query picks the `keep` newest examples outside the given accounts, and all other
  // outside examples are deleted. With outside rowids 3, 5, 8 and keep = 2, only 3 goes. Examples
  // of the listed accounts are untouched and do not count towards `keep`. An empty account list
  // puts every example outside, and a negative `keep` means no limit to SQLite, so nothing is
  // deleted.
  return exec_bound(g.conn(),
                    "DELETE FROM model_examples WHERE account_id NOT IN (SELECT value FROM json_each(?2)) "
                    "AND rowid NOT IN (SELECT rowid FROM model_examples WHERE account_id NOT IN (SELECT value FROM "
                    "json_each(?2)) ORDER BY rowid DESC LIMIT ?1)",
                    keep, accounts_json(accounts));
}

Result<std::vector<std::pair<std::string, std::string>>> examples_outside_list(
    CacheDb& db, std::int64_t limit, const std::vector<std::string>& accounts) {
  auto g = db.lock();
  // Uses the same account test and newest-first order as examples_prune_outside, so for equal
  // arguments it lists exactly the examples that pruning would keep.
  auto st =
      prepare_bound(*g,
                    "SELECT id, data FROM model_examples WHERE account_id NOT IN (SELECT value FROM json_each(?2)) "
                    "ORDER BY rowid DESC LIMIT ?1",
                    limit, accounts_json(accounts));
  if (!st) return fail(st.error());
  return id_data_rows(*st);
}

Result<std::vector<std::pair<std::string, std::string>>> examples_inside_list(
    CacheDb& db, const std::vector<std::string>& accounts) {
  auto g = db.lock();
  auto st =
      prepare_bound(*g, "SELECT id, data FROM model_examples WHERE account_id IN (SELECT value FROM json_each(?1))",
                    accounts_json(accounts));
  if (!st) return fail(st.error());
  return id_data_rows(*st);
}

// Creates the examples for decisions found only in the cache tables. OR IGNORE leaves an existing
// example alone, together with its vector, so running this again adds only what is new. Messages
// without an id are passed over, as in cached_message_id.
Result<std::int64_t> examples_backfill(CacheDb& db) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::int64_t> {
    auto a = exec_bound(
        c,
        "INSERT OR IGNORE INTO model_examples (id, kind, label_id, account_id, message_id, data, has_vec) "
        "SELECT 'category:' || e.account_id || ':' || e.message_id, 'category', NULL, e.account_id, e.message_id, "
        "json_object('kind', 'category', 'account', e.account_id, 'messageId', e.message_id, 'category', "
        "e.category_user), 0 FROM emails_cache e "
        "WHERE e.category_user IS NOT NULL AND e.message_id IS NOT NULL AND e.message_id != ''");
    if (!a) return a;
    // The json() call turns the text 'true' or 'false' into a real JSON boolean, which
    // synced_example_store requires of `on`; a bare SQL comparison would have stored 1 or 0.
    // "model" rows are left out because they are not decisions of the user.
    auto b = exec_bound(
        c,
        "INSERT OR IGNORE INTO model_examples (id, kind, label_id, account_id, message_id, data, has_vec) "
        "SELECT 'label:' || l.label_id || ':' || e.account_id || ':' || e.message_id, 'label', l.label_id, "
        "e.account_id, e.message_id, json_object('kind', 'label', 'account', e.account_id, 'messageId', "
        "e.message_id, 'label', l.label_id, 'on', json(CASE l.source WHEN 'user' THEN 'true' ELSE 'false' END)), 0 "
        "FROM email_labels l JOIN emails_cache e ON e.id = l.cache_id "
        "WHERE l.source IN ('user', 'off') AND e.message_id IS NOT NULL AND e.message_id != ''");
    if (!b) return b;
    return *a + *b;
  });
}

// The reverse of the backfill: writes the decisions held in examples onto the cached messages.
// Both statements touch only rows whose value differs, so a second run with nothing new changes
// nothing.
Result<std::int64_t> examples_apply(CacheDb& db) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::int64_t> {
    // If several category examples name the same message, the one with the highest rowid sets the
    // value. IS NOT, unlike <>, also holds when category_user is still NULL, so messages without a
    // choice get theirs.
    auto a = exec_bound(
        c,
        "UPDATE emails_cache SET category_user = (SELECT json_extract(x.data, '$.category') FROM model_examples x "
        "WHERE x.kind = 'category' AND x.account_id = emails_cache.account_id "
        "AND x.message_id = emails_cache.message_id ORDER BY x.rowid DESC LIMIT 1) "
        // From the examples to their messages: the examples are few, the
        // cache can hold a million rows.
        "WHERE id IN (SELECT e.id FROM model_examples x JOIN emails_cache e ON e.account_id = x.account_id "
        "AND e.message_id = x.message_id WHERE x.kind = 'category' "
        "AND json_extract(x.data, '$.category') IS NOT e.category_user)");
    if (!a) return a;
    // The subquery gives NULL when the message lacks the label, and IS NOT counts that as a
    // difference, so the row is inserted. An existing row, a "model" one included, takes the
    // example's source through the conflict clause. An example without `on` is applied as "off".
    auto b = exec_bound(
        c,
        "INSERT INTO email_labels (cache_id, label_id, source) "
        "SELECT e.id, x.label_id, CASE WHEN json_extract(x.data, '$.on') THEN 'user' ELSE 'off' END "
        "FROM model_examples x JOIN emails_cache e ON e.account_id = x.account_id AND e.message_id = x.message_id "
        "WHERE x.kind = 'label' AND x.label_id IS NOT NULL "
        "AND (SELECT l.source FROM email_labels l WHERE l.cache_id = e.id AND l.label_id = x.label_id) "
        "IS NOT (CASE WHEN json_extract(x.data, '$.on') THEN 'user' ELSE 'off' END) "
        "ON CONFLICT(cache_id, label_id) DO UPDATE SET source = excluded.source");
    if (!b) return b;
    return *a + *b;
  });
}

// Copies vectors of cached messages into the examples that lack one, and returns how many examples
// were updated. The vector then stays with the example even after its message has left the cache.
Result<std::int64_t> example_vectors_attach(CacheDb& db, std::string_view model_id) {
  auto g = db.lock();
  struct Row {
    std::string id;
    std::string data;
    std::string vec;
    std::optional<std::string> heuristic;
  };
  std::vector<Row> rows;
  {
    // The same message can be cached in several folders; GROUP BY leaves one row per example, so
    // each is updated and counted once. All rows are collected and the statement closed before the
    // updates begin.
    KELV_TRY_ASSIGN(auto st, g->prepare(
        "SELECT x.id, x.data, s.vec, e.category_auto FROM model_examples x "
        "JOIN emails_cache e ON e.account_id = x.account_id AND e.message_id = x.message_id "
        "JOIN email_sem s ON s.cache_id = e.id WHERE x.has_vec = 0 GROUP BY x.id"));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      auto id = cur.text(0);
      auto data = cur.text(1);
      auto vec = cur.blob(2);
      auto h = cur.opt_text(3);
      // A column of another storage class fails the run with the database's
      // own error, which names the column.
      if (!id) return fail(id.error());
      if (!data) return fail(data.error());
      if (!vec) return fail(vec.error());
      if (!h) return fail(h.error());
      rows.push_back({std::move(*id), std::move(*data), std::move(*vec), std::move(*h)});
      return {};
    }));
  }
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::int64_t> {
    for (auto& r : rows) {
      auto data = json::parse(r.data, nullptr, false);
      // Damaged data still gets the vector: the members the model needs
      // are written into an empty object.
      if (data.is_discarded() || !data.is_object()) data = json::object();
      data["vec"] = vector_to_i8_base64(vector_from_blob(r.vec));
      // A message without an automatic category is recorded as "primary".
      data["heuristic"] = r.heuristic.value_or("primary");
      data["model"] = model_id;
      // The data and the flag change in one statement, so has_vec is never 1 without the new
      // vector in the data. The flag also keeps the example out of the next run.
      KELV_TRY(exec_bound(c, "UPDATE model_examples SET data = ?1, has_vec = 1 WHERE id = ?2",
                          data.dump(-1, ' ', false, json::error_handler_t::replace), r.id));
    }
    return static_cast<std::int64_t>(rows.size());
  });
}

Result<std::vector<std::string>> uncached_examples_for_model(CacheDb& db, std::string_view kind,
                                                             const std::optional<std::string>& label_id,
                                                             std::string_view model_id) {
  auto g = db.lock();
  // Selects examples whose stored vector was made by this model and whose message has no cached
  // vector of its own, so messages that still have one in email_sem are not returned. `IS ?2` lets
  // a missing label match the NULL label_id of category examples, where `=` would match nothing.
  return query_texts(*g,
                     "SELECT x.data FROM model_examples x WHERE x.kind = ?1 AND x.label_id IS ?2 AND x.has_vec = 1 "
                     "AND json_extract(x.data, '$.model') = ?3 "
                     "AND NOT EXISTS (SELECT 1 FROM emails_cache e JOIN email_sem s ON s.cache_id = e.id "
                     "WHERE e.account_id = x.account_id AND e.message_id = x.message_id)",
                     kind, label_id, model_id);
}

}  // namespace kelv::core::storage
