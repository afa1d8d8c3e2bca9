// The mail commands against a private Dovecot: what they send, what the
// server and the cache hold afterwards, and the events they emit.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <thread>

#include "core/commands/messages/action_queue.h"
#include "core/commands/messages/attachment_content.h"
#include "support/log_capture.h"
#include "support/closed_port.h"
#include "core/commands/messages/blocked_senders_sweep.h"
#include "core/commands/messages/cache_upkeep.h"
#include "core/commands/messages/draft_check.h"
#include "core/commands/messages/reply_drafts.h"
#include "core/commands/messages/server_drafts.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/message_open.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/reply_drafts.h"
#include "shim/clock.h"
#include "core/commands/run_command.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::messages {
namespace {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;
using test::DovecotServer;

using test::run;

// Builds a raw message with CRLF line ends. `extra` holds whole header lines, and each must end in
// CRLF: the "\r\n" that follows is then the blank line closing the headers. A caller that passes a
// multipart Content-Type appends its parts to the result; "body of ..." then stands before the
// first boundary, where MIME readers pass over it.
std::string message(const std::string& id, const std::string& subject, const std::string& extra = {},
                    const std::string& from = "Bob <bob@example.org>") {
  return "From: " + from + "\r\nTo: alice@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         ">\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n" + extra + "\r\nbody of " + subject + "\r\n";
}

// Gives each test its own server, temporary directory and cache, so a folder's first appended
// message has UID 1 and the tests can name UIDs outright. Commands run against the app state,
// while the helpers look at the server and the cache directly.
class MessageCommands : public ::testing::Test {
 protected:
  // The order counts: the certificate and the keyring backend must be in place before add_account
  // stores a password or anything connects, and the database must be published before a command
  // asks the app state for it. A failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    // OpenSSL takes its default trusted certificates from this variable, which lets the TLS
    // connections to "localhost" accept the fixture's own certificate.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    keyring::session_passwords_clear();
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // The app state and db_ now share one database, so a test can check through db_ what a command
    // stored.
    app().db->publish(db_);
    add_account("acc", DovecotServer::password, 1);
  }
  // The backend, the session passwords and the interface language are set through free functions
  // and outlive the fixture object. They are put back here so that a test which changed them, such
  // as the attachment one with its English texts, leaves nothing to the next.
  void TearDown() override {
    keyring::set_keyring_backend(nullptr);
    keyring::session_passwords_clear();
    lang::set_ui_lang(0);
  }
  state::AppState& app() { return handle_.state<state::AppState>(); }

  // Port 0 means the fixture's own server; the stalling test passes another. The password goes to
  // the keyring alone and not into the account row, so a test can later make sign-in fail by
  // overwriting the secret under the same id.
  void add_account(const std::string& id, const std::string& password, std::int64_t created,
                   std::uint16_t port = 0, std::string email = DovecotServer::user) {
    records::Account a;
    a.id = id;
    a.email = std::move(email);
    a.imapHost = "localhost";
    a.imapPort = port ? port : server_->imaps_port();
    a.createdAt = created;
    auto inserted = storage::account_insert(*db_, a);
    // An ASSERT in a helper returns from the helper, not from the test that called it; the test
    // goes on with the failure recorded.
    ASSERT_TRUE(inserted) << inserted.error().text();
    ASSERT_TRUE(keyring::secret_set(id, password));
  }

