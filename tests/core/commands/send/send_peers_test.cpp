// Sending against the SMTP sink and a private Dovecot: what reaches the
// server, what is kept, what is learnt, and what a refusal leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/commands/send/dsn_check.h"
#include "core/commands/send/send_email.h"
#include "core/mail/imap/detail.h"
#include "core/mail/reports/dovecot_cache.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/send_records.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/features/smime_certs.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "core/commands/shell_files.h"
#include "support/script_peer.h"

namespace kelv::core::commands::send {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;
using namespace std::chrono_literals;
using records::SentCopyOutcome;
using test::DovecotServer;

// The quotes keep an -addext value one shell word. The text itself must hold no single quote,
// which is true of the addresses and key usages passed here.
std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

// DER files are read into std::string, while the certificate store and bind_blob are given
// unsigned bytes.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Incoming mail comes from the base class's Dovecot and outgoing mail goes to a Python sink, which
// writes each accepted transaction to out_ as N.eml (the message) and N.json (its envelope). Tests
// change account_ and options_, call store_account() so that the database row follows, then call
// send() and look at the sink's files, the Sent folder, the tables and the recorded events.
class SendPeers : public mail::reports::testing::DovecotCacheTest {
 protected:
  void SetUp() override {
    DovecotCacheTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so without this check
    // the set-up would go on without a running server.
    if (HasFatalFailure()) return;
    fs::create_directories(dir.path() / "pki");
    // The self-signed pair made here serves the sink and the SMTP fault proxies, so one pinned
    // fingerprint fits them all.
    pki_ = test::make_test_pki(dir.path() / "pki");
    ASSERT_FALSE(pki_.self_signed_cert.empty());
    out_ = dir.path() / "sink";
    fs::create_directories(out_);
    // This must come after the keys and the directory exist and before the account is stored,
    // since it sets the port that store_account() writes.
    start_sink({"--max-size", "40000000"});
    // Refusal texts are compared in English below.
    lang::set_ui_lang(1);

    app_ = std::make_shared<state::AppState>(dir.path() / "app");
    // The commands work on the very database the tests query, so rows can be checked directly
    // after a send.
    ASSERT_TRUE(app_->db->publish(db));
    // Events emitted through this handle land in sink_events_, where the tests read them.
    handle_ = shim::AppHandle::create(sink_events_);
    handle_.manage(app_);

    account_.id = "a1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    account_.smtpHost = "localhost";
    ASSERT_TRUE(storage::account_delete(*db, "a1"));
    store_account(account_);
    // The sink's certificate is self-signed, so it is accepted by its fingerprint.
    options_.smtp_pinned_cert_sha256 = pki_.self_signed_sha256;
    use_password(DovecotServer::password);
  }

  // The language is put back first, while the base class still holds its own resources.
  void TearDown() override {
    lang::set_ui_lang(0);
    DovecotCacheTest::TearDown();
  }

  // Replaces the running sink by one with other options. The new one listens on a new port, which
  // only account_ learns here: a caller must follow with store_account(), or the row still points
  // at the old sink. The options in `extra` replace the set-up's, so a size limit has to be given
  // again if it is wanted.
  void start_sink(const std::vector<std::string>& extra) {
    // The old peer goes before the new one starts, so two sinks never write into out_ at the same
    // time.
    smtp_.reset();
    std::vector<std::string> argv{"/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user,
                                  "--password", DovecotServer::password, "--tls", "implicit", "--cert",
                                  pki_.self_signed_cert.string(), "--key", pki_.self_signed_key.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    smtp_ = std::make_unique<test::ScriptPeer>(argv);
    ASSERT_NE(smtp_->port(), 0);
    account_.smtpPort = smtp_->port();
  }

  // Replaces the row with the same id. The SMTP port is taken from account_ whatever the argument
  // holds, so a modified copy, such as a POP3 variant, still reaches the sink or proxy in use.
  void store_account(records::Account a) {
    a.smtpPort = account_.smtpPort;
    (void)storage::account_delete(*db, a.id);
    auto r = storage::account_insert(*db, a);
    ASSERT_TRUE(r) << r.error().text();
  }

  // The password is captured by value, because the callback is kept in options_ and called long
  // after this function has returned.
  void use_password(std::string password) {
    options_.credentials = [password](const records::Account&)
        -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{password}};
    };
  }

  // Runs one send to its end on the calling thread, so the coroutine may refer to the parameters.
  // There are two layers of result: the outer tells whether the task ran, the inner whether the
  // send succeeded. A failed task is recorded as a test failure and handed back as an ordinary
  // error.
  Result<SendOutcome> send(records::NewEmail m, std::optional<records::ForwardRef> forward = std::nullopt,
                           std::optional<records::Scheme> scheme = std::nullopt, std::string account = "a1") {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<SendOutcome>> {
      co_return co_await send_email(handle_, *app_, account, m, forward, scheme, options_);
    });
    EXPECT_TRUE(r.has_value());
    return r.value_or(fail(CoreError::message("task failed")));
  }

  // Counts transactions, not recipients: it looks for 1.json, 2.json and so on and stops at the
  // first number missing. With 1.json and 2.json present the result is 2.
  int delivered() {
    int n = 0;
    while (fs::exists(out_ / (std::to_string(n + 1) + ".json"))) ++n;
    return n;
  }
  // Numbers start at 1, so after `before` deliveries the next message is before + 1.
  std::string eml(int n) { return read_file(out_ / (std::to_string(n) + ".eml")); }
  std::string envelope(int n) { return read_file(out_ / (std::to_string(n) + ".json")); }

  // Asks Dovecot over a session of its own with the base class's credentials, so it still works
  // when a test has set a wrong password or a proxy for the send. An empty list is also what a
  // failed connection or search gives.
  std::vector<std::uint32_t> sent_folder_uids() {
    auto r = shim::block_on([&]() -> asio::awaitable<std::vector<std::uint32_t>> {
      auto c = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account_), cred_);
      if (!c) co_return std::vector<std::uint32_t>{};
      (void)co_await c->select("Sent", 5s);
      auto uids = co_await c->uid_search("ALL", 5s);
      (void)co_await c->logout(5s);
      co_return uids ? *uids : std::vector<std::uint32_t>{};
    });
    return r ? *r : std::vector<std::uint32_t>{};
  }

  // Flags everything as deleted and expunges it, so that a later count of one Sent copy belongs to
  // the current round. The answers are ignored, as a folder that is already empty has nothing to
  // flag.
  void empty_sent_folder() {
    (void)shim::block_on([&]() -> asio::awaitable<int> {
      auto c = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account_), cred_);
      if (!c) co_return 0;
      // STORE and EXPUNGE act on the selected mailbox, so they are sent only once Sent is open.
      if (co_await c->select("Sent", 5s)) {
        (void)co_await c->execute("STORE 1:* +FLAGS (\\Deleted)", 5s);
        (void)co_await c->execute("EXPUNGE", 5s);
      }
      (void)co_await c->logout(5s);
      co_return 0;
    });
  }

  // Sets only To, subject and body; tests add Cc, Bcc and requests on top. The body text is what
  // the encryption tests search for.
  static records::NewEmail plain(std::vector<std::string> to) {
    records::NewEmail m;
    m.to = std::move(to);
    m.subject = "Hello";
    m.bodyText = "Hello there.\n";
    return m;
  }

  test::TestPki pki_;
  fs::path out_;
  std::unique_ptr<test::ScriptPeer> smtp_;
  std::shared_ptr<state::AppState> app_;
  std::shared_ptr<test::EventRecorder> sink_events_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  // The working copy of the account. Its smtpPort is the current one, and the database row follows
  // only through store_account().
  records::Account account_;
  // Passed to each send; tests change it in place or work on a copy.
  SendOptions options_;
};

