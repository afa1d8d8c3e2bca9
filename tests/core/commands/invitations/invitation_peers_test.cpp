// Invitations, their answers and emoji reactions against the SMTP sink and a
// private Dovecot: what reaches the sink, what is kept, and how the answers
// and reactions that arrive as mail are read in bounded batches.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/commands/invitations/invitation_answers.h"
#include "core/commands/invitations/message_extras.h"
#include "core/commands/invitations/reactions.h"
#include "core/commands/send/prepared_send.h"
#include "core/commands/shell_files.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/mime/parsed.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/features_fixture.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/script_peer.h"

namespace kelv::core::commands::invitations {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using records::SentCopyOutcome;
using test::DovecotServer;
using test::read_file;

// Builds an invitation from Bob, the organiser, to Alice. The method stands both in the
// Content-Type and in the calendar body. It is also part of the Message-ID, so a REQUEST and a
// CANCEL for one event are two distinct messages. The event runs from 09:00 to 10:00 UTC on 20
// December 2026; the answer test checks these times as epoch seconds.
std::string invitation(const std::string& method, const std::string& uid, int sequence) {
  return "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: Point d'équipe\r\n"
         "Message-ID: <inv-" + uid + "-" + method + "@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/calendar; charset=utf-8; method=" + method + "\r\n\r\n"
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Test//EN\r\nMETHOD:" + method + "\r\n"
         "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSEQUENCE:" + std::to_string(sequence) + "\r\n"
         "DTSTAMP:20261201T080000Z\r\nDTSTART:20261220T090000Z\r\nDTEND:20261220T100000Z\r\n"
         "SUMMARY:Point d'équipe\r\nORGANIZER;CN=Bob:mailto:bob@example.org\r\n"
         "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.test\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// An accepted reply from guest number n. Address and Message-ID both depend on n, so each number
// counts as another attendee answering the same event.
std::string calendar_reply(int n, const std::string& uid) {
  const std::string who = "guest" + std::to_string(n) + "@example.org";
  return "From: <" + who + ">\r\nTo: alice@example.test\r\nSubject: Accepted: Point\r\n"
         "Message-ID: <reply-" + std::to_string(n) + "@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/calendar; charset=utf-8; method=REPLY\r\n\r\n"
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Test//EN\r\nMETHOD:REPLY\r\n"
         "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSEQUENCE:0\r\nDTSTAMP:20261201T080000Z\r\n"
         "ORGANIZER:mailto:alice@example.test\r\n"
         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:" + who + "\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// One account connected to two live servers: an IMAP server that holds its folders and an SMTP
// sink that writes what it accepts to disk. The commands run on the same database the tests query,
// so a test can compare what left, what the server keeps and what was stored.
class InvitationPeers : public test::features::FeaturesTest {
 protected:
  void SetUp() override {
    FeaturesTest::SetUp();
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    // OpenSSL reads its trusted certificates from this file, which lets the IMAP client accept the
    // private server's certificate. It has to be set before the first connection.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    fs::create_directories(dir.path() / "pki");
    // The sink gets a certificate of its own, which is not in the file above. The client accepts
    // it through the pinned fingerprint in the send options.
    pki_ = test::make_test_pki(dir.path() / "pki");
    ASSERT_FALSE(pki_.self_signed_cert.empty());
    out_ = dir.path() / "sink";
    fs::create_directories(out_);
    smtp_ = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user, "--password",
        DovecotServer::password, "--tls", "implicit", "--cert", pki_.self_signed_cert.string(), "--key",
        pki_.self_signed_key.string()});
    // Port 0 means the sink did not come up; the account below needs the real port.
    ASSERT_NE(smtp_->port(), 0);
    lang::set_ui_lang(1);

    app_ = std::make_shared<state::AppState>(dir.path() / "app");
    // The application state works on the fixture's database, so rows added with the fixture's
    // helpers are visible to the commands, and the other way round.
    ASSERT_TRUE(app_->db->publish(db));
    account_.id = "a1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    account_.smtpHost = "localhost";
    account_.smtpPort = smtp_->port();
    store_account(account_);
    options_.smtp_pinned_cert_sha256 = pki_.self_signed_sha256;
    // The commands ask this callback for the password, so the account record itself holds none.
    options_.credentials = [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{DovecotServer::password}};
    };
  }
  // Puts the interface language back to the value 0, so that later tests do not run with the one
  // chosen in SetUp.
  void TearDown() override { lang::set_ui_lang(0); }

