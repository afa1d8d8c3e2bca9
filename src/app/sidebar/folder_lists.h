// The folder lists of the accounts as the sidebar holds them: a refresh of
// one account's list (the cached one first, then the server's, a failure
// shown above the list for the account shown), a list arriving (its unread
// figures counted as the conversation view asks, the account's first folder
// opened when none was), the lists of several accounts at once, and the
// unread figures moved by this device's own changes. Owns nothing beyond
// the navigation state's folder cache and figures. Calls the rows it
// publishes, and the views to open a folder of an account just chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/sidebar/unread_adjustment.h"
#include "core/records/mail.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::sidebar {

struct NavigationState;

// Lists the account's folders on the server in the background, then shows
// them (what the folder events do; nothing without the core's handle).
void refresh_account_folders(const std::string& account_id);
// The same, under the name the sidebar's own files use.
void spawn_folder_refresh(const std::string& account_id);

// A folder list of one account arrived (refresh or event), with the
// conversation adjustment of its unread figures when it could be read.
void apply_folder_list(shell::MainWindow& window, const std::string& account_id,
                       std::vector<core::records::Folder> folders,
                       std::optional<UnreadAdjustment> adjustment = std::nullopt);
// The folder lists of several accounts at once (a page of the combined
// view brings one per account), each replacing the account's previous
// list, then the combined folder rows and the unread total.
void store_folders_of_accounts(shell::MainWindow& window,
                               std::vector<std::pair<std::string, std::vector<core::records::Folder>>> lists);
// The unread total of the list from each account's inbox figure, and in
// the combined view its fixed folder rows, from what the navigation holds.
void refresh_combined_folders(shell::MainWindow& window);
// The same step under the name the account handlers call it by.
inline void apply_account_folders(shell::MainWindow& window, const std::string& account_id,
                                  std::vector<core::records::Folder> folders,
                                  std::optional<UnreadAdjustment> adjustment = std::nullopt) {
  apply_folder_list(window, account_id, std::move(folders), std::move(adjustment));
}

// An address was removed: its inbox figure leaves the unread counts at
// once, before the accounts are read again.
void forget_account_unread(shell::MainWindow& window, const std::string& account_id);

// Read marks changed or unread messages left a folder on this device: the
// folder's unread figure moves by `delta` at once (never below 0), and the
// folder rows, the inbox figures and the account rows follow. The next
// listing of the account's folders replaces the figure with the server's.
// Figures counted in conversations are left to that listing: a message
// more or less read does not tell how many conversations changed.
struct UnreadShift {
  std::string account_id;
  std::string folder;
  std::int64_t delta = 0;
};
void shift_folder_unread(shell::MainWindow& window, const std::vector<UnreadShift>& shifts);

// The account's folder list as listed (before the conversation
// adjustment), kept for the recount below.
void remember_listed_unread(NavigationState& state, const std::string& account_id,
                            const std::vector<core::records::Folder>& folders);

// The server confirmed read marks the cache already held (this device's
// own): figures counted in conversations are counted again from the
// listed figures, moved by those marks, and the cache's conversations now,
// without listing the folders again. Message counts moved with the marks
// already; nothing is done for them.
void recount_unread_conversations(const std::string& account_id);

}  // namespace kelv::app::sidebar
