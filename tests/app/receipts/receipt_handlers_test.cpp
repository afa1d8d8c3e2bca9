// The receipts' handlers in the reader over a real cache: what the store
// holds for a sent message (its read receipts, its delivery reports, the
// user's reaction) reaches the message's row once the reader opens it, a
// seen failure is put away, the receipt lines unfold, and a request to
// answer is offered only while it is unanswered.
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/reader/reader_fixture.h"
#include "app/receipts/receipt_handlers.h"
#include "app/state/ui_state.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/commands/reports/notice_store.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/reaction_views.h"
#include "core/storage/features/receipts.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kelv::test::receipts {
namespace {

// Every test here has the same shape: write records to the cache, open the message through the
// reader, wait until its row shows them, then press a button by calling the reader with a row
// number. The fixture puts the receipt handlers on top of the base reader fixture and replaces the
// window's parts with fields the tests can set or read.
class ReceiptHandlersTest : public test::reader::ReaderFixture {
 protected:
  // The base fixture must come up first, since the environment uses its handle and temp directory
  // and the receipt handlers are built on its reader and its message handlers.
  void SetUp() override {
    ReaderFixture::SetUp();
    // A failed ASSERT in the base only returns from the base's own SetUp, so without this check
    // the code below would go on with members that may never have been set.
    if (HasFatalFailure()) return;
    {
      auto ui = app::state::ui_state().borrow_mut();
      ui->accounts = {{test::reader::kAccount, "me@example.org"}};
    }
    app::receipts::ReceiptEnvironment env;
    env.core.handle = handle_;
    // The language is read at each call and not copied here, which lets a test switch it halfway
    // and see the texts change.
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    env.composer_open = [this] { return composer_open_; };
    // No composer is opened in these tests: the draft it would have received is kept for the test
    // to inspect.
    env.open_draft = [this](app::composer::ComposeDraft draft) { opened_.push_back(std::move(draft)); };
    // The toast as the window words it.
    env.toast = [this](app::texts::NoticeKind kind, const std::string& detail) {
      const auto lang = app::texts::language_of(static_cast<int>(fixture_.globals().language().get_language()));
      toasts_.push_back(app::texts::status_message_text(lang, static_cast<int>(kind), detail, "", {}));
    };
    env.temp_root = dir_.path() / "copies";
    // The environment has to be complete at this point, because it is handed over here, before
    // install() connects the handlers to the reader.
    receipts_ = std::make_unique<app::receipts::ReceiptHandlers>(fixture_.globals().reader(), *handlers_, env);
    receipts_->install();
  }
  void TearDown() override {
    // The receipt handlers go first because they were built on the base fixture's handlers, which
    // the base TearDown takes down. A test that already reset the pointer loses nothing, as
    // resetting an empty one does nothing.
    receipts_.reset();
    ReaderFixture::TearDown();
  }
  void open_with_id(std::uint32_t uid, const std::string& message_id, const std::string& from = "me@example.org",
                    const std::string& own = "me@example.org") {
    app::reader::OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.item.fromAddr = from;
    r.item.subject = "Plan";
    r.item.messageId = message_id;
    r.account_id = test::reader::kAccount;
    r.own_addresses = {own};
    handlers_->open(r);
  }

