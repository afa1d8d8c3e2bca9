// The POP3 client and the mailbox fetch against a private Dovecot: TLS and
// STLS, sign-in, batches of 200, the deletion policy, messages removed by
// another client, special messages and the list rows of stored mail.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "core/mail/imap/auth_failure.h"
#include "core/mail/pop3/entries.h"
#include "core/mail/pop3/connect.h"
#include "core/commands/pop3/fetch.h"
#include "core/net/account_pins.h"
#include "core/net/mail_error.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/pop3_store.h"
#include "core/storage/features/receipts.h"
#include "pop3_fixture.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::commands::pop3 {
namespace {

using namespace mail;
using namespace mail::pop3;

namespace asio = boost::asio;
using namespace std::chrono_literals;
using records::Security;
using test::DovecotServer;
using test::pop3::deliver;
using test::pop3::messages_on_server;
using test::pop3::numbered_message;

imap::SessionCredential good_password() { return {imap::SessionCredential::Password{DovecotServer::password}}; }

// Gives each test a cache database and, through start(), a Dovecot of its own with an account that
// points at it. fetch() runs one session between the two. listing() reads the server's UIDLs,
// known() the stored ones and local_count() the stored messages, so a test can compare what the
// server has with what the client remembers and keeps.
class Pop3Dovecot : public test::cache::CacheTest {
 protected:
  void SetUp() override {
    test::cache::CacheTest::SetUp();
    // Fixes the interface language, so a test starts with the same one whatever ran before it.
    lang::set_ui_lang(0);
  }

  // False (and the test marked skipped) without Dovecot.
  bool start(int prefilled = 0) {
    // Receives the reason when the server can't start, which becomes the skip message.
    std::string why;
    server = DovecotServer::start(
        why,
        [&](const std::filesystem::path& maildir) {
          // Numbers run from 1, so start(450) delivers messages 1 to 450 through the start
          // callback.
          for (int i = 1; i <= prefilled; ++i) deliver(maildir, i, numbered_message(i));
        },
        true);
    // The skip leaves only the lambda, not the test, and server is null at this point. That is why
    // callers return at once when start() gives false.
    if (!server) {
      [&] { GTEST_SKIP() << why; }();  // GTEST_SKIP returns void: marked from a lambda
      return false;
    }
    // The default is the TLS port. fetch() reads account when it is called, so a test may change
    // or replace it after start(), but not before, as the change would be overwritten here.
    account = test::pop3::pop3_account(server->pop3s_port(), Security::Ssl);
    return true;
  }

  // Runs a whole session and blocks until it ends. Without an argument it signs in with the good
  // password. The server's fingerprint is pinned in the options, so a failure with other
  // credentials comes from the sign-in and not from the certificate.
  Result<Pop3SyncStats> fetch(std::optional<imap::SessionCredential> cred = std::nullopt) {
    const auto credential = cred.value_or(good_password());
    const auto options = test::pop3::pinned(*server);
    auto r = shim::block_on([&]() -> asio::awaitable<Result<Pop3SyncStats>> {
      co_return co_await pop3_sync(*db, account, credential, options);
    });
    // The outer result belongs to the task, the inner one to the session. Only the inner one is
    // handed on, so tests check a single level.
    return std::move(r.value());
  }

  // The server's listing as our client reads it, in the server's order.
  std::vector<Pop3Entry> listing() {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<std::vector<Pop3Entry>>> {
      auto t = pop3_target_of(account);
      // The pin has to be added by hand: a target built from the account alone is refused for its
      // self-signed certificate, as SignInFailures shows.
      t.pinned_cert_sha256 = server->cert_sha256();
      auto s = co_await pop3_connect(t, good_password());
      if (!s) co_return fail(s.error());
      // A UIDL reply is a status line followed by a block that ends with a lone dot, so the
      // command is checked first and the block read after it.
      if (auto u = co_await pop3_command(*s, "UIDL", "UIDL"); !u) co_return fail(u.error());
      auto block = co_await s->pop3_read_multiline(kMaxListing);
      if (!block) co_return fail(block.error());
      // QUIT closes this session properly before the test opens the next one with fetch().
      if (auto q = co_await pop3_quit(std::move(*s)); !q) co_return fail(q.error());
      co_return parse_uidl_listing(*block);
    });
    // ASSERT_TRUE would need a function that returns void. A failure here marks the test as failed
    // and gives an empty listing.
    EXPECT_TRUE(r && *r);
    return r && *r ? **r : std::vector<Pop3Entry>{};
  }

