// Loading the shown view into the list: its first page from the cache and
// then from the server (one account's folder, or the combined view's
// folders of every account, with their folder lists), the reload that
// merges a server's page into the listed rows, further pages ("Load more
// messages" and those the list takes by itself), a search of the cached
// mail, and the list preferences each load reads. Results of an older load
// are dropped by generation. Owns whether the next page was asked for by the
// user. Calls the rows to rebuild, the selection to close the open message
// and read the waiting actions, and the live following when a load ends or
// brings a combined view's folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/list/list_shared.h"
#include "base/error.h"
#include "core/records/mail.h"

namespace kelv::app::list {

struct Findings;
struct ListPrefs;
class ListRows;
class ListSelection;
class LiveFollowing;

class ListLoader {
 public:
  ListLoader(ListShared& shared, ListRows& rows, ListSelection& selection, LiveFollowing& live)
      : s_(shared), rows_(rows), selection_(selection), live_(live) {}

  // Reload the current view from the cache, then from the server.
  void request_list_reload();
  // The reload; the folders of `since` by arrival (a live reload of rows
  // already listed), the others from their first page.
  // With `cache_only`, the server is left out: the rows are read again from
  // the cache alone (what the store learnt since the load, from this
  // device's own actions or the watcher's stored mail).
  void request_list_reload(ReloadPoints since, bool cache_only = false);
  // Whether the shown folder of `account_id` was loaded from its server a
  // moment ago and no session has seen it otherwise since: the same
  // UIDVALIDITY, UIDNEXT and message count as that load's select, with no
  // change reported meanwhile. A reload for a change report is then read
  // from the cache, not from the server again.
  bool reflects_server(const std::string& account_id) const;
  // The next page of the shown folder or view. Asked for by the user
  // (`by_user`, "Load more messages"), the rows it adds come into view.
  void request_more_messages(bool by_user = false);
  // Ends a load: a change that came meanwhile reads the view again.
  void load_finished();

  // A search of the cached mail (the shown account's, or every account's
  // in the combined inbox); an empty text ends the search. A search
  // started or left shows other mail: the open message closes with the
  // rows it was opened from (message_list_reset).
  void submit_search(const std::string& text);
  void leave_search();
  // The search shown runs again (a reload while it is shown, a failed
  // action, a message sent): the same search, so the open message stays,
  // and its rows stay listed until the new results replace them in place.
  void search_again();

  // Results of the background loads (public for the posting closures).
  // `merged`: a live reload's rows already merged into the listed ones.
  void receive_rows(std::uint64_t generation, std::vector<ListEntry> rows, bool from_server, bool merged = false);
  void receive_error(std::uint64_t generation, const core::CoreError& error);
  void apply_preferences(ListPrefs prefs);
  void receive_search(std::uint64_t generation, core::Result<Findings> findings);
  void receive_more(std::uint64_t generation, std::uint32_t page, core::Result<std::vector<ListEntry>> rows);
  void reveal_added_rows(int before);
  // The folder lists a combined page carries, one per account that gave
  // one: stored under each account (whatever the page's generation), then
  // the combined folder rows and the unread total follow.
  using AccountFolderLists = std::vector<std::pair<std::string, std::vector<core::records::Folder>>>;
  void store_folders_of_accounts(AccountFolderLists lists);
  // `merged`: the rows were already merged into the listed ones.
  void receive_combined(std::uint64_t generation, std::vector<ListEntry> rows, bool final_page, bool more,
                        std::optional<bool> no_folder, bool merged = false);

 private:
  // Shows `query`'s results in place of the rows: the list empties and
  // says that it searches until they come; run `again`, the results shown
  // stay until the new ones come.
  void run_search(const std::string& query, bool again = false);
  // Takes away a refresh failure's notice once the server answered.
  void clear_refresh_notice();
  // A server load of the shown folder ended having seen `seen`.
  void note_server_load(const std::string& account_id, const std::string& folder,
                        const core::sync::FolderSighting& seen);

  ListShared& s_;
  ListRows& rows_;
  ListSelection& selection_;
  LiveFollowing& live_;
  // The page being loaded was asked for by the user: its first row is
  // scrolled to once it is listed.
  bool reveal_next_page_ = false;
};

}  // namespace kelv::app::list
