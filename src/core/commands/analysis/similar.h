// Helpers of the similar-message panel: copies of one message merged, a
// kept candidate turned into the panel's item, the organisation domain of
// a sender (none for public webmail), and the error of a search that has
// no vector to compare. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/features/similar_rows.h"

namespace kelv::core::commands::analysis {

struct SimilarItem {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::optional<std::string> from_name;
  std::optional<std::string> from_addr;
  std::optional<std::string> subject;
  std::optional<std::int64_t> received_at;
  bool has_attachments = false;
  std::vector<std::string> labels;
  std::vector<std::string> labels_off;
  float score = 0;
  bool operator==(const SimilarItem&) const = default;
};

// One row per (account, Message-ID), in first-seen position; a labelled
// copy replaces an unlabelled one. Rows without Message-ID are all kept.
std::vector<storage::SimilarRow> dedup_similar_rows(std::vector<storage::SimilarRow> rows);
SimilarItem similar_item_of_row(const storage::SimilarRow& row, float score);
std::optional<std::string> organisation_domain(std::string_view address);
CoreError similar_smart_off_error();

}  // namespace kelv::core::commands::analysis
