// Puts the reader into the main window: its handlers on the `Reader`
// global, the body images on the window's engine, the 16 ms settle step,
// and the entry point the message list calls when a row is selected.
#pragma once

#include <functional>
#include <memory>

#include "app/reader/reader_handlers.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::reader {

// `db` gives the database once it is open (null before).
void install_reader(shell::MainWindow& window,
                    std::function<std::shared_ptr<core::storage::CacheDb>()> db);
// The installed handlers, null before install_reader or after the window.
ReaderHandlers* installed_reader();
// Opens a message selected in the list (the list's row-select handler).
void open_in_reader(const OpenRequest& request);

}  // namespace kelv::app::reader