  // Replaces the account under the same id. The old row is deleted first, which lets a test store
  // a POP3 variant of "a1" halfway through; on the first call there is nothing to delete, so that
  // result is ignored.
  void store_account(const records::Account& a) {
    (void)storage::account_delete(*db, a.id);
    auto r = storage::account_insert(*db, a);
    ASSERT_TRUE(r) << r.error().text();
  }

  // Runs a coroutine to its end on the calling thread's behalf and hands back its value, so that
  // tests read as plain sequential code. The check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  template <class T>
  T run(asio::awaitable<T> task) {
    auto r = shim::block_on([&]() -> asio::awaitable<T> { co_return co_await std::move(task); });
    EXPECT_TRUE(r.has_value());
    return std::move(*r);
  }

  // Appends each message to `folder` (created when missing); UIDs follow
  // from 1 in a new folder.
  void put(const std::string& folder, const std::vector<std::string>& messages) {
    // The coroutine reaches its captures through the lambda object, which is a temporary. That
    // works because run blocks until the coroutine has finished, within the same full expression;
    // storing the task and running it later would leave it with dangling captures.
    auto ok = run([&]() -> asio::awaitable<bool> {
      auto c = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account_), cred_);
      if (!c) co_return false;
      // INBOX exists on any IMAP server. For another folder the result is ignored, since it may
      // already be there; a real problem shows up in the append that follows.
      if (folder != "INBOX") (void)co_await c->create(folder, 5s);
      for (const auto& m : messages)
        if (!co_await c->append(folder, "", std::nullopt, m, 5s)) co_return false;
      (void)co_await c->logout(5s);
      co_return true;
    }());
    // A failed ASSERT leaves this helper, not the test that called it, which then goes on with the
    // messages missing.
    ASSERT_TRUE(ok);
  }

  // Asks the server itself, not the cache. A failed connection or search also gives an empty list,
  // so a check on the result should expect a count above zero.
  std::vector<std::uint32_t> uids_in(const std::string& folder) {
    return run([&]() -> asio::awaitable<std::vector<std::uint32_t>> {
      auto c = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account_), cred_);
      if (!c) co_return std::vector<std::uint32_t>{};
      (void)co_await c->select(folder, 5s);
      auto uids = co_await c->uid_search("ALL", 5s);
      (void)co_await c->logout(5s);
      co_return uids ? *uids : std::vector<std::uint32_t>{};
    }());
  }

  // A cached message of `kind` whose body was never read.
  void add_pending(const std::string& kind, const std::string& folder, std::int64_t uid, std::int64_t received_at,
                   const std::optional<std::string>& in_reply_to = std::nullopt,
                   const std::optional<std::string>& from = std::nullopt) {
    // Just the cache row is written, with no row in mail_extras. The absence of that row is what
    // makes a message pending, and the tests count rows there to see what has been read.
    test::features::Msg m;
    m.folder = folder;
    m.uid = uid;
    m.received_at = received_at;
    m.kind = kind;
    m.from_addr = from;
    add(m);
    // The reply target is written by a separate update and stored exactly as given, angle brackets
    // included.
    if (in_reply_to)
      sql("UPDATE emails_cache SET in_reply_to = ?1 WHERE folder = ?2 AND uid = ?3", *in_reply_to, folder, uid);
  }

  // Counts captured messages by their numbered files, starting at 1.json and stopping at the first
  // number that is absent.
  int delivered() {
    int n = 0;
    while (fs::exists(out_ / (std::to_string(n + 1) + ".json"))) ++n;
    return n;
  }
  // The message as the sink received it; the .json file of the same number holds the envelope with
  // the recipients.
  std::string eml(int n) { return read_file(out_ / (std::to_string(n) + ".eml")); }
  std::string envelope(int n) { return read_file(out_ / (std::to_string(n) + ".json")); }
  // Every part's body of a captured message, decoded, one after the other.
  std::string decoded(int n) {
    // A body may travel in a transfer encoding such as base64, where a search of the raw message
    // would miss the text, so the parts are decoded first.
    auto m = mail::mime::parse_message(eml(n));
    EXPECT_TRUE(m);
    std::string out;
    if (m)
      for (const auto& p : (*m)->parts) out += p.body + "\n";
    return out;
  }

  // Members are destroyed in reverse order, so the application state goes away before the sink and
  // the IMAP server it talks to.
  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  // Used by the helpers that connect directly; the commands get theirs through the callback in
  // options_.
  const mail::imap::SessionCredential cred_{mail::imap::SessionCredential::Password{DovecotServer::password}};
  test::TestPki pki_;
  fs::path out_;
  std::unique_ptr<test::ScriptPeer> smtp_;
  std::shared_ptr<state::AppState> app_;
  records::Account account_;
  send::SendOptions options_;
};