TEST_F(SendPeers, PlainSendDeliversKeepsOneSentCopyAndLearnsRecipients) {
  // The mixed case matters: the envelope must keep this spelling, while the receipt row below must
  // hold it in lower case.
  auto m = plain({"Bob Example <Bob.Example@Example.ORG>"});
  m.cc = {"carol@example.org"};
  m.bcc = {"dave@example.org"};
  m.requestReadReceipt = true;
  auto r = send(m);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::Saved);
  EXPECT_FALSE(r->partial());
  // One transaction for every To, Cc and Bcc address.
  ASSERT_EQ(delivered(), 1);
  for (const char* rcpt : {"Bob.Example@Example.ORG", "carol@example.org", "dave@example.org"})
    EXPECT_NE(envelope(1).find(rcpt), std::string::npos) << rcpt;
  EXPECT_EQ(eml(1).find("dave@example.org"), std::string::npos) << "a Bcc recipient is never named in the message";
  EXPECT_EQ(sent_folder_uids().size(), 1u);

  // The read-receipt request: bare lower-case addresses, the id without
  // angle brackets.
  ASSERT_FALSE(r->message_id.empty());
  // Cuts one character from each end: "<x@y>" has length 5, and substr(1, 3) gives "x@y".
  const std::string bare_id = r->message_id.substr(1, r->message_id.size() - 2);
  EXPECT_EQ(text_of("SELECT recipients FROM receipts_requested WHERE message_id = ?1", bare_id),
            R"(["bob.example@example.org","carol@example.org","dave@example.org"])");
  // All three correspondents are learnt, Bcc included, and marked shareable, unlike those of the
  // Google account further down.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM contacts WHERE shareable = 1"), "3");
}

// A plain message goes out once: its envelope names each address once
// (letter case, blanks and display names aside), its bytes name no Bcc
// recipient, and a refused address fails the send rather than reporting a
// partial one.
TEST_F(SendPeers, PlainSendIsOneTransactionWithEachAddressOnce) {
  // The restarted sink refuses one address, and the row must then be stored again to carry its new
  // port.
  start_sink({"--reject-address", "erin@example.org"});
  store_account(account_);
  struct Case {
    const char* name;
    std::vector<std::string> to, cc, bcc;
    bool sent;
    std::vector<std::string> envelope;  // of the one transaction, when sent
  };
  const std::vector<Case> cases = {
      {"duplicates dropped",
       {"Bob <bob@example.org>"},
       {"carol@example.org"},
       {"dave@example.org", " CAROL@example.org", "Dave <DAVE@example.org>"},
       true,
       {"bob@example.org", "carol@example.org", "dave@example.org"}},
      {"Bcc only", {}, {}, {"dave@example.org", "DAVE@example.org"}, true, {"dave@example.org"}},
      {"a refused Bcc address", {"bob@example.org"}, {}, {"erin@example.org"}, false, {}},
  };
  const std::vector<std::string> everyone{"bob@example.org", "carol@example.org", "dave@example.org"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink's files pile up over the cases, so each case compares against the count it started
    // from.
    const int before = delivered();
    auto m = plain(c.to);
    m.cc = c.cc;
    m.bcc = c.bcc;
    auto r = send(m);
    ASSERT_EQ(r.has_value(), c.sent) << (r ? std::string() : r.error().text());
    if (!r) {
      EXPECT_EQ(r.error().text().find("partial_bcc: "), std::string::npos) << r.error().text();
      // Bob's address was acceptable, yet nothing is delivered: one refused address stops the
      // whole transaction.
      EXPECT_EQ(delivered(), before);
      continue;
    }
    EXPECT_FALSE(r->partial());
    ASSERT_EQ(delivered() - before, 1);
    const auto env = envelope(before + 1);
    for (const auto& who : everyone) {
      // This is 1 for an address of this case and 0 for one that belongs only to another case, so
      // missing, doubled and stray recipients all show.
      const auto n = std::ranges::count(c.envelope, who);
      std::size_t seen = 0;
      // Searching again from at + 1 counts every occurrence instead of stopping at the first.
      for (auto at = env.find(who); at != std::string::npos; at = env.find(who, at + 1)) ++seen;
      EXPECT_EQ(seen, static_cast<std::size_t>(n)) << who;
    }
    std::string bytes = eml(before + 1);
    std::ranges::transform(bytes, bytes.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const auto& who : everyone) {
      // Entries may carry a display name, so the address is looked for inside each entry.
      const auto shown = [&](const std::vector<std::string>& list) {
        return std::ranges::any_of(list, [&](const std::string& e) { return e.find(who) != std::string::npos; });
      };
      // Carol is in both Cc and Bcc of the first case and may be named; Dave is only in Bcc and
      // must not be.
      if (!shown(c.to) && !shown(c.cc)) {
        EXPECT_EQ(bytes.find(who), std::string::npos) << who << " named in the message";
      }
    }
  }
}

