// The account and folder lists of the main window, filled from the store:
// the accounts with the unread count of their inbox, and the folder rows of
// the shown account. Reading happens off the user-interface thread; the
// models are installed on it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/state/model_rows.h"
#include "core/error.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::app::shell {

class MainWindow;

// What the store holds for the lists: the accounts in display order and the
// cached folder list of each account that has one.
struct AccountSnapshot {
  std::vector<core::records::Account> accounts;
  std::map<std::string, std::vector<core::records::Folder>, std::less<>> folders;
};

core::Result<AccountSnapshot> read_account_snapshot(core::storage::CacheDb& db);

// On the user-interface thread: keeps the accounts, their folders and the
// inbox counts in the window's state, installs the account rows on the
// `Accounts` global (the root's `accounts` is the same model) and the folder
// rows of the selected account (the first one when none is selected, none
// without accounts) as the root's `folders`.
void apply_account_snapshot(MainWindow& window, AccountSnapshot snapshot);

// Reads the store on the calling (non-UI) thread and posts the result to
// the main window; a read failure is logged and changes nothing.
void refresh_account_models(core::storage::CacheDb& db);

}  // namespace kelv::app::shell