  // Runs `body` on a connection of the test's own, apart from the sessions the commands open, so
  // what it reports is the server's state and not the cache's. `T` must be default constructible,
  // because a failed run returns `T{}`.
  template <class T, class F>
  T with_session(F body) {
    auto r = shim::block_on([&]() -> asio::awaitable<T> {
      imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
      // Signs in with cred_, not with the keyring's secret, so the helpers keep working after a
      // test has stored a wrong password for the account.
      auto c = co_await imap::connect_imap(target, cred_);
      if (!c) throw std::runtime_error(c.error().text());
      T out = co_await body(*c);
      (void)co_await c->logout(5s);
      co_return out;
    });
    // EXPECT and not ASSERT, since gtest's ASSERT macros return no value and do not compile in a
    // function that returns one. The failure is on record before the default value goes back.
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : T{};
  }
  // `flags` is an IMAP flag list in its written form, parentheses included. The default "()"
  // leaves the message unread, which the tests on \Seen start from.
  void append(const std::string& folder, const std::string& raw, const char* flags = "()") {
    with_session<int>([&](imap::ImapClient& c) -> asio::awaitable<int> {
      // INBOX exists on any IMAP server and is not created. For other folders the answer to CREATE
      // is dropped, because a second append to the same folder finds it there already and is
      // refused.
      if (folder != "INBOX") (void)co_await c.create(folder, 5s);
      auto a = co_await c.append(folder, flags, std::nullopt, raw, 5s);
      EXPECT_TRUE(a) << (a ? "" : a.error().text());
      co_return 0;
    });
  }
  // The flags the server holds for one message, as it writes them.
  std::string server_flags(const std::string& folder, std::uint32_t uid) {
    // Flags come back with a space after each, as in "\Seen $Forwarded ", and the tests search
    // that text. A failure comes back as words that contain no flag, so a test looking for a flag
    // fails on them.
    return with_session<std::string>([&](imap::ImapClient& c) -> asio::awaitable<std::string> {
      // EXAMINE opens the folder read-only, so looking at the flags cannot change them.
      if (!co_await c.examine(folder, 5s)) co_return "no folder";
      std::vector<std::uint32_t> uids{uid};
      auto f = co_await c.uid_fetch(uids, "(FLAGS)", 5s);
      if (!f) co_return "no fetch";
      std::string out;
      for (const auto& o : *f)
        if (o) for (const auto& fl : o->flags) out += fl + " ";
      co_return out;
    });
  }
  std::uint64_t server_count(const std::string& folder) {
    return with_session<std::uint64_t>([&](imap::ImapClient& c) -> asio::awaitable<std::uint64_t> {
      auto s = co_await c.status(folder, "(MESSAGES)", 5s);
      // MESSAGES is the one item asked for, so the first item is the count. 999 stands for a
      // refused STATUS and differs from the counts the tests expect, which go no higher than 2.
      co_return s ? s->items.front().second : 999;
    });
  }
  // Puts a message into the cache without asking the server, which lets a test make the two
  // differ. The row starts unseen, whatever flags the server holds for the same UID.
  void cache(const std::string& account, const std::string& folder, std::uint32_t uid, const std::string& raw) {
    auto d = imap::parse_email_detail(uid, folder, raw, false, false);
    ASSERT_TRUE(d) << d.error().text();
    ASSERT_TRUE(storage::messages_store_full(*db_, account, folder, *d));
  }
  // Tells two cases apart: a read that fails is a test failure, while an empty result means that
  // no such row is cached.
  std::optional<records::MailDetail> cached(const std::string& account, const std::string& folder,
                                            std::uint32_t uid) {
    auto r = storage::message_get(*db_, account, folder, uid);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  }
  std::vector<std::string> events(std::string_view name) {
    // Commands may emit from a runtime thread, so the recorder's list is copied under its mutex
    // and the copy is returned.
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> out;
    for (const auto& [n, payload] : sink_->events)
      if (n == name) out.push_back(payload);
    return out;
  }

  // Members are destroyed from the last to the first: the database pointer and the app handle go
  // before the directory that holds the cache file, and the server goes last.
  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  const imap::SessionCredential cred_{imap::SessionCredential::Password{DovecotServer::password}};
};