// An address with letters outside ASCII is kept for the read receipt in lower
// case all through, not only its ASCII letters.
TEST_F(SendPeers, ReadReceiptRecipientsAreLowerCasedBeyondAscii) {
  // An address with non-ASCII letters before the @ needs a server that announces SMTPUTF8.
  start_sink({"--max-size", "40000000", "--smtputf8"});
  store_account(account_);
  // É takes two bytes in UTF-8, which a lower-casing limited to ASCII would leave untouched.
  auto m = plain({"Élodie <ÉLODIE.Martin@Exemple.FR>"});
  m.requestReadReceipt = true;
  auto r = send(m);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(delivered(), 1);
  const std::string bare_id = r->message_id.substr(1, r->message_id.size() - 2);
  EXPECT_EQ(text_of("SELECT recipients FROM receipts_requested WHERE message_id = ?1", bare_id),
            R"(["élodie.martin@exemple.fr"])");
}

// The connection drops after the final "." and before the server's answer
// (the faulty peer passes the message on and swallows the answer): the user
// reads that the message may have arrived, nothing is recorded, and the same
// message sent again leaves under the same Message-ID, once, with one copy in
// Sent.
TEST_F(SendPeers, AnswerLostAfterTheFinalDotKeepsTheMessageIdForTheNextAttempt) {
  // The sink behind the proxy writes to its own directory, so delivered() keeps counting only what
  // reaches the regular sink.
  const auto behind = dir.path() / "behind";
  fs::create_directories(behind);
  // This sink speaks without TLS. The proxy in front of it ends the TLS session with the pinned
  // certificate, so the client's check still succeeds.
  test::ScriptPeer upstream({"/usr/bin/python3", KELV_SMTP_SINK, behind.string(), "--user", DovecotServer::user,
                             "--password", DovecotServer::password});
  ASSERT_NE(upstream.port(), 0);
  test::ScriptPeer proxy({"/usr/bin/python3", KELV_SMTP_FAULT_PROXY, "--drop-answer", "--upstream",
                          std::to_string(upstream.port()), "--cert", pki_.self_signed_cert.string(), "--key",
                          pki_.self_signed_key.string()});
  ASSERT_NE(proxy.port(), 0);
  // Kept so that the second attempt can go back to the regular sink.
  const auto sound_port = account_.smtpPort;
  account_.smtpPort = proxy.port();
  store_account(account_);

  auto m = plain({"bob@example.org"});
  m.requestReadReceipt = true;
  auto lost = send(m);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().text(), text_answer_lost().render(1));
  ASSERT_TRUE(fs::exists(behind / "1.eml")) << "the message did reach the server";
  // "Message-ID: " is 12 characters long, so the id starts at at + 12 and runs up to the CRLF. A
  // message without the header gives an empty string.
  auto id_of = [](const std::string& eml) {
    auto at = eml.find("Message-ID: ");
    return at == std::string::npos ? std::string() : eml.substr(at + 12, eml.find("\r\n", at) - at - 12);
  };
  const auto first_id = id_of(read_file(behind / "1.eml"));
  ASSERT_FALSE(first_id.empty());
  EXPECT_TRUE(sent_folder_uids().empty()) << "nothing is recorded without the server's answer";
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM receipts_requested"), "0");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM contacts"), "0");

  account_.smtpPort = sound_port;
  store_account(account_);
  // The unchanged message `m` is sent again, which is what lets the earlier attempt's id be found
  // and reused.
  auto again = send(m);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->message_id, first_id);
  // The first copy went to the other directory, so this one is the only delivery here.
  ASSERT_EQ(delivered(), 1);
  EXPECT_EQ(id_of(eml(1)), first_id);
  EXPECT_EQ(sent_folder_uids().size(), 1u);

  // Once sent, the same text is a new message.
  auto next = send(m);
  ASSERT_TRUE(next) << next.error().text();
  // The successful send closed the earlier attempt, so the same content no longer picks up its id.
  EXPECT_NE(next->message_id, first_id);
}

