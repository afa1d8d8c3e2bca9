// What the sessions of this process last saw of each folder when they
// selected it (UIDVALIDITY, UIDNEXT, EXISTS), per account and folder, in
// memory only. A list that has just been loaded can tell by it whether a
// later report of a change says anything its load did not already see:
// the watcher's first check of a session, which finds nothing new, sees
// the same values as the list's own listing did.
//
// A change a session reports (new mail, expunges, flags announced while
// it waits) forgets the folder's sighting: whatever is known of the folder
// then is no longer what any select saw. A sighting is only kept when no
// change was reported between the moment its select was sent and the
// moment it is recorded (folder_change_mark before the select).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelv::core::sync {

struct FolderSighting {
  std::optional<std::uint32_t> uid_validity;
  std::optional<std::uint32_t> uid_next;
  std::uint32_t exists = 0;

  bool operator==(const FolderSighting&) const = default;
};

// The count of changes reported for the folder so far; taken before a
// select, handed back with what it saw.
std::uint64_t folder_change_mark(std::string_view account_id, std::string_view folder);
// Records what a select saw, unless a change was reported since `mark`.
void folder_seen(std::string_view account_id, std::string_view folder, std::uint64_t mark, FolderSighting seen);
// A session reported a change of the folder: its sighting is forgotten.
void folder_changed(std::string_view account_id, std::string_view folder);
// The folder's last sighting; none when never selected or changed since.
std::optional<FolderSighting> folder_sighting(std::string_view account_id, std::string_view folder);

}  // namespace kelv::core::sync
