/*
 * Keeps email_labels and the label examples in model_examples in step with decisions from the user
 * and the model. A user's choice is written to both tables in one transaction, while a model run
 * replaces only the rows it owns. Pruning removes from both tables the labels that are no longer
 * known.
 */
#include "core/storage/features/labels.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/storage/db/bound_exec.h"
#include "core/storage/features/model_examples.h"

namespace kelv::core::storage {
namespace {

// Builds the key that joins email_labels.cache_id to emails_cache.id, for instance "acc:INBOX:42".
std::string cache_id_of(std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  return std::string(account_id) + ":" + std::string(folder) + ":" + std::to_string(uid);
}

Result<std::vector<std::string>> distinct_texts(Connection& c, std::string_view sql) {
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  std::vector<std::string> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto v, cur.opt_text(0));
    if (v) out.push_back(std::move(*v));
    return {};
  }));
  return out;
}

}  // namespace

Result<void> message_label_set(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                               std::string_view label_id, bool on) {
  if (label_id.empty() || label_id.size() > 64) return fail(CoreError::invalid("label"));
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    // The upsert overwrites whatever source the pair had, so a user's decision replaces a "model"
    // row. Taking a label off stores "off" instead of deleting the row, because a missing row
    // would let the next model run insert it again.
    KELV_TRY(exec_bound(c,
                        "INSERT INTO email_labels (cache_id, label_id, source) VALUES (?1, ?2, ?3)\n"
                        "ON CONFLICT(cache_id, label_id) DO UPDATE SET source = excluded.source",
                        cache_id_of(account_id, folder, uid), label_id, on ? "user" : "off"));
    // Examples are keyed by message id, so a message that is not cached or has none keeps its
    // label row but gives the model no example.
    KELV_TRY_ASSIGN(auto mid, cached_message_id(c, account_id, folder, uid));
    if (!mid) return {};
    return model_example_save(c, label_example_id(label_id, account_id, *mid), "label", std::string(label_id),
                              account_id, *mid, nlohmann::json{{"on", on}});
  });
}

Result<void> model_labels_replace(CacheDb& db, std::string_view label_id, const std::vector<std::string>& cache_ids) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    // Only "model" rows are cleared. The "user" and "off" rows that remain make the INSERT OR
    // IGNORE below skip their messages, so the model's list never overrides the user. An empty
    // list just removes the model's rows.
    KELV_TRY(exec_bound(c, "DELETE FROM email_labels WHERE label_id = ?1 AND source = 'model'", label_id));
    for (const auto& id : cache_ids)
      if (auto r = exec_bound(c, "INSERT OR IGNORE INTO email_labels (cache_id, label_id, source) VALUES (?1, ?2, "
                                 "'model')", id, label_id); !r)
        return fail(r.error());
    return {};
  });
}

Result<void> labels_prune(CacheDb& db, const std::vector<std::string>& known_label_ids) {
  const auto known = [&](const std::string& id) {
    return std::find(known_label_ids.begin(), known_label_ids.end(), id) != known_label_ids.end();
  };
  auto g = db.lock();
  Connection& c = g.conn();
  // The ids are read in full before any row is deleted, so no cursor is open on the table being
  // changed. An empty list of known labels makes every stored label unknown and clears them all.
  KELV_TRY_ASSIGN(auto used, distinct_texts(c, "SELECT DISTINCT label_id FROM email_labels"));
  for (const auto& id : used)
    if (!known(id))
      KELV_TRY(exec_bound(c, "DELETE FROM email_labels WHERE label_id = ?1", id));
  KELV_TRY_ASSIGN(auto examples,
                  distinct_texts(c, "SELECT DISTINCT label_id FROM model_examples WHERE kind = 'label'"));
  for (const auto& id : examples)
    if (!known(id))
      if (auto r = exec_bound(c, "DELETE FROM model_examples WHERE kind = 'label' AND label_id = ?1", id); !r)
        return fail(r.error());
  return {};
}

}  // namespace kelv::core::storage