// A send cut short by a kill at each step leaves its record in the store,
// and the next start ends with exactly one delivered copy and one Sent copy:
// a message the server took gets its Sent copy then; one whose end was never
// answered is reported as maybe sent, and sent again under its Message-ID.
// The kill is the task stopped where it stalls, with the store put back as
// it was at that moment (what a killed process leaves behind).
TEST_F(SendPeers, ASendKilledAtEachStepEndsWithOneCopyDeliveredAndOneInSent) {
  struct Case {
    const char* step;
    // A null pointer means that the regular sink is used directly, with no SMTP proxy.
    const char* smtp_stall;  // the SMTP step held, or none
    bool imap_stall;         // the Sent copy's session held
    // "sending" means that no final answer has come yet, "accepted" that the server has taken the
    // message.
    const char* state;       // the record the kill leaves
    int delivered_at_kill;
  } cases[] = {
      {"before the data", "rcpt", false, "sending", 0},
      {"after the final dot", "data", false, "sending", 0},
      {"after the server's 250", nullptr, true, "accepted", 1},
  };
  const auto behind = dir.path() / "behind";
  for (const auto& c : cases) {
    // Cleared for each case, so that a 1.eml found at the kill belongs to this case.
    fs::remove_all(behind);
    fs::create_directories(behind);
    // The sink numbers what it accepts across the cases.
    const int before = delivered();
    // A record left over would be taken for this case's own by the polling below, and could lend
    // its Message-ID to the new send.
    ASSERT_TRUE(db->lock()->exec("DELETE FROM send_records"));
    empty_sent_folder();
    std::unique_ptr<test::ScriptPeer> upstream, smtp_proxy, imap_proxy;
    // A copy, because the stalled IMAP target must hold only for the send that is killed; the
    // restart below uses options_ unchanged.
    SendOptions options = options_;
    const auto sound_port = account_.smtpPort;
    if (c.smtp_stall) {
      upstream = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
          "/usr/bin/python3", KELV_SMTP_SINK, behind.string(), "--user", DovecotServer::user, "--password",
          DovecotServer::password});
      smtp_proxy = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
          "/usr/bin/python3", KELV_SMTP_FAULT_PROXY, "--stall", c.smtp_stall, "--upstream",
          std::to_string(upstream->port()), "--cert", pki_.self_signed_cert.string(), "--key",
          pki_.self_signed_key.string()});
      account_.smtpPort = smtp_proxy->port();
      store_account(account_);
    }
    if (c.imap_stall) {
      // The proxy stops at LIST in the session that stores the Sent copy, when the SMTP part is
      // already over.
      imap_proxy = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
          "/usr/bin/python3", KELV_IMAP_FAULT_PROXY, "--upstream", std::to_string(server_->imap_port()), "--cert",
          server_->cert_file().string(), "--key", server_->key_file().string(), "--log",
          (dir.path() / "imap-proxy.log").string(), "--stall", "LIST"});
      // Only the port differs from the account's normal target, so the session reaches Dovecot
      // through the proxy.
      auto t = mail::imap::imap_target_of(account_);
      t.port = imap_proxy->port();
      options.imap_target = t;
    }
    const auto m = plain({"bob@example.org"});
    // The send runs in the background while this thread watches its record. It refers to locals of
    // this round, so it has to be stopped and awaited before they go.
    auto task = shim::spawn([&, options]() -> asio::awaitable<Result<SendOutcome>> {
      co_return co_await send_email(handle_, *app_, "a1", m, std::nullopt, std::nullopt, options);
    });
    // Killed once the record says what the step should have left.
    std::vector<storage::SendRecord> left;
    // Waits up to 1000 × 10 ms, that is ten seconds, for the expected state. If it never comes,
    // `left` stays empty and the size check after the loop fails.
    for (int i = 0; i < 1000; ++i) {
      auto now = storage::send_records_list(*db);
      ASSERT_TRUE(now) << now.error().text();
      if (!now->empty() && now->front().state == c.state) {
        left = *now;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(left.size(), 1u) << c.step;
    // The record may be written before the send reaches the step that is held, so it gets time to
    // run up to there.
    std::this_thread::sleep_for(200ms);
    // With an SMTP proxy the message would lie in the directory behind it, giving 0 or 1;
    // otherwise it is counted at the regular sink.
    const int at_kill = c.smtp_stall ? static_cast<int>(fs::exists(behind / "1.eml")) : delivered() - before;
    EXPECT_EQ(at_kill, c.delivered_at_kill) << c.step;
    // Aborted and then awaited, so the task can no longer write to the store while the rows are
    // put back.
    task.abort();
    (void)task.wait();
    {
      auto g = db->lock();
      // The stopped task may have changed its record while it unwound, which a killed process
      // could not do. The snapshot taken before the abort replaces whatever is there now.
      ASSERT_TRUE(g->exec("DELETE FROM send_records"));
      for (const auto& r : left) {
        auto st = g->prepare(
            "INSERT INTO send_records (id, account_id, attempt, message_id, recipients, subject, state, bytes, "
            "created_at) VALUES (?1, ?2, ?3, ?4, '[]', ?5, ?6, ?7, ?8)");
        ASSERT_TRUE(st);
        ASSERT_TRUE(st->bind_all(r.id, r.account_id, r.attempt, r.message_id, r.subject, r.state, r.bytes,
                                 r.created_at));
        ASSERT_TRUE(st->step());
      }
    }
    // Both proxies go and the sound port returns before the restart, so nothing holds the resumed
    // work or the second send.
    smtp_proxy.reset();
    imap_proxy.reset();
    account_.smtpPort = sound_port;
    store_account(account_);

    // The next start.
    auto resumed = shim::block_on([&]() { return resume_interrupted_sends(handle_, *app_, "a1", options_); });
    ASSERT_TRUE(resumed);
    ASSERT_TRUE(*resumed) << resumed->error().text();
    // Only a send without a final answer is in doubt. An accepted one is finished quietly and must
    // not be reported.
    const bool uncertain = std::string(c.state) == "sending";
    ASSERT_EQ((*resumed)->size(), uncertain ? 1u : 0u) << c.step << ": told it may have been sent";
    if (uncertain) {
      EXPECT_EQ((*resumed)->front().message_id, left.front().message_id);
      // Given again until the user has seen its notice, then no more.
      auto again = shim::block_on([&]() { return resume_interrupted_sends(handle_, *app_, "a1", options_); });
      ASSERT_TRUE(again && *again);
      EXPECT_EQ((*again)->size(), 1u) << c.step;
      // Being listed does not end the notice; only this call, made with the record's id, does.
      ASSERT_TRUE(mark_send_told(*app_, (*resumed)->front().id));
      again = shim::block_on([&]() { return resume_interrupted_sends(handle_, *app_, "a1", options_); });
      ASSERT_TRUE(again && *again);
      EXPECT_TRUE((*again)->empty()) << c.step;
      // The user sends it again: same Message-ID.
      auto resent = send(m);
      ASSERT_TRUE(resent) << resent.error().text();
      EXPECT_EQ(resent->message_id, left.front().message_id) << c.step;
    }
    // For the two uncertain cases this copy comes from the second send; for the accepted one it
    // was delivered before the kill and must not go out again.
    EXPECT_EQ(delivered() - before, 1) << c.step << ": one copy delivered";
    EXPECT_EQ(sent_folder_uids().size(), 1u) << c.step << ": one copy in Sent";
    // In each case the work ends with its record gone, so a further start has nothing to resume.
    EXPECT_EQ(text_of("SELECT COUNT(*) FROM send_records"), "0") << c.step;
  }
}

