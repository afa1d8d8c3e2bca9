// Answering a read-receipt request against a real Dovecot and the SMTP sink:
// "ignore" sends nothing, "send" delivers; both mark the message answered
// in the cache and with "$MDNSent" on the server, and a refused keyword
// never turns a delivered receipt into a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/mail/imap/detail.h"
#include "core/commands/receipt_answer/receipt_answer.h"
#include "core/mail/reports/dovecot_cache.h"
#include "core/storage/cache/local_store.h"
#include "shim/runtime.h"
#include "support/script_peer.h"

namespace kelv::core::commands::receipt_answer {
namespace {

using namespace mail;
using namespace mail::reports;

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::DovecotServer;

class ReceiptAnswerPeers : public testing::DovecotCacheTest {
 protected:
  void SetUp() override {
    DovecotCacheTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(dir.path() / "pki");
    pki_ = test::make_test_pki(dir.path() / "pki");
    ASSERT_FALSE(pki_.self_signed_cert.empty());
    out_ = dir.path() / "sink";
    fs::create_directories(out_);
    sink_ = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user, "--password",
        DovecotServer::password, "--tls", "implicit", "--cert", pki_.self_signed_cert.string(), "--key",
        pki_.self_signed_key.string()});
    ASSERT_NE(sink_->port(), 0);

    account_.id = "a1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    account_.smtpHost = "localhost";
    account_.smtpPort = sink_->port();
    options_.read_at = {1751364000, 120};
    options_.smtp_pinned_cert_sha256 = pki_.self_signed_sha256;

    // One message on the server (UID 1), cached in INBOX and in a folder
    // the server does not have.
    auto r = shim::block_on([&]() -> asio::awaitable<bool> {
      auto c = co_await imap::connect_imap(imap::imap_target_of(account_), cred_);
      if (!c) co_return false;
      auto a = co_await c->append("INBOX", "()", std::nullopt,
                                  "From: bob@example.org\r\nSubject: hi\r\nMessage-ID: <q1@example.org>\r\n\r\nhi\r\n", 5s);
      (void)co_await c->logout(5s);
      co_return a.has_value();
    });
    ASSERT_TRUE(r && *r);
    for (const char* folder : {"INBOX", "Gone"})
      sql("INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, subject, receipt_to, "
          "body_cached_at) VALUES (?1, 'a1', ?2, 1, '<q1@example.org>', 'bob@example.org', 'hi', ?3, 1)",
          std::string(folder) + "1", std::string(folder), std::string("bob@example.org"));
    sql("INSERT INTO emails_cache (id, account_id, folder, uid, message_id, subject, body_cached_at) VALUES "
        "('n', 'a1', 'INBOX', 2, '<q2@example.org>', 'no request', 1)");
  }

  Result<void> answer(const std::string& folder, std::uint32_t uid, bool send) {
    const ReceiptAnswer what{folder, uid, send};  // not a temporary inside co_await (g++ 12)
    auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
      co_return co_await answer_read_receipt(*db, account_, cred_, what, options_);
    });
    EXPECT_TRUE(r.has_value());
    return r.value_or(fail(CoreError::message("task failed")));
  }

  bool keyword_on_server() {
    auto r = shim::block_on([&]() -> asio::awaitable<bool> {
      auto c = co_await imap::connect_imap(imap::imap_target_of(account_), cred_);
      if (!c) co_return false;
      (void)co_await c->select("INBOX", 5s);
      auto f = co_await c->fetch("1", "(UID FLAGS)", true, 5s);
      (void)co_await c->logout(5s);
      if (!f) co_return false;
      for (auto& o : *f)
        if (o && o->has_flag("$MDNSent")) co_return true;
      co_return false;
    });
    return r && *r;
  }

  int delivered() {
    int n = 0;
    while (fs::exists(out_ / (std::to_string(n + 1) + ".json"))) ++n;
    return n;
  }

  test::TestPki pki_;
  fs::path out_;
  std::unique_ptr<test::ScriptPeer> sink_;
  records::Account account_;
  ReceiptAnswerOptions options_;
};

