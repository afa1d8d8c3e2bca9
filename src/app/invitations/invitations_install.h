// Puts the invitation card's handlers and the composer's event form into
// the main window, on the reader's handlers and the composer's.
#pragma once

#include <memory>

#include "app/attachments/file_saving.h"
#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::composer {
class ComposerHandlers;
}

namespace kelv::app::invitations {

class InvitationHandlers;

// `composer`, when there is one, holds the event form; `save_dialog`, when
// set, saves an invitation's file. The handlers returned go with the window.
std::weak_ptr<InvitationHandlers> install_invitations(shell::MainWindow& window, shim::AppHandle handle,
                                                      reader::ReaderHandlers& reader,
                                                      composer::ComposerHandlers* composer,
                                                      attachments::SaveDialog save_dialog);

}  // namespace kelv::app::invitations