// Follows the path of a cache miss: get_email finds no row, fetches the message, writes the row
// and sets \Seen on the server. The precondition that nothing is cached matters, since a cached
// copy could answer with the same subject.
TEST_F(MessageCommands, OpeningAnUncachedMessageFetchesStoresAndMarksItRead) {
  append("INBOX", message("one@example.org", "first"));
  ASSERT_FALSE(cached("acc", "INBOX", 1));
  auto opened = run([&] { return get_email(handle_, app(), "acc", "INBOX", 1); });
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->subject, "first");
  auto row = cached("acc", "INBOX", 1);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->subject, "first");
  EXPECT_NE(server_flags("INBOX", 1).find("\\Seen"), std::string::npos);

  // UID 77 was never appended. The command fails, and the test holds that failure apart from a
  // refused sign-in, which has an event of its own.
  auto missing = run([&] { return get_email(handle_, app(), "acc", "INBOX", 77); });
  ASSERT_FALSE(missing);
  EXPECT_TRUE(events("mail:auth_failed").empty()) << "a missing message is no sign-in problem";
}

// The account is alice@example.test on the server "localhost". An opened
// message keeps its authentication results only when their service id lies
// with the provider of the account address's domain; the server's host name
// does not count.
TEST_F(MessageCommands, AnOpenedMessageKeepsOnlyResultsOfTheAddressDomainsProvider) {
  struct Case {
    const char* authserv;
    bool kept;
  };
  const Case cases[] = {
      {"mx.example.test", true},
      {"localhost", false},
      {"mx.elsewhere.example", false},
  };
  // The three messages go to the same INBOX one after another, so the UID rises by one per case:
  // 1, 2, 3.
  std::uint32_t uid = 0;
  for (const auto& c : cases) {
    ++uid;
    const std::string header =
        std::string("Authentication-Results: ") + c.authserv + "; dkim=pass header.d=example.org; dmarc=pass\r\n";
    append("INBOX", message("auth" + std::to_string(uid) + "@example.org", "results", header));
    auto opened = run([&] { return get_email(handle_, app(), "acc", "INBOX", uid); });
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(opened->meta.auth.has_value(), c.kept) << c.authserv;
    // `meta.auth` may be read only when it holds a value; for the two dropped cases the check
    // above is the whole test.
    if (c.kept) {
      EXPECT_EQ(opened->meta.auth->dmarc, std::optional<std::string>("pass")) << c.authserv;
    }
  }
}

TEST_F(MessageCommands, MdnSentSetInLowerCaseByAnotherClientIsSeen) {
  const auto raw = message("receipt@example.org", "asks a receipt", "Disposition-Notification-To: bob@example.org\r\n");
  // IMAP keywords do not depend on case, so "$mdnsent" must count as the same mark as "$MDNSent".
  append("INBOX", raw, "($mdnsent)");
  cache("acc", "INBOX", 1, raw);
  // Both preconditions are needed: the cached message asks for a receipt, and its row does not
  // know that one was sent. A true value after opening can then come only from the server's flags.
  ASSERT_TRUE(cached("acc", "INBOX", 1)->receiptTo);
  ASSERT_FALSE(cached("acc", "INBOX", 1)->mdnSent);
  auto opened = run([&] { return get_email(handle_, app(), "acc", "INBOX", 1); });
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_TRUE(opened->mdnSent);
  // The mark is also written back to the row, not just set in the answer.
  EXPECT_TRUE(cached("acc", "INBOX", 1)->mdnSent);
}

TEST_F(MessageCommands, RefusedPasswordEmitsOneAuthFailed) {
  append("INBOX", message("one@example.org", "first"));
  // Replaces the secret that SetUp stored. The message was appended before this, though the helper
  // signs in with cred_ and would still work.
  ASSERT_TRUE(keyring::secret_set("acc", "wrong"));
  auto opened = run([&] { return get_email(handle_, app(), "acc", "INBOX", 1); });
  ASSERT_FALSE(opened);
  const auto failed = events("mail:auth_failed");
  // Exactly one event, even if the command tries more than one step: the interface would otherwise
  // report the same refusal twice. The payload names the account by id and by address.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed.front().find("\"accountId\":\"acc\""), std::string::npos);
  EXPECT_NE(failed.front().find(DovecotServer::user), std::string::npos);
  // The refusal is also remembered in the app state, under the account's id.
  EXPECT_TRUE(app().credentials_refused("acc"));
}

