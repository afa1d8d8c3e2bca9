// The actions that waited for a server are carried out once their account
// is back: when its watcher reports the inbox (it signed in again, or mail
// came), when the connection is found again, and on a retry while some are
// still out of reach. An action the server refuses is taken back (the
// core restores its mark) and the user is told in a toast; the list then
// shows what the server holds.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/commands/messages/action_queue.h"
#include "core/storage/db/send_records.h"
#include "base/error.h"

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::app::list {
class ListController;
}

namespace kelv::app::actions {

class PendingReplay : public std::enable_shared_from_this<PendingReplay> {
 public:
  static std::shared_ptr<PendingReplay> install(shell::MainWindow& window, std::shared_ptr<list::ListController> list);

  // Replays the account's queue now.
  void replay(const std::string& account_id);
  // Replays it after the retry delay (once, however often asked).
  void replay_later(const std::string& account_id);
  void receive(const std::string& account_id, core::Result<core::commands::messages::ReplayReport> report);
  // Sends of an earlier run that may have gone out: the user is told.
  void tell_maybe_sent(const std::vector<core::storage::SendRecord>& sends);

 private:
  PendingReplay(shell::MainWindow& window, std::shared_ptr<list::ListController> list);
  shell::MainWindow* window_;
  std::shared_ptr<list::ListController> list_;
  std::set<std::string, std::less<>> retry_scheduled_;
};

}  // namespace kelv::app::actions
