// The receipts and the invitations as the program installs them on its
// main window after the reader and the composer: every callback of the
// `Reader` and `Composer` globals they own is answered, the new-event
// action too (the list button then offers its chooser), and the handlers
// go with the window.
#include <gtest/gtest.h>

#include <thread>

#include <QQuickWindow>

#include "app/composer/composer_install.h"
#include "app/invitations/invitations_install.h"
#include "app/reader/reader_install.h"
#include "app/receipts/receipts_install.h"
#include "app/state/ui_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::app::invitations {
namespace {

TEST(InvitationsInstall, EveryCallbackOfTheCardsAndTheEventFormIsAnswered) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = reader::install_reader(*window, handle);
  const auto composer_made =
      composer::install_composer(*window, composer::ComposerCore{handle, {}, {}, {}}, reader_made.lock().get());
  const auto receipts =
      receipts::install_receipts(*window, handle, *reader_made.lock().get(), composer_made.lock().get());
  // The list button's chooser waits for the second kind of creation.
  EXPECT_FALSE(window->globals().create_actions().get_actions_ready());
  const auto invitations =
      install_invitations(*window, handle, *reader_made.lock().get(), composer_made.lock().get(), {});
  EXPECT_TRUE(window->globals().create_actions().get_actions_ready());
  ASSERT_NE(invitations.lock(), nullptr);
  ASSERT_NE(receipts.lock(), nullptr);

  const auto reader_missing = window->globals().reader().callbacks_without_handler();
  const auto composer_missing = window->globals().composer().callbacks_without_handler();
  for (const char* name : {"calendar_reply", "calendar_change_answer", "calendar_toggle_replies",
                           "calendar_join_call", "receipt_request_answered", "toggle_receipt_details",
                           "acknowledge_delivery_status", "message_react", "calendar_event_action",
                           "calendar_add", "fix_address_and_resend", "calendar_directions"})
    EXPECT_FALSE(reader_missing.contains(QString::fromLatin1(name))) << name;
  for (const char* name : {"event_all_day_changed", "event_start_edited", "event_end_edited", "event_field_edited",
                           "event_form_toggled"})
    EXPECT_FALSE(composer_missing.contains(QString::fromLatin1(name))) << name;
  EXPECT_FALSE(window->globals().create_actions().callbacks_without_handler().contains(QStringLiteral("new_event")));
  EXPECT_TRUE(window->globals().composer().get_event_allowed());

  // The window's tear-down takes the card's callbacks off the global while
  // the global still exists: its scene goes first.
  delete window->window();
  const auto detached = window->globals().reader().callbacks_without_handler();
  for (const char* name : {"calendar_reply", "calendar_change_answer", "calendar_toggle_replies", "calendar_join_call",
                           "calendar_directions", "calendar_event_action", "calendar_add"})
    EXPECT_TRUE(detached.contains(QString::fromLatin1(name))) << name;
  window->globals().reader().invoke_calendar_reply(0, 1);

  window.reset();
  EXPECT_EQ(invitations.lock(), nullptr);
  EXPECT_EQ(receipts.lock(), nullptr);
}

// The program's install order with one account selected, for the event
// form's tests.
struct EventForm : ::testing::Test {
  test::TempDir dir;
  shim::AppHandle handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  std::shared_ptr<shell::MainWindow> window;
  std::weak_ptr<reader::ReaderHandlers> reader_made;
  std::weak_ptr<composer::ComposerHandlers> composer_made;

  void SetUp() override {
    handle.manage(std::make_shared<core::state::AppState>(dir.path()));
    window = test::shell::new_main_window();
    ASSERT_TRUE(window);
    reader_made = reader::install_reader(*window, handle);
    composer_made =
        composer::install_composer(*window, composer::ComposerCore{handle, {}, {}, {}}, reader_made.lock().get());
    install_invitations(*window, handle, *reader_made.lock().get(), composer_made.lock().get(), {});
    state::ui_state().with_mut([](state::UiState& s) {
      s.accounts = {{"a1", "ann@example.org"}};
      s.selected_account = 0;
    });
  }
  // A new message in the composer with Bob in To, as the event tests start.
  void new_message_to_bob() {
    auto* composer = composer_made.lock().get();
    ASSERT_NE(composer, nullptr);
    composer->open_new_message();
    ASSERT_TRUE(composer->draft());
    window->globals().composer().invoke_recipient_text_edited(0, QStringLiteral("bob@example.org"));
  }

  void TearDown() override {
    window.reset();
    state::ui_state().with_mut([](state::UiState& s) { s = {}; });
  }
};