// The server's 250 to the final "." is what makes a message sent: the record
// says so before QUIT goes out, so a kill while QUIT's answer is awaited
// leaves a message the next start copies to Sent, not one it reports as
// maybe sent. A QUIT the server never answers ends the send after its short
// limit, as a success. Both dialogues: plain, and with a delivery request.
TEST_F(SendPeers, TheSendIsRecordedAcceptedAtTheServersAnswerNotAtQuits) {
  for (const bool dsn : {false, true}) {
    SCOPED_TRACE(dsn ? "with a delivery request" : "plain");
    const auto behind = dir.path() / (dsn ? "behind-dsn" : "behind");
    fs::create_directories(behind);
    ASSERT_TRUE(db->lock()->exec("DELETE FROM send_records"));
    empty_sent_folder();
    // Each round has its own marker and directory, since files of the first round would satisfy
    // the checks of the second.
    const auto marker = dir.path() / (dsn ? "quit-held-dsn" : "quit-held");
    test::ScriptPeer upstream({"/usr/bin/python3", KELV_SMTP_SINK, behind.string(), "--user", DovecotServer::user,
                               "--password", DovecotServer::password});
    test::ScriptPeer proxy({"/usr/bin/python3", KELV_SMTP_FAULT_PROXY, "--stall", "quit", "--upstream",
                            std::to_string(upstream.port()), "--cert", pki_.self_signed_cert.string(), "--key",
                            pki_.self_signed_key.string(), "--stall-file", marker.string()});
    const auto sound_port = account_.smtpPort;
    account_.smtpPort = proxy.port();
    store_account(account_);
    auto m = plain({"bob@example.org"});
    m.requestDeliveryNotification = dsn;
    auto task = shim::spawn([&, m]() -> asio::awaitable<Result<SendOutcome>> {
      co_return co_await send_email(handle_, *app_, "a1", m, std::nullopt, std::nullopt, options_);
    });
    // The proxy creates the marker when it holds QUIT, so its presence proves that the message was
    // answered and the client has moved on.
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(marker)) << "QUIT never went out";
    // Read while the task still waits for QUIT's answer, which is the moment a kill would freeze.
    auto held = storage::send_records_list(*db);
    ASSERT_TRUE(held) << held.error().text();
    ASSERT_EQ(held->size(), 1u);
    const bool accepted = held->front().state == "accepted";
    EXPECT_TRUE(accepted) << "the record says " << held->front().state << " while QUIT waits";
    EXPECT_TRUE(fs::exists(behind / "1.eml"));
    // If the record is wrong the test has already failed, and the task is stopped instead of being
    // awaited to its end.
    if (!accepted) {
      task.abort();
      (void)task.wait();
    } else {
      // The proxy never answers QUIT, so this returns only through the send's own limit, and the
      // result must still be a success with a saved copy.
      auto sent = task.wait();
      ASSERT_TRUE(sent);
      ASSERT_TRUE(*sent) << sent->error().text();
      EXPECT_EQ((*sent)->sent_copy, SentCopyOutcome::Saved);
      EXPECT_EQ(text_of("SELECT COUNT(*) FROM send_records"), "0");
    }
    // The next round reads its sound port from account_, so the proxy's port must not stay there.
    account_.smtpPort = sound_port;
    store_account(account_);
  }
}

TEST_F(SendPeers, Pop3AccountKeepsALocalCopyAndAnnouncesIt) {
  // Only the protocol differs; the same SMTP sink takes the message.
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  auto r = send(plain({"bob@example.org"}), std::nullopt, std::nullopt);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::Local);
  // The local folder keeps its French name although the interface is in English here.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM local_messages WHERE account_id = 'a1' AND folder = 'Envoyés'"), "1");
  // The recorder's list is guarded by its mutex, so it is held while the events are read.
  std::lock_guard lock(sink_events_->mutex);
  ASSERT_FALSE(sink_events_->events.empty());
  // The last event must be the one telling that the mailbox changed, with nothing but the account
  // id as its data.
  EXPECT_EQ(sink_events_->events.back().first, "mail:inbox_changed");
  EXPECT_EQ(sink_events_->events.back().second, R"({"accountId":"a1"})");
}

TEST_F(SendPeers, ForwardedOriginalUpToTheLimitIsAttachedOneByteMoreIsRefused) {
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  const std::string head = "From: x@example.org\r\nSubject: big\r\n\r\n";
  // The filler makes the header and body together exactly kMaxForwardedOriginal bytes long.
  std::string raw = head + std::string(kMaxForwardedOriginal - head.size(), 'a');
  // Bytes are overwritten, not inserted, so the size stays exact. With breaks at 998, 1998 and so
  // on, no line holds more than 999 bytes before its line feed.
  for (std::size_t i = 998; i < raw.size(); i += 1000) raw[i] = '\n';
  const auto put = [&](std::uint32_t uid, const std::string& bytes) {
    ASSERT_TRUE(storage::local_message_put(
        *db, "a1", "INBOX", uid, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  };
  put(1, raw);
  // One byte past the limit, stored under its own uid, so that both sides of the boundary are
  // tested.
  put(2, raw + "a");

  // The last field is true when the original is attached whole; false, as in the next test, takes
  // only its attachments.
  auto over = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 2, true});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "invalid: original message too large to forward");
  EXPECT_EQ(delivered(), 0);

  // No message has uid 9. A missing original gets its own error, apart from one that is too large.
  auto missing = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 9, true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "not found: original message not found");

  auto exact = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 1, true});
  ASSERT_TRUE(exact) << exact.error().text();
  ASSERT_EQ(delivered(), 1);
  const auto sent = eml(1);
  // The attachment's file name comes from the original's subject, "big".
  EXPECT_NE(sent.find("filename=\"big.eml\""), std::string::npos) << sent.substr(0, 1500);
  EXPECT_GT(sent.size(), kMaxForwardedOriginal);
}

// What the composer's forward sends: the original's attachments under a
// type without the parameters that cannot be written safely, short-lined
// ASCII in 7bit; an original that is not UTF-8, attached whole, in Base64.
TEST_F(SendPeers, ForwardedAttachmentsKeepOnlySafeParametersAndShortAsciiIn7bit) {
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  // The attachment has one parameter in mixed case, one with a non-ASCII value and one that
  // repeats the file name, to show which of them survive.
  const std::string with_file =
      "From: x@example.org\r\nSubject: notes\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
      "--b\r\nContent-Type: application/x-notes; Format=flowed; title=\"caf\xc3\xa9\"; name=\"n.txt\"\r\n"
      "Content-Disposition: attachment; filename=\"n.txt\"\r\n\r\nline one\r\nline two\r\n--b--\r\n";
  // The bytes e9 and e0 are letters in ISO-8859-1 but are not valid UTF-8 where they stand.
  const std::string latin1 =
      "From: x@example.org\r\nSubject: latin\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\nd\xe9j\xe0 vu\r\n";
  for (const auto& [uid, bytes] : {std::pair<std::uint32_t, const std::string&>{3, with_file}, {4, latin1}}) {
    ASSERT_TRUE(storage::local_message_put(
        *db, "a1", "INBOX", uid, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  }

  auto files = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 3, false});
  ASSERT_TRUE(files) << files.error().text();
  ASSERT_EQ(delivered(), 1);
  const auto first = eml(1);
  // "Format=flowed" comes back as "format=flowed", the title is dropped, and the name is left only
  // in Content-Disposition. The two short ASCII lines need no encoding and pass unchanged in 7bit.
  EXPECT_NE(first.find("\r\nContent-Type: application/x-notes; format=flowed\r\n"
                       "Content-Disposition: attachment; filename=\"n.txt\"\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n\r\nline one\r\nline two\r\n"),
            std::string::npos)
      << first;

  auto whole = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 4, true});
  ASSERT_TRUE(whole) << whole.error().text();
  ASSERT_EQ(delivered(), 2);
  const auto second = eml(2);
  // The whole original goes as opaque bytes in Base64, so its 8-bit letters survive, and it is
  // named after its subject.
  EXPECT_NE(second.find("\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Disposition: attachment; filename=\"latin.eml\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n"),
            std::string::npos)
      << second;
}

