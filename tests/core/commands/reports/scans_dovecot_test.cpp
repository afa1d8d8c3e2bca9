// The inbox scans against a real Dovecot: the UID mark, whole and partial
// reading, repeated receipts, and forged notices that must write nothing.
#include <gtest/gtest.h>

#include "core/commands/reports/notice_scan.h"
#include "core/commands/reports/receipt_scan.h"
#include "core/commands/reports/uid_mark.h"
#include "core/mail/reports/dovecot_cache.h"
#include "core/storage/features/receipts.h"
#include "core/storage/db/settings.h"
#include "shim/runtime.h"

namespace kelv::core::commands::reports {
namespace {

using namespace mail;
using namespace mail::reports;

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

const ScanAccount kAccount{"a1", "me@example.org"};

std::string crlf(const std::string& t) {
  std::string o;
  for (char c : t) {
    if (c == '\n') o += "\r\n";
    else o += c;
  }
  return o;
}

std::string receipt(const std::string& id, const std::string& reader, const std::string& own_id) {
  return crlf("From: " + reader + "\nTo: me@example.org\nSubject: Read\nMessage-ID: <" + own_id +
              ">\nDate: Wed, 02 Jul 2025 08:30:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"R\"\n\n"
              "--R\nContent-Type: text/plain\n\nRead.\n\n--R\nContent-Type: message/disposition-notification\n\n"
              "Final-Recipient: rfc822; " + reader + "\nOriginal-Message-ID: <" + id +
              ">\nDisposition: manual-action/MDN-sent-manually; displayed\n\n--R--\n");
}

// A delivery report; `padding` bytes of text come before or after the
// status part.
std::string notice(const std::string& sent_id, const std::vector<std::pair<std::string, std::string>>& groups,
                   const std::string& own_id, std::size_t padding = 0, bool pad_first = false) {
  std::string fields = "Reporting-MTA: dns; mx.example.net\n";
  for (const auto& [who, action] : groups)
    fields += "\nFinal-Recipient: rfc822; " + who + "\nAction: " + action + "\nStatus: " +
              (action == "failed" ? "5.1.1" : "4.4.1") + "\n";
  std::string pad = padding ? "--N\nContent-Type: text/plain\n\n" + std::string(padding, 'x') + "\n\n" : "";
  return crlf("From: MAILER-DAEMON@mx.example.net\nTo: me@example.org\nSubject: Delivery Status Notification\n"
              "Message-ID: <" + own_id + ">\nIn-Reply-To: <" + sent_id +
              ">\nDate: Tue, 01 Jul 2025 10:00:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/report; report-type=delivery-status; boundary=\"N\"\n\n" +
              (pad_first ? pad : "") + "--N\nContent-Type: message/delivery-status\n\n" + fields + "\n" +
              (pad_first ? "" : pad) + "--N\nContent-Type: text/rfc822-headers\n\nMessage-ID: <" + sent_id +
              ">\n\n--N--\n");
}

std::string plain(int n) {
  return crlf("From: friend@example.com\nTo: me@example.org\nSubject: note " + std::to_string(n) +
              "\nMessage-ID: <n" + std::to_string(n) + "@example.com>\n\nHello\n");
}

class ScansDovecot : public testing::DovecotCacheTest {
 protected:
  void SetUp() override {
    DovecotCacheTest::SetUp();
    if (HasFatalFailure()) return;
    target_ = imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  }

  template <class F>
  bool on_inbox(F body) {
    auto r = shim::block_on([&]() -> asio::awaitable<bool> {
      auto c = co_await imap::connect_imap(target_, cred_);
      if (!c) throw std::runtime_error(c.error().text());
      if (!co_await c->select("INBOX", 5s)) throw std::runtime_error("SELECT INBOX");
      bool out = co_await body(*c);
      (void)co_await c->logout(5s);
      co_return out;
    });
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r && *r;
  }

  void append(const std::vector<std::string>& messages) {
    on_inbox([&](imap::ImapClient& c) -> asio::awaitable<bool> {
      for (const auto& m : messages) EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, m, 5s));
      co_return true;
    });
  }

  bool receipts_scan() {
    return on_inbox([&](imap::ImapClient& c) -> asio::awaitable<bool> {
      const auto scan = co_await scan_read_receipts(*db, kAccount, c, 0);
      EXPECT_EQ(scan.stopped, std::nullopt);
      co_return scan.changed;
    });
  }
  bool notices_scan() {
    return on_inbox([&](imap::ImapClient& c) { return scan_delivery_notices(*db, kAccount, c); });
  }

  std::string mark(const std::string& key) {
    auto v = core::storage::kv_setting_get(*db, key);
    return v && *v ? **v : "<none>";
  }

  imap::ImapTarget target_;
};

