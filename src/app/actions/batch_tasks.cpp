// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/settings_sync/run.h"
#include "core/commands/messages/blocked_senders_sweep.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/action_queue.h"
#include "core/commands/rules/blocked_senders.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "shim/log.h"

#include "app/actions/batch_tasks.h"

#include "app/list/list_source.h"

namespace kelv::app::actions {

// The parameters are taken by value because the coroutine keeps using them after it suspends, when
// the caller's own variables may be gone. A failure is counted and the loop goes on, so one result
// can hold successes, failures and queued moves together; last_error then belongs to the latest
// failure that had an error to give.
boost::asio::awaitable<BatchResult> move_rows_task(GroupMap groups, FolderSnapshot snapshot,
                                                   MoveDestination destination, std::string kind) {
  BatchResult result;
  result.kind = std::move(kind);
  // Collected before any move, so an account whose groups fail or stay in place is still named in
  // the result.
  for (const auto& [key, targets] : groups) result.accounts.insert(key.first);
  for (auto& [key, targets] : groups) {
    const auto& [account, folder] = key;
    const int size = static_cast<int>(targets.size());
    // A POP3 mailbox has no server folder to report spam to: its messages
    // are not moved and count as not done.
    if (destination.kind == MoveDestination::Kind::Role && destination.role == core::records::FolderRole::Spam &&
        snapshot.pop3.contains(account)) {
      result.failures += size;
      continue;
    }
    std::optional<std::string> target;
    switch (destination.kind) {
      case MoveDestination::Kind::Folder: target = destination.folder; break;
      case MoveDestination::Kind::Role: target = folder_of_role(snapshot, account, destination.role); break;
      case MoveDestination::Kind::Archive: {
        target = folder_of_role(snapshot, account, core::records::FolderRole::Archive);
        // The core is also asked when the snapshot's archive is the group's own folder. Its answer
        // replaces that folder even when it is empty or an error, so such a group then counts as
        // failed and is not passed over as already in place.
        if (!target || *target == folder) {
          // The core finds or makes the archive folder; a failure there
          // leaves the group without one.
          auto asked = co_await list::archive_folder_for(account, folder);
          if (!asked) result.last_error = asked.error();
          target = asked ? *asked : std::nullopt;
        }
        break;
      }
    }
    if (!target) {
      result.failures += size;
      continue;
    }
    // Enters none of the counts: when every group is already in place, batch_toast finds nothing
    // done and shows no toast.
    if (*target == folder) continue;
    for (const auto& t : targets) {
      auto moved = co_await list::move_message(t.account, t.folder, t.uid, *target);
      // A queued move also comes back as a value, so it has to be tested before plain success or
      // it would count as done.
      if (moved && *moved == list::ActionOutcome::Queued) {
        ++result.queued;
      } else if (moved) {
        ++result.successes;
      } else {
        log::get("list")->warn("déplacement : {}", moved.error().text());
        result.last_error = moved.error();
        ++result.failures;
      }
    }
  }
  co_return result;
}

// Settles the folder once and leaves the moving and counting to move_rows_task. For example, if
// the server is out of reach, the source is "INBOX" and the snapshot lists "Archive", the moves
// are still issued towards "Archive", where each can be queued.
boost::asio::awaitable<ArchiveOutcome> archive_messages_task(std::vector<ActionTarget> targets,
                                                            FolderSnapshot snapshot, std::string account,
                                                            std::string source) {
  ArchiveOutcome out;
  out.result.kind = "archived";
  out.result.accounts.insert(account);
  const int count = static_cast<int>(targets.size());
  auto asked = co_await list::archive_folder_for(account, source);
  std::optional<std::string> folder;
  if (asked) {
    folder = std::move(*asked);
  } else {
    const auto listed = folder_of_role(snapshot, account, core::records::FolderRole::Archive);
    // Going on without the core's answer takes all three: the error means the server was
    // unreachable, the snapshot lists an archive folder, and that folder is not the source. Any
    // other error ends the task with every target failed.
    if (!core::commands::messages::server_unreachable(asked.error()) || !listed || *listed == source) {
      log::get("list")->warn("archivage : {}", asked.error().text());
      out.result.failures = count;
      out.result.last_error = asked.error();
      co_return out;
    }
    log::get("list")->info("archivage hors connexion vers {} : {}", *listed, asked.error().text());
    folder = listed;
  }
  // The core answered without an error but named no folder, so the failures are counted and
  // last_error stays empty.
  if (!folder) {
    out.result.failures = count;
    co_return out;
  }
  out.folder = *folder;
  // Kind::Folder makes move_rows_task use this folder as given, without asking the core again for
  // each group.
  auto moving = move_rows_task(group_rows_by_folder(targets), std::move(snapshot),
                               MoveDestination{MoveDestination::Kind::Folder, {}, *folder}, "archived");
  // Replaces the result prepared above as a whole; the move task sets the kind and gathers the
  // accounts from the groups itself.
  out.result = co_await std::move(moving);
  co_return out;
}

namespace {

// One row's outcome counted: a failure keeps its error, a change queued for
// the server's return counts apart from one done at once.
template <class Outcome>
void count_outcome(SeenOutcome& out, const Outcome& done) {
  // The error case comes first, since *done may be read only when a value is there.
  if (!done) {
    ++out.failures;
    out.last_error = done.error();
  } else if (*done == list::ActionOutcome::Queued) {
    ++out.queued;
  }
}

}  // namespace

// Plain successes are not counted: of 5 targets with 1 refused and 2 queued, the outcome holds 1
// and 2, and the other 2 were done at once.
boost::asio::awaitable<SeenOutcome> set_rows_seen_task(std::vector<ActionTarget> targets, bool seen) {
  SeenOutcome out;
  for (const auto& t : targets) {
    count_outcome(out, co_await list::set_message_seen(t.account, t.folder, t.uid, seen));
  }
  co_return out;
}

// Counts through the same helper as the read mark, so a failure or a queued change means the same
// in both outcomes.
boost::asio::awaitable<SeenOutcome> set_rows_flagged_task(std::vector<ActionTarget> targets, bool flagged) {
  SeenOutcome out;
  for (const auto& t : targets) {
    count_outcome(out, co_await list::set_message_flagged(t.account, t.folder, t.uid, flagged));
  }
  co_return out;
}

boost::asio::awaitable<BatchResult> delete_rows_task(std::vector<ActionTarget> targets) {
  BatchResult result;
  result.kind = "destroyed";
  for (const auto& t : targets) result.accounts.insert(t.account);
  // Without an app handle no deletion is tried: every target counts as failed, and last_error
  // stays empty.
  if (!shim::app_handle_is_set()) {
    result.failures = static_cast<int>(targets.size());
    co_return result;
  }
  for (const auto& t : targets) {
    auto done = co_await list::delete_message(t.account, t.folder, t.uid);
    if (done && *done == list::ActionOutcome::Queued) {
      ++result.queued;
    } else if (done) {
      ++result.successes;
    } else {
      ++result.failures;
      log::get("list")->warn("suppression : {}", done.error().text());
      result.last_error = done.error();
    }
  }
  co_return result;
}

// Has three outcomes: an error when the addresses were not stored, an empty optional when they
// were stored but the sweep failed, and otherwise the number moved, which may be 0. block_toast
// words the last two alike when that number is 0.
boost::asio::awaitable<core::Result<std::optional<std::uint64_t>>> block_senders_task(
    std::vector<std::string> addresses) {
  if (!shim::app_handle_is_set()) {
    co_return std::unexpected(core::CoreError::message("le cœur de l'application n'est pas prêt"));
  }
  auto& state = core::state::app_state(shim::app_handle());
  auto db = core::state::database_handle(state);
  if (!db) co_return std::unexpected(db.error());
  // Storing comes before the sweep, and a failure here returns at once, so no mail is moved for
  // senders that are not on the list.
  auto stored = core::commands::rules::add_blocked_sender(**db, addresses);
  if (!stored) co_return std::unexpected(stored.error());
  // The other devices take the block at once, not at the next periodic run.
  core::api::settings_sync::request_settings_sync();
  auto swept = co_await core::commands::messages::apply_blocked_senders(shim::app_handle(), state, addresses);
  if (!swept) {
    log::get("list")->warn("blocage : {}", swept.error().text());
    // A successful result holding an empty optional, not an error: the addresses are already
    // stored, and the caller must still report the block as made.
    co_return std::optional<std::uint64_t>{};
  }
  co_return std::optional<std::uint64_t>{*swept};
}

// Tries each Message-ID in turn and goes on after a failure. If the first of three is moved, the
// second is not and the third fails, any_moved is true and last_error holds the third's error.
boost::asio::awaitable<UndoOutcome> undo_move_task(MoveUndo undo) {
  UndoOutcome out;
  if (!shim::app_handle_is_set()) {
    out.last_error = core::CoreError::message("le cœur de l'application n'est pas prêt");
    co_return out;
  }
  for (const auto& id : undo.message_ids) {
    auto& state = core::state::app_state(shim::app_handle());
    // Done or queued: a queued undo is carried out as the queue's replay
    // reaches it, like any move.
    auto moved = co_await core::commands::messages::move_by_message_id(shim::app_handle(), state, undo.account,
                                                                      undo.current, id, undo.source);
    // An error and a false value differ: false means the call went through but moved nothing for
    // this id, and it changes neither field of the outcome.
    if (!moved) {
      log::get("list")->warn("annulation : {}", moved.error().text());
      out.last_error = moved.error();
    } else if (*moved) {
      out.any_moved = true;
    }
  }
  co_return out;
}

}  // namespace kelv::app::actions
