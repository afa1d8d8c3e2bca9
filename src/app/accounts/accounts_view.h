// Puts the accounts page and the sign-in repair panel into the main
// window's modal layer, installs their handlers on the `Accounts` global,
// and follows the watchers' refused sign-ins ("mail:auth_failed").
#pragma once

#include <memory>

#include "app/accounts/accounts_controller.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::accounts {

std::shared_ptr<AccountsController> install_accounts(shell::MainWindow& window, AccountsCore core,
                                                     AccountsHooks hooks,
                                                     std::weak_ptr<accounts_setup::SetupController> setup = {});

}  // namespace kelv::app::accounts
