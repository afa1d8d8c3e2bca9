// The composer as the program installs it on its main window: every
// callback answered, the new-mail action opening a draft from the account
// shown, and the handlers gone with the window.
#include <gtest/gtest.h>

#include <optional>

#include "app/composer/composer_install.h"
#include "app/shell/mailto_apply.h"
#include "app/state/ui_state.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::composer {
namespace {

// A main window with the composer installed as the program does, on a
// store of its own.
class ComposerInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
    handle->manage(std::make_shared<core::state::AppState>(dir.path()));
    window = test::shell::new_main_window();
    ASSERT_TRUE(window);
    made = install_composer(*window, ComposerCore{*handle, {}, {}, {}}, nullptr, drafts);
  }
  ComposerHandlers* installed() const { return made.lock().get(); }
  test::TempDir dir;
  std::weak_ptr<ComposerHandlers> made;
  std::shared_ptr<shell::DraftHooks> drafts = std::make_shared<shell::DraftHooks>();
  std::optional<shim::AppHandle> handle;
  std::shared_ptr<shell::MainWindow> window;
};

TEST_F(ComposerInstall, TheMainWindowsComposerAnswersEveryCallback) {

  auto missing = window->globals().composer().callbacks_without_handler();
  missing.removeAll(QStringLiteral("compose_requested"));  // the sidebar's
  // The reply in place installs its own (tests/app/reply).
  for (const char* name : {"inline_reply_requested", "inline_reply_edited", "open_full_editor", "delete_draft_requested",
                           "toggle_reply_all", "quick_reply_chosen"})
    missing.removeAll(QString::fromLatin1(name));
  // The event form's are the invitations' (tests/app/invitations).
  for (const char* name : {"event_all_day_changed", "event_start_edited", "event_end_edited", "event_field_edited",
                           "event_form_toggled"})
    missing.removeAll(QString::fromLatin1(name));
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();

  // Addresses listed but none selected: a new message opens nothing, and
  // says nothing.
  state::ui_state().with_mut([](state::UiState& s) {
    s.accounts = {{"a1", "ann@example.org"}, {"a2", "bob@example.org"}};
    s.selected_account.reset();
  });
  window->globals().create_actions().invoke_new_mail();
  ASSERT_NE(installed(), nullptr);
  EXPECT_FALSE(installed()->draft());
  EXPECT_FALSE(window->globals().composer().get_composer_window_visible());
  EXPECT_FALSE(window->globals().composer().get_notice_visible());

  state::ui_state().with_mut([](state::UiState& s) { s.selected_account = 1; });
  window->globals().create_actions().invoke_new_mail();
  ASSERT_NE(installed(), nullptr);
  ASSERT_TRUE(installed()->draft());
  EXPECT_EQ(installed()->draft()->account_id, "a2");
  EXPECT_EQ(installed()->draft()->from_address, "bob@example.org");
  EXPECT_TRUE(window->globals().composer().get_composer_window_visible());

  // A mailto: link given to the program: the open draft keeps the focus,
  // else a new one opens with the link's recipients and subject.
  startup::MailtoLaunch link;
  link.to = {"carol@example.org"};
  link.subject = "Réunion";
  EXPECT_FALSE(shell::apply_mailto(link, *drafts)) << "a draft is open";
  installed()->close_sent();
  ASSERT_FALSE(installed()->draft());
  EXPECT_TRUE(shell::apply_mailto(link, *drafts));
  ASSERT_TRUE(installed()->draft());
  EXPECT_EQ(installed()->draft()->account_id, "a2");
  EXPECT_EQ(installed()->draft()->to, std::vector<std::string>{"carol@example.org"});
  EXPECT_EQ(installed()->draft()->subject, "Réunion");
  EXPECT_EQ(window->globals().composer().get_subject(), QStringLiteral("Réunion"));

  window.reset();
  EXPECT_EQ(installed(), nullptr);
  EXPECT_FALSE(drafts->open_new_draft) << "gone with the window";
  state::ui_state().with_mut([](state::UiState& s) { s = {}; });
}

// A forward's header block takes the labels the window's composer texts
// give in the window's language, one line each in their order, and the
// window's name for a sender without one.
TEST_F(ComposerInstall, AForwardWritesTheWindowsLabels) {
  window->globals().language().set_language(2);
  ShownMessage shown;
  shown.account_id = "a1";
  shown.own_address = "ann@example.org";
  shown.message.subject = "Bericht";
  shown.message.to = {{std::string("Ann"), "ann@example.org"}};
  shown.message.cc = {{std::nullopt, "carl@example.org"}};
  shown.message.bodyText = "Hallo";
  const auto d = installed()->build_forward_draft(shown);
  const std::string sender = window->globals().compose_texts().get_sender_fallback_label().toStdString();
  EXPECT_EQ(d.body.substr(0, d.body.find("Datum:")),
            "\n---------- Weitergeleitete Nachricht ----------\nVon: " + sender + "\n")
      << d.body;
  EXPECT_NE(d.body.find("\nBetreff: Bericht\nAn: Ann <ann@example.org>\nCc: carl@example.org\n\nHallo\n"),
            std::string::npos)
      << d.body;
  // Loaded into the composer, the draft says what it is: a forward, then a
  // new message.
  installed()->open_composer_with_draft(d, 0, 0);
  EXPECT_EQ(window->globals().composer().get_compose_mode(), 2);
  installed()->close_sent();
  installed()->open_new_message();
  EXPECT_EQ(window->globals().composer().get_compose_mode(), 0);
  window.reset();
}

// A reply or forward asked from a card of the reader: an open draft comes
// forward instead of a second one, and a message of an account removed
// while it was shown opens nothing, having no address to write from.
TEST_F(ComposerInstall, ReaderRepliesNeedTheirAccount) {
  state::ui_state().with_mut([](state::UiState& s) { s.accounts = {{"a1", "ann@example.org"}}; });
  core::records::MailDetail message;
  message.subject = "Bericht";
  message.from = core::records::EmailAddress{std::string("Bob"), "bob@example.org"};
  message.bodyText = "Hallo";
  auto* composer = installed();
  ASSERT_NE(composer, nullptr);

  for (const char* mode : {"reply", "forward"}) {
    compose_from_reader(*composer, message, "gone", mode, {});
    EXPECT_FALSE(composer->draft()) << mode << ": the account is gone";
  }

  compose_from_reader(*composer, message, "a1", "forward", {});
  ASSERT_TRUE(composer->draft());
  EXPECT_EQ(composer->draft()->from_address, "ann@example.org");
  const std::string subject = composer->draft()->subject;
  auto& g = window->globals().composer();
  g.set_composer_minimised(true);
  compose_from_reader(*composer, message, "gone", "reply", {});
  ASSERT_TRUE(composer->draft());
  EXPECT_EQ(composer->draft()->subject, subject) << "the open draft stays";
  EXPECT_FALSE(g.get_composer_minimised()) << "and comes forward";
  composer->close_sent();
  window.reset();
  state::ui_state().with_mut([](state::UiState& s) { s = {}; });
}

}  // namespace
}  // namespace kelv::app::composer