TEST_F(InvitationPeers, RequestAndCancelReachEveryAttendeeOnce) {
  records::NewEvent event;
  event.uid = "evt-42@kelvaran";
  event.title = "Revue trimestrielle";
  event.startUtc = 1798000000;
  event.endUtc = 1798003600;
  event.attendees = {{"bob@example.org", std::string("Bob")}, {"carol@example.org", std::nullopt},
                     {"dave@example.org", std::nullopt}};

  auto request = run(send::send_calendar_invitation(*app_, "a1", event, "REQUEST", options_));
  ASSERT_TRUE(request) << request.error().text();
  EXPECT_EQ(*request, SentCopyOutcome::Saved);
  // The cancellation is a later version of the same event: the UID stays and the sequence goes
  // from 0 to 1.
  event.sequence = 1;
  auto cancel = run(send::send_calendar_invitation(*app_, "a1", event, "CANCEL", options_));
  ASSERT_TRUE(cancel) << cancel.error().text();
  // Three attendees but one delivery for each call: both envelopes name all three, so nobody is
  // mailed twice.
  ASSERT_EQ(delivered(), 2);
  for (int n : {1, 2}) {
    for (const char* a : {"bob@example.org", "carol@example.org", "dave@example.org"})
      EXPECT_NE(envelope(n).find(a), std::string::npos) << n << " " << a;
    EXPECT_NE(decoded(n).find("UID:evt-42@kelvaran"), std::string::npos);
  }
  EXPECT_NE(decoded(1).find("METHOD:REQUEST"), std::string::npos);
  EXPECT_NE(decoded(2).find("METHOD:CANCEL"), std::string::npos);
  // Both copies are on the server, which is what the outcome Saved stands for.
  EXPECT_EQ(uids_in("Sent").size(), 2u);

  // Refused before anything is built or sent.
  auto lower = run(send::send_calendar_invitation(*app_, "a1", event, "request", options_));
  // The method is matched in capitals only, and the error repeats the refused value.
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error().text(), "invalid: request");
  // One invalid attendee refuses the whole event, and the three valid ones are not mailed either.
  auto bad_attendee = event;
  bad_attendee.attendees.push_back({"not an address", std::nullopt});
  EXPECT_FALSE(run(send::send_calendar_invitation(*app_, "a1", bad_attendee, "REQUEST", options_)));
  EXPECT_FALSE(run(send::send_calendar_invitation(*app_, "nope", event, "REQUEST", options_)));
  // Still 2: none of the three refused calls reached the sink.
  EXPECT_EQ(delivered(), 2);

  // A POP3 account keeps its copy locally.
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  // Sending still goes through SMTP, so the sink counts a third message; what differs is where the
  // copy is kept.
  auto local = run(send::send_calendar_invitation(*app_, "a1", event, "REQUEST", options_));
  ASSERT_TRUE(local) << local.error().text();
  EXPECT_EQ(*local, SentCopyOutcome::Local);
  EXPECT_EQ(delivered(), 3);
}

