// The reader as the program installs it on its main window, with the reply
// written under the open message (which answers the kept-reply callbacks)
// and the receipts and invitation cards:
// every callback of the `Reader` global answered, and the handlers gone
// with the window.
#include <gtest/gtest.h>

#include "app/attachments/attachments_install.h"
#include "app/composer/composer_install.h"
#include "app/reader/reader_install.h"
#include "app/invitations/invitations_install.h"
#include "app/receipts/receipts_install.h"
#include "app/reader_security/security_install.h"
#include "app/reply/reply_install.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::app::reader {
namespace {

TEST(ReaderInstall, TheMainWindowsReaderAnswersEveryCallback) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  install_reader(*window, handle);
  ASSERT_NE(installed_reader(), nullptr);
  composer::install_composer(*window, composer::ComposerCore{handle, {}, {}, {}});
  reply::install_inline_reply(*window, composer::ComposerCore{handle, {}, {}, {}});
  attachments::install_attachments(*window, handle);
  receipts::install_receipts(*window, handle);
  invitations::install_invitations(*window, handle);
  reader_security::install_reader_security(*window, handle);

  auto missing = window->globals().reader().callbacks_without_handler();
  // The similar-messages panel installs its own with the list (tests/app/reply).
  for (const char* name : {"close_similar_panel", "turn_on_smart_sorting", "choose_similar_label", "toggle_similar_row",
                           "show_more_similar", "label_similar_emails"})
    missing.removeAll(QString::fromLatin1(name));
  // So does the More menu (tests/app/actions).
  for (const char* name : {"prepare_reader_menu", "reader_menu_action", "move_to_folder"})
    missing.removeAll(QString::fromLatin1(name));
  // And the received transfer packages (tests/app/transfer).
  for (const char* name : {"verify_transfer_package", "open_transfer_package"})
    missing.removeAll(QString::fromLatin1(name));
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();

  window.reset();
  EXPECT_EQ(installed_reader(), nullptr);
}

}  // namespace
}  // namespace kelv::app::reader
