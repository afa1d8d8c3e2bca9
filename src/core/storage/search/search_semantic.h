// The semantic vectors of the smart categories (`email_sem`): one per cached
// message, from the local language model, separate from the search vectors.
// The smart-category task reads batches of messages without a vector, embeds
// them outside the lock and stores each batch all or nothing. Rows of
// messages that left the cache stay until `sem_reset`; every read joins
// `emails_cache`, so they are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// Messages per batch of the smart-category task.
inline constexpr std::uint32_t kSemBatch = 500;

struct SemSource {
  std::string cache_id;
  std::optional<std::string> from_name;
  std::optional<std::string> from_addr;
  std::optional<std::string> subject;
  std::optional<std::string> snippet;
  bool operator==(const SemSource&) const = default;
};

// The user's state of one label on a message: removed, set, or neither
// (no row, or set by the model).
enum class LabelState : std::uint8_t { Off, User, None };

struct LabelledVector {
  std::string cache_id;
  std::string vec;
  LabelState label_state = LabelState::None;
  bool operator==(const LabelledVector&) const = default;
};

struct SemProgress {
  std::int64_t vectors = 0;
  std::int64_t pending = 0;
  bool operator==(const SemProgress&) const = default;
};

// Cached messages without a vector, newest received first (NULL dates last).
Result<std::vector<SemSource>> sem_missing_messages(CacheDb& db, std::uint32_t limit);
// Stores (cache id, vector bytes) pairs, replacing earlier vectors; all or nothing.
Result<void> sem_vectors_store(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& vectors);
// Every stored vector of a cached message with the user's state of `label_id`,
// newest message first.
Result<std::vector<LabelledVector>> sem_vectors_for_label(CacheDb& db, std::string_view label_id);
// Cached messages with a vector, and without one.
Result<SemProgress> sem_progress_counts(CacheDb& db);
// Forgets every vector, every category and label the model gave; the user's
// labels (sources "user" and "off") and the learning examples stay. Three
// statements in order, stopping at the first failure.
Result<void> sem_reset(CacheDb& db);

}  // namespace kelv::core::storage
