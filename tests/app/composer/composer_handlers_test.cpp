// The composer's handlers on the user-interface thread, driven through the
// `Composer` global's callbacks as the views call them: recipient fields,
// suggestions, attachments and drops, closing, the unencrypted-send
// confirmation of a reply to encrypted mail, and the remembered size.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "composer_fixture.h"

#include "app/texts/composer_status.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "app/composer/body_texts.h"
#include "core/mail/imap/detail.h"
#include "core/storage/db/settings.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/contacts.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/features/signatures.h"
#include "shim/clock.h"
#include "support/cpu_time.h"
#include "support/env_guard.h"
#include "support/log_capture.h"

namespace kelv::test::composer {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class ComposerHandlersTest : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    if (HasFatalFailure()) return;
    handlers().open_new_message();
    ASSERT_TRUE(handlers().draft());
  }
  // Every timer of these tests moves only when told.
  shim::ScopedManualClock clock_;
};

TEST_F(ComposerHandlersTest, EveryCallbackHasAHandler) {
  auto missing = composer().callbacks_without_handler();
  // The sidebar's compose button belongs to the sidebar's handlers.
  missing.removeAll(QStringLiteral("compose_requested"));
  // The reply in place installs its own (tests/app/reply).
  for (const char* name : {"inline_reply_requested", "inline_reply_edited", "open_full_editor", "delete_draft_requested",
                           "toggle_reply_all", "quick_reply_chosen"})
    missing.removeAll(QString::fromLatin1(name));
  // The event form's are the invitations' (tests/app/invitations).
  for (const char* name : {"event_all_day_changed", "event_start_edited", "event_end_edited", "event_field_edited",
                           "event_form_toggled"})
    missing.removeAll(QString::fromLatin1(name));
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

// An address removed while a message written from it is open, or waits out
// its send delay: nothing goes out from it. The draft takes the address
// left, a warning above it naming both, or closes when none is left (and
// when it is a reply written under a message), the status line saying why.
// A draft written from another address only stops offering the removed one.
TEST_F(ComposerHandlersTest, NothingGoesOutFromARemovedAddressAndTheComposerSaysWhy) {
  const struct {
    const char* what;
    const char* from;
    bool others_left, waiting, in_place, stays_open;
  } cases[] = {
      {"another address left", kAccount, true, false, false, true},
      {"no address left", kAccount, false, false, false, false},
      {"its send waiting, another address left", kAccount, true, true, false, true},
      {"its send waiting, no address left", kAccount, false, true, false, false},
      {"a reply written under the message", kAccount, true, false, true, false},
      {"a draft from another address", "other", true, false, false, true},
  };
  const std::string body = "Typed before the removal.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    identities_ = {{kAccount, "me@example.org"}, {"other", "other@example.org"}};
    if (handlers().draft()) composer().invoke_discard_confirmed();
    composer().set_notice_visible(false);
    const bool mine = std::string(c.from) == kAccount;
    auto d = app::composer::new_draft(c.from, mine ? "me@example.org" : "other@example.org");
    d.to = {"ann@example.org"};
    d.subject = "Plans";
    d.body = body;
    d.inline_reply = c.in_place;
    handlers().open_composer_with_draft(d, 1, 0);
    if (c.waiting) {
      composer().invoke_send_clicked();
      ASSERT_TRUE(handlers().send_pending()) << "held for the send delay";
      ASSERT_FALSE(handlers().draft());
    }
    identities_.erase(identities_.begin());
    if (!c.others_left) identities_.clear();
    handlers().sender_removed(kAccount);
    EXPECT_FALSE(handlers().send_pending()) << "nothing goes out from the removed address";
    ASSERT_EQ(handlers().draft().has_value(), c.stays_open);
    if (!c.stays_open) {
      EXPECT_FALSE(composer().get_composer_window_visible());
      EXPECT_FALSE(composer().get_inline_reply_mode());
      EXPECT_TRUE(composer().get_notice_visible());
      const auto& n = composer().get_notice();
      EXPECT_EQ(app::texts::send_status_text(app::texts::Lang::En, static_cast<int>(n.kind), n.text.toStdString(),
                                             n.detail.toStdString(), n.count),
                "Message closed: the address it was to be sent from, me@example.org, was removed.");
      continue;
    }
    EXPECT_EQ(handlers().draft()->account_id, "other");
    EXPECT_EQ(handlers().draft()->from_address, "other@example.org");
    EXPECT_NE(composer().get_composer_body().toStdString().find(body), std::string::npos);
    EXPECT_TRUE(composer().get_composer_window_visible());
    EXPECT_EQ(sender_choices(), Strings{"other@example.org"});
    EXPECT_EQ(composer().get_selected_identity(), 0);
    const auto& w = composer().get_composer_warning_notice();
    const std::string warning = app::texts::send_status_text(app::texts::Lang::En, static_cast<int>(w.kind),
                                                             w.text.toStdString(), w.detail.toStdString(), w.count);
    if (mine) {
      EXPECT_EQ(warning, "The address me@example.org was removed: this message will be sent from other@example.org.");
    } else {
      EXPECT_EQ(warning, "") << "a draft from an address still there is not told anything";
    }
  }
}

// A new message is written from the selected account: with none selected
// nothing opens and nothing is said, though other addresses are offered;
// with no address at all the account setup opens in the composer's place.
// "c" with a draft open brings that draft forward instead.
TEST_F(ComposerHandlersTest, ANewMessageWithNoAccountSelectedDoesNothing) {
  composer().invoke_discard_confirmed();
  ASSERT_FALSE(handlers().draft());
  composer().set_notice_visible(false);
  current_.reset();
  engine_.globals().create_actions().invoke_new_mail();
  EXPECT_FALSE(handlers().draft());
  EXPECT_FALSE(composer().get_notice_visible());
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_EQ(setup_opened_, 0);
  no_address_ = true;
  engine_.globals().create_actions().invoke_new_mail();
  EXPECT_FALSE(handlers().draft());
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_EQ(setup_opened_, 1);
  no_address_ = false;

  current_ = app::composer::Identity{kAccount, account_.email};
  engine_.globals().create_actions().invoke_new_mail();
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(handlers().draft()->account_id, kAccount);
  clock_->advance(100ms);
  settle();
  composer().set_composer_minimised(true);
  composer().set_focus_target(app::ui::FocusTarget::To);
  const int serial = composer().get_focus_request_serial();
  current_ = app::composer::Identity{"other", "other@example.org"};
  engine_.globals().create_actions().invoke_new_mail();
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(handlers().draft()->account_id, kAccount) << "the same draft";
  EXPECT_FALSE(composer().get_composer_minimised());
  clock_->advance(100ms);
  ASSERT_TRUE(wait_for([&] { return composer().get_focus_request_serial() > serial; }));
  EXPECT_EQ(composer().get_focus_target(), app::ui::FocusTarget::Body);
}

// Each notice keeps its own time: the end of an earlier one leaves a newer
// notice shown.
TEST_F(ComposerHandlersTest, AnEarlierNoticesEndLeavesANewerOneShown) {
  handlers().show_send_notice(app::ui::ComposerNoticeKind::Sent, {}, 3000);
  ASSERT_TRUE(composer().get_notice_visible());
  clock_->advance(1000ms);
  settle(100);
  handlers().show_send_notice(app::ui::ComposerNoticeKind::ReplySent, {}, 3000);
  clock_->advance(2000ms);  // the first notice's time is up
  settle(100);
  EXPECT_TRUE(composer().get_notice_visible());
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::ReplySent);
  clock_->advance(1000ms);
  ASSERT_TRUE(wait_for([&] { return !composer().get_notice_visible(); }));
}

// Ctrl+S saves at once, and each save asked for says whether it saved, for
// 12 s: two saves in a row give two notices, and the second keeps its full
// time. A POP3 account keeps its drafts on the device only.
TEST_F(ComposerHandlersTest, ASaveAskedForSavesAtOnceAndSaysSo) {
  auto pop = account_;
  pop.protocol = core::records::IncomingProtocol::Pop3;
  use_account(pop);
  handlers().open_new_message();
  composer().set_subject(QStringLiteral("Ordre du jour"));
  composer().invoke_draft_edited();  // an autosave is pending
  composer().invoke_save_draft_requested();
  ASSERT_TRUE(wait_for([&] { return composer().get_notice_visible(); }));
  // Said as a written sentence (kind 9), in the window's language (English here).
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::Text);
  EXPECT_EQ(composer().get_notice().text, QStringLiteral("Draft saved."));
  const auto stored = core::storage::reply_drafts_list(*db_, kAccount);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 1u);
  clock_->advance(3000ms);
  settle(100);
  composer().invoke_save_draft_requested();
  settle(200);
  clock_->advance(9000ms);  // the first notice's time is up, not the second's
  settle(100);
  EXPECT_TRUE(composer().get_notice_visible());
  clock_->advance(2500ms);
  settle(100);
  EXPECT_TRUE(composer().get_notice_visible()) << "shown for its whole 12 s";
  clock_->advance(500ms);
  EXPECT_TRUE(wait_for([&] { return !composer().get_notice_visible(); }));

  // Nothing written: nothing to save, nothing said; nor on the event form.
  handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
  const auto said = [&] { return composer().get_notice_visible() ? composer().get_notice().kind : app::ui::ComposerNoticeKind::None; };
  const auto before = said();
  composer().invoke_save_draft_requested();
  settle(200);
  EXPECT_EQ(said(), before);
  composer().set_subject(QStringLiteral("Réunion"));
  composer().set_event_mode(true);
  composer().invoke_save_draft_requested();
  settle(200);
  EXPECT_EQ(said(), before);
  composer().set_event_mode(false);
}