TEST_F(InvitationPeers, PreparedMessageAddressesAreCheckedBeforeSending) {
  const std::string bytes = "From: alice@example.test\r\nTo: bob@example.org\r\nSubject: x\r\n\r\nx\r\n";
  auto credential = mail::imap::SessionCredential{mail::imap::SessionCredential::Password{DovecotServer::password}};
  // The recipients are checked as a whole before sending. The first address is valid, yet nothing
  // is delivered, because a message must not reach some recipients and then fail on another.
  auto bad = run(send::send_prepared_message(*app_, account_, credential,
                                             {"<p1@example.test>", {"bob@example.org", "bad address"}, bytes},
                                             options_));
  ASSERT_FALSE(bad);
  // The text names the offending address and then the reason, so a user with many recipients can
  // find it.
  EXPECT_TRUE(bad.error().text().starts_with("invalid: bad address : ")) << bad.error().text();
  EXPECT_EQ(delivered(), 0);
  auto ok = run(send::send_prepared_message_to(*app_, account_, credential, "bob@example.org", "<p1@example.test>",
                                               bytes, options_));
  ASSERT_TRUE(ok) << ok.error().text();
  ASSERT_EQ(delivered(), 1);
  // The message id is passed next to the bytes, which hold no such header, and none is added on
  // the way out.
  EXPECT_EQ(eml(1), bytes) << "the bytes go out unchanged";
}

TEST_F(InvitationPeers, AnsweringTwiceKeepsOneRowAndOnlyRequestsAreAnswered) {
  // In a new mailbox these get UIDs 1 and 2: an invitation, and the cancellation of the same
  // event.
  put("INBOX", {invitation("REQUEST", "evt-7@example.org", 0), invitation("CANCEL", "evt-7@example.org", 1)});

  auto first = run(answer_invitation(*app_, "a1", "INBOX", 1, "accepted", options_));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, SentCopyOutcome::Saved);
  ASSERT_EQ(delivered(), 1);
  // The answer goes to the organiser named in the calendar data.
  EXPECT_NE(envelope(1).find("bob@example.org"), std::string::npos);
  EXPECT_NE(decoded(1).find("PARTSTAT=ACCEPTED"), std::string::npos);
  EXPECT_EQ(text_of("SELECT partstat FROM calendar_answers WHERE account_id = 'a1' AND event_uid = ?1",
                    std::string("evt-7@example.org")),
            "ACCEPTED");

  // A changed answer is mailed again but overwrites the stored row. The word is accepted in either
  // case and kept in capitals: "Declined" becomes DECLINED.
  auto second = run(answer_invitation(*app_, "a1", "INBOX", 1, "Declined", options_));
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM calendar_answers"), "1");
  EXPECT_EQ(text_of("SELECT partstat FROM calendar_answers"), "DECLINED");

  // Message 2 carries calendar data for a known event, but its method is CANCEL, and there is
  // nothing to answer in that.
  auto cancelled = run(answer_invitation(*app_, "a1", "INBOX", 2, "accepted", options_));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().text(), "invalid: this message is not an invitation");
  auto unknown_answer = run(answer_invitation(*app_, "a1", "INBOX", 1, "maybe", options_));
  ASSERT_FALSE(unknown_answer);
  EXPECT_EQ(unknown_answer.error().text(), "invalid: cannot reply: invalid organizer or answer");
  // Two deliveries for the two valid answers; the cancellation and the unknown word were refused
  // before sending.
  EXPECT_EQ(delivered(), 2);

  // The user's own answer is what the invitation view shows as theirs.
  auto view = run(invitation_replies(*app_, "a1", "evt-7@example.org", ShownInvitation{"INBOX", 1}, options_));
  ASSERT_TRUE(view) << view.error().text();
  // The later answer is shown, not the first one.
  EXPECT_EQ(view->mine, "DECLINED");
  EXPECT_FALSE(view->previous) << "sequence 0 has no earlier version";
  // The version answered is remembered with the answer: its sequence and times.
  ASSERT_TRUE(view->answered);
  EXPECT_EQ(view->answered->sequence, 0u);
  ASSERT_TRUE(view->answered->start && view->answered->end);
  // 20 December 2026, 09:00 UTC, as written in DTSTART; the end lies 3600 seconds later.
  EXPECT_EQ(view->answered->start->utc, 1797757200);
  EXPECT_EQ(view->answered->end->utc, 1797760800);
  // Both answers were to sequence 0, so they share one remembered version.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM calendar_answered_versions"), "1");
}

