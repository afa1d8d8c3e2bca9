// Message actions that outlive a missing server. A read mark, flag, move or
// deletion that cannot reach the server is kept in the store's queue and
// carried out later, in the order it was taken; while it waits, a queued
// mark already shows in the cache. When the server refuses a queued action
// it is taken back in the cache and reported, never dropped unsaid. The
// undo of a move is such a move, back from the folder it went to.
//
// Events: mail:message_marked {accountId, folder, uid, mark, value} as a
// mark is asked for and when it is taken back; mail:pending_changed
// {accountId} when an action joins the queue or a replay carried some out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "core/storage/db/pending_actions.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::messages {

// Whether a failure says the server was not reached (no connection, a
// timeout, a lost link, a sign-in that could not be made) rather than that
// it answered and refused.
bool server_unreachable(const CoreError& e);

enum class ActionOutcome : std::uint8_t { Done, Queued };

// The action of `kind` ("seen", "flagged", "move", "delete") on one message.
storage::PendingAction message_action(std::string account_id, std::string folder, std::uint32_t uid, std::string kind,
                                      bool value = false, std::string target = {});

// Carries the action out now; queues it instead when the server cannot be
// reached, or when the account has older actions waiting (so that the order
// holds). A refusal by the server is returned as the error, as the plain
// commands do.
boost::asio::awaitable<Result<ActionOutcome>> run_or_queue(shim::AppHandle handle, state::AppState& state,
                                                           storage::PendingAction action);

// The undo of a move: the message of `folder` carrying `message_id` (the
// highest UID when several do, as the server's search gives it) goes back
// to `target` as a move through `run_or_queue`, so that a link lost once it
// was found leaves it queued, and its replay knows its own copy as any
// replayed move does. None when no message carries it, when the Message-ID
// cannot be searched for (no connection then), and for POP3 accounts; the
// search's error when the server cannot be reached to find it (nothing is
// queued then: only the server knows which message it is).
boost::asio::awaitable<Result<std::optional<ActionOutcome>>> move_by_message_id(shim::AppHandle handle,
                                                                                state::AppState& state,
                                                                                std::string account_id,
                                                                                std::string folder,
                                                                                std::string message_id,
                                                                                std::string target);

struct ReplayReport {
  std::size_t done = 0;
  // The actions the server refused, with its answer: rolled back in the
  // cache and out of the queue.
  std::vector<std::pair<storage::PendingAction, CoreError>> refused;
  std::size_t left = 0;  // still waiting: the server was out of reach again
  bool busy = false;     // another replay of the account was running
};

// Carries out the account's queue, oldest first, until it is empty or the
// server is out of reach again. One replay per account at a time; a call
// while one runs makes that one read the queue again before it ends.
boost::asio::awaitable<Result<ReplayReport>> replay_pending_actions(shim::AppHandle handle, state::AppState& state,
                                                                    std::string account_id);

}  // namespace kelv::core::commands::messages
