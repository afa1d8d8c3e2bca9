// Labels on cached messages (table email_labels): "user" put on by the
// user, "model" put on by the smart-category model, "off" taken off by the
// user, which hides the label and keeps the model from putting it back.
// The labels a page of list rows shows are read in cache/row_marks.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// Label ids of 1 to 64 bytes; anything else is Invalid ("label").
Result<void> message_label_set(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                               std::string_view label_id, bool on);
Result<void> model_labels_replace(CacheDb& db, std::string_view label_id, const std::vector<std::string>& cache_ids);
Result<void> labels_prune(CacheDb& db, const std::vector<std::string>& known_label_ids);

}  // namespace kelv::core::storage
