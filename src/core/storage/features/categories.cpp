/*
 * Stores category choices in two places, on the sender row in category_senders and on the message
 * row in emails_cache, and keeps the training examples in model_examples in step with them.
 * Choosing for a sender overrides what was chosen for its messages, so that path scans the cache
 * for the sender's mail and clears both the message choice and its example. Rule categories go to
 * a column of their own and never touch a user's choice. The readers at the end hand the stored
 * layers over side by side, without deciding which one wins. Public functions hold the cache lock
 * for their whole run.
 */
#include "core/storage/features/categories.h"

#include <unordered_map>

#include "core/storage/db/bound_exec.h"
#include "core/storage/features/model_examples.h"

namespace kelv::core::storage {
namespace {

// Cache ids and (account, Message-ID) of the messages whose folded sender is `key`.
Result<void> sender_messages(Connection& c, const std::string& key, std::vector<std::string>& ids,
                             std::vector<std::pair<std::string, std::string>>& mails) {
  // Reads the whole cache, since the sender can only be compared after folding in C++. The filter
  // on NULL lets the address be read as plain text below.
  KELV_TRY_ASSIGN(auto st, c.prepare("SELECT id, account_id, message_id, from_addr FROM emails_cache WHERE from_addr IS NOT NULL"));
  for (;;) {
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return {};
    KELV_TRY_ASSIGN(auto from, st.text(3));
    if (sender_key(from, false) != key) continue;
    auto id = st.text(0);
    auto acc = st.text(1);
    auto mid = st.opt_text(2);
    KELV_TRY(all_read(id, acc, mid));
    ids.push_back(std::move(*id));
    // A message without a Message-ID still has its own choice cleared through `ids`; it only has
    // no example to look up.
    if (auto& message_id = *mid) mails.emplace_back(std::move(*acc), std::move(*message_id));
  }
}

// Columns are read by position, so a SELECT passed to candidates() must list id, from_addr,
// from_name, subject, snippet and has_attachments in this order.
Result<RuleCandidate> candidate_from_row(const Stmt& st) {
  RuleCandidate c;
  auto id = st.text(0);
  auto from = st.opt_text(1), name = st.opt_text(2), subject = st.opt_text(3), snippet = st.opt_text(4);
  // Checks the reads together before any of them is dereferenced; the moves below rely on it.
  KELV_TRY(all_read(id, from, name, subject, snippet));
  c.id = std::move(*id);
  c.from_addr = std::move(*from);
  c.from_name = std::move(*name);
  c.subject = std::move(*subject);
  c.snippet = std::move(*snippet);
  c.has_attachments = st.int64_or(5, 0) != 0;
  return c;
}

Result<std::vector<RuleCandidate>> candidates(Connection& c, std::string_view sql) {
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  std::vector<RuleCandidate> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto cand, candidate_from_row(cur));
    out.push_back(std::move(cand));
    return {};
  }));
  return out;
}

}  // namespace

// Passing no category removes the sender's row, and the messages' own choices are cleared in that
// case too. The row, the examples and the message choices change in one transaction, so a sender
// never ends up half switched.
Result<void> sender_category_set(CacheDb& db, std::string_view sender, const std::optional<std::string>& category,
                                 bool gmail) {
  if (category && !is_known_category(*category)) return fail(CoreError::invalid("category"));
  const std::string key = sender_key(sender, true);
  const std::string origin = gmail ? "gmail" : "local";
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    Result<std::int64_t> w;
    // On a conflict the category is always replaced, but the origin only changes if the row was
    // 'gmail'. A 'gmail' row set again by the user becomes 'local' and so becomes shareable, while
    // a 'local' row set with the flag stays 'local'.
    if (category)
      w = exec_bound(c,
                     "INSERT INTO category_senders (sender, category, updated_at, origin) VALUES (?1, ?2, ?3, ?4)\n"
                     "ON CONFLICT(sender) DO UPDATE SET category = excluded.category, updated_at = "
                     "excluded.updated_at,\n"
                     "origin = CASE WHEN category_senders.origin = 'gmail' THEN excluded.origin ELSE "
                     "category_senders.origin END",
                     key, *category, unix_now(), origin);
    else
      w = exec_bound(c, "DELETE FROM category_senders WHERE sender = ?1", key);
    if (!w) return fail(w.error());
    std::vector<std::string> ids;
    std::vector<std::pair<std::string, std::string>> mails;
    // Both lists are complete before the first write below, so the scan never runs over rows that
    // are being changed.
    KELV_TRY(sender_messages(c, key, ids, mails));
    for (const auto& [acc, mid] : mails)
      if (auto r = exec_bound(c, "DELETE FROM model_examples WHERE kind = 'category' AND account_id = ?1 AND "
                                 "message_id = ?2", acc, mid); !r)
        return fail(r.error());
    for (const auto& id : ids)
      if (auto r = exec_bound(c, "UPDATE emails_cache SET category_user = NULL WHERE id = ?1", id); !r)
        return fail(r.error());
    return {};
  });
}

// The choice is written to the one row named by account, folder and uid, while the example is
// keyed by account and Message-ID and so does not depend on the folder. Passing no category clears
// both.
Result<void> message_category_set(CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid, const std::optional<std::string>& category) {
  if (category && !is_known_category(*category)) return fail(CoreError::invalid("category"));
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    KELV_TRY(exec_bound(c, "UPDATE emails_cache SET category_user = ?1 WHERE account_id = ?2 AND folder = ?3 "
                           "AND uid = ?4", category, account_id, folder, static_cast<std::int64_t>(uid)));
    KELV_TRY_ASSIGN(auto mid, cached_message_id(c, account_id, folder, uid));
    // Without a Message-ID there is no stable key for an example, so the choice is kept on the
    // message and nothing is learnt from it.
    if (!mid) return {};
    const auto id = category_example_id(account_id, *mid);
    if (category)
      return model_example_save(c, id, "category", std::nullopt, account_id, *mid,
                                nlohmann::json{{"category", *category}});
    KELV_TRY(exec_bound(c, "DELETE FROM model_examples WHERE id = ?1", id));
    return {};
  });
}

