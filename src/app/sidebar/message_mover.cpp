/*
 * Resolves a destination for each message in its own account and awaits its move before starting
 * the next. A failure does not stop the loop: later messages are still tried, and the outcome
 * keeps the counts beside the first error.
 */
#include "app/sidebar/message_mover.h"

#include <algorithm>

#include "core/commands/messages/action_queue.h"
#include "core/state/app_state.h"

namespace kelv::app::sidebar {

boost::asio::awaitable<MoveOutcome> move_messages(shim::AppHandle handle, std::vector<MessageRef> messages,
                                                  MoveTarget target, FolderCache folders) {
  MoveOutcome out;
  auto* state = handle.state_lookup<core::state::AppState>();
  if (state == nullptr) {
    out.error = core::CoreError::invalid("état de l'application absent");
    co_return out;
  }
  for (const auto& m : messages) {
    // Recorded before the move is tried, so an account is listed once even if its messages fail or
    // were already in place.
    if (std::find(out.accounts.begin(), out.accounts.end(), m.account_id) == out.accounts.end()) {
      out.accounts.push_back(m.account_id);
    }
    const auto it = folders.find(m.account_id);
    // Without cached folders a role finds no destination, while a target naming a folder still
    // resolves, as its text is used directly.
    const std::string destination =
        move_destination(target, it == folders.end() ? std::vector<core::records::Folder>{} : it->second);
    if (destination.empty()) {
      if (!out.error) out.error = core::CoreError::not_found("aucun dossier " + target.text);
      continue;
    }
    if (destination == m.folder) continue;
    auto action = core::commands::messages::message_action(m.account_id, m.folder, m.uid, "move", false, destination);
    auto moved = co_await core::commands::messages::run_or_queue(handle, *state, std::move(action));
    if (moved && *moved == core::commands::messages::ActionOutcome::Queued) {
      ++out.queued;
    } else if (moved) {
      ++out.moved;
    } else if (!out.error) {
      out.error = std::move(moved.error());
    }
  }
  co_return out;
}

}  // namespace kelv::app::sidebar
