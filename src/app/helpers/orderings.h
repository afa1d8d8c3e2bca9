// The application's own orderings of the lists it shows. Every ordering is
// stable; texts compare byte by byte (a prefix first), never by locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/storage/features/reaction_views.h"

namespace kelv::app::helpers {

// Inbox, drafts, sent, archive, spam, trash, other; then the lower-cased
// display name; the run of other folders ordered again by
// order_other_folders.
void order_sidebar_folders(std::vector<core::records::Folder>& folders);
// By the lower-cased name cut at "/" and "." into pieces, compared piece by
// piece (a key that is a prefix of another first).
void order_other_folders(std::vector<core::records::Folder>& folders);
// Inbox, archive, then sent, drafts and other, then spam, then trash.
void order_move_targets(std::vector<core::records::Folder>& folders);

struct UnifiedRow {
  std::string account_id;
  core::records::MailListItem item;
};
// Newest first; rows without a time last.
void order_unified_rows(std::vector<UnifiedRow>& rows);

// Any element with a signed 64-bit time, the muted conversations put back
// at their placement time; larger first.
template <class T, class Time>
void order_placed_conversations(std::vector<T>& placed, Time placement_time);

using ReactionEntry = core::storage::ReactionEntry;
// Oldest first.
void order_reactions_by_time(std::vector<ReactionEntry>& reactions);
// Positions 0..n-1 of the groups, the group with more people first, the
// lower position first on ties.
std::vector<std::size_t> order_emoji_groups(const std::vector<std::size_t>& people_per_group);

struct LanguageCandidate {
  std::string code;
  std::uint64_t hits = 0;
  double score = 0;
  bool operator==(const LanguageCandidate&) const = default;
};
// Larger score first; a score that is not a number ties with every score.
void order_language_candidates(std::vector<LanguageCandidate>& candidates);

// (hit, label_miss): the hits whose every query word occurs in the label
// (label_miss false) first, each half in its given order.
template <class Hit>
void order_settings_search_hits(std::vector<std::pair<Hit, bool>>& hits);

void order_report_sample_keys(std::vector<std::string>& keys);
// Byte order, each value once.
void order_distinct_strings(std::vector<std::string>& values);

}  // namespace kelv::app::helpers

#include <algorithm>

namespace kelv::app::helpers {

template <class T, class Time>
void order_placed_conversations(std::vector<T>& placed, Time placement_time) {
  std::stable_sort(placed.begin(), placed.end(), [&](const T& a, const T& b) {
    return static_cast<std::int64_t>(placement_time(a)) > static_cast<std::int64_t>(placement_time(b));
  });
}

template <class Hit>
void order_settings_search_hits(std::vector<std::pair<Hit, bool>>& hits) {
  std::stable_partition(hits.begin(), hits.end(), [](const auto& h) { return !h.second; });
}

}  // namespace kelv::app::helpers
