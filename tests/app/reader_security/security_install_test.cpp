// The reader's privacy handlers as the program installs them on its main
// window: every callback of `LinkDialog` and of the `Reader` global's
// remote content answered, the link-safety dialog in the window's slot,
// and the handlers gone with the window.
#include <QQuickItem>

#include <gtest/gtest.h>

#include "app/reader/reader_install.h"
#include "app/reader_security/reader_security.h"
#include "app/reader_security/security_install.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::app::reader_security {
namespace {

TEST(ReaderSecurityInstall, TheMainWindowAnswersTheLinkDialogAndShowsIt) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = reader::install_reader(*window, handle);
  const auto security = install_reader_security(*window, handle, *reader_made.lock().get());
  ASSERT_NE(security.lock(), nullptr);

  const auto missing = window->globals().link_dialog().callbacks_without_handler();
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
  const auto reader_missing = window->globals().reader().callbacks_without_handler();
  const QStringList owned{QStringLiteral("show_security_details"), QStringLiteral("close_security_details"),
                          QStringLiteral("security_key_pressed"), QStringLiteral("answer_key_change"),
                          QStringLiteral("unsubscribe"), QStringLiteral("show_remote_images"),
                          QStringLiteral("load_remote_directly"), QStringLiteral("trust_remote_domain"),
                          QStringLiteral("toggle_remote_details")};
  for (const auto& name : reader_missing) EXPECT_FALSE(owned.contains(name)) << name.toStdString();

  // A link from a message opens the dialog in the window's slot.
  security.lock()->on_link_activated("acc", "https://bank.example/", "https://evil.example/");
  ASSERT_TRUE(test::shell::wait_until([&] { return window->globals().link_dialog().get_link_dialog_open(); }));
  QObject* dialog = test::shell::loaded(window->window(), "link_dialog_slot");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->findChild<QQuickItem*>(QStringLiteral("link_mismatch_notice")), nullptr);
  window->globals().link_dialog().close_link_dialog();
  EXPECT_TRUE(test::shell::wait_until([&] { return test::shell::loaded(window->window(), "link_dialog_slot") == nullptr; }));

  window.reset();
  EXPECT_EQ(security.lock(), nullptr);
}

// Closing the security details gives the keyboard back to the main view, so
// the list's keys work again without a click.
TEST(ReaderSecurityInstall, ClosingTheDetailsGivesTheKeysBackToTheMainView) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = reader::install_reader(*window, handle);
  install_reader_security(*window, handle, *reader_made.lock().get());
  QQuickWindow* win = window->window();
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(test::shell::wait_until([&] { return win->isExposed(); }));
  // The keys are elsewhere, as they are while the panel is shown.
  auto* elsewhere = new QQuickItem(win->contentItem());
  elsewhere->setObjectName(QStringLiteral("elsewhere"));
  elsewhere->forceActiveFocus();
  ASSERT_EQ(win->activeFocusItem(), elsewhere);
  auto& reader = window->globals().reader();
  reader.set_security_details_open(true);
  reader.invoke_close_security_details();
  EXPECT_FALSE(reader.get_security_details_open());
  ASSERT_NE(win->activeFocusItem(), nullptr);
  EXPECT_EQ(win->activeFocusItem()->objectName(), QStringLiteral("main_focus_area"));
  (void)window->hide();
}

}  // namespace
}  // namespace kelv::app::reader_security
