// Moving listed messages to a target of the move menu, one message at a
// time through the mail commands. The one place the navigation moves mail,
// so that a batch move command can take over later. Runs on the core's
// runtime, never on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/sidebar/move_menu.h"
#include "app/sidebar/navigation_data.h"
#include "base/error.h"
#include "shim/app_handle.h"

namespace kelv::app::sidebar {

struct MoveOutcome {
  int moved = 0;
  // Waiting for a server out of reach (they stay where they are until then).
  int queued = 0;
  // The first failure, when any message stayed where it was.
  std::optional<core::CoreError> error;
  // The accounts whose folders changed or may have.
  std::vector<std::string> accounts;
};

// Each message goes to the target's folder in its own account (a role is
// looked up in `folders`); a message already there is left alone; an
// account without a folder of the role fails its messages.
boost::asio::awaitable<MoveOutcome> move_messages(shim::AppHandle handle, std::vector<MessageRef> messages,
                                                  MoveTarget target, FolderCache folders);

}  // namespace kelv::app::sidebar