// The event form opened from the composer asks, once its fields exist,
// for the focus on its title (the subject's place); closing it asks for
// nothing.
TEST_F(EventForm, OpeningItMovesTheFocusToItsTitle) {
  // The form turns an open draft into an invitation.
  ASSERT_NE(composer_made.lock().get(), nullptr);
  composer_made.lock().get()->open_new_message();
  ASSERT_TRUE(composer_made.lock().get()->draft());
  test::shell::wait_until([] { return false; }, 300);
  auto& composer = window->globals().composer();
  composer.set_focus_target(ui::FocusTarget::To);
  const int before = composer.get_focus_request_serial();
  composer.invoke_event_form_toggled();
  ASSERT_TRUE(composer.get_event_mode());
  EXPECT_TRUE(composer.get_event_form_open());
  EXPECT_EQ(composer.get_focus_request_serial(), before) << "the request waits until the form's fields exist";
  ASSERT_TRUE(test::shell::wait_until([&] { return composer.get_focus_request_serial() != before; }, 10000));
  EXPECT_EQ(composer.get_focus_target(), ui::FocusTarget::Subject);
  EXPECT_EQ(composer.get_focus_target_index(), 0);
  const int opened = composer.get_focus_request_serial();
  composer.invoke_event_form_toggled();
  ASSERT_FALSE(composer.get_event_mode());
  EXPECT_FALSE(composer.get_event_form_open()) << "the form closes with the mode";
  test::shell::wait_until([] { return false; }, 300);
  EXPECT_EQ(composer.get_focus_request_serial(), opened);
}

// The form opens named after the message's subject, and its hint follows
// the guests being typed in the To field, not only the form's own fields.
TEST_F(EventForm, ItTakesTheSubjectAndItsHintNamesAGuestThatIsNoAddress) {
  auto* composer = composer_made.lock().get();
  ASSERT_NE(composer, nullptr);
  composer->open_new_message();
  ASSERT_TRUE(composer->draft());
  auto& c = window->globals().composer();
  c.set_subject(QStringLiteral("  Revue du jeudi "));
  c.invoke_event_form_toggled();
  ASSERT_TRUE(c.get_event_mode());
  EXPECT_EQ(c.get_event_title(), QStringLiteral("Revue du jeudi"));
  c.set_to_text(QStringLiteral("Bob <bob>"));
  composer->refresh_can_send();
  EXPECT_EQ(c.get_event_problem(), 3);
  EXPECT_FALSE(c.get_can_send());
  c.set_to_text(QStringLiteral("bob@example.org"));
  composer->refresh_can_send();
  EXPECT_EQ(c.get_event_problem(), 0);
  EXPECT_TRUE(c.get_can_send());
}

// The form's switches and edits act only on the interface's thread: from a
// worker thread the all-day switch moves no date and the form neither
// opens nor closes.
TEST_F(EventForm, ItsCallbacksDoNothingOffTheInterfacesThread) {
  auto* composer = composer_made.lock().get();
  ASSERT_NE(composer, nullptr);
  composer->open_new_message();
  ASSERT_TRUE(composer->draft());
  auto& c = window->globals().composer();
  std::thread([&] { c.invoke_event_form_toggled(); }).join();
  EXPECT_FALSE(c.get_event_mode()) << "opened from a worker thread";
  c.invoke_event_form_toggled();
  ASSERT_TRUE(c.get_event_mode());
  c.set_event_start_date(QStringLiteral("2025-03-10"));
  c.set_event_start_time(QStringLiteral("00:00"));
  c.set_event_end_date(QStringLiteral("2025-03-11"));
  c.set_event_end_time(QStringLiteral("00:00"));
  c.set_event_all_day(true);
  std::thread([&] { c.invoke_event_all_day_changed(true); }).join();
  EXPECT_EQ(c.get_event_end_date(), QStringLiteral("2025-03-11")) << "moved from a worker thread";
  c.invoke_event_all_day_changed(true);
  EXPECT_EQ(c.get_event_end_date(), QStringLiteral("2025-03-10"));
  std::thread([&] { c.invoke_event_form_toggled(); }).join();
  EXPECT_TRUE(c.get_event_mode()) << "closed from a worker thread";
}

