// Puts the reader's privacy handlers into the main window: remote content
// and links of the installed reader, and the link-safety dialog in the
// window's dialog slot.
#pragma once

#include <functional>

#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::reader_security {

class ReaderSecurity;

// After the reader (install_reader); does nothing without it. `prefs_saved`
// runs after the reader stored a change of the preference record.
void install_reader_security(shell::MainWindow& window, shim::AppHandle handle,
                             std::function<void()> prefs_saved = {});
ReaderSecurity* installed_reader_security();

}  // namespace kelv::app::reader_security