// A save that fails says so: here the account's sign-in secret is out of
// reach (no keyring in these tests).
TEST_F(ComposerHandlersTest, AFailedSaveAskedForSaysTheDraftIsNotSaved) {
  composer().set_subject(QStringLiteral("Ordre du jour"));
  composer().invoke_save_draft_requested();
  ASSERT_TRUE(wait_for([&] { return composer().get_notice_visible(); }));
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::Text);
  EXPECT_EQ(composer().get_notice().text, QStringLiteral("Draft not saved."));
  EXPECT_TRUE(handlers().draft()) << "the draft stays open";
}

// The draft is saved 1.5 s after the last edit; an edit before that time
// starts the wait again.
TEST_F(ComposerHandlersTest, TheDraftIsSavedOneAndAHalfSecondsAfterTheLastEdit) {
  handlers().open_new_message();
  ASSERT_TRUE(handlers().draft());
  composer().set_subject(QStringLiteral("Ordre du jour"));
  const auto before = composer().get_editor_notice().kind;
  ASSERT_NE(before, app::ui::ComposerNoticeKind::SavingDraft);
  composer().invoke_draft_edited();
  clock_->advance(1000ms);
  settle(100);
  composer().invoke_draft_edited();
  clock_->advance(1000ms);
  settle(100);
  EXPECT_EQ(composer().get_editor_notice().kind, before) << "1 s after the last edit nothing is saved yet";
  clock_->advance(500ms);
  EXPECT_TRUE(wait_for([&] { return composer().get_editor_notice().kind != before; }));

  // The Delivery notice button raises no callback: its flip alone is the edit.
  handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
  composer().set_subject(QStringLiteral("Avis"));
  const auto unsaved = composer().get_editor_notice().kind;
  composer().set_request_delivery_notification(true);
  clock_->advance(1000ms);
  settle(100);
  EXPECT_EQ(composer().get_editor_notice().kind, unsaved);
  clock_->advance(500ms);
  EXPECT_TRUE(wait_for([&] { return composer().get_editor_notice().kind != unsaved; }));
  EXPECT_TRUE(handlers().draft()->request_delivery_notification);

  // While the invitation form is written, an edit saves no mail draft.
  handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
  composer().set_subject(QStringLiteral("Réunion"));
  composer().set_event_mode(true);
  const auto in_event = composer().get_editor_notice().kind;
  composer().invoke_draft_edited();
  clock_->advance(2000ms);
  settle(100);
  EXPECT_EQ(composer().get_editor_notice().kind, in_event) << "no autosave in event mode";
  composer().set_event_mode(false);
}

TEST_F(ComposerHandlersTest, RecipientFieldsTurnTypingIntoChips) {
  enum Step { Edit, Enter, Backspace, Remove, EditChip };
  struct Case {
    const char* name;
    std::vector<std::tuple<Step, int, std::string>> steps;
    Strings to, cc;
    std::string to_text;
  };
  const Case cases[] = {
      {"comma", {{Edit, 0, "ann@example.org, bob@example.org, ma"}}, {"ann@example.org", "bob@example.org"}, {}, "ma"},
      {"semicolon", {{Edit, 1, "ann@example.org;"}}, {}, {"ann@example.org"}, ""},
      {"blank after an address", {{Edit, 0, "ann@example.org "}}, {"ann@example.org"}, {}, ""},
      {"words stay typed", {{Edit, 0, "Ann Lee "}}, {}, {}, "Ann Lee "},
      {"pasted name and address", {{Edit, 0, "\"Lee, Ann\" <ann@example.org>"}}, {"Lee Ann"}, {}, ""},
      {"enter on an address", {{Enter, 0, " ann@example.org "}}, {"ann@example.org"}, {}, ""},
      {"the same address twice", {{Edit, 0, "a@b.co,a@b.co,"}}, {"a@b.co", "a@b.co"}, {}, ""},
      {"backspace in an empty input",
       {{Edit, 0, "a@b.co, c@d.org,"}, {Backspace, 0, ""}},
       {"a@b.co"},
       {},
       ""},
      {"chip removed, index past the end ignored",
       {{Edit, 0, "a@b.co, c@d.org,"}, {Remove, 0, "0"}, {Remove, 0, "5"}},
       {"c@d.org"},
       {},
       ""},
      {"an edited chip goes back into the input",
       {{Edit, 0, "a@b.co, c@d.org,"}, {EditChip, 0, "0"}},
       {"c@d.org"},
       {},
       "a@b.co"},
      {"text typed before a chip is edited becomes a chip",
       {{Edit, 0, "a@b.co, c@d.org, ann"}, {EditChip, 0, "1"}},
       {"a@b.co", "ann (invalid)"},
       {},
       "c@d.org"},
      {"an edited chip past the end changes nothing",
       {{Edit, 0, "a@b.co, c@d.org,"}, {EditChip, 0, "2"}, {EditChip, 0, "-1"}},
       {"a@b.co", "c@d.org"},
       {},
       ""},
      {"invalid kept and marked", {{Edit, 0, "not-an-address;"}}, {"not-an-address (invalid)"}, {}, ""},
      {"one recipient per piece, the rest trimmed",
       {{Edit, 0, " a@b.co c@d.org ; \"Lee, Ann\" <ann@example.org>,  Bo "}},
       {"a@b.co c@d.org (invalid)", "Lee, Ann"},
       {},
       "Bo"},
  };
  for (const auto& c : cases) {
    handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
    for (const auto& [step, field, text] : c.steps) {
      const QString t = QString::fromStdString(text);
      if (step == Edit) composer().invoke_recipient_text_edited(field, t);
      if (step == Enter) {
        composer().invoke_recipient_text_accepted(field, t);
        // The contact search answers first; the typed text goes with the commit.
        ASSERT_TRUE(wait_for([&] { return (field == 0 ? composer().get_to_text() : composer().get_cc_text()).isEmpty(); }))
            << c.name;
      }
      if (step == Backspace) composer().invoke_recipient_backspace(field);
      if (step == Remove) composer().invoke_recipient_removed(field, std::stoi(text));
      if (step == EditChip) composer().invoke_recipient_chip_edited(field, std::stoi(text));
    }
    EXPECT_EQ(chips(0), c.to) << c.name;
    EXPECT_EQ(chips(1), c.cc) << c.name;
    EXPECT_EQ(composer().get_to_text().toStdString(), c.to_text) << c.name;
    // The draft keeps what the field shows.
    EXPECT_EQ(handlers().draft()->to_text, c.to_text) << c.name;
  }
}

// A field shows chips for its first 50 recipients and one that counts the
// others: a reply to all of a mail to a hundred thousand made a chip for
// each. The counting chip stands for the first of the others, and the list
// chip still follows; the draft keeps every recipient.
TEST_F(ComposerHandlersTest, AFieldOfAnyLengthShowsItsFirstChipsAndCountsTheOthers) {
  struct Case {
    int recipients;
    std::vector<std::string> tail;  // the last chips
  };
  const Case cases[] = {
      {50, {"p48@example.org", "p49@example.org"}},
      {51, {"p49@example.org", "+1 other"}},
      {100'000, {"p49@example.org", "+99950 others"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipients);
    auto d = app::composer::new_draft(kAccount, "me@example.org");
    for (int i = 0; i < c.recipients; ++i) d.to.push_back("p" + std::to_string(i) + "@example.org");
    test::CpuStopwatch cpu;
    handlers().open_composer_with_draft(d, 1, 0);
    const auto opened_ms = cpu.ms();
    const auto shown = chips(0);
    ASSERT_GE(shown.size(), c.tail.size());
    EXPECT_LE(shown.size(), 51U);
    EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<std::ptrdiff_t>(c.tail.size()), shown.end()), c.tail);
    EXPECT_EQ(handlers().draft()->to.size(), static_cast<std::size_t>(c.recipients));
    EXPECT_LT(opened_ms, 100) << "the window's thread opened the draft in " << opened_ms << " ms of its time";
    if (std::getenv("KELV_HOSTILE_FIGURES"))
      std::fprintf(stderr, "a draft to %d: %lld ms of the window's thread\n", c.recipients, static_cast<long long>(opened_ms));
    if (c.recipients > 50) {
      // The counting chip removed: the first of the others goes.
      composer().invoke_recipient_removed(0, 50);
      EXPECT_EQ(handlers().draft()->to.size(), static_cast<std::size_t>(c.recipients - 1));
      const auto& to = handlers().draft()->to;
      EXPECT_EQ(std::find(to.begin(), to.end(), "p50@example.org"), to.end());
      EXPECT_EQ(to.back(), "p" + std::to_string(c.recipients > 51 ? c.recipients - 1 : 49) + "@example.org");
      EXPECT_EQ(chips(0).size(), c.recipients > 51 ? 51U : 50U);
    }
    composer().invoke_discard_confirmed();
  }
}