  std::unique_ptr<app::receipts::ReceiptHandlers> receipts_;
  // Read by the environment's callback at each press, so a test can open and close the composer
  // between two presses.
  bool composer_open_ = false;
  // Drafts handed to the window, in order; empty means that no resend reached the composer.
  std::vector<app::composer::ComposeDraft> opened_;
  // Toasts as the user would read them, already worded in the current language, so tests compare
  // whole sentences.
  std::vector<std::string> toasts_;
};

// One message carries all three kinds of answer at once: bob has read it, carol's copy failed, and
// the user reacted to it. The row has to show them side by side without one replacing another.
TEST_F(ReceiptHandlersTest, WhatCameBackForASentMessageReachesItsRow) {
  fixture_.globals().language().set_language(1);
  const std::string id = "<sent1@example.org>";
  const auto uid = store(test::reader::sample_message("Plan", "sent1@example.org"), true);
  // Two recipients were asked, which gives the 2 in "Read 1/2"; the single receipt from bob stored
  // next gives the 1.
  ASSERT_TRUE(core::storage::receipts_requested_save(*db_, test::reader::kAccount, id, {"bob@x.org", "carol@x.org"}, 100));
  ASSERT_TRUE(core::storage::read_receipt_insert(*db_, test::reader::kAccount, id, "bob@x.org", "displayed", 200));
  ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, test::reader::kAccount, id, "carol@x.org", "failed", "5.1.1",
                                                    std::nullopt, 150));
  ASSERT_TRUE(core::storage::reaction_sent_save(*db_, test::reader::kAccount, id, {"\U0001F44D"}, 300));
  open_with_id(uid, id);
  // The row appears before what the store holds for it has been read, so the wait is for the
  // delivery status and not just for a row.
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).delivery_kind == 1; })) << "no delivery status";
  auto r = row(0);
  EXPECT_EQ(r.delivery_label, QStringLiteral("Not delivered to carol@x.org"));
  EXPECT_EQ(r.delivery_lines, QStringLiteral("carol@x.org: address does not exist"));
  EXPECT_TRUE(r.delivery_failed);
  // Kind 0 goes with at least one receipt back; the next test sees kind 2 while receipts were
  // asked for and none has come.
  EXPECT_EQ(r.read_kind, 0);
  EXPECT_EQ(r.read_label, QStringLiteral("Read 1/2"));
  const auto reactions = r.reactions.toList();
  ASSERT_EQ(reactions.size(), 1);
  // The label joins the emoji with "You" because the reaction is the user's own, which the `mine`
  // flag says as well.
  EXPECT_EQ(reactions[0].toMap().value("label").toString(), QString::fromUtf8("\U0001F44D You"));
  EXPECT_TRUE(reactions[0].toMap().value("mine").toBool());

  fixture_.globals().reader().acknowledge_delivery_status(0);
  EXPECT_TRUE(row(0).delivery_acknowledged);
  fixture_.globals().reader().toggle_receipt_details(0);
  EXPECT_TRUE(row(0).receipt_details_open);
  fixture_.globals().reader().toggle_receipt_details(0);
  EXPECT_FALSE(row(0).receipt_details_open);
  // Row numbers that match no entry, too high or negative, must be ignored; the checks that follow
  // find row 0 as it was.
  fixture_.globals().reader().acknowledge_delivery_status(5);
  fixture_.globals().reader().toggle_receipt_details(-1);
  fixture_.globals().language().set_language(0);
  // Changing the language does not by itself rewrite the rows here: refresh_rows words them again,
  // now in French, and must carry over the acknowledgement made before.
  handlers_->refresh_rows();
  EXPECT_EQ(row(0).delivery_label, QString::fromUtf8("Non distribué à carol@x.org"));
  EXPECT_TRUE(row(0).delivery_acknowledged) << "the same account keeps it";
}

// A receipt written to the cache does not reach an open message on its own;
// reload_receipts_for_account brings it in, and only when the account named is the one the open
// message belongs to.
TEST_F(ReceiptHandlersTest, AReceiptFoundLaterReachesTheOpenMessageOfItsAccount) {
  fixture_.globals().language().set_language(1);
  const std::string id = "<sent2@example.org>";
  const auto uid = store(test::reader::sample_message("Plan", "sent2@example.org"), true);
  ASSERT_TRUE(core::storage::receipts_requested_save(*db_, test::reader::kAccount, id, {"bob@x.org", "carol@x.org"}, 100));
  open_with_id(uid, id);
  // Asked for, none back yet.
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).read_kind == 2; })) << row(0).read_label.toStdString();
  // The account's watcher stores a receipt while the message stays open.
  ASSERT_TRUE(core::storage::read_receipt_insert(*db_, test::reader::kAccount, id, "bob@x.org", "displayed", 200));
  // The receipt is already in the store at this point, so a reload that overlooked the account
  // would show it and fail the next check.
  receipts_->reload_receipts_for_account("another-account");
  // This wait is meant to run out: nothing may change within the 300 ms, hence EXPECT_FALSE.
  EXPECT_FALSE(wait_for([&] { return row(0).read_kind != 2; }, 300))
      << "another account's receipts leave the open message alone";
  receipts_->reload_receipts_for_account(test::reader::kAccount);
  EXPECT_TRUE(wait_for([&] { return row(0).read_label == QStringLiteral("Read 1/2"); }))
      << row(0).read_label.toStdString();
}