// The refused login must leave one trace, the mark on the account; contacts, receipt requests and
// the Sent folder stay untouched.
TEST_F(SendPeers, WrongPasswordMarksTheAccountAndWritesNothing) {
  use_password("wrong");
  auto m = plain({"bob@example.org"});
  m.requestReadReceipt = true;
  auto r = send(m);
  ASSERT_FALSE(r);
  EXPECT_TRUE(app_->credentials_refused("a1")) << r.error().text();
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM contacts"), "0");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM receipts_requested"), "0");
  EXPECT_TRUE(sent_folder_uids().empty());
}

// The outgoing server's refusal lasts until that server takes the
// credentials: the next send that goes through ends it and says so, while
// a refusal of the incoming server stays until that one accepts.
TEST_F(SendPeers, ASendThatGoesThroughEndsOnlyTheOutgoingServersRefusal) {
  // Keeps only the login events, in order and with their data, so that mailbox events of the same
  // send do not disturb the comparison.
  const auto names = [this] {
    std::vector<std::string> out;
    for (const auto& [name, payload] : sink_events_->events)
      if (name.starts_with("mail:auth_")) out.push_back(name + " " + payload);
    return out;
  };
  struct Case {
    const char* what;
    bool incoming_refused;
    std::string accepted;
    bool refused_after;
  } const cases[] = {
      {"only the outgoing server had refused", false,
       R"(mail:auth_accepted {"accountId":"a1","email":")" + std::string(DovecotServer::user) +
           R"(","side":"smtp","refused":false})",
       false},
      {"the incoming server refuses too", true,
       R"(mail:auth_accepted {"accountId":"a1","email":")" + std::string(DovecotServer::user) +
           R"(","side":"smtp","refused":true})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without an incoming refusal left from the one before.
    app_->clear_credentials_refused("a1");
    // Marks the incoming side as refused, apart from the outgoing refusal that the wrong password
    // causes next.
    if (c.incoming_refused) app_->mark_credentials_refused("a1");
    sink_events_->events.clear();
    use_password("wrong");
    ASSERT_FALSE(send(plain({"bob@example.org"})));
    ASSERT_EQ(names(), (std::vector<std::string>{R"(mail:auth_failed {"accountId":"a1","email":")" +
                                                 std::string(DovecotServer::user) + R"(","side":"smtp"})"}));
    // True in both cases, since a refusal from either server is enough.
    EXPECT_TRUE(app_->credentials_refused("a1"));
    sink_events_->events.clear();
    use_password(DovecotServer::password);
    auto sent = send(plain({"bob@example.org"}));
    ASSERT_TRUE(sent) << sent.error().text();
    // One event tells that the SMTP side is accepted again; its "refused" field says whether the
    // account as a whole is still refused.
    EXPECT_EQ(names(), std::vector<std::string>{c.accepted});
    EXPECT_EQ(app_->credentials_refused("a1"), c.refused_after);
    // A further send has no refusal left to end.
    sink_events_->events.clear();
    ASSERT_TRUE(send(plain({"bob@example.org"})));
    EXPECT_TRUE(names().empty());
  }
}

// Sending goes through the same sink; only the stored authentication method and provider differ,
// and they decide both the Sent copy and the contacts' mark.
TEST_F(SendPeers, GoogleOAuthAccountRecordsContactsAsNotShareable) {
  auto g = account_;
  g.authMethod = records::AuthMethod::Oauth;
  g.provider = "google";
  store_account(g);
  options_.credentials = [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{DovecotServer::password}};
  };
  auto r = send(plain({"bob@example.org"}), std::nullopt, std::nullopt);
  ASSERT_TRUE(r) << r.error().text();
  // The provider files its own copy, so none is stored over IMAP, and the Sent folder on Dovecot
  // stays empty below.
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::ProviderSaves);
  // "<null>" is how the query helper shows a NULL: the column is left unset and is not 1 as for
  // other accounts.
  EXPECT_EQ(text_of("SELECT shareable FROM contacts WHERE email = 'bob@example.org'"), "<null>");
  EXPECT_TRUE(sent_folder_uids().empty());
}

// Uses the fixture's account, sink and credentials, but asks only whether the server offers
// delivery notifications and sends no message.
class DsnProbe : public SendPeers {
 protected:
  // "yes", "no" or the error's text.
  std::string probe(const std::string& account = "a1") {
    // Takes over the current credentials, pin and SMTP settings on each call, so a use_password()
    // just before it has its effect.
    DsnCheckOptions o;
    o.credentials = options_.credentials;
    o.smtp_pinned_cert_sha256 = options_.smtp_pinned_cert_sha256;
    o.smtp = options_.smtp;
    auto r = shim::block_on([&]() -> asio::awaitable<Result<bool>> {
      co_return co_await smtp_dsn_supported(*app_, account, o);
    });
    if (!r) return "task failed";
    if (!*r) return r->error().text();
    // Three layers are told apart: the task, the check's own error, and the answer inside it.
    return **r ? "yes" : "no";
  }
};

TEST_F(DsnProbe, AnswersFromTheServerAndReadsEveryFailureAsNo) {
  EXPECT_EQ(probe(), "no") << "the sink announces no DSN by default";
  start_sink({"--dsn", "DSN"});
  store_account(account_);
  EXPECT_EQ(probe(), "yes");
  // The server still offers DSN, so this "no" comes from the refused login alone.
  use_password("wrong");
  EXPECT_EQ(probe(), "no");
  EXPECT_FALSE(app_->credentials_refused("a1")) << "the probe never marks the account";
  // The error's text comes back here, which keeps a wrong account id distinct from a server
  // without DSN.
  EXPECT_NE(probe("nope"), "no") << "an unknown account is an error";
}