TEST_F(ReceiptAnswerPeers, IgnoreSendsNothingAndMarks) {
  ASSERT_TRUE(answer("INBOX", 1, false));
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(text_of("SELECT mdn_sent FROM emails_cache WHERE id = 'INBOX1'"), "1");
  EXPECT_TRUE(keyword_on_server());
}

TEST_F(ReceiptAnswerPeers, SendDelivers) {
  ASSERT_TRUE(answer("INBOX", 1, true));
  ASSERT_EQ(delivered(), 1);
  const auto read = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  EXPECT_NE(read(out_ / "1.json").find("bob@example.org"), std::string::npos);
  EXPECT_NE(read(out_ / "1.eml").find("report-type=disposition-notification"), std::string::npos);
  EXPECT_EQ(text_of("SELECT mdn_sent FROM emails_cache WHERE id = 'INBOX1'"), "1");
  EXPECT_TRUE(keyword_on_server());
}

TEST_F(ReceiptAnswerPeers, RefusedKeywordStillSucceeds) {
  // The server has no such folder: the keyword cannot be stored.
  ASSERT_TRUE(answer("Gone", 1, true));
  EXPECT_EQ(delivered(), 1);
  EXPECT_EQ(text_of("SELECT mdn_sent FROM emails_cache WHERE id = 'Gone1'"), "1");
}

// A cache that refuses the answered mark: a delivered receipt is still a
// success (a failure would invite the user to send a second one), and the
// server keyword still tells the other devices; an ignore that could not
// be marked is a failure, so the request is offered again.
TEST_F(ReceiptAnswerPeers, ALocalMarkRefusedFailsOnlyAnIgnore) {
  sql("CREATE TRIGGER refuse_mark BEFORE UPDATE OF mdn_sent ON emails_cache BEGIN SELECT RAISE(ABORT, 'disk full'); "
      "END");
  struct Case {
    bool send;
    bool succeeds;
    int delivered;
  };
  for (const Case c : {Case{false, false, 0}, Case{true, true, 1}}) {
    SCOPED_TRACE(c.send ? "send" : "ignore");
    auto r = answer("INBOX", 1, c.send);
    EXPECT_EQ(r.has_value(), c.succeeds) << (r ? "" : r.error().text());
    EXPECT_EQ(delivered(), c.delivered);
    EXPECT_EQ(text_of("SELECT mdn_sent FROM emails_cache WHERE id = 'INBOX1'"), "0");
  }
  EXPECT_TRUE(keyword_on_server()) << "the delivered receipt is marked on the server";
}

TEST_F(ReceiptAnswerPeers, NoRequestIsRefused) {
  auto r = answer("INBOX", 2, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "invalid: this message does not request a read receipt");
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(text_of("SELECT mdn_sent FROM emails_cache WHERE id = 'n'"), "0");
}

TEST_F(ReceiptAnswerPeers, Pop3MessageOnlyStoredLocally) {
  // A POP3 message whose cache row is gone still has its stored raw copy:
  // the receipt is built from that copy, never from a server.
  account_.protocol = records::IncomingProtocol::Pop3;
  const std::string raw =
      "From: bob@example.org\r\nSubject: local\r\nMessage-ID: <p1@example.org>\r\n"
      "Disposition-Notification-To: bob@example.org\r\n\r\nhi\r\n";
  ASSERT_TRUE(core::storage::local_message_put(
      *db, "a1", "INBOX", 7, std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())));
  ASSERT_TRUE(answer("INBOX", 7, true));
  EXPECT_EQ(delivered(), 1);
  EXPECT_EQ(text_of("SELECT mdn_sent FROM emails_cache WHERE account_id = 'a1' AND folder = 'INBOX' AND uid = 7"), "1");
}

}  // namespace
}  // namespace kelv::core::commands::receipt_answer