// In a conversation, a receipt names its reader as the conversation names
// them: by the sender name of their messages' list rows, also for a folded
// message whose body was never loaded, whatever blanks and letter case its
// address carries; an address the conversation does not name stays as it is.
TEST_F(ReceiptHandlersTest, AReceiptNamesAReaderWhoseMessageIsStillFolded) {
  fixture_.globals().language().set_language(1);
  const std::string id = "<sent7@example.org>";
  const auto uid = store(test::reader::sample_message("Plan", "sent7@example.org"), true);
  ASSERT_TRUE(core::storage::receipts_requested_save(*db_, test::reader::kAccount, id, {"bob@x.org", "carol@x.org"}, 100));
  ASSERT_TRUE(core::storage::read_receipt_insert(*db_, test::reader::kAccount, id, "bob@x.org", "displayed", 200));
  ASSERT_TRUE(core::storage::read_receipt_insert(*db_, test::reader::kAccount, id, "carol@x.org", "displayed", 210));
  open_with_id(uid, id);
  // The message is first opened alone, with its receipts in, so that the names can only come from
  // the conversation shown afterwards.
  ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).read_kind == 0; })) << "no receipt";

  auto message = [](std::uint32_t n, const char* folder, const char* name, const char* address, const std::string& mid) {
    core::storage::ConversationMessage m;
    m.item.uid = n;
    m.item.folder = folder;
    // An empty name leaves fromName unset, which is a different case from the name made of blanks
    // given to carol's message below.
    if (*name != '\0') m.item.fromName = name;
    m.item.fromAddr = address;
    m.item.messageId = mid;
    m.item.subject = "Plan";
    m.item.seen = true;
    return m;
  };
  handlers_->show_conversation(handlers_->entries().view_token(),
                               {message(40, "INBOX", "Bob Keller", "  Bob@X.org ", "<bob1@x.org>"),
                                message(41, "INBOX", "   ", "carol@x.org", "<carol1@x.org>"),
                                message(uid, "INBOX", "", "me@example.org", id)});
  ASSERT_EQ(row_count(), 3);
  const auto& entries = handlers_->entries().entries();
  // Without this check the test could pass for the wrong reason, with the name taken from a loaded
  // body and not from the list row.
  ASSERT_FALSE(entries[0].detail.has_value()) << "the folded message stays unloaded";
  ASSERT_TRUE(wait_for([&] { return row(2).receipt_lines.contains(QStringLiteral("Bob Keller")); }))
      << row(2).receipt_lines.toStdString();
  const auto lines = row(2).receipt_lines.split(QLatin1Char('\n'));
  // One line for each reader: bob's receipt, stored with time 200, comes before carol's with 210.
  // Only the start of each line is compared, because the date after "on" follows.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Read by Bob Keller on "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Read by carol@x.org on "))) << "a blank name names no one";
}

// Reading the reactions fails for an account the cache no longer knows;
// what came back for the sent message is still shown.
TEST_F(ReceiptHandlersTest, AFailedReactionsReadLeavesTheDeliveryStatusShown) {
  fixture_.globals().language().set_language(1);
  const std::string ghost = "acc-gone";
  const std::string id = "<sent9@example.org>";
  ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, ghost, id, "carol@x.org", "failed", "5.1.1", std::nullopt, 150));
  // The request is built by hand because open_with_id always uses the fixture's account, and this
  // one needs an account that has no row in the cache.
  app::reader::OpenRequest r;
  r.item.uid = 9;
  r.item.folder = "INBOX";
  r.item.fromAddr = "me@example.org";
  r.item.subject = "Plan";
  r.item.messageId = id;
  r.account_id = ghost;
  r.own_addresses = {"me@example.org"};
  handlers_->open(r);
  // Both reads serve the same row, so an early exit on the failed reactions read would leave
  // delivery_kind unset and this wait would run out.
  EXPECT_TRUE(wait_for([&] { return row_count() > 0 && row(0).delivery_kind == 1; }))
      << "the delivery report is hidden by the failed reactions read";
  EXPECT_EQ(row(0).delivery_label, QStringLiteral("Not delivered to carol@x.org"));
  EXPECT_TRUE(row(0).reactions.toList().isEmpty());
}