// Unlike a choice made here, a synced one leaves the messages' own choices and examples alone. An
// unknown category is not an error: it takes the delete branch, just as no category does.
Result<void> synced_sender_category_store(CacheDb& db, std::string_view sender,
                                          const std::optional<std::string>& category) {
  const std::string key = sender_key(sender, false);
  auto g = db.lock();
  Result<std::int64_t> r;
  // Storing overwrites the origin even of a 'gmail' row, but deleting spares such a row. IS NOT
  // also matches a NULL origin, which <> would skip.
  if (category && is_known_category(*category))
    r = exec_bound(g.conn(),
                   "INSERT INTO category_senders (sender, category, updated_at, origin) VALUES (?1, ?2, ?3, 'sync')\n"
                   "ON CONFLICT(sender) DO UPDATE SET category = excluded.category, updated_at = excluded.updated_at, "
                   "origin = 'sync'",
                   key, *category, unix_now());
  else
    r = exec_bound(g.conn(), "DELETE FROM category_senders WHERE sender = ?1 AND origin IS NOT 'gmail'", key);
  if (!r) return fail(r.error());
  return {};
}

Result<std::vector<std::string>> category_senders_list(CacheDb& db) {
  auto g = db.lock();
  return query_texts(*g, "SELECT sender FROM category_senders");
}

// Leaves out the rows whose origin is 'gmail'; a row with a NULL origin is included.
Result<std::vector<std::pair<std::string, std::string>>> category_senders_shareable(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT sender, category FROM category_senders WHERE origin IS NOT 'gmail'"));
  std::vector<std::pair<std::string, std::string>> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    auto s = cur.text(0);
    auto cat = cur.text(1);
    KELV_TRY(all_read(s, cat));
    out.emplace_back(std::move(*s), std::move(*cat));
    return {};
  }));
  return out;
}

// Rewrites category_rule on every cached message, so a message that no longer matches loses its
// old value. With 10 messages of which 3 match, one of them with an unknown category, 10 rows are
// written and 2 is returned. An empty matcher clears the column and returns 0. The matcher runs
// under the cache lock and inside the transaction, so it should be quick.
Result<std::int64_t> category_rules_apply(CacheDb& db, const RuleMatcher& matcher) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::int64_t> {
    // Loads the candidates in full first, so the updates do not disturb a SELECT still being
    // stepped.
    KELV_TRY_ASSIGN(
        auto rows, candidates(c, "SELECT id, from_addr, from_name, subject, snippet, has_attachments FROM emails_cache"));
    KELV_TRY_ASSIGN(auto st, c.prepare("UPDATE emails_cache SET category_rule = ?1 WHERE id = ?2"));
    std::int64_t n = 0;
    for (const auto& cand : rows) {
      auto cat = matcher ? matcher(cand) : std::nullopt;
      if (cat && !is_known_category(*cat)) cat.reset();
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // reset must come before the bind.
      KELV_TRY(st.reset());
      KELV_TRY(st.bind_all(cat, cand.id));
      KELV_TRY(st.run());
      if (cat) ++n;
    }
    return n;
  });
}

Result<std::vector<RuleCandidate>> rule_candidates_newest_first(CacheDb& db) {
  auto g = db.lock();
  return candidates(g.conn(),
                    "SELECT id, from_addr, from_name, subject, snippet, has_attachments FROM emails_cache "
                    "ORDER BY received_at DESC");
}

// The inner join drops messages that have no row in email_sem, as there is no vector to learn
// from. The sender's category is added in C++ because the join would need the folded address.
Result<std::vector<CategoryTrainingRow>> category_training_rows(CacheDb& db) {
  auto g = db.lock();
  std::unordered_map<std::string, std::string> senders;
  {
    // Read once into a map, so that a message costs one lookup instead of a query.
    KELV_TRY_ASSIGN(auto st, g->prepare("SELECT sender, category FROM category_senders"));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      auto s = cur.text(0), cat = cur.text(1);
      KELV_TRY(all_read(s, cat));
      senders.emplace(std::move(*s), std::move(*cat));
      return {};
    }));
  }
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "SELECT e.id, s.vec, e.category_auto, e.category_user, e.category_rule, e.from_addr, e.category_gmail "
      "FROM emails_cache e JOIN email_sem s ON s.cache_id = e.id ORDER BY e.received_at DESC"));
  std::vector<CategoryTrainingRow> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    CategoryTrainingRow r;
    auto id = cur.text(0);
    auto vec = cur.blob(1);
    auto a = cur.opt_text(2), u = cur.opt_text(3), ru = cur.opt_text(4), from = cur.opt_text(5),
         gm = cur.opt_text(6);
    KELV_TRY(all_read(id, vec, a, u, ru, from, gm));
    r.id = std::move(*id);
    r.vec = std::move(*vec);
    r.category_auto = std::move(*a);
    r.category_user = std::move(*u);
    r.category_rule = std::move(*ru);
    r.category_gmail = std::move(*gm);
    // A message without a sender address, or whose sender has no row, keeps category_sender empty.
    if (*from)
      if (auto it = senders.find(sender_key(**from, false)); it != senders.end()) r.category_sender = it->second;
    out.push_back(std::move(r));
    return {};
  }));
  return out;
}

}  // namespace kelv::core::storage
