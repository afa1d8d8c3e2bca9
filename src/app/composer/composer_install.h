// Puts the composer into the main window: its handlers on the `Composer`
// global and the new-mail action, the remembered window size, and the
// entry points other handlers use to hand it a draft or a file.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/composer/composer_handlers.h"

namespace kelv::app::shell {
class MainWindow;
struct DraftHooks;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::composer {

// `reader`, when there is one, gives the message a reply or a forward
// starts from, and its menus write through this composer. `drafts`, when
// given, is filled with what a mailto: link and the notification-area menu
// ask of the composer, and emptied when the window goes. The handlers
// returned go with the window.
std::weak_ptr<ComposerHandlers> install_composer(shell::MainWindow& window, ComposerCore core,
                                                 reader::ReaderHandlers* reader,
                                                 std::shared_ptr<shell::DraftHooks> drafts = nullptr);

// A reply to, or ("forward") a forward of, a message shown in the reader for
// `account_id`: an open draft is brought forward instead, and nothing opens
// when that account is no longer configured (removed while the message was
// shown), since there is no address to write from.
void compose_from_reader(ComposerHandlers& composer, const core::records::MailDetail& message,
                         const std::string& account_id, const std::string& mode, const std::string& quote_text);

// The file chooser for several existing files, opened without a nested event
// loop (the windows keep drawing and the timers keep running); `chosen` gets
// the picked paths, and is not called when the chooser is cancelled.
void choose_existing_files(const QString& title, std::function<void(std::vector<std::string>)> chosen);

}  // namespace kelv::app::composer