// Three reasons can keep a request from being offered or let it through: it is still open, it was
// answered already, or the message comes from the user. Each is opened in the same reader in turn,
// so an offer left over from the previous message would be caught too.
TEST_F(ReceiptHandlersTest, ARequestIsOfferedOnlyWhileUnanswered) {
  fixture_.globals().language().set_language(1);
  const std::string raw = "From: Bob <bob@x.org>\r\nTo: me@example.org\r\nSubject: CR\r\n"
                          "Message-ID: <cr@x.org>\r\nDisposition-Notification-To: secretariat@x.org\r\n"
                          "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nContent-Type: text/plain\r\n\r\nTexte.\r\n";
  const auto asked = store(raw, true);
  // The same text is stored a second time under its own uid, and mdnSent alone makes it an
  // answered one.
  const auto answered = store(raw, true, [](core::records::MailDetail& d) { d.mdnSent = true; });
  open_with_id(asked, "<cr@x.org>", "bob@x.org");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).receipt_request_text.isEmpty(); }));
  EXPECT_EQ(row(0).receipt_request_text.toStdString(),
            "The sender is asking for a read receipt, to be sent to secretariat@x.org.");
  open_with_id(answered, "<cr@x.org>", "bob@x.org");
  // Nothing visible marks the end of a read that offers nothing, so the test gives it half a
  // second before checking that the text is still empty.
  settle(500);
  ASSERT_GT(row_count(), 0);
  EXPECT_TRUE(row(0).receipt_request_text.isEmpty());
  // With no request on offer the press must not start a send, so the status stays at Asked.
  fixture_.globals().reader().receipt_request_answered(0, true);
  EXPECT_EQ(row(0).receipt_status, app::ui::ReceiptState::Asked) << "nothing to answer";

  // A copy the user sent to themself, read in the inbox, asks them nothing;
  // the same message from someone else does.
  const std::string own = "From: Me <Me@Example.org>\r\nTo: me@example.org\r\nSubject: Note\r\n"
                          "Message-ID: <self@example.org>\r\nDisposition-Notification-To: me@example.org\r\n"
                          "Date: Tue, 01 Dec 2026 10:30:00 +0000\r\nContent-Type: text/plain\r\n\r\nTexte.\r\n";
  app::reader::OpenRequest self;
  self.item.uid = store(own, true);
  self.item.folder = "INBOX";
  self.item.fromAddr = "Me@Example.org";
  self.item.subject = "Note";
  self.item.messageId = "<self@example.org>";
  self.account_id = test::reader::kAccount;
  self.own_addresses = {"me@example.org"};
  self.sent_and_drafts = {"Sent", "Drafts"};
  handlers_->open(self);
  settle(500);
  ASSERT_GT(row_count(), 0);
  EXPECT_TRUE(row(0).receipt_request_text.isEmpty()) << "sent from one of the user's own addresses";
  // Opening the first message again shows that the silence before it came from those messages and
  // not from a reader that had stopped offering requests.
  open_with_id(asked, "<cr@x.org>", "bob@x.org");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).receipt_request_text.isEmpty(); }));
}

// The receipt address is named only when it differs from the sender's,
// letter case aside; a message without a sender has none to differ from.
TEST_F(ReceiptHandlersTest, TheRequestNamesTheReceiptAddressOnlyWhenItIsAnother) {
  fixture_.globals().language().set_language(1);
  struct Case {
    const char* what;
    std::string receipt_to;
    bool has_sender;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"another address", "secretariat@x.org", true,
       "The sender is asking for a read receipt, to be sent to secretariat@x.org."},
      {"the sender in capitals", "BOB@X.org", true, "The sender is asking for a read receipt."},
      {"no sender", "secretariat@x.org", false, "The sender is asking for a read receipt."},
  };
  const std::string raw = "From: Bob <bob@x.org>\r\nTo: me@example.org\r\nSubject: CR\r\n"
                          "Message-ID: <cr@x.org>\r\nDisposition-Notification-To: secretariat@x.org\r\n"
                          "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nContent-Type: text/plain\r\n\r\nTexte.\r\n";
  for (const auto& c : cases) {
    // Each case changes the parsed message before it is stored, so one raw text serves for all
    // three.
    const auto uid = store(raw, true, [&](core::records::MailDetail& d) {
      d.receiptTo = c.receipt_to;
      if (!c.has_sender) d.from.reset();
    });
    open_with_id(uid, "<cr@x.org>", "bob@x.org");
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).receipt_request_text.isEmpty(); })) << c.what;
    EXPECT_EQ(row(0).receipt_request_text.toStdString(), c.expected) << c.what;
  }
}

// The account's SMTP server does not answer: the entry shows the failure,
// and the failure is logged once, by the core's answer and not again by
// the window's handler.
TEST_F(ReceiptHandlersTest, AFailedSendIsLoggedOnce) {
  // Both captures start before the press, one on each side, because the count at the end is the
  // sum over the two logs.
  test::LogCapture core_logs("kelvaran_core::mail::receipts", spdlog::level::info);
  test::LogCapture window_logs("receipts", spdlog::level::info);
  const std::string raw = "From: Bob <bob@x.org>\r\nTo: me@example.org\r\nSubject: CR\r\n"
                          "Message-ID: <cr@x.org>\r\nDisposition-Notification-To: secretariat@x.org\r\n"
                          "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nContent-Type: text/plain\r\n\r\nTexte.\r\n";
  const auto asked = store(raw, true);
  open_with_id(asked, "<cr@x.org>", "bob@x.org");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).receipt_request_text.isEmpty(); }));
  fixture_.globals().reader().receipt_request_answered(0, true);
  // The send runs in the background and ends only when the connection attempt gives up, hence the
  // long limit of 30 seconds.
  ASSERT_TRUE(wait_for([&] { return row(0).receipt_status == app::ui::ReceiptState::Failed; }, 30000))
      << static_cast<int>(row(0).receipt_status);
  // A second warning could arrive just after the status changed; the pause gives it time to show
  // up in the count.
  settle(300);
  int failures = 0;
  for (const auto* logs : {&core_logs, &window_logs})
    for (const auto& l : logs->lines())
      if (l.starts_with("warning accusé de lecture : ")) ++failures;
  EXPECT_EQ(failures, 1);
}