  std::map<std::string, storage::KnownUidl> known() { return storage::pop3_uidl_list(*db, "pop").value(); }
  std::int64_t local_count() { return scalar("SELECT COUNT(*) FROM local_messages WHERE account_id = 'pop'"); }

  std::unique_ptr<DovecotServer> server;
  records::Account account;
};

TEST_F(Pop3Dovecot, FetchesOverTlsAndStls) {
  if (!start()) return;
  // Both rounds use the same account and mailbox and differ only in port and security.
  const std::vector<std::pair<Security, std::uint16_t>> cases = {{Security::Ssl, server->pop3s_port()},
                                                                 {Security::Starttls, server->pop3_port()}};
  int n = 0;
  for (const auto& [security, port] : cases) {
    ++n;
    deliver(server->maildir(), n, numbered_message(n));
    account = test::pop3::pop3_account(port, security);
    auto r = fetch();
    ASSERT_TRUE(r) << r.error().text();
    // One new message in each round: in the second, message 1 is already known by its UIDL, so
    // only message 2 is fetched, although the connection is made another way.
    EXPECT_EQ(*r, (Pop3SyncStats{1, 0, 0, false, 0}));
  }
  EXPECT_EQ(local_count(), 2);
}

// The fingerprint the user accepted for the account holds for its fetches
// too, as it does for IMAP: a caller that names no pin gets the account's.
TEST_F(Pop3Dovecot, TheAccountsAcceptedCertificateIsUsed) {
  if (!start()) return;
  deliver(server->maildir(), 1, numbered_message(1));
  // Passes default options, unlike fetch(), so a pin can come only from those kept for the
  // account.
  auto plain_fetch = [&] {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<Pop3SyncStats>> {
      co_return co_await pop3_sync(*db, account, good_password(), Pop3FetchOptions{});
    });
    return std::move(r.value());
  };
  // Pins are kept outside the fixture, so one left by another test could make the refusal below
  // fail. The order matters: first no pin and a refusal, then the pin and a success.
  net::account_pins_put(account.id, {});
  EXPECT_FALSE(plain_fetch()) << "a certificate from a private authority is refused without a pin";
  net::account_pins_put(account.id, {server->cert_sha256(), std::nullopt});
  auto r = plain_fetch();
  // Cleared before the assertions, since a failing ASSERT_TRUE returns at once and would leave the
  // pin for later tests.
  net::account_pins_put(account.id, {});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->new_messages, 1u);
  EXPECT_EQ(local_count(), 1);
}

TEST_F(Pop3Dovecot, SignInFailures) {
  if (!start()) return;
  // The certificate is pinned here, so the session gets as far as the sign-in and the password is
  // the only thing wrong.
  auto wrong = fetch(imap::SessionCredential{imap::SessionCredential::Password{"not the password"}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(net::mail_error_kind(wrong.error()), net::MailErrorKind::SignInRefused) << wrong.error().text();
  EXPECT_TRUE(imap::is_auth_failure(wrong.error()));
  // The error text must not repeat the password that was tried.
  EXPECT_EQ(wrong.error().text().find("not the password"), std::string::npos);

  // Without the pin the self-signed certificate does not verify.
  auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
    auto s = co_await pop3_connect(pop3_target_of(account), good_password());
    if (!s) co_return fail(s.error());
    co_return Result<void>{};
  });
  ASSERT_FALSE(*r);
  // The password is right this time, so the error has to be of the TLS kind and not a refused
  // sign-in.
  EXPECT_EQ(r->error().kind, ErrorKind::Tls) << r->error().text();
}

