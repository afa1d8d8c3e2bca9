// The background halves of the list's actions on several messages: each
// runs its core calls one message after another and returns counts, never
// stopping at a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/actions/batch_plan.h"
#include "base/error.h"

namespace kelv::app::actions {

// Moves every group to its destination and counts: a group without one
// (no folder of the role, archive folder not obtainable) fails whole; a
// group already there is left uncounted. Archiving asks the core for the
// archive folder when the snapshot names none other than the group's.
boost::asio::awaitable<BatchResult> move_rows_task(GroupMap groups, FolderSnapshot snapshot,
                                                   MoveDestination destination, std::string kind);

// Archives the targets, all of `source` in `account`: the core names the
// archive folder once (found or made on the server), then each target
// moves there in turn, counted as "archived". Nothing moves when the core
// names none (the folder is the archive itself, or the account archives
// nothing from it) or fails; the result then counts every target as
// failed, with the core's error when there was one. A core that could not
// reach the server leaves the moves to the queue of actions, towards the
// archive folder the account's folder list last named, when it named one.
struct ArchiveOutcome {
  BatchResult result;
  // Where the messages went or wait to go; empty when nothing moved.
  std::string folder;
};
boost::asio::awaitable<ArchiveOutcome> archive_messages_task(std::vector<ActionTarget> targets,
                                                            FolderSnapshot snapshot, std::string account,
                                                            std::string source);

// Sets the read mark of every target: how many the server refused, and
// how many wait for it.
struct SeenOutcome {
  int failures = 0;
  int queued = 0;
  // The last refusal met, for a toast that names it.
  std::optional<core::CoreError> last_error;
};
boost::asio::awaitable<SeenOutcome> set_rows_seen_task(std::vector<ActionTarget> targets, bool seen);
// The same for the star (the flagged mark).
boost::asio::awaitable<SeenOutcome> set_rows_flagged_task(std::vector<ActionTarget> targets, bool flagged);

// Deletes every target for good, one after another; counted as
// "destroyed".
boost::asio::awaitable<BatchResult> delete_rows_task(std::vector<ActionTarget> targets);

// Stores the addresses among the blocked senders, then moves the mail
// they delivered to the inboxes away. The number of messages moved, none
// when that sweep failed; an error when the addresses could not be stored.
boost::asio::awaitable<core::Result<std::optional<std::uint64_t>>> block_senders_task(
    std::vector<std::string> addresses);

}  // namespace kelv::app::actions

namespace kelv::app::actions {

// What the toast's undo puts back: the messages (by Message-ID) that a
// move took from `source` to `current` in one account.
struct MoveUndo {
  std::string account;
  std::string current;
  std::string source;
  std::vector<std::string> message_ids;
};

// What moving the messages back did: whether one at least was found and
// moved, and the last error met.
struct UndoOutcome {
  bool any_moved = false;
  std::optional<core::CoreError> last_error;
};
// Moves every message of the record back.
boost::asio::awaitable<UndoOutcome> undo_move_task(MoveUndo undo);

}  // namespace kelv::app::actions