TEST_F(DsnProbe, TenSecondsOfSilenceIsNo) {
  // A server that accepts the connection and never greets.
  test::ScriptPeer silent({"/usr/bin/python3", "-c",
                           "import socket, sys\n"
                           "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
                           "print(s.getsockname()[1], flush=True)\n"
                           "c = s.accept()\n"
                           "sys.stdin.read()\n"});
  ASSERT_NE(silent.port(), 0);
  account_.smtpPort = silent.port();
  // With STARTTLS the client first waits for a greeting in clear text, and that is the silence
  // measured here.
  account_.smtpSecurity = records::Security::Starttls;
  ASSERT_TRUE(storage::account_delete(*db, "a1"));
  ASSERT_TRUE(storage::account_insert(*db, account_));

  // Time now moves only through advance(), so the clock has to be in place before the check sets
  // its first timer.
  shim::ScopedManualClock clock;
  DsnCheckOptions o;
  o.credentials = options_.credentials;
  auto job = shim::spawn([this, o] { return smtp_dsn_supported(*app_, "a1", o); });
  // Waits up to five real seconds for a timer to be pending; advancing earlier would move time
  // before anything is measured against it.
  for (int i = 0; i < 500 && clock->pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A second at a time: the wait for the greeting may start only after the
  // first advance (the connection's own deadline can be the first timer).
  int seconds = 0;
  // The bound of 60 simulated seconds ends the loop if the check never gives up.
  for (; seconds < 60 && !job.is_finished(); ++seconds) {
    clock->advance(std::chrono::seconds(1));
    // After each simulated second the task gets up to 200 ms of real time to react, so a timer
    // that has fired is noticed before the next step.
    for (int i = 0; i < 20 && !job.is_finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(job.is_finished()) << "still waiting after " << seconds << " s of silence";
  EXPECT_GE(seconds, 10) << "ended before ten seconds of silence";
  auto r = job.wait();
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r) << r->error().text();
  // Silence is an answer of false, not an error.
  EXPECT_FALSE(**r);
}

// A correspondent (or the user) with an RSA certificate naming one address.
struct SmimeParty {
  std::string address;
  // The PEM files are for the openssl commands, and the DER bytes below are what the store takes.
  fs::path cert_pem, key_pem;
  std::string cert_der, key_der;
};

// Each party has a real key pair, so whether a copy opens for someone is decided by openssl and
// not by the code under test.
class SecuredSendPeers : public SendPeers {
 protected:
  // Makes a self-signed certificate and an unencrypted key with openssl. The address goes into the
  // subject alternative name, and the key usages cover both signing and key encipherment, as the
  // user's own certificate signs and also opens the copies.
  SmimeParty party(const std::string& name, const std::string& address) {
    SmimeParty p{address, dir.path() / (name + ".pem"), dir.path() / (name + ".key"), {}, {}};
    const auto der = dir.path() / (name + ".der"), kder = dir.path() / (name + ".p8");
    EXPECT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=" + name + " -addext " +
                       sh_quote("subjectAltName=email:" + address) + " -addext " +
                       sh_quote("keyUsage=digitalSignature,keyEncipherment") + " -addext " +
                       sh_quote("extendedKeyUsage=emailProtection") + " -keyout " + p.key_pem.string() +
                       " -out " + p.cert_pem.string()));
    EXPECT_TRUE(run_ok("openssl x509 -in " + p.cert_pem.string() + " -outform DER -out " + der.string()));
    // The private key is converted to unencrypted PKCS#8, so that its DER can be handed over
    // without a passphrase.
    EXPECT_TRUE(run_ok("openssl pkcs8 -topk8 -nocrypt -in " + p.key_pem.string() + " -outform DER -out " + kder.string()));
    p.cert_der = read_file(der);
    p.key_der = read_file(kder);
    return p;
  }

  // Stores the certificate under the party's address, where a send to that address finds it. The
  // fingerprint is made from the address, so it differs for each party.
  void remember_peer(const SmimeParty& p) {
    auto g = db->lock();
    auto st = g->prepare(
        "INSERT INTO smime_peer_certs (email, fingerprint, cert, not_before, not_after, seen_at) "
        "VALUES (?1, ?2, ?3, 0, 4102444800, 0)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind_all(p.address, "fp-" + p.address));
    const auto der = bytes_of(p.cert_der);
    // The certificate is binary and is bound separately as a blob to the third place, after the
    // two texts.
    ASSERT_TRUE(st->bind_blob(3, der));
    ASSERT_TRUE(st->step());
  }

  // The decrypted entity, or none when `p` cannot open the message.
  std::optional<std::string> decrypted_for(const std::string& message, const SmimeParty& p) {
    const auto in = dir.path() / "in.eml", out = dir.path() / "out.eml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl reads it. Binary mode keeps the CRLFs as they are.
    std::ofstream(in, std::ios::binary) << message;
    if (!run_ok("openssl cms -decrypt -in " + in.string() + " -recip " + p.cert_pem.string() + " -inkey " +
                p.key_pem.string() + " -out " + out.string()))
      return std::nullopt;
    return read_file(out);
  }
  bool decrypts_for(const std::string& message, const SmimeParty& p) { return decrypted_for(message, p).has_value(); }
};

TEST_F(SecuredSendPeers, SmimeCopiesOpenOnlyForTheirRecipientsAndARefusedBccIsReportedAlone) {
  start_sink({"--reject-address", "erin@example.org"});
  store_account(account_);
  // The user's certificate carries the account's own address, so it can sign and also open the
  // sent copies.
  const auto me = party("alice", DovecotServer::user);
  ASSERT_TRUE(storage::smime_identity_add(*db, "fp-alice", bytes_of(me.cert_der), bytes_of(me.key_der), 1));
  // The order bob, carol, dave, erin is the column order of `opens` below.
  std::vector<SmimeParty> others{party("bob", "bob@example.org"), party("carol", "carol@example.org"),
                                 party("dave", "dave@example.org"), party("erin", "erin@example.org")};
  for (const auto& p : others) remember_peer(p);

  auto m = plain({"Bob <bob@example.org>"});
  m.cc = {"carol@example.org"};
  // Carol is reached by the Cc copy and Dave by his first entry: their other
  // entries get no copy of their own.
  m.bcc = {"dave@example.org", " CAROL@example.org", "Dave <DAVE@example.org>", "erin@example.org"};
  auto r = send(m, std::nullopt, records::Scheme::Smime);
  ASSERT_TRUE(r) << r.error().text();
  // The visible copy went through, so the refused Bcc copy is reported inside a success, and
  // Dave's accepted one is not listed.
  ASSERT_EQ(r->bcc_failures.size(), 1u);
  EXPECT_EQ(r->bcc_failures[0].address, "erin@example.org");
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::Saved);
  auto as_text = sent_copy_or_partial(*r);
  ASSERT_FALSE(as_text);
  // The language is given explicitly, so the text is the English one.
  const auto notice = as_text.error().text(1);
  EXPECT_TRUE(notice.starts_with("partial_bcc: Sent to the recipients")) << notice;
  EXPECT_NE(notice.find("erin@example.org"), std::string::npos);
  // The notice may name only those who still have to be written to.
  EXPECT_EQ(notice.find("dave@example.org"), std::string::npos);

  // 1: the visible copy; 2: Dave's own copy. Erin's was refused.
  ASSERT_EQ(delivered(), 2);
  // Rows are the copies and columns the parties: copy 1 opens for Bob and Carol, copy 2 for Dave
  // alone, and Erin can open neither.
  const std::vector<std::vector<bool>> opens{{true, true, false, false}, {false, false, true, false}};
  for (int n = 1; n <= 2; ++n) {
    const auto message = eml(n);
    EXPECT_NE(message.find("application/pkcs7-mime; smime-type=enveloped-data"), std::string::npos);
    EXPECT_EQ(message.find("Hello there."), std::string::npos);
    EXPECT_TRUE(decrypts_for(message, me)) << "the sender can read copy " << n;
    for (std::size_t i = 0; i < others.size(); ++i)
      EXPECT_EQ(decrypts_for(message, others[i]), opens[n - 1][i]) << "copy " << n << ", " << others[i].address;
  }
  // The visible copy's envelope must not reveal Dave, since his copy travels in a transaction of
  // its own.
  EXPECT_EQ(envelope(1).find("dave@example.org"), std::string::npos);
  // Signed by the sender before it was enveloped.
  const auto inner = decrypted_for(eml(1), others[0]);
  ASSERT_TRUE(inner);
  // The signature lies inside the encrypted part, so it can be seen only after decryption.
  EXPECT_NE(inner->find("multipart/signed"), std::string::npos);
  EXPECT_NE(inner->find("application/pkcs7-signature"), std::string::npos);
  EXPECT_NE(inner->find("Hello there."), std::string::npos);
  // Two deliveries still give a single copy in Sent.
  EXPECT_EQ(sent_folder_uids().size(), 1u);
  // The six To, Cc and Bcc entries hold four distinct addresses, and each is learnt once.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM contacts"), "4");

  // Without a To/Cc copy, a message whose every Bcc copy was refused was not
  // sent: no partial success, nothing kept.
  const int before = delivered();
  auto only_refused = plain({});
  only_refused.bcc = {"erin@example.org"};
  auto refused = send(only_refused, std::nullopt, records::Scheme::Smime);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text().find("partial_bcc: "), std::string::npos) << refused.error().text();
  EXPECT_EQ(delivered(), before);
  // Still the one copy from the first send.
  EXPECT_EQ(sent_folder_uids().size(), 1u);
}