TEST_F(ComposerHandlersTest, ReadyToSendNeedsSomeoneInTo) {
  EXPECT_FALSE(composer().get_can_send());
  composer().invoke_recipient_text_edited(1, "cc@example.org,");
  composer().invoke_recipient_text_edited(2, "bcc@example.org,");
  EXPECT_FALSE(composer().get_can_send()) << "Cc and Bcc alone never make a message ready";
  composer().invoke_recipient_text_edited(0, "someone@exa");
  EXPECT_TRUE(composer().get_can_send()) << "typed text in To counts";
  composer().invoke_send_clicked();
  EXPECT_EQ(composer().get_composer_notice().kind, app::ui::ComposerNoticeKind::InvalidAddress) << "an invalid address stops the send";
  EXPECT_EQ(composer().get_composer_notice().text, QStringLiteral("someone@exa"));
  EXPECT_FALSE(handlers().send_pending());
}

// The text typed in a field, not yet a chip, is a recipient as typed
// (without its blanks) whatever its length: an address longer than a
// string's inline buffer once reached Send as freed bytes. Send hands the
// To field's recipients to the hook, and an invalid address is quoted back
// whole.
TEST_F(ComposerHandlersTest, ATypedAddressOfAnyLengthReachesSendWhole) {
  const std::string local40(40 - std::string("@example.org").size(), 'l');
  const std::string local80(80 - std::string("@example.org").size(), 'm');
  struct Case {
    const char* name;
    std::string typed;
    std::string recipient;
  };
  const Case cases[] = {
      {"5 characters", "a@b.c", "a@b.c"},
      {"16 characters", "someone@exam.org", "someone@exam.org"},
      {"40 characters", local40 + "@example.org", local40 + "@example.org"},
      {"80 characters", local80 + "@example.org", local80 + "@example.org"},
      {"40 characters between blanks", "  \t" + local40 + "@example.org \u00a0", local40 + "@example.org"},
  };
  for (const auto& c : cases) {
    std::vector<Strings> sent;
    handlers().set_send_override([&](const app::composer::ComposeDraft&, const Strings& recipients) {
      sent.push_back(recipients);
      return true;
    });
    composer().invoke_recipient_text_edited(0, QString::fromStdString(c.typed));
    composer().invoke_send_clicked();
    // Twice: what the first left behind must not show in the second.
    composer().invoke_send_clicked();
    EXPECT_EQ(sent, (std::vector<Strings>{{c.recipient}, {c.recipient}})) << c.name;
  }
  handlers().set_send_override({});

  // Without the hook, a long invalid address is named whole in the notice.
  const std::string invalid = local40 + "@";
  composer().invoke_recipient_text_edited(0, QString::fromStdString(invalid));
  composer().invoke_send_clicked();
  EXPECT_EQ(composer().get_composer_notice().kind, app::ui::ComposerNoticeKind::InvalidAddress);
  EXPECT_EQ(composer().get_composer_notice().text.toStdString(), invalid);
  EXPECT_FALSE(handlers().send_pending());
}

TEST_F(ComposerHandlersTest, SuggestionsComeAfter120msAndOnlyForTheLastKeystroke) {
  ASSERT_TRUE(core::storage::contacts_record_sent(
      *db_, {{std::string("Marie Curie"), "marie@example.org"}, {std::nullopt, "mario@example.org"}}, 1, true));
  composer().invoke_recipient_text_edited(0, "mar");
  clock_->advance(100ms);
  settle();
  EXPECT_TRUE(suggestions(0).empty()) << "nothing before 120 ms";
  composer().invoke_recipient_text_edited(0, "mari");
  clock_->advance(30ms);  // the first request falls due, behind the second keystroke
  settle();
  EXPECT_TRUE(suggestions(0).empty());
  composer().invoke_recipient_text_edited(0, "marie");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !suggestions(0).empty(); }));
  EXPECT_EQ(suggestions(0), Strings{"Marie Curie <marie@example.org>"});

  composer().invoke_suggestion_chosen(0, 0);
  EXPECT_EQ(chips(0), Strings{"Marie Curie"});
  EXPECT_TRUE(suggestions(0).empty());
  EXPECT_EQ(handlers().draft()->to, Strings{"Marie Curie <marie@example.org>"});

  // Who is in the field already is not suggested again.
  composer().invoke_recipient_text_edited(0, "mar");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !suggestions(0).empty(); }));
  EXPECT_EQ(suggestions(0), Strings{"mario@example.org"});

  // Escape with suggestions shown only closes them.
  composer().invoke_recipient_text_edited(0, "mario");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !suggestions(0).empty(); }));
  composer().invoke_escape_pressed();
  EXPECT_TRUE(suggestions(0).empty());
  EXPECT_EQ(composer().get_composer_confirmation(), 0);
  EXPECT_TRUE(handlers().draft());

  // A search of the Bcc field answers the Bcc field only.
  composer().invoke_recipient_text_edited(2, "marie");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !suggestions(2).empty(); }));
  EXPECT_TRUE(suggestions(0).empty());
}

TEST_F(ComposerHandlersTest, EnterOnANameTakesTheFirstMatchingContact) {
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Marie Curie"), "marie@example.org"}}, 1, true));
  composer().invoke_recipient_text_accepted(0, "Marie");
  ASSERT_TRUE(wait_for([&] { return !chips(0).empty(); }));
  EXPECT_EQ(handlers().draft()->to, Strings{"Marie Curie <marie@example.org>"});
  composer().invoke_recipient_text_accepted(0, "Nobody Known");
  ASSERT_TRUE(wait_for([&] { return chips(0).size() == 2; }));
  EXPECT_EQ(chips(0)[1], "Nobody Known (invalid)") << "kept and marked, never dropped";
}

// The contact found on Enter joins the recipients already in the field, and
// a blank typed at the end meanwhile does not make the answer a stale one.
TEST_F(ComposerHandlersTest, EnterAddsTheContactBesideTheFieldsRecipients) {
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Marie Curie"), "marie@example.org"}}, 1, true));
  struct Case {
    const char* what;
    const char* before;   // committed first, "" for none
    const char* meanwhile;  // typed after Enter, before the answer; "" for nothing
    Strings to;
  };
  const Case cases[] = {
      {"a chip already there", "a@b.co,", "", {"a@b.co", "Marie Curie <marie@example.org>"}},
      {"a blank typed meanwhile", "", "Marie ", {"Marie Curie <marie@example.org>"}},
  };
  for (const auto& c : cases) {
    handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
    if (*c.before) composer().invoke_recipient_text_edited(0, c.before);
    composer().invoke_recipient_text_accepted(0, "Marie");
    if (*c.meanwhile) composer().invoke_recipient_text_edited(0, c.meanwhile);
    ASSERT_TRUE(wait_for([&] { return handlers().draft()->to.size() == c.to.size() && composer().get_to_text().isEmpty(); }))
        << c.what;
    EXPECT_EQ(handlers().draft()->to, c.to) << c.what;
  }
}

// Enter on an address known as a contact takes the contact's name with it
// (whatever the letter case); an unknown address goes as typed.
TEST_F(ComposerHandlersTest, EnterOnAKnownAddressTakesTheContactsName) {
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Marie Curie"), "marie@example.org"}}, 1, true));
  const struct {
    const char* typed;
    const char* entry;
  } cases[] = {{"Marie@Example.org", "Marie Curie <marie@example.org>"},
               {"marie@example.org", "Marie Curie <marie@example.org>"},
               {"mario@example.org", "mario@example.org"}};
  for (const auto& c : cases) {
    handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
    composer().invoke_recipient_text_accepted(1, c.typed);
    ASSERT_TRUE(wait_for([&] { return !chips(1).empty(); })) << c.typed;
    EXPECT_EQ(handlers().draft()->cc, Strings{c.entry}) << c.typed;
    EXPECT_TRUE(composer().get_cc_text().isEmpty()) << c.typed;
  }
}

// The answer to a committed name arrives after the user typed on: it is
// dropped, and what was typed since stays in the field.
TEST_F(ComposerHandlersTest, TypingOnBeforeTheContactIsFoundKeepsTheNewText) {
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Marie Curie"), "marie@example.org"}}, 1, true));
  composer().invoke_recipient_text_accepted(0, "Mar");
  composer().invoke_recipient_text_edited(0, "Marc D");
  // A second commit, in Cc, whose answer shows the searches have returned.
  composer().invoke_recipient_text_accepted(1, "Marie");
  ASSERT_TRUE(wait_for([&] { return !chips(1).empty(); }));
  settle();
  EXPECT_TRUE(chips(0).empty());
  EXPECT_TRUE(handlers().draft()->to.empty());
  EXPECT_EQ(composer().get_to_text().toStdString(), "Marc D");
}

