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

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// A label the user put on a message ("user") or took off it ("off"); the
// model's own labels are not read here.
struct SimilarLabel {
  std::string label_id;
  bool user = false;
  bool operator==(const SimilarLabel&) const = default;
};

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
  std::vector<SimilarLabel> labels;
  std::vector<float> embedding;
  bool operator==(const SimilarRow&) const = default;
};

struct SimilarOpen {
  SimilarRow row;
  std::optional<std::string> snippet;
};

// One row of the candidate query: columns 0 to 10 (id, account, folder, uid,
// Message-ID, sender address and name, subject, received time, attachments,
// labels as a JSON array of [label id, source] pairs), with the embedding the
// caller decoded from column 11. The first column that cannot be read fails
// the row with its own error; a labels text that is not such an array gives
// no labels.
Result<SimilarRow> read_similar_row(const Stmt& st, std::vector<float> embedding);

// Newest first.
Result<std::vector<SimilarRow>> similar_rows_all(CacheDb& db);
Result<std::optional<SimilarOpen>> similar_row_load(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                    std::uint32_t uid);

}  // namespace kelv::core::storage
