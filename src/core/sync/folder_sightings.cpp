/*
 * Keeps one entry per account and folder behind a single mutex, pairing a counter of reported
 * changes with the last sighting. A caller reads the counter, runs its select, then hands both
 * back, and the sighting is stored only if the counter still matches. A reported change raises the
 * counter and clears the sighting under one lock, so no reader meets one without the other.
 */
#include "core/sync/folder_sightings.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kelv::core::sync {
namespace {

struct Entry {
  std::uint64_t changes = 0;
  std::optional<FolderSighting> seen;
};

// Watchers and listings run on the core's threads; the list reads from
// them too. A few entries per account: a map under one lock is enough.
struct Sightings {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Entry, std::less<>> by_folder;
};

Sightings& sightings() {
  static Sightings s;
  return s;
}

std::pair<std::string, std::string> key_of(std::string_view account_id, std::string_view folder) {
  return {std::string(account_id), std::string(folder)};
}

}  // namespace

std::uint64_t folder_change_mark(std::string_view account_id, std::string_view folder) {
  auto& s = sightings();
  std::lock_guard lock(s.mutex);
  auto it = s.by_folder.find(key_of(account_id, folder));
  return it == s.by_folder.end() ? 0 : it->second.changes;
}

void folder_seen(std::string_view account_id, std::string_view folder, std::uint64_t mark, FolderSighting seen) {
  auto& s = sightings();
  std::lock_guard lock(s.mutex);
  auto& e = s.by_folder[key_of(account_id, folder)];
  // Taken at mark 3, a sighting is discarded once changes is 4. A folder without an entry matches
  // too: its mark was 0, and a new entry starts at 0.
  if (e.changes != mark) return;
  e.seen = seen;
}

void folder_changed(std::string_view account_id, std::string_view folder) {
  auto& s = sightings();
  std::lock_guard lock(s.mutex);
  auto& e = s.by_folder[key_of(account_id, folder)];
  ++e.changes;
  e.seen.reset();
}

std::optional<FolderSighting> folder_sighting(std::string_view account_id, std::string_view folder) {
  auto& s = sightings();
  std::lock_guard lock(s.mutex);
  auto it = s.by_folder.find(key_of(account_id, folder));
  if (it == s.by_folder.end()) return std::nullopt;
  return it->second.seen;
}

}  // namespace kelv::core::sync
