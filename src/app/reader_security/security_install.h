// Puts the reader's privacy handlers into the main window: remote content
// and links of the installed reader, and the link-safety dialog in the
// window's dialog slot.
#pragma once

#include <functional>
#include <memory>

#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
struct DraftHooks;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::reader_security {

class ReaderSecurity;

// On the reader's handlers, whose messages and links it guards.
// `prefs_saved` runs after the reader stored a change of the preference
// record; a mailto: link opened from a message is written through `drafts`
// (filled once the composer exists). The handlers returned go with the
// window.
std::weak_ptr<ReaderSecurity> install_reader_security(shell::MainWindow& window, shim::AppHandle handle,
                                                      reader::ReaderHandlers& reader,
                                                      std::function<void()> prefs_saved = {},
                                                      std::shared_ptr<const shell::DraftHooks> drafts = nullptr);

}  // namespace kelv::app::reader_security
