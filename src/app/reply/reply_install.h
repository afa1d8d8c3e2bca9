// Puts the reply in place into the main window, beside the composer whose
// draft it shares.
#pragma once

#include <functional>
#include <vector>

#include "app/composer/composer_core.h"
#include "app/reply/similar_panel.h"

namespace kelv::app::shell {
class MainWindow;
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

// After install_composer.
void install_inline_reply(shell::MainWindow& window, composer::ComposerCore core);
// The installed handlers, null before install_inline_reply or after the window.
InlineReply* installed_inline_reply();

// After install_reader: the panel's callbacks, and the reader's "similar"
// action that opens it.
void install_similar_panel(shell::MainWindow& window, shim::AppHandle handle, SimilarListLink list);
// The installed panel, null before install_similar_panel or after the window.
SimilarPanel* installed_similar_panel();

}  // namespace kelv::app::reply
