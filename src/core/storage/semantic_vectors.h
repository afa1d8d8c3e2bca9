// The smart categories' semantic vector of each cached message
// (`email_sem`): the messages still without one, storing a batch, reading
// them with one label's state, progress counts, and forgetting everything
// the model learned. Rows of messages that left the cache are ignored by
// every read (each joins `emails_cache`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/storage/cache_db.h"

namespace kelv::core::storage {

struct SemSource {
  std::string cache_id;
  std::optional<std::string> from_name;
  std::optional<std::string> from_addr;
  std::optional<std::string> subject;
  std::optional<std::string> snippet;
  bool operator==(const SemSource&) const = default;
};

enum class LabelState : std::uint8_t { Off, User, None };

struct LabelledVector {
  std::string cache_id;
  std::string vec;
  LabelState label_state = LabelState::None;
  bool operator==(const LabelledVector&) const = default;
};

// Newest first, at most `limit`.
Result<std::vector<SemSource>> sem_missing_messages(CacheDb& db, std::uint32_t limit);
// All pairs or none.
Result<void> sem_vectors_store(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& vectors);
Result<std::vector<LabelledVector>> sem_vectors_for_label(CacheDb& db, std::string_view label_id);
// (messages with a vector, messages without one).
Result<std::pair<std::int64_t, std::int64_t>> sem_progress_counts(CacheDb& db);
Result<void> sem_reset(CacheDb& db);

}  // namespace kelv::core::storage