TEST_F(ScansDovecot, ReadReceiptsOnlyFromThoseAsked) {
  ASSERT_TRUE(core::storage::receipts_requested_save(*db, "a1", "<s1@example.org>", {"Bob@Example.com"}, 1));
  append({plain(1), receipt("s1@example.org", "bob@example.com", "r1@x"),
          receipt("never-sent@example.org", "bob@example.com", "r2@x"),      // unknown message
          receipt("s1@example.org", "mallory@example.com", "r3@x"), plain(2)});  // not asked
  EXPECT_TRUE(receipts_scan());
  EXPECT_EQ(scalar("SELECT count(*) FROM read_receipts"), 1);
  EXPECT_EQ(text_of("SELECT recipient || '/' || disposition FROM read_receipts"), "bob@example.com/displayed");
  EXPECT_EQ(mark("mdn_uid:a1"), "6");

  // The same receipt again: no second row, no change to announce.
  append({receipt("s1@example.org", "bob@example.com", "r1-copy@x")});
  EXPECT_FALSE(receipts_scan());
  EXPECT_EQ(scalar("SELECT count(*) FROM read_receipts"), 1);
  EXPECT_EQ(mark("mdn_uid:a1"), "7");

  // A mark above the last UID: the server's answer for the open range is
  // ignored and the mark stays.
  ASSERT_TRUE(core::storage::kv_setting_set(*db, "mdn_uid:a1", "+40"));
  EXPECT_FALSE(receipts_scan());
  EXPECT_EQ(mark("mdn_uid:a1"), "+40");
}

TEST_F(ScansDovecot, DeliveryNoticesForOwnMessagesOnly) {
  sql("INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, to_json) VALUES "
      "('s', 'a1', 'Sent', 1, '<sent-1@example.org>', 'Me@Example.org', ?1)",
      std::string(R"([{"name":null,"addr":"bob@example.com"},{"name":"C","addr":"carol@example.com"},{"name":null,"addr":"dave@example.com"}])"));
  append({plain(1),
          notice("sent-1@example.org", {{"bob@example.com", "failed"}, {"mallory@example.com", "failed"}}, "d1@mx"),
          notice("forged@example.org", {{"bob@example.com", "failed"}}, "d2@mx"),
          // Large notices, read partially: the status part near the top is
          // found, one past the first 131,072 bytes is not.
          notice("sent-1@example.org", {{"carol@example.com", "delayed"}}, "d3@mx", 140000, false),
          notice("sent-1@example.org", {{"dave@example.com", "delayed"}}, "d4@mx", 140000, true)});
  EXPECT_TRUE(notices_scan());
  EXPECT_EQ(text_of("SELECT group_concat(recipient || ':' || action, ',') FROM (SELECT * FROM delivery_reports "
                    "ORDER BY recipient)"),
            "bob@example.com:failed,carol@example.com:delayed");
  EXPECT_EQ(text_of("SELECT original_id FROM delivery_notices WHERE notice_id = 'd1@mx'"), "sent-1@example.org");
  EXPECT_EQ(scalar("SELECT count(*) FROM delivery_notices WHERE notice_id = 'd2@mx'"), 0);
  EXPECT_EQ(mark("dsn_uid:a1"), "6");

  // Nothing new: no change, and the mark moves past the last UID only.
  EXPECT_FALSE(notices_scan());
  EXPECT_EQ(mark("dsn_uid:a1"), "6");

  // A mark above the last UID (the folder's UIDs began again): the server
  // still answers its highest UID for the open range; that message is not
  // read again, and the mark comes back to just past it so that the next
  // notice is seen.
  ASSERT_TRUE(core::storage::kv_setting_set(*db, "dsn_uid:a1", "+40"));
  EXPECT_FALSE(notices_scan());
  EXPECT_EQ(mark("dsn_uid:a1"), "6");
  append({notice("sent-1@example.org", {{"mallory@example.com", "failed"}, {"dave@example.com", "failed"}}, "d5@mx")});
  EXPECT_TRUE(notices_scan());
  EXPECT_EQ(text_of("SELECT action FROM delivery_reports WHERE recipient = 'dave@example.com'"), "failed");
  EXPECT_EQ(mark("dsn_uid:a1"), "7");

  // A stored 0 starts from the first UID, as a missing mark does.
  ASSERT_TRUE(core::storage::kv_setting_set(*db, "dsn_uid:a1", "0"));
  EXPECT_FALSE(notices_scan());
  EXPECT_EQ(mark("dsn_uid:a1"), "7");
}

TEST(UidMark, StoredText) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> uid;
  };
  const std::vector<Case> cases = {{"42", 42},          {"+42", 42},          {"42 ", std::nullopt},
                                   {"-1", std::nullopt}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
                                   {"abc", std::nullopt}, {"", std::nullopt},   {"++1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_uid_mark(c.text), c.uid) << c.text;
}

}  // namespace
}  // namespace kelv::core::commands::reports