TEST_F(Pop3Dovecot, FourHundredFiftyMessagesArriveInThreeSessions) {
  if (!start(450)) return;
  const auto server_order = listing();
  ASSERT_EQ(server_order.size(), 450u);
  // The flag is true while messages remain for another session: 200 of 450, then 400 of 450, then
  // all 450 and false. The fourth session finds nothing new, which shows that a finished mailbox
  // is not fetched again.
  const std::vector<Pop3SyncStats> want = {
      {200, 0, 0, true, 0}, {200, 0, 0, true, 0}, {50, 0, 0, false, 0}, {0, 0, 0, false, 0}};
  std::vector<std::set<std::string>> batches;
  for (const auto& w : want) {
    // What a session added is the difference between the stored UIDLs before and after it, as the
    // totals alone would not tell which messages were taken.
    const auto before = known();
    auto r = fetch();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, w);
    std::set<std::string> added;
    for (const auto& [uidl, _] : known())
      if (!before.contains(uidl)) added.insert(uidl);
    batches.push_back(std::move(added));
  }
  // The sessions take the listing in its order: the first 200 entries,
  // the next 200, the last 50.
  auto slice = [&](std::size_t from, std::size_t to) {
    // Takes entries from `from` up to but not including `to`, so slice(200, 400) holds indexes 200
    // to 399. Sets are compared because known() is sorted by UIDL and does not keep the listing's
    // order.
    std::set<std::string> out;
    for (std::size_t i = from; i < to; ++i) out.insert(server_order[i].uidl);
    return out;
  };
  EXPECT_EQ(batches[0], slice(0, 200));
  EXPECT_EQ(batches[1], slice(200, 400));
  EXPECT_EQ(batches[2], slice(400, 450));
  EXPECT_EQ(local_count(), 450);
  // With 450 stored messages, 450 different subjects mean that none was stored twice in place of
  // another.
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT subject) FROM emails_cache WHERE account_id = 'pop'"), 450);
  EXPECT_EQ(messages_on_server(server->maildir()), 450u);
}

// The UIDs Dovecot itself reports for the mailbox, in its order.
std::vector<std::uint32_t> doveadm_uids(const DovecotServer& server) {
  // The command goes through a shell, so the path and the user are quoted. If it can't run, the
  // list comes back empty and the caller's size check fails.
  const std::string cmd = "doveadm -c " + test::store::shell_quote(server.config_file().string()) + " fetch -u " +
                          test::store::shell_quote(DovecotServer::user) + " uid mailbox INBOX ALL 2>/dev/null";
  std::vector<std::uint32_t> uids;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return uids;
  // Only lines that start with "uid: " count. The number begins after those five characters, and
  // stoul stops at the line end.
  char line[256];
  while (std::fgets(line, sizeof line, p))
    if (std::string_view(line).starts_with("uid: ")) uids.push_back(static_cast<std::uint32_t>(std::stoul(line + 5)));
  pclose(p);
  return uids;
}

TEST_F(Pop3Dovecot, ThePassSelectionMatchesDoveadm) {
  if (!start(260)) return;
  const auto entries = listing();
  const auto uids = doveadm_uids(*server);
  ASSERT_EQ(uids.size(), 260u);
  // The UIDL format is the UID then the UID validity, eight hex digits each.
  std::map<std::string, storage::KnownUidl> stored;
  // Marks the first 30 of 260 entries as stored, which leaves 230 new ones, more than one session
  // takes.
  for (std::size_t i = 0; i < 30; ++i) stored[entries[i].uidl] = {};
  const auto fresh = new_pop3_entries(entries, stored);
  ASSERT_EQ(fresh.size(), 230u);
  std::vector<std::uint32_t> pass;
  // Cuts the new entries to one session's share. The first eight hex digits of a UIDL are the UID,
  // so 0000001f gives 31.
  for (std::size_t i = 0; i < std::min<std::size_t>(fresh.size(), kMaxRetrPerSession); ++i)
    pass.push_back(static_cast<std::uint32_t>(std::stoul(fresh[i].get().uidl.substr(0, 8), nullptr, 16)));
  // Skips the 30 stored messages and takes the next 200, indexes 30 to 229 in Dovecot's own order.
  // The last 30 are left for a later session.
  std::vector<std::uint32_t> want(uids.begin() + 30, uids.begin() + 230);
  EXPECT_EQ(pass, want);
  std::set<std::string> listed;
  // With nothing excepted, every listed UIDL must come back. A set of 260 also shows that no two
  // messages share one.
  listed_uids_except(entries, {}, listed);
  EXPECT_EQ(listed.size(), uids.size());
}