// Once the reply to the organiser has left, a store that refuses to keep
// the answer does not turn the call into a failure: the user would answer
// a second time.
TEST_F(InvitationPeers, AnAnswerSentButNotRememberedStillSucceeds) {
  put("INBOX", {invitation("REQUEST", "evt-6@example.org", 0)});
  // The trigger makes each insert into the answers table fail, as a full disk would, while sending
  // and the server's Sent folder go on working.
  sql("CREATE TRIGGER refuse_answers BEFORE INSERT ON calendar_answers BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  auto r = run(answer_invitation(*app_, "a1", "INBOX", 1, "accepted", options_));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, SentCopyOutcome::Saved);
  // One message left and no row was kept: the reply really was sent, and the success above does
  // not hide a stored answer.
  EXPECT_EQ(delivered(), 1);
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM calendar_answers"), "0");
}

TEST_F(InvitationPeers, ACachedMessageIsReadAgainOnlyForAnUnreadCalendarAttachment) {
  // The two messages have the same content, so a different outcome can come only from what the
  // cache says about them.
  put("INBOX", {invitation("REQUEST", "evt-8@example.org", 0), invitation("REQUEST", "evt-8@example.org", 0)});
  // Both cached without their extras: the first lists a calendar file, the
  // second lists nothing.
  for (std::uint32_t uid : {1u, 2u}) {
    records::MailDetail d;
    d.uid = uid;
    d.folder = "INBOX";
    d.messageId = "inv-evt-8@example.org-REQUEST@example.org";
    // The listed calendar file tells the command that the message has calendar data the cache
    // lacks.
    if (uid == 1) {
      records::Attachment ics;
      ics.name = "invite.ics";
      ics.mime = "text/calendar";
      d.attachments.push_back(ics);
    }
    ASSERT_TRUE(storage::messages_store_full(*db, "a1", "INBOX", d));
    // Removes the extras row, if storing the message made one, so that both look like messages
    // cached without their calendar data.
    sql("DELETE FROM mail_extras WHERE uid = ?1", static_cast<std::int64_t>(uid));
  }
  // With an unread calendar file listed, the message is fetched again from the server, and the
  // answer goes through.
  auto reread = run(answer_invitation(*app_, "a1", "INBOX", 1, "tentative", options_));
  ASSERT_TRUE(reread) << reread.error().text();
  EXPECT_EQ(text_of("SELECT partstat FROM calendar_answers"), "TENTATIVE");
  // Nothing in the cached copy points to a calendar, so it is taken at its word and refused,
  // although the server's copy is an invitation.
  auto as_cached = run(answer_invitation(*app_, "a1", "INBOX", 2, "tentative", options_));
  ASSERT_FALSE(as_cached);
  EXPECT_EQ(as_cached.error().text(), "invalid: this message is not an invitation");
  // One delivery, for the message that was read again.
  EXPECT_EQ(delivered(), 1);
}

TEST_F(InvitationPeers, PendingRepliesAreReadThirtyAtATime) {
  std::vector<std::string> replies;
  for (int n = 1; n <= 45; ++n) replies.push_back(calendar_reply(n, "evt-9@example.org"));
  put("Replies", replies);
  // The times run from 1001 to 1045, so a higher UID is a newer message. This order decides which
  // replies fall into the first batch.
  for (int n = 1; n <= 45; ++n) add_pending("calendar-reply", "Replies", n, 1000 + n);
  // One more, newest, that the server no longer has, and one, oldest, in a
  // folder the server does not have.
  add_pending("calendar-reply", "Replies", 99, 5000);
  add_pending("calendar-reply", "Lost", 1, 1);

  // The batch goes from the newest down: UID 99 first, then 45 down to 17, which makes 30. UIDs 16
  // to 1 and the message in "Lost" wait for the next call.
  auto first = run(invitation_replies(*app_, "a1", "evt-9@example.org", std::nullopt, options_));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM mail_extras WHERE folder = 'Replies'"), "30");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM mail_extras WHERE folder = 'Replies' AND uid = 99"), "1")
      << "the vanished message, newest, was read first and is never fetched again";
  // Thirty messages were handled, but the vanished one holds no answer, which leaves 29.
  EXPECT_EQ(first->replies.size(), 29u);

  auto second = run(invitation_replies(*app_, "a1", "evt-9@example.org", std::nullopt, options_));
  ASSERT_TRUE(second) << second.error().text();
  // The 16 remaining replies are read now: 30 + 16 = 46 rows, one of them for the vanished
  // message.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM mail_extras WHERE folder = 'Replies'"), "46");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM mail_extras WHERE folder = 'Lost'"), "0")
      << "a folder that cannot be selected stays pending; the others are read";
  // Replies stored by the first call are returned with the new ones, so the caller gets the full
  // list and not just the last batch.
  ASSERT_EQ(second->replies.size(), 45u);
  for (const auto& r : second->replies) EXPECT_EQ(r.partstat, "ACCEPTED") << r.email;

  // Nothing is left: a third call reads nothing and keeps what is stored.
  auto third = run(invitation_replies(*app_, "a1", "evt-9@example.org", std::nullopt, options_));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->replies.size(), 45u);
  // Reading the replies leaves them on the server.
  EXPECT_EQ(uids_in("Replies").size(), 45u);
}

