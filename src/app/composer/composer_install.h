// Puts the composer into the main window: its handlers on the `Composer`
// global and the new-mail action, the remembered window size, and the
// entry points other handlers use to hand it a draft or a file.
#pragma once

#include "app/composer/composer_handlers.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::composer {

void install_composer(shell::MainWindow& window, ComposerCore core);
// The installed handlers, null before install_composer or after the window.
ComposerHandlers* installed_composer();

}  // namespace kelv::app::composer