// A contact that came from the user's phone is marked in its suggestion row;
// one known from mail is not.
TEST_F(ComposerHandlersTest, SuggestionsMarkContactsFromThePhone) {
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Marie Curie"), "marie@example.org"}}, 1, true));
  ASSERT_TRUE(core::storage::contact_books_set(*db_, "phone", {{std::string("Marius Roux"), "marius@example.org"}}));
  composer().invoke_recipient_text_edited(1, "mari");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return suggestions(1).size() == 2; }));
  auto* model = static_cast<app::ui::RowModel<app::ui::RecipientSuggestion>*>(composer().get_cc_suggestions());
  std::map<std::string, bool> phone;
  for (const auto& row : model->rows()) phone[row.address.toStdString()] = row.phone;
  EXPECT_EQ(phone, (std::map<std::string, bool>{{"marie@example.org", false}, {"marius@example.org", true}}));
}

// Blanks around the typed text are not searched for: a name typed with a
// space before or after it still finds its contact.
TEST_F(ComposerHandlersTest, SuggestionsLookUpTheTextWithoutItsBlanks) {
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Marie Curie"), "marie@example.org"}}, 1, true));
  for (const char* typed : {"  marie", "marie  ", " marie "}) {
    composer().invoke_recipient_text_edited(1, "");
    composer().invoke_recipient_text_edited(1, typed);
    clock_->advance(120ms);
    ASSERT_TRUE(wait_for([&] { return !suggestions(1).empty(); })) << '"' << typed << '"';
    EXPECT_EQ(suggestions(1), Strings{"Marie Curie <marie@example.org>"}) << '"' << typed << '"';
  }
  // Blanks alone are an empty text: the suggestions close, nothing is looked up.
  composer().invoke_recipient_text_edited(1, "   ");
  clock_->advance(120ms);
  settle();
  EXPECT_TRUE(suggestions(1).empty());
}

// The file dialog of the attach button is titled in the interface language.
TEST_F(ComposerHandlersTest, AttachDialogIsTitledInTheInterfaceLanguage) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Joindre un fichier"}, {1, "Attach a file"}, {2, "Datei anhängen"}};
  for (const auto& [language, title] : cases) {
    language_ = language;
    file_dialog_titles_.clear();
    composer().invoke_attach_files_clicked();
    EXPECT_EQ(file_dialog_titles_, std::vector<std::string>{title}) << language;
  }
}

// The files chosen in the dialog are attached in their order, up to the
// first empty entry of the list.
TEST_F(ComposerHandlersTest, ChosenFilesAttachInOrderUpToAnEmptyEntry) {
  std::vector<std::string> chosen;
  for (const char* name : {"b.txt", "a.txt", "c.txt"}) {
    const auto path = dir_.path() / name;
    std::ofstream(path) << name;
    chosen.push_back(path.string());
  }
  const std::string after_gap = chosen.back();
  chosen.back() = std::string();
  chosen.push_back(after_gap);
  composer().invoke_attach_files_clicked();
  ASSERT_TRUE(file_dialog_done_);
  file_dialog_done_(chosen);
  EXPECT_EQ(attachment_names(), (Strings{"b.txt", "a.txt"}));
  EXPECT_EQ(composer().get_attachments_notice().kind, app::ui::ComposerNoticeKind::None) << "the empty entry is not offered as a file";
}

// A default signature saved in the settings while a message is being
// written reaches that message when it is written from the same account;
// one of another account changes nothing.
TEST_F(ComposerHandlersTest, AChangedDefaultSignatureReachesTheOpenMessage) {
  settle(100);
  ASSERT_TRUE(composer().get_signature_text().isEmpty());
  ASSERT_TRUE(core::storage::signature_save(*db_, {"s1", kAccount, "work", "Alice Martin", true, 1}));
  handlers().default_signature_changed("another-account");
  settle(200);
  EXPECT_TRUE(composer().get_signature_text().isEmpty());
  handlers().default_signature_changed(kAccount);
  const auto expected = QString::fromStdString(app::composer::signature_body("Alice Martin"));
  EXPECT_TRUE(wait_for([&] { return composer().get_signature_text() == expected; }))
      << composer().get_signature_text().toStdString();
  EXPECT_EQ(handlers().draft()->signature, std::optional<std::string>("Alice Martin"));
}

// Every chip shows the size of its file, an empty file's "0 B" included.
TEST_F(ComposerHandlersTest, AttachmentRowsShowTheSizeOfEveryFile) {
  struct Case {
    const char* name;
    std::size_t bytes;
    const char* size_number;
    int size_unit;
  };
  const Case cases[] = {{"empty.txt", 0, "0", 0}, {"ten.txt", 10, "10", 0}, {"one.bin", 1, "1", 0}, {"kilo.bin", 2000, "2", 1}};
  for (const auto& c : cases) {
    const auto path = dir_.path() / c.name;
    std::ofstream(path) << std::string(c.bytes, 'x');
    handlers().add_attachment_paths(path.string());
  }
  const auto& rows = static_cast<app::ui::RowModel<app::ui::AttachmentRow>*>(composer().get_attachments())->rows();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name.toStdString(), cases[i].name);
    EXPECT_EQ(rows[i].size_number.toStdString(), cases[i].size_number) << cases[i].name;
    EXPECT_EQ(rows[i].size_unit, cases[i].size_unit) << cases[i].name;
  }
}

TEST_F(ComposerHandlersTest, AttachmentsUpTo25MiBAndDroppedFiles) {
  const auto big = dir_.path() / "big.bin";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, 26'214'400 - 10);
  const auto small = dir_.path() / "ten bytes.txt";
  std::ofstream(small) << "0123456789";
  const auto more = dir_.path() / "more.txt";
  std::ofstream(more) << "x";

  composer().invoke_file_dropped(QUrl::fromLocalFile(QString::fromStdString(big.string())).toString());
  composer().invoke_file_dropped(QUrl::fromLocalFile(QString::fromStdString(small.string())).toString());
  EXPECT_EQ(attachment_names(), (Strings{"big.bin", "ten bytes.txt"})) << "exactly 25 MiB in total is accepted";
  EXPECT_EQ(composer().get_attachments_notice().kind, app::ui::ComposerNoticeKind::None);

  handlers().add_attachment_paths(more.string());
  EXPECT_EQ(attachment_names().size(), 2u);
  EXPECT_EQ(composer().get_attachments_notice().kind, app::ui::ComposerNoticeKind::AttachmentLimit);
  EXPECT_EQ(composer().get_attachments_notice().text, QStringLiteral("more.txt"));

  EXPECT_EQ(composer().get_attachments_notice().count, 1);

  handlers().add_attachment_paths(dir_.path().string());
  EXPECT_EQ(composer().get_attachments_notice().kind, app::ui::ComposerNoticeKind::AttachFailed);
  EXPECT_EQ(composer().get_attachments_notice().detail, QStringLiteral("ce n'est pas un fichier"));
  EXPECT_EQ(composer().get_attachments_notice().count, 2);
  // The same refusal again is a new notice, told to the view.
  int told = 0;
  QObject::connect(&composer(), &app::ui::Composer::attachments_noticeChanged, [&] { ++told; });
  handlers().add_attachment_paths(dir_.path().string());
  EXPECT_EQ(composer().get_attachments_notice().count, 3);
  EXPECT_EQ(told, 1);

  composer().invoke_attachment_removed(7);
  EXPECT_EQ(attachment_names().size(), 2u);
  composer().invoke_attachment_removed(0);
  EXPECT_EQ(attachment_names(), Strings{"ten bytes.txt"});
  // A file taken clears the notice and its count; the next refusal counts
  // from one again.
  handlers().add_attachment_paths(more.string());
  EXPECT_EQ(composer().get_attachments_notice(), app::ui::ComposerNotice{});
  handlers().add_attachment_paths(dir_.path().string());
  EXPECT_EQ(composer().get_attachments_notice().count, 1);
  composer().invoke_attachment_removed(1);
  EXPECT_EQ(attachment_names(), Strings{"ten bytes.txt"});

  // The drop zone shows only over a composer that can take the file.
  composer().invoke_drop_hover_changed(true);
  EXPECT_TRUE(composer().get_drop_highlight());
  composer().set_composer_minimised(true);
  composer().invoke_drop_hover_changed(true);
  EXPECT_FALSE(composer().get_drop_highlight());
  // The same drag over a composer restored meanwhile, or asking to confirm:
  // the zone follows without a further hover event.
  composer().set_composer_minimised(false);
  EXPECT_TRUE(composer().get_drop_highlight());
  composer().set_composer_confirmation(1);
  EXPECT_FALSE(composer().get_drop_highlight());
  composer().set_composer_confirmation(0);
  EXPECT_TRUE(composer().get_drop_highlight());
  composer().invoke_drop_hover_changed(false);
  composer().set_composer_minimised(true);
  composer().set_composer_minimised(false);
  EXPECT_FALSE(composer().get_drop_highlight()) << "no drag any more";
  // A file joins the open draft only where the zone would show: not into a
  // composer minimised, hidden, confirming or written under the message,
  // where it would be saved and sent unseen, nor into a draft already
  // leaving. Every refusal is logged with the one line of a drop that
  // found no draft to take it.
  const auto drop_more = [&] {
    composer().invoke_file_dropped(QUrl::fromLocalFile(QString::fromStdString(more.string())).toString());
  };
  const struct {
    const char* state;
    std::function<void(bool)> set;
  } refused[] = {
      {"minimised", [&](bool on) { composer().set_composer_minimised(on); }},
      {"hidden", [&](bool on) { composer().set_composer_window_visible(!on); }},
      {"confirming", [&](bool on) { composer().set_composer_confirmation(on ? 1 : 0); }},
      {"written under the message",
       [&](bool on) {
         composer().set_inline_reply_mode(on);
         composer().set_composer_window_visible(!on);
       }},
      {"sending", [&](bool on) { composer().set_send_in_progress(on); }},
  };
  for (const auto& c : refused) {
    c.set(true);
    {
      test::LogCapture logs("composer", spdlog::level::info);
      drop_more();
      EXPECT_TRUE(logs.wait_for("dépôt ignoré (aucune rédaction ouverte) : " + more.string())) << c.state;
    }
    EXPECT_EQ(attachment_names(), Strings{"ten bytes.txt"}) << c.state;
    EXPECT_TRUE(handlers().draft()) << c.state;
    c.set(false);
  }
  drop_more();
  EXPECT_EQ(attachment_names(), (Strings{"ten bytes.txt", "more.txt"}));
  composer().invoke_attachment_removed(1);

  // Without a draft a drop opens nothing, shows nothing and is logged with
  // its path.
  composer().invoke_discard_confirmed();
  {
    test::LogCapture logs("composer", spdlog::level::info);
    composer().invoke_file_dropped(QUrl::fromLocalFile(QString::fromStdString(small.string())).toString());
    EXPECT_TRUE(logs.wait_for("dépôt ignoré (aucune rédaction ouverte) : " + small.string()));
  }
  EXPECT_FALSE(handlers().draft());
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_TRUE(attachment_names().empty());
}