TEST_F(Pop3Dovecot, DeletionPolicy) {
  struct Case {
    const char* name;
    bool leave;
    // No value and 0 are different: without a value mail stays on the server for good, while 0
    // deletes it in the session that fetched it.
    std::optional<std::uint32_t> days;
    // (wall-clock step before the session, messages deleted by it)
    std::vector<std::pair<std::chrono::seconds, std::uint64_t>> sessions;
  };
  const auto day = std::chrono::seconds(86400);
  // Steps add up from the first session. For 7 days, the second session runs one second short of
  // the limit and deletes nothing; one more second makes exactly 7 days and both messages go, so
  // the limit itself counts as reached. With leave off, the session a day later deletes 0 because
  // nothing is left.
  const std::vector<Case> cases = {
      {"leave off", false, std::nullopt, {{0s, 2}, {day, 0}}},
      {"leave on, 0 days", true, 0, {{0s, 2}}},
      {"leave on, 7 days", true, 7, {{0s, 0}, {7 * day - 1s, 0}, {1s, 2}}},
      {"leave on, 30 days", true, 30, {{0s, 0}, {30 * day - 1s, 0}, {1s, 2}}},
      {"leave on, no days", true, std::nullopt, {{0s, 0}, {1000 * day, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty mailbox, so the old server goes before start() makes another. The
    // database is shared by the cases, so the account's rows are cleared as well.
    server.reset();
    for (const char* table : {"local_messages", "emails_cache", "pop3_uidl"})
      exec(std::string("DELETE FROM ") + table + " WHERE account_id = 'pop'");
    if (!start()) return;
    // Time moves only through the steps below, which lets a case land on the exact second of a
    // limit.
    shim::ScopedManualClock clock;
    deliver(server->maildir(), 1, numbered_message(1));
    deliver(server->maildir(), 2, numbered_message(2));
    // Set after start(), which replaces the whole account.
    account.pop3.leaveOnServer = c.leave;
    account.pop3.deleteAfterDays = c.days;
    std::uint64_t deleted = 0;
    for (const auto& [step, want] : c.sessions) {
      clock->advance(step);
      auto r = fetch();
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(r->deleted_messages, want);
      deleted += r->deleted_messages;
      // `deleted` is the running total of the case, so 2 - deleted is both the mail left on the
      // server and the UIDLs still remembered.
      EXPECT_EQ(messages_on_server(server->maildir()), 2 - deleted);
      // Rows are kept exactly for the messages still on the server.
      EXPECT_EQ(known().size(), 2 - deleted);
    }
    // Local copies outlive the server's.
    EXPECT_EQ(local_count(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE account_id = 'pop'"), 2);
  }
}

TEST_F(Pop3Dovecot, AMessageRemovedByAnotherClientIsForgottenButKept) {
  if (!start(3)) return;
  auto first = fetch();
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_EQ(known().size(), 3u);
  // A maildir keeps newly delivered mail in new and moves it to cur once a client has opened the
  // mailbox, so both are searched. Removing the file has the effect of a deletion by another
  // client.
  for (const char* sub : {"new", "cur"})
    for (const auto& e : std::filesystem::directory_iterator(server->maildir() / sub))
      if (e.path().filename().string().starts_with("1700000000.M000002")) std::filesystem::remove(e.path());
  ASSERT_EQ(messages_on_server(server->maildir()), 2u);
  auto second = fetch();
  ASSERT_TRUE(second) << second.error().text();
  // The removal shows up in none of the counts. Only the UIDL is dropped, from 3 to 2, while all 3
  // local copies stay.
  EXPECT_EQ(*second, (Pop3SyncStats{0, 0, 0, false, 0}));
  EXPECT_EQ(known().size(), 2u);
  EXPECT_EQ(local_count(), 3);
  EXPECT_EQ(text("SELECT subject FROM emails_cache WHERE account_id = 'pop' AND subject = 'Message 2'"), "Message 2");
}

TEST_F(Pop3Dovecot, ReactionsAndCalendarRepliesAreSpecial) {
  if (!start()) return;
  const std::string head = "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\n";
  deliver(server->maildir(), 1,
          head + "Subject: Re: lunch\r\nIn-Reply-To: <t@x>\r\nContent-Type: multipart/mixed; boundary=R\r\n\r\n"
                 "--R\r\nContent-Type: text/plain\r\n\r\nfallback\r\n--R\r\nContent-Type: text/plain; charset=utf-8\r\n"
                 "Content-Disposition: reaction\r\n\r\n\xF0\x9F\x91\x8D\r\n--R--\r\n");
  deliver(server->maildir(), 2,
          head + "Subject: Accepted: Budget review\r\nContent-Type: text/calendar; charset=utf-8; method=REPLY\r\n\r\n"
                 "BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\nBEGIN:VEVENT\r\nUID:evt-1@example.org\r\n"
                 "DTSTART:20240315T090000Z\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@example.org\r\n"
                 "ORGANIZER:mailto:alice@example.test\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // An ordinary message, to show that the special ones are counted apart from it.
  deliver(server->maildir(), 3, numbered_message(3));
  auto r = fetch();
  ASSERT_TRUE(r) << r.error().text();
  // One new message and two special ones. The special ones still get rows in emails_cache, told
  // apart by their kind.
  EXPECT_EQ(*r, (Pop3SyncStats{1, 2, 0, false, 0}));
  EXPECT_EQ(text("SELECT kind FROM emails_cache WHERE account_id = 'pop' AND subject = 'Re: lunch'"), "reaction");
  EXPECT_EQ(text("SELECT kind FROM emails_cache WHERE account_id = 'pop' AND subject LIKE 'Accepted%'"),
            "calendar-reply");
}

TEST_F(Pop3Dovecot, ReceiptsStoredOnlyFromThoseAsked) {
  if (!start()) return;
  // Records that the message s1 asked one reader for a receipt. A receipt has to match both the
  // message and the reader.
  ASSERT_TRUE(storage::receipts_requested_save(*db, "pop", "<s1@example.test>", {"bob@example.org"}, 1));
  const auto receipt = [](const std::string& reader, const std::string& id) {
    return "From: " + reader + "\r\nTo: alice@example.test\r\nSubject: Read\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/report; report-type=disposition-notification; boundary=R\r\n\r\n"
           "--R\r\nContent-Type: message/disposition-notification\r\n\r\nFinal-Recipient: rfc822; " + reader +
           "\r\nOriginal-Message-ID: <" + id + ">\r\nDisposition: manual-action/MDN-sent-manually; displayed\r\n\r\n--R--\r\n";
  };
  deliver(server->maildir(), 1, receipt("bob@example.org", "s1@example.test"));
  deliver(server->maildir(), 2, receipt("mallory@example.org", "s1@example.test"));  // never asked
  deliver(server->maildir(), 3, receipt("bob@example.org", "other@example.test"));   // never sent
  auto r = fetch();
  ASSERT_TRUE(r) << r.error().text();
  // All three are recognised as receipts, but only the first changes anything: the second has the
  // right message and the wrong reader, the third the right reader and an unknown message.
  EXPECT_EQ(r->special_messages, 3u);
  EXPECT_EQ(r->receipts_changed, 1u);
  // group_concat joins all recipients into one string, so an extra stored row would make the
  // comparison fail.
  EXPECT_EQ(text("SELECT group_concat(recipient) FROM read_receipts WHERE account_id = 'pop'"), "bob@example.org");
}

TEST_F(Pop3Dovecot, ListRowsOfStoredMessages) {
  if (!start()) return;
  // Sixty words, each followed by two spaces and a line break. Even with single spaces that is 409
  // characters, well above the 200 at which the snippet is cut.
  std::string long_body;
  for (int i = 0; i < 60; ++i) long_body += "word" + std::to_string(i) + "  \r\n";
  deliver(server->maildir(), 1,
          "From: Shop <no-reply@shop.example>\r\nTo: alice@example.test\r\nSubject: Your order has shipped\r\n"
          "Date: Tue, 14 Nov 2023 10:00:00 +0000\r\nContent-Type: multipart/related; boundary=B\r\n\r\n"
          "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
              long_body +
              "--B\r\nContent-Type: image/png\r\nContent-ID: <logo@shop>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
              "iVBORw0KGgo=\r\n--B--\r\n");
  deliver(server->maildir(), 2,
          "From: Ann <ann@example.org>\r\nTo: alice@example.test\r\nSubject: Report\r\n"
          "Date: Tue, 14 Nov 2023 10:00:00 +0000\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
          "--B\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n--B\r\nContent-Type: application/pdf; name=r.pdf\r\n"
          "Content-Disposition: attachment; filename=r.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--B--\r\n");
  auto r = fetch();
  ASSERT_TRUE(r) << r.error().text();
  const auto snippet = text("SELECT snippet FROM emails_cache WHERE account_id = 'pop' AND subject LIKE 'Your order%'");
  ASSERT_TRUE(snippet);
  // Exactly 200 characters, and the next check wants single spaces: the runs of spaces and line
  // breaks are folded before the cut.
  EXPECT_EQ(snippet->size(), 200u);
  EXPECT_TRUE(snippet->starts_with("word0 word1 word2 "));
  // The image is an inline part of a multipart/related message, with a Content-ID, and does not
  // count as an attachment. The PDF in the second message is declared as one and does.
  EXPECT_EQ(scalar("SELECT has_attachments FROM emails_cache WHERE account_id = 'pop' AND subject LIKE 'Your order%'"), 0);
  EXPECT_EQ(text("SELECT category_auto FROM emails_cache WHERE account_id = 'pop' AND subject LIKE 'Your order%'"),
            "notifications");
  EXPECT_EQ(scalar("SELECT has_attachments FROM emails_cache WHERE account_id = 'pop' AND subject = 'Report'"), 1);
  EXPECT_EQ(text("SELECT category_auto FROM emails_cache WHERE account_id = 'pop' AND subject = 'Report'"), "primary");
}

using test::store::shell_quote;

struct CrashCase {
  const char* name;
  int kill_after;      // messages stored when the process is killed
  bool delete_mail;    // the account leaves no mail on the server
  // GoogleTest prints a parameter through PrintTo, so a failure shows the case's name and not its
  // raw bytes.
  friend void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter, since Pop3Dovecot already brings the testing::Test
// base that TestWithParam would add a second time.
class Pop3DovecotCrash : public Pop3Dovecot, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(Pop3DovecotCrash, NeitherLosesNorRepeatsAMessage) {
  // Killed once `kill_after` messages are stored, in the middle of the
  // session or after its last store, before its durable point and its
  // DELE: every message is still on the server and those stored stay
  // stored with their UIDL; the next session fetches the others once and
  // deletes as the account says.
  const CrashCase& c = GetParam();
  // Small enough for one session, so the helper would fetch all 12 if it were not killed.
  const int total = 12;
  if (!start(total)) return;
  account.pop3.leaveOnServer = !c.delete_mail;
  // Closes this process's database before the helper opens the same file.
  db.reset();
  // The order of the arguments must match what the helper's main() reads. The final "delete" gives
  // the helper the same policy as the account above, which the second session uses.
  const std::string cmd = shell_quote(KELV_POP3_CRASH_HELPER) + " " + shell_quote(db_path.string()) + " " +
                          shell_quote(test::store::kKey) + " " + std::to_string(server->pop3s_port()) + " " +
                          shell_quote(server->cert_sha256()) + " " + shell_quote(DovecotServer::user) + " " +
                          shell_quote(DovecotServer::password) + " " + std::to_string(c.kill_after) +
                          (c.delete_mail ? " delete" : "") + " 2>/dev/null";
  const int status = std::system(cmd.c_str());
  // Depending on whether the shell replaces itself with the helper, the kill is seen as a signal
  // or as exit status 128 + 9 = 137. The helper's own codes 2, 3 and 4 fail here, so a wrong call,
  // a database that won't open or a fetch that outlives its kill is not taken for a crash.
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL)) << status;
  db = test::store::open_db(db_path);
  ASSERT_TRUE(db);
  EXPECT_EQ(local_count(), c.kill_after);
  // Messages and UIDLs must agree: a message without its UIDL would be fetched again, and a UIDL
  // without its message would never be fetched.
  EXPECT_EQ(known().size(), static_cast<std::size_t>(c.kill_after));
  EXPECT_EQ(messages_on_server(server->maildir()), static_cast<std::size_t>(total));

  auto r = fetch();
  ASSERT_TRUE(r) << r.error().text();
  // With a kill after 2 the next session fetches the other 10; with a kill after 12 it fetches
  // none.
  EXPECT_EQ(r->new_messages, static_cast<std::uint64_t>(total - c.kill_after));
  // Deletion covers all 12, including those stored by the killed session, so a session also
  // deletes mail it did not fetch itself.
  EXPECT_EQ(r->deleted_messages, c.delete_mail ? static_cast<std::uint64_t>(total) : 0u);
  EXPECT_EQ(messages_on_server(server->maildir()), c.delete_mail ? 0u : static_cast<std::size_t>(total));
  EXPECT_EQ(local_count(), total);
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT subject) FROM emails_cache WHERE account_id = 'pop'"), total);
  // Together with the distinct subjects above, 12 rows mean that no message is missing or stored
  // twice.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE account_id = 'pop'"), total);
}

// The last case is killed when all 12 are stored, so its next session has nothing to fetch and
// only deletes. The names become part of the test names, where GoogleTest allows letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kills, Pop3DovecotCrash,
                         ::testing::Values(CrashCase{"MidSessionMailLeftOnTheServer", 2, false},
                                           CrashCase{"MidSessionMailDeleted", 2, true},
                                           CrashCase{"AfterTheLastStoreBeforeDele", 12, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::core::commands::pop3

#include "core/commands/pop3/sync.h"

namespace kelv::core::commands::pop3 {
namespace {

using namespace mail;
using namespace mail::pop3;

TEST_F(Pop3Dovecot, ARefreshFetchesAtMostOnceAMinute) {
  if (!start(1)) return;
  shim::ScopedManualClock clock;
  // Fetch times are kept by account id outside the fixture. One left by an earlier test could make
  // the first refresh look too recent.
  pop3_last_fetch_times().forget("pop");
  // Asks for page n of a folder as a refresh does and returns how many rows came back, so a rising
  // count shows that a fetch took place.
  auto page = [&](std::string folder, std::uint32_t n) {
    // Named arguments: g++ 12 mishandles converted temporaries inside a
    // co_await expression.
    std::optional<imap::SessionCredential> cred = good_password();
    const auto options = test::pop3::pinned(*server);
    auto r = shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::MailListItem>>> {
      co_return co_await local_folder_page(*db, account, cred, folder, n, options);
    });
    EXPECT_TRUE(r && *r);
    return r && *r ? (*r)->size() : 0u;
  };
  EXPECT_EQ(page("Envoyés", 0), 0u);  // other folders never fetch
  EXPECT_EQ(page("INBOX", 1), 0u);    // nor later pages
  // One message is waiting on the server, so an empty store proves that neither call above
  // fetched.
  EXPECT_EQ(local_count(), 0);
  EXPECT_EQ(page("INBOX", 0), 1u);

  deliver(server->maildir(), 2, numbered_message(2));
  clock->advance(30s);
  EXPECT_EQ(page("INBOX", 0), 1u);  // fetched 30 s ago: the cache only
  // 30 + 31 = 61 seconds since the last fetch, so the next one is due and brings message 2.
  clock->advance(31s);
  EXPECT_EQ(page("INBOX", 0), 2u);

  // A failed fetch records no time, so the next refresh tries again.
  deliver(server->maildir(), 3, numbered_message(3));
  clock->advance(61s);
  const imap::SessionCredential wrong{imap::SessionCredential::Password{"wrong"}};
  const auto options = test::pop3::pinned(*server);
  auto failing = shim::block_on([&]() -> asio::awaitable<std::optional<Pop3SyncStats>> {
    co_return co_await pop3_sync_if_due(*db, account, wrong, options);
  });
  // No value comes back, although the fetch was due and was tried.
  EXPECT_FALSE(failing.value());
  // The clock has not moved since the failure. Had the failed try been recorded, this call would
  // give only the 2 cached rows.
  EXPECT_EQ(page("INBOX", 0), 3u);
}

TEST_F(Pop3Dovecot, TwoFetchesOfOneAccountNeverOverlap) {
  if (!start(3)) return;
  shim::ScopedManualClock clock;
  pop3_last_fetch_times().forget("pop");
  const auto cred = good_password();
  const auto options = test::pop3::pinned(*server);
  // The credential and the options are captured by reference, so both tasks must have ended before
  // the test returns; the two waits below see to that.
  auto one = [&]() -> asio::awaitable<std::optional<Pop3SyncStats>> {
    co_return co_await pop3_sync_if_due(*db, account, cred, options);
  };
  // Both are started before either is waited for, so that they compete for the account.
  auto a = shim::spawn(one);
  auto b = shim::spawn(one);
  auto ra = a.wait().value();
  auto rb = b.wait().value();
  // The second waited for the first, then found a fresh fetch and skipped.
  EXPECT_NE(ra.has_value(), rb.has_value());
  // Either task may be the one that fetches, so the result is taken from whichever has a value.
  // The clock stands still, so the other finds a fetch of age zero.
  EXPECT_EQ((ra ? *ra : *rb).new_messages, 3u);
  EXPECT_EQ(local_count(), 3);
  // The same account id must give the same lock object, or two fetches could run side by side.
  // Another id gets its own, so accounts don't hold each other up.
  EXPECT_EQ(pop3_account_lock("pop").get(), pop3_account_lock("pop").get());
  EXPECT_NE(pop3_account_lock("pop").get(), pop3_account_lock("other").get());
}

}  // namespace
}  // namespace kelv::core::commands::pop3
