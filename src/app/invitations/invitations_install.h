// Puts the invitation card's handlers and the composer's event form into
// the main window, after the reader and the composer.
#pragma once

#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::invitations {

class InvitationHandlers;

void install_invitations(shell::MainWindow& window, shim::AppHandle handle);
// The installed handlers, null before install_invitations or after the window.
InvitationHandlers* installed_invitations();

}  // namespace kelv::app::invitations