TEST_F(ComposerHandlersTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  struct Case {
    const char* name;
    std::function<void()> fill;
    bool asks;
  };
  const Case cases[] = {
      {"untouched", [] {}, false},
      {"a typed address", [&] { composer().set_to_text("ann@exa"); }, true},
      {"a subject", [&] { composer().set_subject(" Plans "); }, true},
      {"blank body", [&] { composer().set_composer_body(" \n "); }, false},
      {"an empty event form", [&] { composer().set_event_mode(true); }, false},
      {"an event with a title", [&] {
         composer().set_event_mode(true);
         composer().set_event_title(QStringLiteral("Review"));
       }, true},
      {"an event with a place", [&] {
         composer().set_event_mode(true);
         composer().set_event_location(QStringLiteral("Room 2"));
       }, true},
      {"a forward", [&] {
         auto d = app::composer::new_draft(kAccount, "me@example.org");
         d.forward = app::composer::ForwardSource{kAccount, "INBOX", "fwd", "a.eml", 0, 3, false};
         handlers().open_composer_with_draft(d, 0, 0);
       }, true},
  };
  for (const auto& c : cases) {
    handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
    c.fill();
    const int focused = main_view_focused_;
    composer().invoke_close_requested();
    EXPECT_EQ(composer().get_composer_confirmation(), c.asks ? 1 : 0) << c.name;
    EXPECT_EQ(handlers().draft().has_value(), c.asks) << c.name;
    if (c.asks) composer().invoke_discard_confirmed();
    EXPECT_FALSE(handlers().draft()) << c.name;
    EXPECT_FALSE(composer().get_composer_window_visible()) << c.name;
    EXPECT_EQ(main_view_focused_, focused + 1) << c.name << ": the keyboard goes back to the main view";
    // The invitation handlers, not installed here, close the form with the window.
    composer().set_event_mode(false);
    composer().set_event_title({});
    composer().set_event_location({});
  }
  // A second new message while one is open brings it forward instead, as
  // the user left it but for being minimised.
  handlers().open_new_message();
  composer().set_subject("kept");
  composer().set_composer_minimised(true);
  composer().set_composer_maximised(true);
  handlers().open_new_message();
  EXPECT_FALSE(composer().get_composer_minimised());
  EXPECT_TRUE(composer().get_composer_maximised());
  EXPECT_EQ(composer().get_subject(), QStringLiteral("kept"));
  // The next draft opens in the normal panel, not in the states of the last.
  composer().set_subject("");
  composer().invoke_close_requested();
  ASSERT_FALSE(handlers().draft());
  EXPECT_TRUE(composer().get_composer_maximised());
  handlers().open_composer_with_draft(app::composer::new_draft(kAccount, "me@example.org"), 0, 0);
  EXPECT_FALSE(composer().get_composer_minimised());
  EXPECT_FALSE(composer().get_composer_maximised());
}

// A draft is kept while it holds anything: a message whose subject is all
// that was written, or one taken up again and left as it was, is saved
// again at the next save, and its stored copy stays.
TEST_F(ComposerHandlersTest, ADraftIsKeptWhileItHoldsAnything) {
  const auto stored = [&] {
    const auto& d = handlers().draft();
    if (!d || !d->saved_copy) return std::optional<core::records::ReplyDraft>();
    return core::storage::reply_draft_get(*db_, kAccount, d->saved_copy->key);
  };
  const auto saved = [&] {
    return wait_for([&] { return composer().get_editor_notice().kind != app::ui::ComposerNoticeKind::SavingDraft && stored(); });
  };
  composer().set_subject(QStringLiteral("Ordre du jour"));
  handlers().save_open_draft();
  ASSERT_TRUE(saved());
  composer().set_subject(QStringLiteral("Ordre du jour de lundi"));
  handlers().save_open_draft();
  EXPECT_EQ(composer().get_editor_notice().kind, app::ui::ComposerNoticeKind::SavingDraft) << "the empty body is not a reason to give the copy up";
  ASSERT_TRUE(saved());
  EXPECT_EQ(stored()->subject, "Ordre du jour de lundi");

  const auto earlier = *stored();
  composer().invoke_discard_confirmed();
  ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, earlier));
  handlers().resume_saved_draft({kAccount, "me@example.org"}, earlier);
  ASSERT_TRUE(handlers().draft());
  handlers().save_open_draft();
  EXPECT_EQ(composer().get_editor_notice().kind, app::ui::ComposerNoticeKind::SavingDraft) << "taken up again and unchanged, it is saved as it is";
  ASSERT_TRUE(saved());
  EXPECT_TRUE(handlers().draft()->saved_copy);
}

TEST_F(ComposerHandlersTest, ForwardSwitchesBetweenInlineAndAttached) {
  auto d = app::composer::new_draft(kAccount, "me@example.org");
  // The forward block starts with its own blank line, as generated.
  d.body = "Look:\n\n---- forwarded ----\nold text\n";
  d.initial_body = d.body;
  d.forward = app::composer::ForwardSource{kAccount, "INBOX", "\n\n---- forwarded ----\nold text\n", "old.eml", 2, 9, false};
  handlers().open_composer_with_draft(d, 0, 0);
  EXPECT_EQ(composer().get_forward_mode(), app::ui::ForwardMode::Inline);
  EXPECT_TRUE(composer().get_forward_choice_visible());
  EXPECT_EQ(composer().get_forwarded_message_name(), QStringLiteral("old.eml")) << "its two attachments go with the text";
  composer().invoke_forward_mode_chosen(app::ui::ForwardMode::Attachment);
  EXPECT_EQ(composer().get_composer_body(), QStringLiteral("Look:"));
  EXPECT_EQ(composer().get_forward_mode(), app::ui::ForwardMode::Attachment);
  composer().invoke_forward_mode_chosen(app::ui::ForwardMode::Inline);
  EXPECT_EQ(composer().get_composer_body().toStdString(), d.body);
  composer().invoke_forwarded_message_removed();
  EXPECT_EQ(composer().get_forward_mode(), app::ui::ForwardMode::None);
  EXPECT_FALSE(composer().get_forward_choice_visible()) << "no original message: no choice";
}

