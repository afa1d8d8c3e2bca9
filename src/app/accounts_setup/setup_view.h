// Puts the account setup view into the main window's account panel and
// connects its handlers: the window's test-and-save request and the
// `Accounts` setup callbacks go to one controller.
#pragma once

#include <memory>

#include "app/accounts_setup/setup_controller.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::accounts_setup {

// The controller lives as long as the returned pointer is held.
std::shared_ptr<SetupController> install_account_setup(shell::MainWindow& window, SetupCore core,
                                                       SetupHooks hooks = {});

}  // namespace kelv::app::accounts_setup
