// Whether the learned models run: the setting "smart_categories" (exactly
// "on") and, from the preferences, whether the inbox is split into
// categories and which of the user's labels may be learned. Every read or
// parse problem answers "off" or "none"; nothing here writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/storage/db/cache_db.h"

namespace kelv::core::search {

inline constexpr std::string_view kSmartCategoriesSetting = "smart_categories";
inline constexpr std::size_t kMaxLearnedLabels = 100;
inline constexpr std::size_t kMaxLabelIdBytes = 64;

bool smart_categories_on(storage::CacheDb& db);
// (categories, labels): whether the category model and the label models run.
std::pair<bool, bool> smart_state(storage::CacheDb& db);
// The preferences' label ids of 1 to 64 bytes, in order, at most 100.
std::vector<std::string> user_label_ids(storage::CacheDb& db);

}  // namespace kelv::core::search
