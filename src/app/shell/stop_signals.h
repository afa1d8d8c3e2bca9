// SIGTERM and SIGINT (a session ending, `kill`, Ctrl+C) end the program the
// way its Quit entry does: the event loop returns and the shutdown after it
// runs (single-instance socket, web session, pending writes, the store's
// journal). The handler only writes to a pipe; the user-interface thread
// reads it. A second such signal during the shutdown ends the process at
// once, as it would without a handler.
#pragma once

#include <memory>

namespace kelv::app::shell {

struct TrayHooks;

// Call once, after the application object exists, on the user-interface
// thread. The icon in `tray` is taken down before the loop is asked to
// end; the program fills it once the tray exists.
void quit_on_stop_signals(std::shared_ptr<const TrayHooks> tray);

}  // namespace kelv::app::shell
