// Puts the reader into the main window: its handlers on the `Reader`
// global, the body images on the window's engine, the 16 ms settle step,
// and the entry point the message list calls when a row is selected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>

#include "app/reader/reader_handlers.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::list {
struct ListEntry;
}

namespace kelv::app::reader {

// `handle` carries the core state the mail commands use; `marked_read` is
// told of each message the reader marks read, as soon as it does. The
// handlers returned go with the window.
std::weak_ptr<ReaderHandlers> install_reader(
    shell::MainWindow& window, shim::AppHandle handle,
    std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid)> marked_read = {});
// What opening a row of the list asks of the reader: the row, the
// addresses of every account and the row's account's sent and drafts
// folders, from the state the sidebar shares.
OpenRequest open_request_for(const list::ListEntry& entry);

}  // namespace kelv::app::reader