TEST_F(EventForm, ItNeedsADraftAndANewInvitationKeepsItOpen) {
  auto& c = window->globals().composer();
  auto& create = window->globals().create_actions();

  c.invoke_event_form_toggled();
  EXPECT_FALSE(c.get_event_mode()) << "no draft open";
  create.invoke_new_event();
  ASSERT_NE(composer_made.lock().get(), nullptr);
  ASSERT_TRUE(composer_made.lock().get()->draft());
  ASSERT_TRUE(c.get_event_mode());
  c.set_event_title(QStringLiteral("Atelier"));
  create.invoke_new_event();
  EXPECT_TRUE(c.get_event_mode()) << "a second click keeps the form being filled";
  EXPECT_EQ(c.get_event_title(), QStringLiteral("Atelier"));
  c.invoke_event_form_toggled();
  EXPECT_FALSE(c.get_event_mode()) << "the form's own switch closes it";
}

// A forward would lose its forwarded message, and a reply to encrypted mail
// would send its words unencrypted: neither becomes an invitation.
TEST_F(EventForm, OnlyANewMessageOrAReplyToPlainMailBecomesAnInvitation) {
  auto& c = window->globals().composer();
  auto* composer = composer_made.lock().get();
  ASSERT_NE(composer, nullptr);
  const auto reply = [](std::uint8_t encryption) {
    auto d = composer::new_draft("a1", "ann@example.org");
    d.to = {"bob@example.org"};
    d.source = composer::DraftSource{};
    d.source->source_encryption = encryption;
    return d;
  };
  auto forward = composer::new_draft("a1", "ann@example.org");
  forward.source = composer::DraftSource{};
  forward.source->kind = 1;
  forward.forward = composer::ForwardSource{};
  const struct {
    const char* what;
    composer::ComposeDraft draft;
    bool allowed;
  } cases[] = {
      {"new message", composer::new_draft("a1", "ann@example.org"), true},
      {"reply to plain mail", reply(composer::kNotEncrypted), true},
      {"reply to S/MIME mail", reply(0), false},
      {"reply to OpenPGP mail", reply(1), false},
      {"forward", forward, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    c.invoke_discard_confirmed();
    composer->open_composer_with_draft(k.draft, 0, 0);
    ASSERT_TRUE(composer->draft());
    EXPECT_EQ(c.get_event_allowed(), k.allowed);
    c.invoke_event_form_toggled();
    EXPECT_EQ(c.get_event_mode(), k.allowed);
    window->globals().create_actions().invoke_new_event();
    EXPECT_EQ(c.get_event_mode(), k.allowed) << "the new-invitation action takes the open draft";
    if (c.get_event_mode()) c.invoke_event_form_toggled();
  }
}

// Send while the form is shown is the invitation's: its own checks speak,
// in their order, before anything the plain message would say about its
// recipients ("Add at least one recipient.", "Invalid address: ").
TEST_F(EventForm, SendInTheFormSaysWhatStopsTheInvitation) {
  auto& c = window->globals().composer();
  auto* composer = composer_made.lock().get();
  ASSERT_NE(composer, nullptr);
  const struct {
    const char* what;
    const char* title;
    const char* to;
    const char* cc;
    int notice;
  } cases[] = {
      {"no title and no guest", "", "", "", 31},
      {"no guest", "Atelier", "", "", 34},
      // The form shows To alone: a Cc left from the message invites nobody.
      {"someone in Cc only", "Atelier", "", "bob@example.org", 34},
      {"a guest that is not an address", "Atelier", "not an address", "", 35},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    c.invoke_discard_confirmed();
    composer->open_new_message();
    ASSERT_TRUE(composer->draft());
    c.invoke_event_form_toggled();
    ASSERT_TRUE(c.get_event_mode());
    c.set_event_title(QString::fromUtf8(k.title));
    c.invoke_event_field_edited();
    c.invoke_recipient_text_edited(0, QString::fromUtf8(k.to));
    c.invoke_recipient_text_edited(1, QString::fromUtf8(k.cc));
    EXPECT_FALSE(c.get_can_send());
    c.invoke_send_clicked();
    EXPECT_EQ(static_cast<int>(c.get_composer_notice().kind), k.notice);
    EXPECT_TRUE(c.get_event_mode()) << "the form stays";
    EXPECT_FALSE(c.get_send_in_progress());
    EXPECT_FALSE(composer->send_pending());
  }
}

// While the form is shown, Send is offered exactly when the invitation can
// be built from it and its guests; closing the form gives the decision back
// to the message's own rule (someone in To).
TEST_F(EventForm, TheSendButtonFollowsTheFormsChecks) {
  auto& c = window->globals().composer();
  ASSERT_NO_FATAL_FAILURE(new_message_to_bob());
  ASSERT_TRUE(c.get_can_send());
  c.invoke_event_form_toggled();
  ASSERT_TRUE(c.get_event_mode());
  EXPECT_FALSE(c.get_can_send()) << "the new event has no title yet";
  c.set_event_title(QStringLiteral("Atelier"));
  c.invoke_event_field_edited();
  EXPECT_TRUE(c.get_can_send());
  c.set_event_video_link(QStringLiteral("ftp://meet.example.org/a"));
  c.invoke_event_field_edited();
  EXPECT_FALSE(c.get_can_send()) << "a link that is not a web address";
  c.set_event_video_link(QString());
  c.invoke_event_field_edited();
  ASSERT_TRUE(c.get_can_send());
  c.invoke_recipient_text_edited(0, QString());
  EXPECT_FALSE(c.get_can_send()) << "no guest";
  c.invoke_recipient_text_edited(0, QStringLiteral("not an address"));
  EXPECT_FALSE(c.get_can_send()) << "a guest that is not an address";
  c.invoke_recipient_text_edited(0, QStringLiteral("bob@example.org"));
  EXPECT_TRUE(c.get_can_send());
  c.set_event_title(QStringLiteral("  "));
  c.invoke_event_field_edited();
  ASSERT_FALSE(c.get_can_send());
  c.invoke_event_form_toggled();
  ASSERT_FALSE(c.get_event_mode());
  EXPECT_TRUE(c.get_can_send()) << "a message to someone in To";
}

// Dates and times are read without the white space around them (a blank,
// a tab, a no-break space pasted with the text): the form is sendable and
// the end follows the start. A blank inside a date or a time is still no
// date or time.
TEST_F(EventForm, BlanksAroundTheDatesAndTimesAreNotPartOfThem) {
  auto& c = window->globals().composer();
  ASSERT_NO_FATAL_FAILURE(new_message_to_bob());
  const struct {
    const char* what;
    const char* start_date;
    const char* start_time;
    int problem;
  } cases[] = {
      {"a blank before the date", " 2026-01-05", "10:00", 0},
      {"a blank after the time", "2026-01-05", "10:00 ", 0},
      {"a tab and a line feed", "\t2026-01-05\n", "\t10:00", 0},
      {"no-break and ideographic spaces", "\u00a02026-01-05", "10:00\u3000", 0},
      {"a blank inside the time", "2026-01-05", "10: 00", 1},
      {"a blank inside the date", "2026-01- 05", "10:00", 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (!c.get_event_mode()) c.invoke_event_form_toggled();
    ASSERT_TRUE(c.get_event_mode());
    c.set_event_title(QStringLiteral("Atelier"));
    c.set_event_end_date(QStringLiteral("2026-01-05"));
    c.set_event_end_time(QStringLiteral("12:00"));
    c.invoke_event_end_edited();
    const auto start_date = QString::fromUtf8(k.start_date);
    const auto start_time = QString::fromUtf8(k.start_time);
    c.set_event_start_date(start_date);
    c.set_event_start_time(start_time);
    c.invoke_event_start_edited();
    EXPECT_EQ(c.get_event_problem(), k.problem);
    EXPECT_EQ(c.get_can_send(), k.problem == 0);
    EXPECT_EQ(c.get_event_start_date(), start_date) << "the field being typed in keeps its text";
    EXPECT_EQ(c.get_event_start_time(), start_time);
    if (k.problem == 0) {
      EXPECT_EQ(c.get_event_end_date(), QStringLiteral("2026-01-05"));
      EXPECT_EQ(c.get_event_end_time(), QStringLiteral("11:00")) << "the end follows the start by the hour it lasts";
      // The end typed with blanks gives the length again.
      c.set_event_end_time(QStringLiteral(" 12:30 "));
      c.invoke_event_end_edited();
      EXPECT_EQ(c.get_event_problem(), 0);
      c.set_event_start_time(QStringLiteral("09:00"));
      c.invoke_event_start_edited();
      EXPECT_EQ(c.get_event_end_time(), QStringLiteral("11:30"));
    }
    c.invoke_event_form_toggled();
  }
  // An all-day event ending at midnight the next day, its end time typed
  // with a blank, still ends on its first day.
  c.invoke_event_form_toggled();
  ASSERT_TRUE(c.get_event_mode());
  c.set_event_start_date(QStringLiteral("2026-01-05 "));
  c.set_event_start_time(QStringLiteral("10:00"));
  c.set_event_end_date(QStringLiteral(" 2026-01-06"));
  c.set_event_end_time(QStringLiteral("00:00 "));
  c.set_event_all_day(true);
  c.invoke_event_all_day_changed(true);
  EXPECT_EQ(c.get_event_end_date(), QStringLiteral("2026-01-05"));
}

}  // namespace
}  // namespace kelv::app::invitations
