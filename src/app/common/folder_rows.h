// The folder rows of the navigation: an account's folders in sidebar order
// with their nesting depth and shown name, and the six rows of the
// all-accounts view with their unread sums. Pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/account_groups.h"
#include "core/records/mail.h"

namespace kelv::app::common {

// "inbox", "sent", "drafts", "trash", "spam", "archive" or "other".
std::string_view role_word(core::records::FolderRole role);

struct FolderEntry {
  std::string label;  // shown for a folder of role other
  std::string role;   // role word
  std::string name;   // the folder's display name (the role word in the unified rows)
  int depth = 0;
  int count = 0;      // unread
  bool operator==(const FolderEntry&) const = default;
};

// Inbox, drafts, sent, archive, spam, trash, other; within a role by the
// lower-cased display name (stable); folders of role other then in path
// order, cut at every "/" and ".", a parent before its children.
void sort_sidebar_folders(std::vector<core::records::Folder>& folders);

// One row per folder in the given order. A folder of role other finds its
// parent among the other folders by the text before its last "/", else
// before its last "."; its depth counts the parents. At depth 0 its label is
// the whole path with "/" and "." shown as " / ", deeper the last segment
// (the whole path again when that segment is empty).
std::vector<FolderEntry> build_folder_rows(const std::vector<core::records::Folder>& folders);

// A folder named where it is not nested under its parent (the move menu, a
// top row of the sidebar): a folder of role other by its whole path, "/" and
// "." shown as " / " ("Lists / Kernel"); any other by its display name.
std::string folder_path_label(const core::records::Folder& folder);

// The six roles of the all-accounts view, in their order.
inline constexpr std::string_view kUnifiedRoles[] = {"inbox", "sent", "drafts", "archive", "spam", "trash"};

// The six unified rows. The accounts counted are all of `account_ids`, or
// the members of the shown group when it exists. The inbox row sums the
// inbox unread per account; the others the first folder of their role in
// each account's cached folders.
std::vector<FolderEntry> unified_folder_rows(
    const std::vector<std::string>& account_ids, const std::map<std::string, std::uint32_t>& inbox_unread,
    const std::map<std::string, std::vector<core::records::Folder>, std::less<>>& folder_cache,
    const AccountGroups& groups,
    std::string_view shown_group_id);

// The inbox's unread count of a folder list (0 without an inbox).
std::uint32_t inbox_unread(const std::vector<core::records::Folder>& folders);

}  // namespace kelv::app::common
