// Puts the receipts, delivery reports and reactions of the reader into the
// main window, after the reader.
#pragma once

#include <memory>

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

namespace kelv::app::receipts {

class ReceiptHandlers;

// On the reader's handlers, whose messages the receipts belong to;
// `composer`, when there is one, takes the answer to a receipt request. The
// handlers returned go with the window.
std::weak_ptr<ReceiptHandlers> install_receipts(shell::MainWindow& window, shim::AppHandle handle,
                                                reader::ReaderHandlers& reader, composer::ComposerHandlers* composer);

}  // namespace kelv::app::receipts