TEST_F(ComposerHandlersTest, ReplyAndForwardStartFromTheShownMessage) {
  composer().invoke_discard_confirmed();
  core::records::MailDetail m;
  m.uid = 7;
  m.folder = "INBOX";
  m.messageId = "<p1@example.org>";
  m.references = {"<p0@example.org>"};
  m.from = core::records::EmailAddress{std::string("Ann"), "ann@example.org"};
  m.to = {{std::nullopt, "me@example.org"}, {std::nullopt, "bob@example.org"}};
  m.subject = "Plans";
  m.bodyText = "Hello";
  shown_ = app::composer::ShownMessage{kAccount, "me@example.org", m};

  composer().invoke_reply_all_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  const auto& reply = *handlers().draft();
  EXPECT_EQ(reply.to, (Strings{"ann@example.org", "bob@example.org"}));
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Re: Plans"));
  EXPECT_NE(reply.body.find("Ann <ann@example.org> wrote:\n> Hello\n"), std::string::npos) << reply.body;
  ASSERT_TRUE(reply.source);
  EXPECT_EQ(reply.source->in_reply_to, std::optional<std::string>("<p1@example.org>"));
  EXPECT_EQ(reply.source->uid, 7u);
  EXPECT_FALSE(reply.source->protected_quote) << "the message was not encrypted";
  EXPECT_EQ(composer().get_reply_encryption_state(), 0);
  EXPECT_FALSE(composer().get_draft_local_only()) << "its draft goes to the server";
  EXPECT_EQ(composer().get_compose_mode(), 1) << "a reply";
  clock_->advance(80ms);
  ASSERT_TRUE(wait_for([&] { return composer().get_focus_request_serial() > 0; }));
  EXPECT_EQ(composer().get_focus_target(), app::ui::FocusTarget::Body) << "the body takes the focus";
  EXPECT_EQ(composer().get_focus_target_index(), 0) << "above the quote";

  composer().invoke_discard_confirmed();
  // A reply written earlier to this message comes back as it was left.
  core::records::ReplyDraft earlier;
  earlier.key = "p1@example.org";
  earlier.messageId = "r1@example.org";
  earlier.to = {"ann@example.org"};
  earlier.subject = "Re: Plans";
  earlier.body = "My earlier words";
  ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, earlier));
  composer().invoke_reply_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  EXPECT_EQ(composer().get_composer_body(), QStringLiteral("My earlier words"));
  EXPECT_EQ(handlers().draft()->message_id, "r1@example.org");
  ASSERT_TRUE(handlers().draft()->saved_copy);
  EXPECT_EQ(handlers().draft()->source->uid, 7u) << "still answering the message shown";
  EXPECT_TRUE(composer().get_draft_resumed());
  EXPECT_FALSE(handlers().draft()->reply_all);
  EXPECT_FALSE(handlers().draft()->cc_shown);

  // Kept for everyone, with a copy recipient: taken up again by Reply, it
  // still goes to everyone and shows its Cc row.
  composer().invoke_discard_confirmed();
  earlier.to = {"ann@example.org", "bob@example.org"};
  earlier.cc = {"carol@example.org"};
  ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, earlier));
  composer().invoke_reply_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  EXPECT_TRUE(handlers().draft()->reply_all);
  EXPECT_TRUE(handlers().draft()->cc_shown);

  composer().invoke_discard_confirmed();
  composer().invoke_forward_clicked();
  ASSERT_TRUE(handlers().draft());
  EXPECT_TRUE(handlers().draft()->to.empty());
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Fwd: Plans"));
  EXPECT_EQ(composer().get_forward_mode(), app::ui::ForwardMode::Inline);
  EXPECT_TRUE(composer().get_forwarded_message_name().isEmpty()) << "in the text, nothing is attached";
  EXPECT_NE(handlers().draft()->body.find("Hello"), std::string::npos);
  composer().invoke_forward_mode_chosen(app::ui::ForwardMode::Attachment);
  EXPECT_TRUE(composer().get_forwarded_message_name().endsWith(QStringLiteral(".eml"))) << "attached, the original is named";
  composer().invoke_forward_mode_chosen(app::ui::ForwardMode::Inline);
  EXPECT_TRUE(composer().get_forwarded_message_name().isEmpty());
  composer().invoke_close_requested();
  EXPECT_EQ(composer().get_composer_confirmation(), 1) << "a forward always asks";
}

// One item of a list digest is answered in the interface's language, even
// when the item is written in another, with its date as the reader shows
// it; the reply goes to the item's author, threads on the item's ids and
// names no stored message as the one answered.
TEST_F(ComposerHandlersTest, ADigestItemIsAnsweredInTheInterfacesLanguage) {
  composer().invoke_discard_confirmed();
  core::records::MailDetail item;
  item.messageId = "<t1@example.org>";
  item.references = {"<t0@example.org>"};
  item.from = core::records::EmailAddress{std::string("Ann Lee"), "ann@example.org"};
  item.subject = "Tomates";
  item.bodyText = "Bonjour à tous, les tomates sont déjà rouges chez moi cette année.";
  const struct {
    int language;
    const char* attribution;
  } cases[] = {
      {1, "On 30 November 2026, 11:00, Ann Lee wrote:\n> Bonjour"},
      {2, "Am 30 November 2026, 11:00 schrieb Ann Lee:\n> Bonjour"},
      {0, "Le 30 November 2026, 11:00, Ann Lee a écrit :\n> Bonjour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    language_ = c.language;
    handlers().open_digest_reply(app::composer::ShownMessage{kAccount, "me@example.org", item},
                                 "30 November 2026, 11:00", "Ann Lee");
    ASSERT_TRUE(handlers().draft().has_value());
    const auto& reply = *handlers().draft();
    EXPECT_EQ(reply.to, (Strings{"ann@example.org"}));
    EXPECT_EQ(composer().get_subject(), QStringLiteral("Re: Tomates"));
    EXPECT_NE(reply.body.find(c.attribution), std::string::npos) << reply.body;
    ASSERT_TRUE(reply.source);
    EXPECT_EQ(reply.source->in_reply_to, std::optional<std::string>("<t1@example.org>"));
    EXPECT_EQ(reply.source->references, (Strings{"<t0@example.org>"}));
    EXPECT_TRUE(reply.source->folder.empty());
    EXPECT_EQ(reply.source->uid, 0u);
    EXPECT_EQ(composer().get_compose_mode(), 1) << "a reply";
    composer().invoke_discard_confirmed();
  }
}

TEST_F(ComposerHandlersTest, AReplyRedirectedElsewhereSaysSoWhileTheAddressStays) {
  composer().invoke_discard_confirmed();
  core::records::MailDetail m;
  m.from = core::records::EmailAddress{std::nullopt, "ann@example.org"};
  m.meta.replyTo = {{std::nullopt, "collect@tracker.net"}};
  m.subject = "Offer";
  shown_ = app::composer::ShownMessage{kAccount, "me@example.org", m};
  composer().invoke_reply_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  EXPECT_EQ(composer().get_reply_goes_to(), QStringLiteral("collect@tracker.net"));
  EXPECT_EQ(composer().get_reply_not_to(), QStringLiteral("ann@example.org"));
  composer().invoke_recipient_removed(0, 0);
  EXPECT_TRUE(composer().get_reply_goes_to().isEmpty());
}

TEST_F(ComposerHandlersTest, AnotherIdentityTakesTheDraftAlong) {
  // The From choice lists every sending address, the draft's one selected.
  EXPECT_EQ(sender_choices(), (std::vector<std::string>{"me@example.org", "other@example.org"}));
  EXPECT_EQ(composer().get_selected_identity(), 0);
  composer().set_subject(QStringLiteral("Plans"));
  composer().invoke_identity_chosen(0);
  EXPECT_EQ(handlers().draft()->account_id, kAccount) << "the identity already chosen changes nothing";
  composer().invoke_identity_chosen(5);
  EXPECT_EQ(handlers().draft()->account_id, kAccount);
  composer().invoke_identity_chosen(1);
  EXPECT_EQ(handlers().draft()->account_id, "other");
  EXPECT_EQ(handlers().draft()->from_address, "other@example.org");
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Plans")) << "what was written stays";
  // The switch saves the draft a moment later, but not one being sent.
  clock_->advance(1500ms);
  ASSERT_TRUE(wait_for([&] { return composer().get_editor_notice().kind != app::ui::ComposerNoticeKind::None; }));
  composer().set_editor_notice({});
  composer().set_send_in_progress(true);
  composer().invoke_identity_chosen(0);
  EXPECT_EQ(handlers().draft()->account_id, kAccount);
  clock_->advance(2000ms);
  settle(100);
  EXPECT_EQ(composer().get_editor_notice().kind, app::ui::ComposerNoticeKind::None) << "no save while the draft leaves";
  composer().set_send_in_progress(false);
}

// The composer's callbacks act only on the interface's thread: one raised
// from another thread changes nothing.
TEST_F(ComposerHandlersTest, CallbacksFromAnotherThreadDoNothing) {
  composer().set_subject(QStringLiteral("Plans"));
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"close", [&] { composer().invoke_close_requested(); }},
      {"recipient", [&] { composer().invoke_recipient_text_edited(0, QStringLiteral("ann@example.org,")); }},
      {"discard", [&] { composer().invoke_discard_confirmed(); }},
  };
  for (const auto& [what, call] : calls) {
    std::thread(call).join();
    settle(20);
    EXPECT_EQ(composer().get_composer_confirmation(), 0) << what;
    ASSERT_TRUE(handlers().draft()) << what;
    EXPECT_TRUE(handlers().draft()->to.empty()) << what;
  }
  composer().invoke_close_requested();
  EXPECT_EQ(composer().get_composer_confirmation(), 1) << "on this thread it asks";
}

