#include "app/common/folder_rows.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/helpers/orderings.h"
#include "core/records/folder_order.h"

namespace kelv::app::common {
namespace {

using core::records::Folder;
using core::records::FolderRole;

// The path before its last "/" when that names another listed folder;
// failing that, the path before its last "." when that does. Only the
// direct parent is looked for: a folder whose direct parent is not listed
// has none, even when a shorter leading part is listed.
std::optional<std::string> nearest_parent_folder(const std::string& path, const std::set<std::string>& others) {
  if (others.empty()) return std::nullopt;
  for (char sep : {'/', '.'}) {
    const auto cut = path.rfind(sep);
    if (cut == std::string::npos) continue;
    std::string parent = path.substr(0, cut);
    if (others.contains(parent)) return parent;
  }
  return std::nullopt;
}

int clamp_count(std::uint32_t n) { return n > 0x7fffffffU ? 0x7fffffff : static_cast<int>(n); }

}  // namespace

std::string_view role_word(FolderRole role) { return core::records::enum_name(role); }

void sort_sidebar_folders(std::vector<Folder>& folders) { helpers::order_sidebar_folders(folders); }

std::vector<FolderEntry> build_folder_rows(const std::vector<Folder>& folders) {
  std::set<std::string> others;
  for (const auto& f : folders) {
    if (f.role == FolderRole::Other) others.insert(f.name);
  }
  std::vector<FolderEntry> rows;
  rows.reserve(folders.size());
  for (const auto& f : folders) {
    FolderEntry row{f.displayName, std::string(role_word(f.role)), f.displayName, 0, clamp_count(f.unread)};
    if (f.role == FolderRole::Other) {
      // A cycle is impossible (each parent is a strict prefix), but the
      // walk stays bounded by the number of folders anyway.
      std::string at = f.name;
      while (row.depth < static_cast<int>(others.size())) {
        auto parent = nearest_parent_folder(at, others);
        if (!parent) break;
        ++row.depth;
        at = std::move(*parent);
      }
      // A child whose last level is empty (a name ending with its
      // separator) is named by its whole path, never by nothing.
      const auto cut = f.name.find_last_of("/.");
      if (row.depth == 0 || cut + 1 == f.name.size()) {
        row.label = folder_path_label(f);
      } else {
        row.label = f.name.substr(cut + 1);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string folder_path_label(const Folder& folder) {
  if (folder.role != FolderRole::Other) return folder.displayName;
  std::string label;
  for (char c : folder.name) {
    if (c == '/' || c == '.') label += " / ";
    else label += c;
  }
  return label;
}

std::vector<FolderEntry> unified_folder_rows(const std::vector<std::string>& account_ids,
                                             const std::map<std::string, std::uint32_t>& inbox_unread_by_account,
                                             const std::map<std::string, std::vector<Folder>, std::less<>>& folder_cache,
                                             const AccountGroups& groups, std::string_view shown_group_id) {
  const std::vector<std::string> taken = accounts_in_view_scope(account_ids, groups, shown_group_id);
  std::vector<FolderEntry> rows;
  for (std::string_view word : kUnifiedRoles) {
    std::uint64_t sum = 0;
    for (const auto& id : taken) {
      if (word == "inbox") {
        auto it = inbox_unread_by_account.find(id);
        if (it != inbox_unread_by_account.end()) sum += it->second;
        continue;
      }
      auto cached = folder_cache.find(id);
      if (cached == folder_cache.end()) continue;
      for (const auto& f : cached->second) {
        if (role_word(f.role) == word) {
          sum += f.unread;
          break;
        }
      }
    }
    rows.push_back(FolderEntry{"", std::string(word), std::string(word), 0,
                               clamp_count(static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0x7fffffff)))});
  }
  return rows;
}

std::uint32_t inbox_unread(const std::vector<Folder>& folders) {
  for (const auto& f : folders) {
    if (f.role == FolderRole::Inbox) return f.unread;
  }
  return 0;
}

}  // namespace kelv::app::common