// A reaction the account's server does not take says so in a toast worded
// by the window ("Reaction not sent: " and the core's text), and the
// message shows no reaction.
TEST_F(ReceiptHandlersTest, AReactionThatFailsSaysWhyAndShowsNone) {
  fixture_.globals().language().set_language(1);
  const std::string raw = "From: Bob <bob@x.org>\r\nTo: me@example.org\r\nSubject: CR\r\n"
                          "Message-ID: <cr2@x.org>\r\nDate: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
                          "Content-Type: text/plain\r\n\r\nTexte.\r\n";
  const auto uid = store(raw, true);
  open_with_id(uid, "<cr2@x.org>", "bob@x.org");
  // The button can only be pressed once the row says a reaction is possible, which comes after the
  // row itself.
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).can_react; })) << "nothing to react to";
  fixture_.globals().reader().message_react(0, QString::fromUtf8("\U0001F44D"));
  ASSERT_TRUE(wait_for([&] { return !toasts_.empty(); }, 30000));
  // Leaves time for a second toast, so that the size check below really means one toast per
  // failure.
  settle(200);
  ASSERT_EQ(toasts_.size(), 1U);
  const std::string prefix = "Reaction not sent: ";
  // rfind with position 0 looks for the prefix at the very start only, so 0 means that the toast
  // begins with it.
  EXPECT_EQ(toasts_[0].rfind(prefix, 0), 0U) << toasts_[0];
  EXPECT_GT(toasts_[0].size(), prefix.size()) << "the core's text follows";
  EXPECT_TRUE(row(0).reactions.toList().isEmpty());
}

// Ignoring sends nothing and needs no copy of the message: it marks the
// message answered in the cache and tries the server's keyword, whose
// failure is only a warning, and leaves the entry as the press left it.
// A message the cache no longer holds is not fetched again to be ignored.
TEST_F(ReceiptHandlersTest, AnIgnoreMarksTheMessageWithoutReadingIt) {
  const std::string raw = "From: Bob <bob@x.org>\r\nTo: me@example.org\r\nSubject: CR\r\n"
                          "Message-ID: <cr@x.org>\r\nDisposition-Notification-To: secretariat@x.org\r\n"
                          "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nContent-Type: text/plain\r\n\r\nTexte.\r\n";
  for (const bool still_cached : {true, false}) {
    // A new capture for each round keeps the lines of the first ignore out of the second one's
    // count.
    test::LogCapture logs("kelvaran_core::mail::receipts", spdlog::level::info);
    const auto uid = store(raw, true);
    open_with_id(uid, "<cr@x.org>", "bob@x.org");
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).receipt_request_text.isEmpty(); }));
    // The row is deleted only after the request has appeared, since the message had to be in the
    // cache to be read and to offer it.
    if (!still_cached) {
      ASSERT_TRUE(db_->lock()->exec("DELETE FROM emails_cache WHERE uid = " + std::to_string(uid)));
    }
    fixture_.globals().reader().receipt_request_answered(0, false);
    // The info line is the last one an ignore writes, after the keyword's warning, so seeing it
    // means that the work is done.
    ASSERT_TRUE(wait_for([&] {
      for (const auto& l : logs.lines())
        if (l.starts_with("info accusé de lecture : ")) return true;
      return false;
    }, 30000)) << still_cached;
    settle(300);
    std::vector<std::string> lines;
    for (const auto& l : logs.lines())
      if (!l.starts_with("debug")) lines.push_back(l);
    // Exactly two lines, in this order: the keyword that could not be set, then the ignore itself.
    // A new fetch of the deleted message that failed would add a line here.
    ASSERT_EQ(lines.size(), 2U) << still_cached;
    EXPECT_TRUE(lines[0].starts_with("warning mot-clé $MDNSent non posé : ")) << lines[0];
    EXPECT_EQ(lines[1], "info accusé de lecture : ignoré");
    // Asked is the state from before the press: an ignore passes through neither a sending nor a
    // failed state. Only the text of the request goes away.
    EXPECT_EQ(row(0).receipt_status, app::ui::ReceiptState::Asked);
    EXPECT_TRUE(row(0).receipt_request_text.isEmpty()) << "answered";
    if (still_cached) {
      auto stored = core::storage::message_get(*db_, test::reader::kAccount, "INBOX", uid);
      // Both layers must hold a value before the message can be looked at: the result of the read,
      // and the message within it.
      ASSERT_TRUE(stored && *stored);
      EXPECT_TRUE((*stored)->mdnSent);
    }
  }
}