TEST_F(ComposerHandlersTest, AReplyOrForwardWithoutAnOpenMessageOnlySaysSo) {
  composer().invoke_discard_confirmed();
  core::records::MailDetail m;
  m.uid = 7;
  m.folder = "INBOX";
  m.from = core::records::EmailAddress{std::string("Ann"), "ann@example.org"};
  m.subject = "Plans";
  const app::composer::ShownMessage message{kAccount, "me@example.org", m};
  const auto selected = current_;
  // No message open, or a message open while no account is selected to
  // write from: either way nothing opens and the composer's log target
  // says so once.
  const std::pair<const char*, std::function<void()>> missing[] = {
      {"no message", [&] { shown_.reset(); current_ = selected; }},
      {"no account selected", [&] { shown_ = message; current_.reset(); }},
  };
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"reply", [&] { composer().invoke_reply_clicked(); }},
      {"reply all", [&] { composer().invoke_reply_all_clicked(); }},
      {"list reply", [&] { composer().invoke_reply_mode_chosen(2); }},
      {"forward", [&] { composer().invoke_forward_clicked(); }},
  };
  for (const auto& [what, leave_out] : missing) {
    leave_out();
    for (const auto& [way, ask] : ways) {
      SCOPED_TRACE(std::string(what) + ", " + way);
      test::LogCapture logs("composer", spdlog::level::warn);
      ask();
      settle(20);
      EXPECT_FALSE(handlers().draft());
      EXPECT_EQ(logs.lines(), Strings{"warning rédaction : aucun mail ouvert"});
    }
  }
}

// Loading a draft into the composer, or closing it, leaves none of the
// notices of what was shown before, and no event form.
TEST_F(ComposerHandlersTest, ReloadingTheComposerLeavesNothingOfWhatWasShownBefore) {
  using Notice = app::ui::ComposerNotice;
  const std::pair<const char*, std::function<Notice()>> notices[] = {
      {"message", [&] { return composer().get_composer_notice(); }},
      {"attachments", [&] { return composer().get_attachments_notice(); }},
      {"draft save", [&] { return composer().get_editor_notice(); }},
      {"taken-up draft", [&] { return composer().get_composer_warning_notice(); }},
  };
  const auto fill = [&] {
    Notice n;
    n.kind = app::ui::ComposerNoticeKind::Text;
    n.text = QStringLiteral("left over");
    composer().set_composer_notice(n);
    composer().set_attachments_notice(n);
    composer().set_editor_notice(n);
    composer().set_composer_warning_notice(n);
    composer().set_event_mode(true);
    composer().set_event_problem(2);
    composer().set_event_is_update(true);
  };
  const std::pair<const char*, std::function<void()>> reloads[] = {
      {"closed", [&] { composer().invoke_discard_confirmed(); }},
      {"a new message", [&] { handlers().open_new_message(); }},
  };
  for (const auto& [reload, run] : reloads) {
    SCOPED_TRACE(reload);
    fill();
    run();
    for (const auto& [which, get] : notices) {
      SCOPED_TRACE(which);
      EXPECT_EQ(get().kind, app::ui::ComposerNoticeKind::None);
      EXPECT_TRUE(get().text.isEmpty());
    }
    EXPECT_FALSE(composer().get_event_mode());
    EXPECT_EQ(composer().get_event_problem(), 0);
    EXPECT_FALSE(composer().get_event_is_update());
  }
}

// A draft loaded into the composer brings its own read-receipt and
// delivery-report requests, whatever the previous draft asked.
TEST_F(ComposerHandlersTest, ALoadedDraftShowsItsOwnReceiptRequests) {
  const struct {
    bool receipt, report;
  } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.receipt) + std::to_string(c.report));
    composer().invoke_discard_confirmed();
    composer().set_request_read_receipt(!c.receipt);
    composer().set_request_delivery_notification(!c.report);
    auto d = app::composer::new_draft(kAccount, "me@example.org");
    d.request_read_receipt = c.receipt;
    d.request_delivery_notification = c.report;
    handlers().open_composer_with_draft(std::move(d), 0, 0);
    EXPECT_EQ(composer().get_request_read_receipt(), c.receipt);
    EXPECT_EQ(composer().get_request_delivery_notification(), c.report);
  }
}

// A reply or a forward asked while the open message's body is still on its
// way fetches the message and opens once it is there; a message that
// cannot be fetched says why and opens nothing.
TEST_F(ComposerHandlersTest, AReplyOrForwardAskedWhileTheMessageLoadsFetchesIt) {
  composer().invoke_discard_confirmed();
  const std::string raw =
      "From: Ann <ann@example.org>\r\n"
      "To: me@example.org, bob@example.org\r\n"
      "Subject: Plans\r\n"
      "Message-ID: <p1@example.org>\r\n"
      "List-Post: <mailto:team@lists.example.org>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n"
      "Hello\r\n";
  auto parsed = core::mail::imap::parse_email_detail(7, "INBOX", raw, true, false);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, "INBOX", *parsed));
  shown_.reset();
  const struct {
    const char* way;
    std::function<void()> ask;
    Strings to;
    const char* subject;
  } ways[] = {
      {"reply", [&] { composer().invoke_reply_clicked(); }, {"ann@example.org"}, "Re: Plans"},
      {"reply all", [&] { composer().invoke_reply_all_clicked(); }, {"ann@example.org", "bob@example.org"},
       "Re: Plans"},
      {"list reply", [&] { composer().invoke_reply_mode_chosen(2); }, {"team@lists.example.org"}, "Re: Plans"},
      {"forward", [&] { composer().invoke_forward_clicked(); }, {}, "Fwd: Plans"},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    open_ = app::composer::OpenMessage{kAccount, "INBOX", 7};
    w.ask();
    ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
    EXPECT_EQ(handlers().draft()->to, w.to);
    EXPECT_EQ(composer().get_subject(), QString::fromUtf8(w.subject));
    EXPECT_NE(handlers().draft()->body.find("Hello"), std::string::npos) << handlers().draft()->body;
    ASSERT_TRUE(handlers().draft()->source);
    EXPECT_EQ(handlers().draft()->source->uid, 7u);
    EXPECT_EQ(handlers().draft()->source->folder, "INBOX");
    EXPECT_EQ(handlers().draft()->from_address, account_.email);
    EXPECT_FALSE(composer().get_notice_visible());
    composer().invoke_discard_confirmed();
  }

  // In a combined inbox the selected account may be another one: the
  // message is still answered from the account that received it.
  current_ = app::composer::Identity{"other", "other@example.org"};
  open_ = app::composer::OpenMessage{kAccount, "INBOX", 7};
  composer().invoke_reply_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  EXPECT_EQ(handlers().draft()->account_id, kAccount);
  EXPECT_EQ(handlers().draft()->from_address, account_.email);
  composer().invoke_discard_confirmed();
  current_ = app::composer::Identity{kAccount, account_.email};

  // A message neither in the cache nor reachable on the server.
  engine_.globals().language().set_language(2);
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    open_ = app::composer::OpenMessage{kAccount, "INBOX", 99};
    composer().set_notice_visible(false);
    w.ask();
    ASSERT_TRUE(wait_for([&] { return composer().get_notice_visible(); }));
    EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::DraftReopenFailed);
    EXPECT_FALSE(composer().get_notice().text.isEmpty()) << "the notice carries the reason";
    EXPECT_TRUE(composer().get_notice_text().startsWith(
        QString::fromUtf8("Entwurf konnte nicht wieder ge\u00f6ffnet werden: ")))
        << composer().get_notice_text().toStdString();
    EXPECT_FALSE(handlers().draft());
    clock_->advance(6999ms);
    settle(20);
    EXPECT_TRUE(composer().get_notice_visible()) << "shown for 7 s";
    clock_->advance(1ms);
    ASSERT_TRUE(wait_for([&] { return !composer().get_notice_visible(); }));
  }
  open_.reset();
  engine_.globals().language().set_language(1);
}

TEST_F(ComposerHandlersTest, ADraftFromAnAddressNoLongerOfferedSelectsNoSender) {
  // A draft of an account removed since, or of an address the account no
  // longer has: no offered address may pass for its sender.
  struct Case {
    const char* account;
    const char* address;
  };
  for (const Case c : {Case{"gone", "gone@example.org"}, Case{kAccount, "old@example.org"}}) {
    SCOPED_TRACE(c.address);
    composer().invoke_discard_confirmed();
    handlers().open_composer_with_draft(app::composer::new_draft(c.account, c.address), 0, 0);
    EXPECT_EQ(composer().get_selected_identity(), -1);
    composer().invoke_identity_chosen(1);
    EXPECT_EQ(handlers().draft()->from_address, "other@example.org");
    EXPECT_EQ(composer().get_selected_identity(), 1) << "a chosen address is selected again";
  }
}

