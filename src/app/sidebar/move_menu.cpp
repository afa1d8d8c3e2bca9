#include "app/sidebar/move_menu.h"

#include "app/helpers/orderings.h"
#include "app/common/folder_rows.h"

namespace kelv::app::sidebar {

using core::records::Folder;
using core::records::FolderRole;

namespace {

constexpr struct {
  const char* word;
  FolderRole role;
} kRoleRows[] = {{"inbox", FolderRole::Inbox},
                 {"archive", FolderRole::Archive},
                 {"spam", FolderRole::Spam},
                 {"trash", FolderRole::Trash}};

const Folder* first_of_role(const std::vector<Folder>& folders, FolderRole role) {
  for (const auto& f : folders) {
    if (f.role == role && f.selectable) return &f;
  }
  return nullptr;
}

}  // namespace

MoveMenu move_menu(const std::set<std::string>& account_ids, const std::set<std::string>& source_folders,
                   const FolderCache& folders) {
  MoveMenu menu;
  if (account_ids.size() == 1) {
    const auto it = folders.find(*account_ids.begin());
    if (it == folders.end()) return menu;
    // Every folder of the account, its drafts too, but one that cannot be
    // opened: the server takes no message into it.
    std::vector<Folder> kept;
    for (const auto& f : it->second) {
      if (!f.selectable) continue;
      if (source_folders.size() == 1 && f.name == *source_folders.begin()) continue;
      kept.push_back(f);
    }
    helpers::order_move_targets(kept);
    for (const auto& f : kept) {
      // Named by its whole path, as the sidebar names a folder it cannot
      // nest: the menu is flat, and "Kernel" alone could be any of several.
      menu.rows.push_back({std::string(common::role_word(f.role)), common::folder_path_label(f)});
      menu.targets.push_back({MoveTarget::Kind::Folder, f.name});
    }
    return menu;
  }
  for (const auto& r : kRoleRows) {
    bool offered = account_ids.empty();
    if (!offered && !folders.empty()) {
      offered = true;
      for (const auto& id : account_ids) {
        const auto it = folders.find(id);
        if (it == folders.end() || !first_of_role(it->second, r.role)) {
          offered = false;
          break;
        }
      }
    }
    if (!offered) continue;
    menu.rows.push_back({r.word, {}});
    menu.targets.push_back({MoveTarget::Kind::Role, r.word});
  }
  return menu;
}

std::string move_destination(const MoveTarget& target, const std::vector<Folder>& account_folders) {
  if (target.kind == MoveTarget::Kind::Folder) return target.text;
  for (const auto role : {FolderRole::Inbox, FolderRole::Sent, FolderRole::Drafts, FolderRole::Trash,
                          FolderRole::Spam, FolderRole::Archive}) {
    if (target.text != common::role_word(role)) continue;
    const Folder* f = first_of_role(account_folders, role);
    return f ? f->name : std::string();
  }
  return {};
}

}  // namespace kelv::app::sidebar