TEST_F(InvitationPeers, ASixthReactionDropsTheOldest) {
  put("INBOX", {"From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: Photos\r\n"
                "Message-ID: <photos@example.org>\r\n\r\nVoici les photos.\r\n"});
  // Seven calls with six different emoji: the fourth repeats the first, and the second has blanks
  // around it that must be trimmed.
  const std::vector<std::string> emoji{"👍", "  ❤️ ", "😂", "👍", "🎉", "😮", "🙏"};
  std::vector<storage::ReactionEntry> last;
  for (const auto& e : emoji) {
    auto r = run(react_to_message(*app_, "a1", "INBOX", 1, e, options_));
    ASSERT_TRUE(r) << e << ": " << r.error().text();
    // Each call returns the reactions to the message as they stand after it; the last list is
    // checked below.
    last = std::move(*r);
  }
  // The repeated emoji leaves the list as it was but is still sent, hence 7 messages and not 6.
  ASSERT_EQ(delivered(), 7) << "every change sends the whole list again";
  EXPECT_NE(envelope(7).find("bob@example.org"), std::string::npos);
  // "👍" was first and is dropped by the sixth different emoji.
  const std::vector<std::string> kept{"❤️", "😂", "🎉", "😮", "🙏"};
  // After the sixth call the list holds five: thumbs up, heart, laughing, party, surprised. The
  // seventh adds a new one and pushes out the first.
  EXPECT_EQ(text_of("SELECT emoji FROM reactions_sent WHERE account_id = 'a1' AND target_id = 'photos@example.org'"),
            R"(["❤️","😂","🎉","😮","🙏"])");
  const std::string sent = decoded(7);
  EXPECT_EQ(sent.find("👍"), std::string::npos);
  for (const auto& e : kept) EXPECT_NE(sent.find(e), std::string::npos) << e;
  // One entry for each sender, holding that sender's whole list, not one entry for each emoji.
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].emoji, kept);
  EXPECT_EQ(last[0].fromAddr, DovecotServer::user);

  // The id is given with angle brackets here and stored without them; both forms must find the
  // same message.
  auto shown = run(message_reactions(*app_, "a1", {"<photos@example.org>"}, options_));
  ASSERT_TRUE(shown) << shown.error().text();
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].emoji, kept);
}