class EncryptedReply : public ComposerHandlersTest {
 protected:
  void SetUp() override {
    gnupg_.set("GNUPGHOME", (dir_.path() / "gnupg").string());
    std::filesystem::create_directories(dir_.path() / "gnupg");
    std::filesystem::permissions(dir_.path() / "gnupg", std::filesystem::perms::owner_all);
    ComposerHandlersTest::SetUp();
    if (HasFatalFailure()) return;
    composer().invoke_discard_confirmed();
    auto d = app::composer::new_draft(kAccount, "me@example.org");
    d.to = {"ann@example.org"};
    d.subject = "Re: secret";
    d.body = "My answer.\n\n" + quote_;
    d.initial_body = d.body;
    app::composer::DraftSource s;
    s.in_reply_to = "<secret@example.org>";
    s.account_id = kAccount;
    s.folder = "INBOX";
    s.uid = 4;
    s.protected_quote = quote_;
    s.source_encryption = 1;
    d.source = s;
    handlers().open_composer_with_draft(d, 1, 0);
  }
  const std::string quote_ = "Ann wrote:\n> the decrypted words\n";
  test::EnvGuard gnupg_;
};

TEST_F(EncryptedReply, LeavesInClearOnlyAfterConsentAndWithoutTheQuote) {
  EXPECT_TRUE(composer().get_reply_quotes_encrypted());
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_composer_confirmation() != 0; }));
  EXPECT_EQ(composer().get_composer_confirmation(), app::composer::kConfirmUnencrypted);
  EXPECT_TRUE(handlers().draft()) << "the composer stays open while the user decides";
  EXPECT_FALSE(handlers().send_pending());
  EXPECT_EQ(composer().get_reply_encryption_state(), 4);
  EXPECT_EQ(composer().get_missing_key_recipients(), QStringLiteral("ann@example.org"));

  // Declining keeps everything; a second Send asks again.
  composer().invoke_confirmation_dismissed();
  EXPECT_TRUE(handlers().draft());
  EXPECT_FALSE(composer().get_send_in_progress());
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_composer_confirmation() != 0; }));

  composer().invoke_send_confirmed();
  ASSERT_TRUE(handlers().send_pending()) << "held for the send delay";
  composer().invoke_undo_send_clicked();
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(handlers().draft()->body.find("decrypted"), std::string::npos);
  EXPECT_EQ(composer().get_composer_body().toStdString(), "My answer.\n\n");
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::SendCancelled);
}

// Hiding the composer while it asks whether to send in clear gives that
// send up: confirming afterwards sends nothing, and Send works again.
TEST_F(EncryptedReply, HidingTheComposerGivesUpTheSendItAskedAbout) {
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_composer_confirmation() != 0; }));
  composer().invoke_hide_composer_requested();
  EXPECT_EQ(composer().get_composer_confirmation(), 0);
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_FALSE(composer().get_send_in_progress());
  composer().set_composer_confirmation(app::composer::kConfirmUnencrypted);
  composer().invoke_send_confirmed();
  EXPECT_FALSE(handlers().send_pending());
  ASSERT_TRUE(handlers().draft());
  composer().invoke_send_clicked();
  EXPECT_TRUE(composer().get_send_in_progress());
  ASSERT_TRUE(wait_for([&] { return composer().get_composer_confirmation() != 0; }));
  composer().invoke_confirmation_dismissed();
}

// The draft of a reply to encrypted mail is kept on this device only, and
// the reply says so until the composer lets it go.
TEST_F(EncryptedReply, SaysItsDraftStaysOnThisDevice) {
  EXPECT_TRUE(composer().get_draft_local_only());
  EXPECT_TRUE(app::composer::reply_draft_of(*handlers().draft()).localOnly);
  composer().invoke_discard_confirmed();
  EXPECT_FALSE(handlers().draft());
  EXPECT_FALSE(composer().get_draft_local_only());
}

// A reply about to leave in clear says why: the recipients without a key,
// or, when nothing can encrypt it here (the key lookup itself failed, here
// for an account the store does not know), that this device cannot.
TEST_F(EncryptedReply, SaysWhyTheReplyWouldLeaveInClear) {
  const struct {
    const char* what;
    const char* account;
    bool unsupported_here;
    const char* missing;
  } cases[] = {
      {"a recipient has no key", kAccount, false, "ann@example.org"},
      {"nothing here can encrypt it", "gone", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(handlers().draft());
    auto d = *handlers().draft();
    composer().invoke_discard_confirmed();
    d.account_id = c.account;
    d.source->account_id = c.account;
    handlers().open_composer_with_draft(d, 1, 0);
    composer().invoke_send_clicked();
    ASSERT_TRUE(wait_for([&] { return composer().get_composer_confirmation() != 0; }));
    EXPECT_EQ(composer().get_reply_encryption_state(), 4);
    EXPECT_EQ(composer().get_encryption_unsupported_here(), c.unsupported_here);
    EXPECT_EQ(composer().get_missing_key_recipients(), QString::fromUtf8(c.missing));
    composer().invoke_confirmation_dismissed();
  }
}

TEST_F(EncryptedReply, AQuoteEditedInsideIsStillRemovedLineByLine) {
  composer().set_composer_body(QString::fromStdString("My answer.\n\nAnn wrote:\n> the decrypted wordz\n"));
  composer().invoke_remove_quote_clicked();
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::QuoteRemoved);
  EXPECT_EQ(composer().get_composer_body().toStdString(), "My answer.");
}

TEST_F(EncryptedReply, AnEditedQuoteIsNeverSentInClear) {
  // The quote marker was deleted: the decrypted words now read as the
  // user's own, so nothing can take them out on the user's behalf.
  composer().set_composer_body(QString::fromStdString("My answer.\n\nAnn wrote:\nthe decrypted words\n"));
  composer().invoke_remove_quote_clicked();
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::QuoteAltered);
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_composer_confirmation() != 0; }));
  composer().invoke_send_confirmed();
  EXPECT_FALSE(handlers().send_pending());
  EXPECT_TRUE(handlers().draft());
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::QuoteAltered);
}

TEST_F(ComposerHandlersTest, RemembersTheWindowSize) {
  const std::pair<const char*, std::pair<float, float>> stored[] = {
      {"640,480", {640, 480}}, {"150,600", {0, 0}}, {"640", {0, 0}}, {"640,abc", {0, 0}}};
  for (const auto& [value, size] : stored) {
    composer().set_window_width(0);
    composer().set_window_height(0);
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "composer_size", value));
    handlers().restore_composer_size();
    EXPECT_EQ(composer().get_window_width(), size.first) << value;
    EXPECT_EQ(composer().get_window_height(), size.second) << value;
  }
  composer().invoke_window_size_changed(700, 500);
  composer().invoke_window_size_changed(720, 530);
  clock_->advance(500ms);
  ASSERT_TRUE(wait_for([&] {
    auto v = core::storage::kv_setting_get(*db_, "composer_size");
    return v && *v == std::optional<std::string>("720,530");
  }));
  // Fractional sizes are stored as the nearest whole pixels, halves rounded up.
  const std::pair<std::pair<float, float>, const char*> written[] = {
      {{900.6f, 700.4f}, "901,700"}, {{800.5f, 699.5f}, "801,700"}, {{640.49f, 480.0f}, "640,480"}};
  for (const auto& [size, value] : written) {
    composer().invoke_window_size_changed(size.first, size.second);
    clock_->advance(500ms);
    EXPECT_TRUE(wait_for([&, value = value] {
      auto v = core::storage::kv_setting_get(*db_, "composer_size");
      return v && *v == std::optional<std::string>(value);
    }, 2000)) << value;
  }
}

// A drag reports every step: the size is written once it has held for
// 500 ms, a size the composer would refuse to take back (a side below 200)
// is not written over a good one, and the stored size is taken by the first
// composer of the run only (the window keeps its own size afterwards).
TEST_F(ComposerHandlersTest, TheSizeIsWrittenOnceItSettles) {
  const auto stored = [&] {
    auto v = core::storage::kv_setting_get(*db_, "composer_size");
    return v ? *v : std::optional<std::string>();
  };
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "composer_size", "640,480"));
  composer().invoke_window_size_changed(700, 500);
  clock_->advance(300ms);
  composer().invoke_window_size_changed(720, 530);
  clock_->advance(300ms);
  settle(200);
  EXPECT_EQ(stored(), std::optional<std::string>("640,480")) << "a step of the drag is not written";
  clock_->advance(200ms);
  ASSERT_TRUE(wait_for([&] { return stored() == std::optional<std::string>("720,530"); }));

  composer().invoke_window_size_changed(150, 600);
  clock_->advance(500ms);
  settle(200);
  EXPECT_EQ(stored(), std::optional<std::string>("720,530"));

  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "composer_size", "900,700"));
  composer().set_window_width(0);
  composer().set_window_height(0);
  composer().invoke_discard_confirmed();
  handlers().open_new_message();
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(composer().get_window_width(), 0) << "read back by the first composer only";
}

}  // namespace
}  // namespace kelv::test::composer