// In a conversation, only the message the user opened asks them to decide:
// an older message's request, seen in passing, offers nothing.
TEST_F(ReceiptHandlersTest, OnlyTheOpenedMessageOfAConversationOffersItsRequest) {
  fixture_.globals().language().set_language(1);
  std::vector<core::records::MailListItem> items;
  // Builds a thread of two, uids 201 and 202, where the second answers the first and arrives an
  // hour later (1796003600 and 1796007200). Both ask for a receipt, so only the way they are
  // opened can tell them apart.
  for (int n = 1; n <= 2; ++n) {
    const std::string id = "<q" + std::to_string(n) + "@x.org>";
    const std::string raw = "From: Bob <bob@x.org>\r\nTo: me@example.org\r\nSubject: CR\r\nMessage-ID: " + id +
                            "\r\n" + (n > 1 ? "In-Reply-To: <q1@x.org>\r\nReferences: <q1@x.org>\r\n" : "") +
                            "Disposition-Notification-To: bob@x.org\r\nDate: Tue, 01 Dec 2026 0" + std::to_string(n) +
                            ":30:00 +0000\r\nContent-Type: text/plain\r\n\r\nTexte.\r\n";
    const auto uid = static_cast<std::uint32_t>(200 + n);
    auto detail = core::mail::imap::parse_email_detail(uid, "INBOX", raw, true, false);
    ASSERT_TRUE(detail);
    core::records::MailListItem item;
    item.uid = uid;
    item.folder = "INBOX";
    item.messageId = id;
    item.fromName = "Bob";
    item.fromAddr = "bob@x.org";
    item.subject = "CR";
    item.receivedAt = 1796000000 + n * 3600;
    item.seen = true;
    if (n > 1) {
      item.inReplyTo = "<q1@x.org>";
      item.references = {"<q1@x.org>"};
    }
    // Each message is stored twice over, as a list row and as a full message: the rows let the
    // thread be formed, and the full text lets the older message be unfolded without a server.
    ASSERT_TRUE(core::storage::envelopes_upsert(*db_, test::reader::kAccount, "INBOX", item));
    ASSERT_TRUE(core::storage::messages_store_full(*db_, test::reader::kAccount, "INBOX", *detail));
    items.push_back(item);
  }
  ASSERT_TRUE(core::storage::assign_conversations(*db_, test::reader::kAccount));
  // The opened item needs the thread id that assign_conversations has just given it; it is looked
  // up by uid 202, and is the first half of the pair found there.
  auto sizes = core::storage::thread_sizes(*db_, test::reader::kAccount, "INBOX", {202});
  ASSERT_TRUE(sizes && sizes->count(202));
  app::reader::OpenRequest r;
  r.item = items.back();
  r.item.threadId = sizes->at(202).first;
  r.account_id = test::reader::kAccount;
  r.own_addresses = {"me@example.org"};
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] {
    if (row_count() != 2) return false;
    for (int i = 0; i < 2; ++i)
      if (row(i).full_view && !row(i).receipt_request_text.isEmpty()) return true;
    return false;
  })) << "the opened message offers its request";
  // The older message unfolded, its own request read.
  const int older = row(0).full_view ? 1 : 0;
  if (!row(older).expanded) fixture_.globals().reader().toggle_entry_expanded(older);
  // The check at the end means something only once the older message is loaded, because a message
  // still folded has had no chance to offer its request.
  ASSERT_TRUE(wait_for([&] { return row(older).expanded && row(older).load_state == app::ui::MessageLoadState::Loaded; }));
  EXPECT_TRUE(row(older).detail_rows.toList().isEmpty()) << "the messages of a conversation show no details";
  settle(200);
  // Exactly the row in full view may offer a request. For that row both sides are false, and for
  // the older one both are true.
  for (int i = 0; i < row_count(); ++i)
    EXPECT_EQ(row(i).receipt_request_text.isEmpty(), !row(i).full_view) << "row " << i;
}

