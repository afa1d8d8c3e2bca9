// Puts the reply in place into the main window, beside the composer whose
// draft it shares.
#pragma once

#include "app/composer/composer_core.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::reply {

class InlineReply;

// After install_composer.
void install_inline_reply(shell::MainWindow& window, composer::ComposerCore core);
// The installed handlers, null before install_inline_reply or after the window.
InlineReply* installed_inline_reply();

}  // namespace kelv::app::reply
