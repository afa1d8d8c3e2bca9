// Sending against the SMTP sink and a private Dovecot: what reaches the
// server, what is kept, what is learnt, and what a refusal leaves behind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/commands/send/send_email.h"
#include "core/mail/imap/detail.h"
#include "core/mail/reports/dovecot_cache.h"
#include "core/state/app_state.h"
#include "core/state/ui_lang.h"
#include "core/storage/accounts.h"
#include "core/storage/local_store.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"

namespace kelv::core::commands::send {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using records::SentCopyOutcome;
using test::DovecotServer;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class SendPeers : public mail::reports::testing::DovecotCacheTest {
 protected:
  void SetUp() override {
    DovecotCacheTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(dir.path() / "pki");
    pki_ = test::make_test_pki(dir.path() / "pki");
    ASSERT_FALSE(pki_.self_signed_cert.empty());
    out_ = dir.path() / "sink";
    fs::create_directories(out_);
    start_sink({"--max-size", "40000000"});
    state::set_ui_lang(1);

    app_ = std::make_shared<state::AppState>(dir.path() / "app");
    ASSERT_TRUE(app_->db->publish(db));
    handle_ = shim::AppHandle::create(sink_events_);
    handle_.manage(app_);

    account_.id = "a1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    account_.smtpHost = "localhost";
    ASSERT_TRUE(storage::account_delete(*db, "a1"));
    store_account(account_);
    options_.smtp.lang = 1;
    options_.smtp_pinned_cert_sha256 = pki_.self_signed_sha256;
    use_password(DovecotServer::password);
  }

  void TearDown() override {
    state::set_ui_lang(0);
    DovecotCacheTest::TearDown();
  }

  void start_sink(const std::vector<std::string>& extra) {
    smtp_.reset();
    std::vector<std::string> argv{"/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user,
                                  "--password", DovecotServer::password, "--tls", "implicit", "--cert",
                                  pki_.self_signed_cert.string(), "--key", pki_.self_signed_key.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    smtp_ = std::make_unique<test::ScriptPeer>(argv);
    ASSERT_NE(smtp_->port(), 0);
    account_.smtpPort = smtp_->port();
  }

  void store_account(records::Account a) {
    a.smtpPort = account_.smtpPort;
    (void)storage::account_delete(*db, a.id);
    auto r = storage::account_insert(*db, a);
    ASSERT_TRUE(r) << r.error().text();
  }

  void use_password(std::string password) {
    options_.credentials = [password](const records::Account&)
        -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{password}};
    };
  }

  Result<SendOutcome> send(records::NewEmail m, std::optional<records::ForwardRef> forward = std::nullopt,
                           std::optional<records::Scheme> scheme = std::nullopt, std::string account = "a1") {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<SendOutcome>> {
      co_return co_await send_email(handle_, *app_, account, m, forward, scheme, options_);
    });
    EXPECT_TRUE(r.has_value());
    return r.value_or(fail(CoreError::message("task failed")));
  }

  int delivered() {
    int n = 0;
    while (fs::exists(out_ / (std::to_string(n + 1) + ".json"))) ++n;
    return n;
  }
  std::string eml(int n) { return read_file(out_ / (std::to_string(n) + ".eml")); }
  std::string envelope(int n) { return read_file(out_ / (std::to_string(n) + ".json")); }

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
  records::Account account_;
  SendOptions options_;
};

TEST_F(SendPeers, PlainSendDeliversKeepsOneSentCopyAndLearnsRecipients) {
  auto m = plain({"Bob Example <Bob.Example@Example.ORG>"});
  m.cc = {"carol@example.org"};
  m.bcc = {"dave@example.org"};
  m.requestReadReceipt = true;
  auto r = send(m);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::Saved);
  EXPECT_FALSE(r->partial());
  ASSERT_EQ(delivered(), 1);
  for (const char* rcpt : {"Bob.Example@Example.ORG", "carol@example.org", "dave@example.org"})
    EXPECT_NE(envelope(1).find(rcpt), std::string::npos) << rcpt;
  EXPECT_EQ(eml(1).find("dave@example.org"), std::string::npos) << "a Bcc recipient is never named in the message";
  EXPECT_EQ(sent_folder_uids().size(), 1u);

  // The read-receipt request: bare lower-case addresses, the id without
  // angle brackets.
  ASSERT_FALSE(r->message_id.empty());
  const std::string bare_id = r->message_id.substr(1, r->message_id.size() - 2);
  EXPECT_EQ(text_of("SELECT recipients FROM receipts_requested WHERE message_id = ?1", bare_id),
            R"(["bob.example@example.org","carol@example.org","dave@example.org"])");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM contacts WHERE shareable = 1"), "3");
}

TEST_F(SendPeers, Pop3AccountKeepsALocalCopyAndAnnouncesIt) {
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  auto r = send(plain({"bob@example.org"}), std::nullopt, std::nullopt);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::Local);
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM local_messages WHERE account_id = 'a1' AND folder = 'Envoyés'"), "1");
  std::lock_guard lock(sink_events_->mutex);
  ASSERT_FALSE(sink_events_->events.empty());
  EXPECT_EQ(sink_events_->events.back().first, "mail:inbox_changed");
  EXPECT_EQ(sink_events_->events.back().second, R"({"accountId":"a1"})");
}

TEST_F(SendPeers, ForwardedOriginalUpToTheLimitIsAttachedOneByteMoreIsRefused) {
  auto pop = account_;
  pop.protocol = records::IncomingProtocol::Pop3;
  store_account(pop);
  const std::string head = "From: x@example.org\r\nSubject: big\r\n\r\n";
  std::string raw = head + std::string(kMaxForwardedOriginal - head.size(), 'a');
  for (std::size_t i = 998; i < raw.size(); i += 1000) raw[i] = '\n';
  const auto put = [&](std::uint32_t uid, const std::string& bytes) {
    ASSERT_TRUE(storage::local_message_put(
        *db, "a1", "INBOX", uid, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  };
  put(1, raw);
  put(2, raw + "a");

  auto over = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 2, true});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "invalid: original message too large to forward");
  EXPECT_EQ(delivered(), 0);

  auto missing = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 9, true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "not found: original message not found");

  auto exact = send(plain({"bob@example.org"}), records::ForwardRef{"a1", "INBOX", 1, true});
  ASSERT_TRUE(exact) << exact.error().text();
  ASSERT_EQ(delivered(), 1);
  const auto sent = eml(1);
  EXPECT_NE(sent.find("filename=\"big.eml\""), std::string::npos) << sent.substr(0, 1500);
  EXPECT_GT(sent.size(), kMaxForwardedOriginal);
}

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
  EXPECT_EQ(r->sent_copy, SentCopyOutcome::ProviderSaves);
  EXPECT_EQ(text_of("SELECT shareable FROM contacts WHERE email = 'bob@example.org'"), "<null>");
  EXPECT_TRUE(sent_folder_uids().empty());
}

}  // namespace
}  // namespace kelv::core::commands::send