// Once the reaction has left, a store that refuses to remember it does not
// turn the call into a failure: the user would send it a second time.
TEST_F(InvitationPeers, AReactionSentButNotRememberedStillSucceeds) {
  put("INBOX", {"From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: Photos\r\n"
                "Message-ID: <photos@example.org>\r\n\r\nVoici les photos.\r\n"});
  // Makes storing the reaction fail after it was sent, in the same way as for the answers above.
  sql("CREATE TRIGGER refuse_reactions BEFORE INSERT ON reactions_sent BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  auto r = run(react_to_message(*app_, "a1", "INBOX", 1, "👍", options_));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(delivered(), 1);
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM reactions_sent"), "0");
  // The returned list comes from the store and not from what was just sent, so it is empty even
  // though the call succeeded.
  EXPECT_TRUE(r->empty()) << "what the store holds is returned";
}

TEST_F(InvitationPeers, AReactionScanForOneMessageLeavesOthersPending) {
  // A reaction is a plain text mail marked by its Content-Disposition; In-Reply-To names the
  // message it belongs to.
  const auto reaction = [](int n, const std::string& target, const std::string& emoji) {
    return "From: <guest" + std::to_string(n) + "@example.org>\r\nTo: alice@example.test\r\nSubject: Re\r\n"
           "Message-ID: <r" + std::to_string(n) + "@example.org>\r\nIn-Reply-To: <" + target + ">\r\n"
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Disposition: reaction\r\n\r\n" + emoji + "\r\n";
  };
  put("INBOX", {reaction(1, "a@example.org", "👍"), reaction(2, "b@example.org", "🎉")});
  // The cached target has angle brackets and the id asked for below has none, so the match must
  // not depend on them.
  add_pending("reaction", "INBOX", 1, 101, "<a@example.org>");
  add_pending("reaction", "INBOX", 2, 102, "<b@example.org>");
  auto shown = run(message_reactions(*app_, "a1", {"a@example.org"}, options_));
  ASSERT_TRUE(shown) << shown.error().text();
  // Both reactions are on the server and pending, but the cached In-Reply-To picks out the first
  // before anything is fetched.
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].emoji, std::vector<std::string>{"👍"});
  EXPECT_EQ((*shown)[0].fromAddr, "guest1@example.org");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM mail_extras WHERE uid = 2"), "0") << "the other reaction stays pending";
}

TEST_F(InvitationPeers, Pop3ReactionsAreReadFromTheirLocalCopies) {
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  const std::string raw =
      "From: <guest1@example.org>\r\nMessage-ID: <r1@example.org>\r\nIn-Reply-To: <a@example.org>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: reaction\r\n\r\n"
      "👍\r\n";
  // Just UID 1 gets a local copy. Nothing is placed on the IMAP server in this test, so the
  // reaction found below can come only from this store.
  ASSERT_TRUE(storage::local_message_put(*db, "a1", "INBOX", 1,
                                         {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}));
  add_pending("reaction", "INBOX", 1, 101, "<a@example.org>", "guest1@example.org");
  add_pending("reaction", "INBOX", 2, 102, "<a@example.org>", "guest2@example.org");  // no local copy
  auto shown = run(message_reactions(*app_, "a1", {"a@example.org"}, options_));
  ASSERT_TRUE(shown) << shown.error().text();
  // The second message matches the target as well, but without a copy there is no emoji to show,
  // and the call still succeeds.
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].emoji, std::vector<std::string>{"👍"});
  // Both messages get a row, the one without a copy too; otherwise each later call would try it
  // again.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM mail_extras"), "2") << "the missing copy is not looked for again";
}

// The list rules without any server: blanks are trimmed, a new emoji goes to the end, and at most
// five are kept.
TEST(OwnReactions, ListRules) {
  struct Case {
    std::vector<std::string> list;
    const char* emoji;
    std::vector<std::string> want;
  };
  // In the third case "f" is the sixth, so "a" drops out. In the last, "c" is already in a full
  // list: it keeps its place and nothing is dropped, so the search for a duplicate must come
  // before the limit is applied.
  const Case cases[] = {
      {{}, " 👍 ", {"👍"}},
      {{"👍"}, "👍", {"👍"}},
      {{"a", "b", "c", "d", "e"}, "f", {"b", "c", "d", "e", "f"}},
      {{"a", "b", "c", "d", "e"}, "c", {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases) EXPECT_EQ(with_reaction(c.list, c.emoji), c.want) << c.emoji;
}

}  // namespace
}  // namespace kelv::core::commands::invitations
