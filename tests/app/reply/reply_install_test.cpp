// The reply in place as the program installs it beside the composer on its
// main window: with both, every callback of the composer, the reader's
// kept-reply discard and the similar-messages panel's callbacks are
// answered; the handlers go with the window.
#include <gtest/gtest.h>

#include "app/composer/composer_install.h"
#include "app/reply/reply_install.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::reply {
namespace {

TEST(ReplyInstall, WithTheComposerEveryCallbackIsAnswered) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto composer_made = composer::install_composer(*window, composer::ComposerCore{handle, {}, {}, {}}, nullptr);
  const auto inline_reply = install_inline_reply(*window, composer::ComposerCore{handle, {}, {}, {}},
                                                 *composer_made.lock().get(), nullptr);
  const auto similar_panel = install_similar_panel(*window, handle, {}, nullptr);

  auto missing = window->globals().composer().callbacks_without_handler();
  missing.removeAll(QStringLiteral("compose_requested"));  // the sidebar's
  for (const char* name : {"event_all_day_changed", "event_start_edited", "event_end_edited", "event_field_edited",
                           "event_form_toggled"})
    missing.removeAll(QString::fromLatin1(name));  // the invitations'
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(window->globals().reader().callbacks_without_handler().contains(QStringLiteral("discard_reply_draft_clicked")));
  EXPECT_NE(inline_reply.lock(), nullptr);
  const auto reader_missing = window->globals().reader().callbacks_without_handler();
  for (const char* name : {"close_similar_panel", "turn_on_smart_sorting", "choose_similar_label", "toggle_similar_row",
                           "show_more_similar", "label_similar_emails"})
    EXPECT_FALSE(reader_missing.contains(QLatin1String(name))) << name;
  EXPECT_NE(similar_panel.lock(), nullptr);

  window.reset();
  EXPECT_EQ(inline_reply.lock(), nullptr);
  EXPECT_EQ(similar_panel.lock(), nullptr);
}

}  // namespace
}  // namespace kelv::app::reply
