// Following the shown view as its servers change it: the live switch (its
// start on every folder of the view, its modes, its end, its quiet restart
// on another view or after the time limit), the ten-second read while it is
// on, and the reloads that what a server or this device reports asks for
// (new mail, a folder or inbox changed, categories moved, a message sent,
// the user's refresh). Owns the live timer and the restart that waits for a
// combined view's folders. Calls the loads to read the view again.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/list/list_shared.h"

namespace kelv::app::list {

class ListLoader;

class LiveFollowing {
 public:
  LiveFollowing(ListShared& shared, ListLoader& loader) : s_(shared), loader_(loader) {}

  // Starts following the shown folder live, or stops when it is followed.
  void toggle_live_following();
  // A folder changed on a server, or live following ended by itself.
  void on_live_folder_changed(const std::string& account_id, const std::string& folder);
  // Live following ended on the server's side; "auth" when the
  // credentials were refused.
  void on_live_ended(const std::string& account_id, const std::string& folder, const std::string& reason);
  // Another view was opened while following live: following goes on with
  // the new view, quietly. A combined view's folders are known once its
  // load has read each account's folder list; its restart waits for them.
  void follow_live_after_view_change();
  // The combined view's folders are known (or could not be had) for the
  // load of `generation`: a restart waiting for them starts now.
  void resume_live(std::uint64_t generation);
  // Whether a restart waits for the folders of the load of `generation`.
  bool waits_for_load(std::uint64_t generation) const { return live_restart_generation_ == generation; }
  // A live start's outcome: one "unavailable" flag per target whose start
  // succeeded, in the targets' order (the failed ones were logged and left
  // out), and whether the start was a quiet restart.
  void complete_live_start(std::uint64_t live_generation, std::vector<bool> unavailable, bool quiet);
  // Stops following, with the toast of that kind word when one is given.
  void stop_live_following(std::string_view toast);

  // The server reported a change of the shown view (new mail, expunges,
  // flags): its first page is read again and merged into the loaded rows,
  // which keep their selection and further pages. A change during a load
  // reads the view again once that load ends.
  // With `cache_only`, the server is not asked (see ListLoader::reflects_server).
  void live_reload(bool cache_only = false);
  // The shown view's inbox changed: read again from the cache when the
  // last load already saw the server as it is, else from the server.
  void reload_for_inbox_change();
  // An account's inbox changed (its watcher, a pass, a command): the list
  // follows when it shows that account or a combined inbox holding it.
  void on_inbox_changed(const std::string& account_id);
  // The smart sorting put cached messages in other categories: the shown
  // view is read again from the cache, keeping its rows and selection
  // (not during a search, whose results stay as they were found).
  void categories_changed_event();
  // The user's refresh: the reload, and, when a POP3 mailbox of the view
  // was fetched less than a minute ago (it is not fetched again sooner), a
  // toast saying when the next fetch can run.
  void refresh_by_user();
  // The shown folder (or the combined view's folders) read again from the
  // server, and nothing else.
  void request_server_refresh();
  // A message left the account: its folder list is read again from its
  // server, a list showing its Sent folder (alone or among the combined
  // ones) reads that folder again now, in place, and mail sent to one's own
  // address is looked for a moment later, once it can have arrived. Nothing
  // of the view changes for it: the open message, the further pages and a
  // search shown stay.
  void message_sent(const std::string& account_id, bool to_own_address);

  // Repeats while the shown view is followed live: the view is read again
  // every ten seconds (also when the server reports nothing), unless it is
  // loading or shows a search. None while nothing is followed.
  QTimer* live_refresh_timer() { return live_refresh_timer_.get(); }

 private:
  // Follows the shown view live; `quiet` marks an automatic restart, which
  // starts as the user's switch does but says nothing once started.
  // `reload` reads the view again at once (not when the caller loads it).
  void start_live_following(bool quiet, bool reload = true);
  // Live following of the view now shown, or its end with "live-failed"
  // when the view has nothing to follow.
  void restart_live_on_view();
  void live_toast(std::string_view kind);
  // The live-following state the list's switch shows (0: off).
  int current_live_state() const;
  void start_live_refresh();
  void live_list_refresh();
  // A message sent to one of the user's own addresses has had time to
  // arrive: the watchers are woken, the shown account's folders are read
  // again and the list (or the search shown) is read again in place.
  void live_update_followup();

  ListShared& s_;
  ListLoader& loader_;
  std::unique_ptr<QTimer> live_refresh_timer_;
  // Live following was on when a combined view opened: the load of that
  // generation tells which folders to follow, and the restart waits for it.
  std::optional<std::uint64_t> live_restart_generation_;
};

}  // namespace kelv::app::list