// Keys are looked up for all recipients before anything is sent, so Bob gets nothing either,
// although his certificate is known.
TEST_F(SecuredSendPeers, ARecipientWithoutCertificateStopsTheSendBeforeAnyByteLeaves) {
  remember_peer(party("bob", "bob@example.org"));
  auto m = plain({"bob@example.org", "Frank <frank@example.org>"});
  auto r = send(m, std::nullopt, records::Scheme::Smime);
  ASSERT_FALSE(r);
  // The error names the bare address, without Frank's display name.
  EXPECT_EQ(r.error().text(), "no encryption key for frank@example.org: message not sent");
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM contacts"), "0");
  EXPECT_TRUE(sent_folder_uids().empty());
}

TEST_F(SecuredSendPeers, OpenPgpSendDecryptsWithGpgAndEveryArmoredLineEndsInCrLf) {
  const auto home = dir.path() / "gnupg";
  fs::create_directories(home);
  // gpg expects its home directory to be accessible to the owner only.
  fs::permissions(home, fs::perms::owner_all);
  // Batch mode with loopback pinentry keeps gpg from asking on a terminal, where the test would
  // hang.
  const auto gpg = "gpg --homedir " + home.string() + " --batch --pinentry-mode loopback --passphrase '' ";
  ASSERT_TRUE(run_ok(gpg + "--quick-gen-key 'Bob <bob@example.org>' future-default default never"));
  // Points the send at the keyring that holds Bob's new key, so the user's own keyring is not
  // involved.
  options_.gpg_home = home;

  auto r = send(plain({"bob@example.org"}), std::nullopt, records::Scheme::Openpgp);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(delivered(), 1);
  const auto message = eml(1);
  EXPECT_NE(message.find("Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\";"),
            std::string::npos);
  const auto begin = message.find("-----BEGIN PGP MESSAGE-----");
  const auto end = message.find("-----END PGP MESSAGE-----");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Runs from the BEGIN line through the line feed that closes the END line, so the last line
  // ending is checked too.
  const auto armored = message.substr(begin, message.find('\n', end) + 1 - begin);
  for (std::size_t i = armored.find('\n'); i != std::string::npos; i = armored.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && armored[i - 1] == '\r') << "bare line feed at " << i;

  const auto in = dir.path() / "pgp.asc";
  // Only the armored block is written, because gpg is to decrypt that and not the MIME message
  // around it.
  std::ofstream(in, std::ios::binary) << armored;
  const auto out = dir.path() / "pgp.out";
  ASSERT_TRUE(run_ok(gpg + "--output " + out.string() + " --decrypt " + in.string()));
  EXPECT_NE(read_file(out).find("Hello there."), std::string::npos);
}

}  // namespace
}  // namespace kelv::core::commands::send
