// Puts the receipts, delivery reports and reactions of the reader into the
// main window, after the reader.
#pragma once

#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::receipts {

class ReceiptHandlers;

void install_receipts(shell::MainWindow& window, shim::AppHandle handle);
// The installed handlers, null before install_receipts or after the window.
ReceiptHandlers* installed_receipts();

}  // namespace kelv::app::receipts
