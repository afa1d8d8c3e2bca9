// Puts the reply in place into the main window, beside the composer whose
// draft it shares.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/composer/composer_core.h"
#include "app/reply/similar_panel.h"

namespace kelv::app::shell {
class MainWindow;
struct TrayMenuHooks;
}

namespace kelv::app::composer {
class ComposerHandlers;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::reply {

class InlineReply;

// What the similar-messages panel takes from the message list.
struct SimilarListLink {
  std::function<std::vector<SimilarLabel>()> labels;
  // Whether the list shows search results (then it is not reloaded).
  std::function<bool()> searching;
  std::function<void()> reload;
};

// On the composer's handlers, whose draft the reply shares; `reader`, when
// there is one, gives the message answered; `tray_menu`, when given, sends
// the notification-area menu's write entry to the reply first. The handlers
// returned go with the window.
std::weak_ptr<InlineReply> install_inline_reply(shell::MainWindow& window, composer::ComposerCore core,
                                                composer::ComposerHandlers& composer, reader::ReaderHandlers* reader,
                                                shell::TrayMenuHooks* tray_menu = nullptr);

// The panel's callbacks and, with a reader, its "similar" action that opens
// the panel on the reader's message. The panel returned goes with the window.
std::weak_ptr<SimilarPanel> install_similar_panel(shell::MainWindow& window, shim::AppHandle handle,
                                                  SimilarListLink list, reader::ReaderHandlers* reader);

}  // namespace kelv::app::reply
