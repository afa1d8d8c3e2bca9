// How a clicked new-mail notice walks the main window to its message: the
// navigation's accounts and folders as the sidebar holds them, and the
// message list's rows.
#pragma once

#include <memory>

#include "app/startup/notification_target.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::list {

class ListController;

// The hooks over this window and list (no state of their own).
startup::TargetHooks notification_target_hooks_for(shell::MainWindow& window, std::weak_ptr<ListController> list);

}  // namespace kelv::app::list
