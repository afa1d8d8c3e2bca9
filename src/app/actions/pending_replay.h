// The actions that waited for a server are carried out once their account
// is back: when its watcher reports the inbox (it signed in again, or mail
// came), when the connection is found again, and on a retry while some are
// still out of reach. An action the server refuses is taken back (the
// core restores its mark) and the user is told in a toast; the list then
// shows what the server holds.
//
// Sends an earlier run cut off before the server answered are told at the
// same moments, one banner notice per send, oldest first: each stays until
// the user closes or clicks it, and only then is its send marked as told in
// the store, so that a notice never seen (a kill, a window left hidden) is
// given again at the next start.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // Sends of an earlier run that may have gone out: each one not told yet
  // in this run waits for its notice, behind those already waiting.
  void tell_maybe_sent(const std::vector<core::storage::SendRecord>& sends);
  // The shown notice was seen: its send is marked as told and the next
  // waiting one, if any, takes its place.
  void maybe_sent_seen();

 private:
  struct MaybeSent {
    std::int64_t record_id = 0;
    std::string subject;
  };

  PendingReplay(shell::MainWindow& window, std::shared_ptr<list::ListController> list);
  void show_next_maybe_sent();

  shell::MainWindow* window_;
  std::shared_ptr<list::ListController> list_;
  std::set<std::string, std::less<>> retry_scheduled_;
  // The store gives an untold send at every replay: the ones taken in this
  // run are known by their record.
  std::set<std::int64_t> maybe_sent_known_;
  std::deque<MaybeSent> maybe_sent_waiting_;
  std::optional<MaybeSent> maybe_sent_shown_;
};

}  // namespace kelv::app::actions