TEST_F(MessageCommands, CalendarRefetchGivesUpAfterFiveSecondsOnAStallingServer) {
  // Takes connections and never answers: the TLS handshake waits forever.
  asio::io_context io;
  // Port 0 lets the system pick a free port. accept is not called, yet the system completes the
  // TCP connection from the listen queue, so the client gets as far as its TLS hello and waits
  // there.
  asio::ip::tcp::acceptor stall(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  add_account("stall", DovecotServer::password, 2, stall.local_endpoint().port(), "stall@example.test");
  const auto raw = message("invite@example.org", "invitation",
                           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n") +
                   "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b\r\nContent-Type: text/calendar; "
                   "name=invite.ics\r\nContent-Disposition: attachment; filename=invite.ics\r\n\r\nBEGIN:VCALENDAR\r\n"
                   "END:VCALENDAR\r\n--b--\r\n";
  cache("stall", "INBOX", 1, raw);
  // The row stays but its extras are gone. For a message with a text/calendar part, this is what
  // sends the opening of a cached message back to the server.
  ASSERT_TRUE(db_->lock()->exec("DELETE FROM mail_extras"));

  // Must stand before the spawn, so that the command sets its timers on this clock. Time then
  // moves only through advance, and the five seconds cost no real waiting.
  shim::ScopedManualClock clock;
  auto task = shim::spawn([&] { return get_email(handle_, app(), "stall", "INBOX", 1); });
  // Waits up to 300 × 10 ms, three real seconds, for two timers to be set; one is enough to go on.
  // Advancing before the limit's timer exists would start its five seconds late, and 4 s + 1 s
  // would not reach it.
  for (int i = 0; i < 300 && clock->pending() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(clock->pending(), 1u);
  clock->advance(4s);
  // A real pause, so that a task which ended too early has time to be seen as finished.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(task.is_finished()) << "still waiting before the limit";
  // 4 s + 1 s reaches the limit exactly. The loop below then gives the task up to five real
  // seconds to wind up.
  clock->advance(1s);
  for (int i = 0; i < 500 && !task.is_finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(task.is_finished()) << "the limit ends the wait";
  auto opened = task.wait();
  // The outer value says that the task ran to its end, the inner one that the command succeeded.
  ASSERT_TRUE(opened && *opened);
  EXPECT_EQ((*opened)->subject, "invitation") << "the cached copy, without an error";
}

// The three rows share one Message-ID, which makes them copies of one message. UID 1 fits in both
// server folders because each folder numbers its own messages.
TEST_F(MessageCommands, FlagsReachTheCopiesAndARefusedCopyIsPassed) {
  const auto raw = message("shared@example.org", "in two folders");
  append("INBOX", raw);
  append("Archive", raw);
  cache("acc", "INBOX", 1, raw);
  cache("acc", "Archive", 1, raw);
  cache("acc", "Gone", 1, raw);  // a folder the server no longer has
  auto set = run([&] { return set_seen(handle_, app(), "acc", "INBOX", 1, true); });
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_NE(server_flags("INBOX", 1).find("\\Seen"), std::string::npos);
  EXPECT_NE(server_flags("Archive", 1).find("\\Seen"), std::string::npos) << "changed over a second connection";
  EXPECT_TRUE(cached("acc", "INBOX", 1)->seen);
  EXPECT_TRUE(cached("acc", "Archive", 1)->seen);
  EXPECT_FALSE(cached("acc", "Gone", 1)->seen) << "the refused copy keeps its row as it was";
  // A flag change on this IMAP account announces no inbox change; the POP3 path does send one.
  EXPECT_TRUE(events("mail:inbox_changed").empty());

  auto cleared = run([&] { return set_seen(handle_, app(), "acc", "INBOX", 1, false); });
  ASSERT_TRUE(cleared);
  EXPECT_EQ(server_flags("Archive", 1).find("\\Seen"), std::string::npos);

  ASSERT_TRUE(run([&] { return mark_answered_or_forwarded(app(), "acc", "INBOX", 1, ReplyMark::Forwarded); }));
  EXPECT_NE(server_flags("INBOX", 1).find("$Forwarded"), std::string::npos);
  EXPECT_EQ(server_flags("Archive", 1).find("$Forwarded"), std::string::npos) << "marks visit no copy";

  // "Nowhere" is the folder of the message itself. A refused copy, like the one in "Gone", is
  // passed over, but a refusal here must reach the caller.
  auto refused = run([&] { return set_flagged(handle_, app(), "acc", "Nowhere", 1, true); });
  EXPECT_FALSE(refused) << "a refusal on the message itself fails";
}

TEST_F(MessageCommands, MovesEscapeNamesAndRefuseLineBreaks) {
  append("INBOX", message("m1@example.org", "to move"));
  append("INBOX", message("m2@example.org", "stays"));
  cache("acc", "INBOX", 1, message("m1@example.org", "to move"));
  cache("acc", "INBOX", 2, message("m2@example.org", "stays"));
  const std::string odd = "Dossier \"x\" \\ y";
  with_session<int>([&](imap::ImapClient& c) -> asio::awaitable<int> {
    EXPECT_TRUE(co_await c.create(odd, 5s));
    co_return 0;
  });

  // CR and LF end an IMAP command line, alone or together, so no quoting can carry them. The
  // checks after the loop show that the refusal came before anything moved, on the server or in
  // the cache.
  for (const char* bad : {"Bad\r\nName", "Bad\nName", "Bad\rName"}) {
    auto refused = run([&] { return move_emails(handle_, app(), "acc", "INBOX", 2, bad); });
    EXPECT_FALSE(refused);
  }
  EXPECT_EQ(server_count("INBOX"), 2u);
  EXPECT_TRUE(cached("acc", "INBOX", 2));

  auto moved = run([&] { return move_emails(handle_, app(), "acc", "INBOX", 1, odd); });
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(server_count(odd), 1u);
  EXPECT_EQ(server_count("INBOX"), 1u);
  EXPECT_FALSE(cached("acc", "INBOX", 1));

  // An ID with a quote in it cannot be searched for. The answer is a success without an outcome,
  // the same as for a message that is not there, and not an error.
  auto unsearchable = run([&] { return move_by_message_id(handle_, app(), "acc", odd, "<a\"b@example.org>", "INBOX"); });
  ASSERT_TRUE(unsearchable);
  EXPECT_FALSE(*unsearchable);
  // The spaces around the ID are trimmed before the search. INBOX then counts two again: the
  // message that stayed and the one brought back.
  auto back = run([&] { return move_by_message_id(handle_, app(), "acc", odd, " <m1@example.org> ", "INBOX"); });
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, ActionOutcome::Done);
  EXPECT_EQ(server_count("INBOX"), 2u);
  // The same call a second time finds nothing, since the message has left the folder.
  auto none = run([&] { return move_by_message_id(handle_, app(), "acc", odd, "<m1@example.org>", "INBOX"); });
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(MessageCommands, ArchiveFolderIsCreatedAndNeverItself) {
  // The result carries an optional folder name. A fresh server has no archive folder, so a name
  // here means the command made one; asked from that very folder, it names no target.
  auto archive = run([&] { return archive_emails(app(), "acc", "INBOX"); });
  ASSERT_TRUE(archive) << archive.error().text();
  ASSERT_TRUE(*archive);
  auto same = run([&] { return archive_emails(app(), "acc", **archive); });
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

TEST_F(MessageCommands, BlockedSweepGoesOnPastAnAccountWithAWrongPassword) {
  // The same mailbox under a second account (the server folds the user
  // name to lower case; the store keeps addresses distinct).
  add_account("second", DovecotServer::password, 2, 0, "Alice@example.test");
  // From here "acc" cannot sign in and "second" can, on the same mailbox, so whatever the sweep
  // moves was moved through "second".
  ASSERT_TRUE(keyring::secret_set("acc", "wrong"));
  records::Folder junk;
  junk.name = "Junk";
  junk.role = records::FolderRole::Spam;
  // The sweep takes its target from the cached folder list by the Spam role. The folder must exist
  // on the server too, which the session below sees to.
  ASSERT_TRUE(storage::folders_cache_put(*db_, "second", {junk}));
  with_session<int>([&](imap::ImapClient& c) -> asio::awaitable<int> {
    (void)co_await c.create("Junk", 5s);
    co_return 0;
  });
  append("INBOX", message("b1@example.org", "blocked", {}, "Spammer <blocked@spam.example>"));
  append("INBOX", message("b2@example.org", "kept"));

  auto moved = run([&] {
    // The address differs in case from the From line and still matches, and the entry that is no
    // address does not stop the sweep. One of the two messages moves.
    return apply_blocked_senders(handle_, app(), {"BLOCKED@Spam.Example", "not an address"});
  });
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(*moved, 1u);
  EXPECT_EQ(server_count("Junk"), 1u);
  // One event for the account whose mail moved and none for the one that was passed over.
  EXPECT_EQ(events("mail:inbox_changed"), std::vector<std::string>{"{\"accountId\":\"second\"}"});

  // No valid address: every IMAP account is still visited, the one with
  // the wrong password is logged, nothing moves and no event follows.
  {
    test::LogCapture log("commands", spdlog::level::warn);
    auto nothing = run([&] { return apply_blocked_senders(handle_, app(), {"not an address"}); });
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, 0u);
    EXPECT_TRUE(log.wait_for("expéditeurs bloqués : alice@example.test passée : ")) << "the first account was tried";
  }
  EXPECT_EQ(events("mail:inbox_changed").size(), 1u);

  // No account within reach: the sweep failed, it did not find nothing;
  // without an address to look for it still found nothing, after trying.
  ASSERT_TRUE(keyring::secret_set("second", "wrong"));
  // Now neither account can sign in. A count of 0 would tell the user that no blocked mail exists,
  // though no mailbox was looked at, so the result must be an error.
  auto unreached = run([&] { return apply_blocked_senders(handle_, app(), {"blocked@spam.example"}); });
  EXPECT_FALSE(unreached) << "reported as a failure";
  test::LogCapture log("commands", spdlog::level::warn);
  auto empty = run([&] { return apply_blocked_senders(handle_, app(), {}); });
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(*empty, 0u);
  EXPECT_TRUE(log.wait_for("expéditeurs bloqués : alice@example.test passée : "));
  EXPECT_TRUE(log.wait_for("expéditeurs bloqués : Alice@example.test passée : ")) << "the second account was tried";
}

TEST_F(MessageCommands, ADraftsSourceComesWholeAndLeavesItsFlags) {
  const auto raw = message("brouillon@example.org", "en cours",
                           "MIME-Version: 1.0\r\nBcc: chef@example.org\r\nContent-Type: text/plain\r\n") +
                   "Je le lis ce soir.\r\n";
  // The folder is created by append, and the message carries \Draft but not \Seen, so a \Seen
  // found later could come only from the fetch.
  append("Drafts", raw, "(\\Draft)");
  auto source = run([&] { return fetch_draft_source(app(), "acc", "Drafts", 1); });
  ASSERT_TRUE(source) << source.error().text();
  // Bcc has to survive: a draft opened again for editing would otherwise lose its hidden
  // recipients.
  EXPECT_NE(source->find("Bcc: chef@example.org"), std::string::npos) << *source;
  EXPECT_NE(source->find("Je le lis ce soir."), std::string::npos);
  EXPECT_EQ(server_flags("Drafts", 1).find("\\Seen"), std::string::npos) << "peeked";
  auto missing = run([&] { return fetch_draft_source(app(), "acc", "Drafts", 9); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  EXPECT_NE(missing.error().text().find("brouillon introuvable"), std::string::npos) << missing.error().text();
  EXPECT_FALSE(run([&] { return fetch_draft_source(app(), "nobody", "Drafts", 1); })) << "no such account";
}

TEST_F(MessageCommands, AttachmentContentFromTheServer) {
  const auto raw = message("att@example.org", "two files",
                           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n") +
                   "--b\r\nContent-Type: text/plain\r\n\r\nhere\r\n"
                   "--b\r\nContent-Type: text/plain; name=a.txt\r\nContent-Disposition: attachment; "
                   "filename=a.txt\r\n\r\nalpha\r\n"
                   "--b\r\nContent-Type: text/plain; name=b.txt\r\nContent-Disposition: attachment; "
                   "filename=b.txt\r\n\r\nbravo\r\n--b--\r\n";
  append("INBOX", raw);
  // Index 0 is a.txt, but the name given is b.txt, and the name decides. The line end before a
  // boundary belongs to the boundary, so the content is the five bytes "bravo", which Base64
  // writes as the eight characters expected below.
  auto b = run([&] { return get_attachment_content(app(), "acc", "INBOX", 1, 0, std::string("b.txt")); });
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(*b, "YnJhdm8=");
  lang::set_ui_lang(1);
  // Without a name the index alone counts, and 5 lies outside the two attachments. Language 1
  // gives the English error text checked here; TearDown sets it back.
  auto none = run([&] { return get_attachment_content(app(), "acc", "INBOX", 1, 5, std::nullopt); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "invalid: attachment not found");
  EXPECT_EQ(server_flags("INBOX", 1).find("\\Seen"), std::string::npos) << "fetching an attachment reads nothing";
  EXPECT_FALSE(cached("acc", "INBOX", 1)) << "nor stores the message";
}

TEST_F(MessageCommands, PrefetchStoresWhatTheServerHasAndReadsNothing) {
  append("INBOX", message("p1@example.org", "one"));
  append("INBOX", message("p2@example.org", "two"));
  auto account = storage::account_get(*db_, "acc");
  ASSERT_TRUE(account);
  // Debug level, since the success line is logged as debug; the failure further down is a warning
  // in the same capture.
  test::LogCapture log("prefetch", spdlog::level::debug);
  // UID 3 is not on the server. It fails nothing and leaves no row, while the other two are
  // stored.
  shim::block_on([&] { return prefetch_bodies(*account, cred_, "INBOX", {1, 2, 3}, db_); });
  // The count is that of the UIDs asked for.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug prefetched 3 bodies into cache for " + account->email + "/INBOX"});
  EXPECT_TRUE(cached("acc", "INBOX", 1));
  EXPECT_TRUE(cached("acc", "INBOX", 2));
  EXPECT_FALSE(cached("acc", "INBOX", 3));
  EXPECT_EQ(server_flags("INBOX", 1).find("\\Seen"), std::string::npos);

  // Nobody listening: logged, nothing stored, nothing emitted.
  auto unreachable = *account;
  // Another id keeps this run apart from the rows stored for "acc", so the missing row below
  // cannot be confused with them.
  unreachable.id = "other";
  unreachable.imapPort = test::closed_loopback_port();
  shim::block_on([&] { return prefetch_bodies(unreachable, cred_, "INBOX", {1}, db_); });
  EXPECT_FALSE(cached("other", "INBOX", 1));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[1].starts_with("warning body prefetch failed (1 uids) for " + account->email + "/INBOX: "))
      << log.lines()[1];
  EXPECT_TRUE(sink_->events.empty());
}

TEST_F(MessageCommands, ReplyDraftsKeepOneServerCopy) {
  records::ReplyDraft d;
  d.key = "answered@example.org";
  d.to = {"bob@example.org"};
  d.subject = "Re: plans";
  d.body = "first words";
  // A fresh server has no drafts folder. That is a status and not an error, because the draft has
  // been saved in the cache by then.
  auto nowhere = run([&] { return save_reply_draft(app(), "acc", d); });
  ASSERT_TRUE(nowhere) << nowhere.error().text();
  EXPECT_EQ(*nowhere, DraftSaveStatus::NoDraftsFolder);
  ASSERT_TRUE(storage::reply_draft_get(*db_, "acc", d.key)) << "kept on the device";

  with_session<int>([&](imap::ImapClient& c) -> asio::awaitable<int> {
    EXPECT_TRUE(co_await c.create("Drafts", 5s));
    co_return 0;
  });
  auto first = run([&] { return save_reply_draft(app(), "acc", d); });
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, DraftSaveStatus::OnServer);
  EXPECT_EQ(server_count("Drafts"), 1u);
  // The draft was saved without a Message-ID, so the save gave it one. The server copy is found
  // again by this ID.
  const auto id = storage::reply_draft_get(*db_, "acc", d.key)->messageId;

  // The spaces must not hide the earlier copy; otherwise the second save would leave two drafts on
  // the server.
  d.messageId = " " + id + " ";
  d.body = "second words";
  auto second = run([&] { return save_reply_draft(app(), "acc", d); });
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, DraftSaveStatus::OnServer);
  EXPECT_EQ(server_count("Drafts"), 1u) << "the earlier copy is removed";

  // Answering an encrypted message: never on the server, also later.
  records::ReplyDraft secret = d;
  secret.key = "encrypted@example.org";
  // A new key and no Message-ID, so this draft has no tie to the server copy of the first one.
  secret.messageId.clear();
  secret.encrypted = records::Scheme::Openpgp;
  auto kept = run([&] { return save_reply_draft(app(), "acc", secret); });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, DraftSaveStatus::KeptLocal);
  // The second save no longer says that the draft is encrypted. It stays local because the stored
  // draft of the same key was kept local before.
  secret.encrypted.reset();
  auto again = run([&] { return save_reply_draft(app(), "acc", secret); });
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, DraftSaveStatus::KeptLocal);
  EXPECT_EQ(server_count("Drafts"), 1u);

  // The stored Message-ID wins over the one given.
  ASSERT_TRUE(run([&] { return discard_draft(app(), "acc", d.key, std::string("<other@example.org>")); }));
  // The ID given belongs to no message. The count falls from 1 to 0 only if the search used the
  // stored ID.
  EXPECT_EQ(server_count("Drafts"), 0u);
  EXPECT_FALSE(storage::reply_draft_get(*db_, "acc", d.key));
}

TEST_F(MessageCommands, DraftCheckNamesWhatAReplyLosesAndReadsNothing) {
  append("Drafts", message("plain@example.org", "plain draft"));
  // Loses two things in a reply: the Bcc recipient and the attached file. The expected list is
  // compared as a vector, so attachments must come before Bcc.
  append("Drafts", message("rich@example.org", "rich draft",
                           "Bcc: carol@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n") +
                       "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n--b\r\nContent-Type: application/pdf; "
                       "name=a.pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n\r\nJVBERg==\r\n--b--\r\n");
  struct Case {
    std::uint32_t uid;
    std::vector<records::DraftExtra> losses;
  };
  for (const auto& c : {Case{1, {}}, Case{2, {records::DraftExtra::Attachments, records::DraftExtra::BccRecipients}}}) {
    SCOPED_TRACE(c.uid);
    auto r = run([&] { return server_draft_losses(app(), "acc", "Drafts", c.uid); });
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, c.losses);
    EXPECT_EQ(server_flags("Drafts", c.uid).find("\\Seen"), std::string::npos);
  }
  // UID 99 was not appended. The error text is French because the fixture leaves the interface
  // language at its default.
  auto gone = run([&] { return server_draft_losses(app(), "acc", "Drafts", 99); });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "brouillon introuvable");
}

}  // namespace
}  // namespace kelv::core::commands::messages