// The reader's receipt buttons act only on the interface's thread, and
// not at all once the receipts' handlers are gone.
TEST_F(ReceiptHandlersTest, ButtonsActOnlyOnTheInterfacesThreadWhileTheHandlersLive) {
  const std::string id = "<sent9@example.org>";
  const auto uid = store(test::reader::sample_message("Plan", "sent9@example.org"), true);
  ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, test::reader::kAccount, id, "carol@x.org", "failed", "5.1.1",
                                                    std::nullopt, 150));
  open_with_id(uid, id);
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).delivery_kind == 1; })) << "no delivery status";
  // The thread is joined before anything is checked, so the presses have been made and the row is
  // read on the test's own thread again.
  std::thread([&] {
    fixture_.globals().reader().acknowledge_delivery_status(0);
    fixture_.globals().reader().fix_address_and_resend(0);
  }).join();
  EXPECT_FALSE(row(0).delivery_acknowledged);
  EXPECT_TRUE(opened_.empty());
  // The reader outlives the receipt handlers here, so the presses that follow must find no handler
  // left instead of calling into a destroyed one.
  receipts_.reset();
  fixture_.globals().reader().acknowledge_delivery_status(0);
  fixture_.globals().reader().fix_address_and_resend(0);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ReceiptHandlersTest, ABounceIsSentAgainToTheRecipientsItMissed) {
  fixture_.globals().language().set_language(1);
  const std::string id = "<sent2@example.org>";
  const auto uid = store(test::reader::sample_message("Plan", "sent2@example.org"), true);
  // Four recipients with three outcomes: carol and dan failed, bob was delivered and erin is only
  // delayed. Only the two failures belong in the new draft, as bob has the message and erin's
  // server may still take it.
  for (const auto& [who, action] : {std::pair{"carol@x.org", "failed"}, std::pair{"bob@x.org", "delivered"},
                                    std::pair{"dan@x.org", "failed"}, std::pair{"erin@x.org", "delayed"}})
    ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, test::reader::kAccount, id, who, action, "5.1.1",
                                                      std::nullopt, 150));
  open_with_id(uid, id);
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).delivery_kind == 1; })) << "no delivery status";
  EXPECT_TRUE(row(0).can_fix_address);
  // While the composer is open a press must do nothing at all; it is not kept for later, since
  // only one draft exists after the two presses below.
  composer_open_ = true;
  fixture_.globals().reader().fix_address_and_resend(0);
  EXPECT_TRUE(opened_.empty()) << "an open draft is kept";
  composer_open_ = false;
  // Row 3 does not exist, so the single draft expected comes from the press on row 0.
  fixture_.globals().reader().fix_address_and_resend(3);
  fixture_.globals().reader().fix_address_and_resend(0);
  ASSERT_EQ(opened_.size(), 1U);
  // The recipients keep the order in which their reports were stored, with bob and erin left out.
  EXPECT_EQ(opened_[0].to, (std::vector<std::string>{"carol@x.org", "dan@x.org"}));
  EXPECT_EQ(opened_[0].subject, "Plan");
  EXPECT_EQ(opened_[0].account_id, test::reader::kAccount);
  EXPECT_EQ(opened_[0].from_address, "me@example.org");
  EXPECT_FALSE(opened_[0].body.empty());
  fixture_.globals().reader().acknowledge_delivery_status(0);
  EXPECT_FALSE(row(0).can_fix_address) << "put away with the failure";
}

// The account's row is gone from the window: no draft without a sender.
TEST_F(ReceiptHandlersTest, ABounceOfAGoneAccountOpensNoDraft) {
  fixture_.globals().language().set_language(1);
  const std::string id = "<sent5@example.org>";
  const auto uid = store(test::reader::sample_message("Plan", "sent5@example.org"), true);
  ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, test::reader::kAccount, id, "carol@x.org", "failed", "5.1.1",
                                                    std::nullopt, 150));
  open_with_id(uid, id);
  // The account is cleared only after the resend is on offer, so the press is refused when the
  // draft is made up and not because the button was missing.
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).can_fix_address; })) << "no failed delivery";
  // The borrow lasts for this statement only and is over before the press, which needs the same
  // state.
  app::state::ui_state().borrow_mut()->accounts.clear();
  fixture_.globals().reader().fix_address_and_resend(0);
  settle(200);
  EXPECT_TRUE(opened_.empty());
}

// A delivery report the server sent back (tests/data/receipts), stored as
// the inbox scan stores it: the sent message's row names each recipient
// with what became of the delivery. A report on a message another address
// sent is not taken.
TEST_F(ReceiptHandlersTest, AReportFromTheServerGivesEachRecipientsStatus) {
  {
    auto ui = app::state::ui_state().borrow_mut();
    ui->accounts = {{test::reader::kAccount, "alice@example.org"}};
  }
  fixture_.globals().language().set_language(1);
  const auto uid = store("From: alice@example.org\r\nTo: bob@example.com, carol@example.com\r\nSubject: News\r\n"
                         "Message-ID: <sent-42@example.org>\r\nDate: Tue, 01 Jul 2025 09:00:00 +0000\r\n"
                         "Content-Type: text/plain; charset=utf-8\r\n\r\nHello\r\n",
                         true);
  std::stringstream report;
  // Read in binary so that the line endings reach the parser as they are in the file. The
  // temporary stream lives until the end of the statement, long enough for its buffer to be
  // copied.
  report << std::ifstream(test::test_data("receipts/dsn_two_groups.eml"), std::ios::binary).rdbuf();
  namespace reports = core::commands::reports;
  // The same report is tried first with an address that did not send the message and must be
  // turned down, then with the real sender's.
  EXPECT_FALSE(reports::store_local_message_extras(*db_, test::reader::kAccount, "someone@example.org", report.str(), "dsn"));
  ASSERT_TRUE(reports::store_local_message_extras(*db_, test::reader::kAccount, "alice@example.org", report.str(), "dsn"));
  open_with_id(uid, "<sent-42@example.org>", "alice@example.org", "alice@example.org");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).delivery_kind == 1; })) << "no delivery status";
  EXPECT_TRUE(row(0).delivery_failed);
  // The label names only bob, whose delivery failed, and one failure is enough to give the whole
  // row the failed kind. Carol's delivery is still being retried, so she appears in the lines
  // alone.
  EXPECT_EQ(row(0).delivery_label.toStdString(), "Not delivered to bob@example.com");
  EXPECT_EQ(row(0).delivery_lines.toStdString(),
            "bob@example.com: address does not exist\n"
            "carol@example.com: recipient's server unreachable, retrying");
  EXPECT_TRUE(row(0).can_fix_address);
}

