// The input of the similar-message search: every cached message that has a
// semantic vector, and the open message's own row (with an empty vector
// when it is not indexed yet) and snippet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct SimilarRow {
  std::string id;
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::optional<std::string> message_id;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::optional<std::string> subject;
  std::optional<std::int64_t> received_at;
  bool has_attachments = false;
  // (label id, true for "user" / false for "off"); "model" rows are left out.
  std::vector<std::pair<std::string, bool>> labels;
  std::vector<float> vector;
  bool operator==(const SimilarRow&) const = default;
};

struct SimilarOpen {
  SimilarRow row;
  std::optional<std::string> snippet;
};

// Newest first.
Result<std::vector<SimilarRow>> similar_rows_all(CacheDb& db);
Result<std::optional<SimilarOpen>> similar_row_load(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                    std::uint32_t uid);

}  // namespace kelv::core::storage
