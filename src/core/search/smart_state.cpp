/*
 * Answers whether the learned models may run by reading two stored settings afresh on each call;
 * no state is kept between calls. The on/off setting is tested first, so the preferences are
 * neither read nor parsed while it is off. smart_state and user_label_ids share one label filter
 * and so agree on which labels count, but user_label_ids does not look at the on/off setting.
 */
#include "core/search/smart_state.h"

#include <nlohmann/json.hpp>

#include "core/storage/db/settings.h"
#include "core/storage/features/preferences.h"

namespace kelv::core::search {
namespace {

std::optional<nlohmann::json> read_prefs(storage::CacheDb& db) {
  auto text = storage::kv_setting_get(db, storage::kPrefsSetting);
  if (!text) return std::nullopt;
  const auto& stored = *text;
  if (!stored) return std::nullopt;
  auto j = nlohmann::json::parse(*stored, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::vector<std::string> label_ids_of(const std::optional<nlohmann::json>& prefs) {
  std::vector<std::string> out;
  if (!prefs || !prefs->is_object() || !prefs->contains("labels") || !(*prefs)["labels"].is_array()) return out;
  for (const auto& l : (*prefs)["labels"]) {
    // The cap counts accepted ids, so skipped entries do not use it up. Duplicates are kept.
    if (out.size() >= kMaxLearnedLabels) break;
    if (!l.is_object() || !l.contains("id") || !l["id"].is_string()) continue;
    const auto& id = l["id"].get_ref<const std::string&>();
    if (!id.empty() && id.size() <= kMaxLabelIdBytes) out.push_back(id);
  }
  return out;
}

}  // namespace

bool smart_categories_on(storage::CacheDb& db) {
  auto v = storage::kv_setting_get(db, kSmartCategoriesSetting);
  return v && *v == "on";
}

std::pair<bool, bool> smart_state(storage::CacheDb& db) {
  if (!smart_categories_on(db)) return {false, false};
  const auto prefs = read_prefs(db);
  bool categories = true;
  if (prefs && prefs->is_object()) {
    const auto chosen = prefs->value("inboxCategoriesChosen", nlohmann::json());
    const auto split = prefs->value("inboxCategories", nlohmann::json());
    // Only an explicit choice turns categories off: chosen true and split false. A missing or
    // non-boolean member leaves them on.
    if (chosen.is_boolean() && chosen.get<bool>() && split.is_boolean() && !split.get<bool>()) categories = false;
  }
  return {categories, !label_ids_of(prefs).empty()};
}

std::vector<std::string> user_label_ids(storage::CacheDb& db) { return label_ids_of(read_prefs(db)); }

}  // namespace kelv::core::search