// A sent message with a file whose content cannot be read again (the
// account's server does not answer here): no draft without the file, the
// failure said once.
TEST_F(ReceiptHandlersTest, AResendThatCannotBringTheFilesOpensNoDraft) {
  fixture_.globals().language().set_language(1);
  const std::string id = "<sent3@example.org>";
  const auto uid = store("From: me@example.org\r\nTo: carol@x.org\r\nSubject: Plan\r\nMessage-ID: " + id +
                         "\r\nDate: Tue, 01 Dec 2026 09:30:00 +0000\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                         "See the plan.\r\n--b\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
                         "Content-Disposition: attachment; filename=\"plan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                         "\r\nJVBERi0xLjQK\r\n--b--\r\n",
                         true);
  ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, test::reader::kAccount, id, "carol@x.org", "failed", "5.1.1",
                                                    std::nullopt, 150));
  open_with_id(uid, id);
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).can_fix_address; })) << "no failed delivery";
  // The second press arrives while the first is still trying to read the file again and must not
  // start another reading; one toast in the end proves it.
  fixture_.globals().reader().fix_address_and_resend(0);
  fixture_.globals().reader().fix_address_and_resend(0);
  ASSERT_TRUE(wait_for([&] { return !toasts_.empty(); }, 20000));
  settle(200);
  EXPECT_TRUE(opened_.empty());
  ASSERT_EQ(toasts_.size(), 1U) << "one reading at a time";
  EXPECT_EQ(toasts_[0].rfind("Could not resend: ", 0), 0U) << toasts_[0];
}

// The draft's text is the message's text as a reply quotes it: an HTML-only
// message is sent again with its text, not empty.
TEST(ResendDraft, TextOfTheMessage) {
  // The cases cover a plain text, whose final line break is dropped, a message with HTML only, and
  // a text part of nothing but blanks, which counts as missing so that the HTML is used.
  struct Case {
    std::optional<std::string> text, html;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"Plain words.\r\n", std::nullopt, "Plain words."},
      {std::nullopt, "<p>Only <b>HTML</b> here.</p>", "Only HTML here."},
      {"  \n", "<p>Blank text part.</p>", "Blank text part."},
  };
  for (const auto& c : cases) {
    core::records::MailDetail m;
    m.subject = "Plan";
    m.bodyText = c.text;
    m.bodyHtml = c.html;
    const auto draft = app::receipts::resend_draft(m, "acc", "me@example.org", {"carol@x.org"});
    EXPECT_EQ(draft.body, c.body) << c.html.value_or(c.text.value_or(""));
    // A new draft holds the same text in both fields, so that it starts out as unchanged.
    EXPECT_EQ(draft.initial_body, draft.body);
    EXPECT_EQ(draft.subject, "Plan");
    EXPECT_EQ(draft.to, (std::vector<std::string>{"carol@x.org"}));
  }
}

TEST(ResendDraft, OnlyFailedReportsCount) {
  // A null summary, for a message with nothing stored about it, gives an empty list.
  EXPECT_TRUE(app::receipts::failed_recipients(nullptr).empty());
  core::storage::ReceiptSummary r;
  // Of the five reports only a and d count. "Failed" with a capital is not the stored word
  // "failed", "delayed" is not final, and a report without an address leaves no one to write to.
  r.deliveries = {{"a@x.org", "failed", "5.1.1", std::nullopt, 1}, {"b@x.org", "Failed", "5.1.1", std::nullopt, 2},
                  {"c@x.org", "delayed", "4.4.7", std::nullopt, 3}, {"", "failed", "5.1.1", std::nullopt, 4},
                  {"d@x.org", "failed", "5.2.2", std::nullopt, 5}};
  EXPECT_EQ(app::receipts::failed_recipients(&r), (std::vector<std::string>{"a@x.org", "d@x.org"}));
}

}  // namespace
}  // namespace kelv::test::receipts
