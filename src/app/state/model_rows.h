// The rows the main window's account and folder lists show, built from the
// stored accounts and folder lists: one row per element, in source order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/records/account.h"
#include "core/records/mail.h"
#include "app/ui/records.h"

namespace kelv::app::state {

// Account id to the unread count of that account's inbox.
using UnreadByAccount = std::map<std::string, std::uint32_t, std::less<>>;

// Sign-in kind shown for an account: 0 password over IMAP, 1 OAuth other
// than Microsoft, 2 Microsoft OAuth, 3 password over POP3.
int sign_in_kind(const core::records::Account& account);

// One row per account: id and address, initials of the display name (else
// the address), the account's colour (else the palette colour of the
// address), the unread count from the map (0 when absent), and the server
// settings the address editor compares with.
std::vector<ui::AccountRow> build_account_rows(const std::vector<core::records::Account>& accounts,
                                         const UnreadByAccount& unread);

// The unread count of the first inbox of a folder list, 0 without one.
std::uint32_t inbox_unread(const std::vector<core::records::Folder>& folders);

// The folders the sidebar lists: selectable ones only, in sidebar order
// (standard roles first, then the other folders each followed by its
// subfolders).
std::vector<core::records::Folder> sidebar_folders(std::vector<core::records::Folder> folders);

// One row per folder, in the given order. A folder of role other is nested
// under the longest known other folder whose name, followed by "/" (else
// "."), starts its own: its label is the last piece and its depth the
// number of steps up to a top-level folder; a top-level one shows its whole
// name with every "/" and "." written " / ". Standard folders show their
// display name at depth 0.
std::vector<ui::FolderRow> folder_rows(const std::vector<core::records::Folder>& folders);

}  // namespace kelv::app::state
