// Muting conversations in the stored preferences ("mutedThreads" and the
// time each was muted, "mutedSince"), and the groups of the muted list by
// mute time. The edit runs in the preference edit queue, so it neither
// blocks the user-interface thread nor overlaps another edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/common/prefs_edit_queue.h"

namespace kelv::app::settings::inbox {

// Conversation ids as the views pass them: trimmed, without their leading
// "<" and trailing ">", trimmed again; empty ones dropped.
std::vector<std::string> normalized_thread_ids(const std::vector<std::string>& ids);

// Muting appends each id once and keeps an earlier mute time; unmuting
// removes every entry of the id and its time. Items that are not texts go.
void change_threads_muted(nlohmann::json& prefs, const std::vector<std::string>& ids, bool muted,
                          std::int64_t now_seconds);

struct MutedGroup {
  // The mute time in seconds; none for ids without a time.
  std::optional<std::int64_t> muted_at;
  std::vector<std::string> ids;
  bool operator==(const MutedGroup&) const = default;
};
// Ids without a time first, then by time, oldest first (as numbers: a time
// of 99 seconds comes before 1700000000).
std::vector<MutedGroup> muted_groups(const nlohmann::json& prefs);

// The edit as a task of the queue, with the process clock's time; the ids
// are normalised first.
void set_threads_muted(std::vector<std::string> ids, bool muted, common::PrefsDone done);

}  // namespace kelv::app::settings::inbox
