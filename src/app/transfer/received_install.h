// Puts the received secure-transfer packages into the main window: their
// cards under the reader's messages, the received-file view's handlers on
// the `Transfer` global, its preview pictures on the window's engine, and
// the desktop's folder dialog as the choice of the folder.
#pragma once

#include <memory>

#include "app/attachments/attachments_install.h"
#include "app/attachments/file_saving.h"
#include "app/transfer/received_handlers.h"
#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::transfer {

class ReceivedTransferState;

// Where the received files go: the folder named by KELV_ESSAI_ENREGISTRER_DANS
// when it is set (so that runs without a desktop can save, no dialog
// opens), else the folder picked in `dialog`; nothing when it is cancelled.
FolderChooser received_folder_chooser(attachments::FolderDialog dialog);

// On the reader's handlers, under whose messages the cards show; the folder
// is asked in the folder dialog of `attachments` (none without it). The
// state returned goes with the window.
std::weak_ptr<ReceivedTransferState> install_received_transfer(shell::MainWindow& window, shim::AppHandle handle,
                                                               reader::ReaderHandlers& reader,
                                                               attachments::InstalledAttachments attachments);

}  // namespace kelv::app::transfer
