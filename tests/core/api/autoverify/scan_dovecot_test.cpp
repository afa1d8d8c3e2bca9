// The verification-mail scan against a real Dovecot mailbox that the test
// fills with APPEND: what is found, in which order, and that nothing is
// marked read.
#include "core/api/autoverify/scan.h"

#include <gtest/gtest.h>
#include <system_error>

#include <ctime>

#include "mailbox_fixture.h"

namespace kelv::core::api::autoverify {
namespace {

namespace asio = boost::asio;
namespace imap = mail::imap;
using namespace std::chrono_literals;

constexpr const char* kSender = "verify@dir.test";
constexpr const char* kImapHost = "imap.example.test";
constexpr const char* kNonce = "4f1c0d3e9a7b4c2e8d6f0a1b2c3d4e5f4f1c0d3e9a7b4c2e8d6f0a1b2c3d4e5f";

std::string rfc5322(std::int64_t t) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t tt = t;
  std::tm tm{};
  ::gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

struct Mail {
  std::string from = std::string("Kelvaran <") + kSender + ">";
  std::string subject;
  std::int64_t date = 0;
  std::string extra;  // more header lines, each ending in \r\n
  std::string body = "Hello.";
  // The receiving server's verdict; empty: none.
  std::string auth = "mx.example.test; dmarc=pass header.from=dir.test";
  std::string raw() const {
    return (auth.empty() ? std::string() : "Authentication-Results: " + auth + "\r\n") + "From: " + from +
           "\r\nTo: alice@example.test\r\nSubject: " + subject + "\r\nDate: " + rfc5322(date) +
           "\r\nMessage-ID: <" + std::to_string(date) + "." + std::to_string(subject.size()) + "@dir.test>\r\n" + extra +
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
  }
};

// A mail from the directory's sender, without the nonce headers.
Mail from_directory(std::string subject, std::int64_t date, std::string body = "Hello.",
                    std::string auth = "mx.example.test; dmarc=pass header.from=dir.test") {
  Mail m;
  m.auth = std::move(auth);
  m.subject = std::move(subject);
  m.date = date;
  m.body = std::move(body);
  return m;
}

class AutoverifyScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(mailbox_.start());
    request_ = VerificationRequest{"alice@example.test", kSender, now_, std::string(kNonce)};
  }

  void store(const std::string& folder, const std::vector<Mail>& mails) {
    std::vector<std::string> raws;
    for (const auto& m : mails) raws.push_back(m.raw());
    mailbox_.append(folder, raws);
  }
  // One scan; `seen_after` gets the number of messages marked \Seen in the
  // scanned folders afterwards.
  Result<std::optional<FoundCode>> scan(bool full_pass, std::int64_t now, std::size_t* seen_after = nullptr) {
    Result<std::optional<FoundCode>> out = std::nullopt;
    mailbox_.session([&](imap::ImapClient& c) -> asio::awaitable<void> {
      out = co_await scan_autoverify_mails(c, request_, tried_, folders_, now, full_pass, kImapHost);
    });
    if (seen_after) {
      *seen_after = 0;
      for (const auto* list : {&folders_.primary, &folders_.secondary}) {
        for (const auto& f : *list) *seen_after += mailbox_.seen_uids(f).size();
      }
    }
    return out;
  }
  static std::string nonce_headers(const std::string& code) {
    return std::string("X-Kelvaran-Verify-Nonce: ") + kNonce + "\r\nX-Kelvaran-Code: " + code + "\r\n";
  }

  std::int64_t now_ = std::time(nullptr);
  VerificationRequest request_;
  std::shared_ptr<TriedCodes> tried_ = std::make_shared<TriedCodes>();
  ScanFolders folders_{{"INBOX"}, {"Rules"}};
  test::autoverify::PrivateMailbox mailbox_;
};

TEST_F(AutoverifyScan, NonceMailIsFoundByItsHeadersWhateverItsSubjectAndSender) {
  store("INBOX", {{"someone@else.test", "Hello", now_, nonce_headers("135790")},
                  {std::string("Kelvaran <") + kSender + ">", "Kelvaran 246802", now_ + 5, ""}});
  std::size_t seen = 99;
  auto found = scan(false, now_ + 10, &seen);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(*found);
  EXPECT_EQ(**found, (FoundCode{std::nullopt, "135790", "INBOX", 1}));
  EXPECT_EQ(seen, 0u) << "a scan never marks a mail read";

  // Refused before: the subject's code of the other mail is taken instead.
  tried_->codes.insert("135790");
  found = scan(false, now_ + 10);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(**found, (FoundCode{now_ + 5, "246802", "INBOX", 2}));
  tried_->codes.insert("246802");
  found = scan(false, now_ + 10);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
}

TEST_F(AutoverifyScan, OtherFoldersAreSearchedOnFullPassesOnly) {
  store("Rules", {{"someone@else.test", "Filed by a rule", now_, nonce_headers("112233")}});
  auto between = scan(false, now_ + 10);
  ASSERT_TRUE(between) << between.error().text();
  EXPECT_FALSE(*between);
  auto full = scan(true, now_ + 10);
  ASSERT_TRUE(full && *full);
  EXPECT_EQ(**full, (FoundCode{std::nullopt, "112233", "Rules", 1}));

  // Without a nonce there is nothing to look for there.
  request_.nonce.reset();
  auto no_nonce = scan(true, now_ + 10);
  ASSERT_TRUE(no_nonce);
  EXPECT_FALSE(*no_nonce);
}

// A UID names a message within its folder only: the same UID examined in
// one folder leaves the other folder's message with that UID to be read.
TEST_F(AutoverifyScan, AUidExaminedInOneFolderIsStillReadInAnother) {
  request_.nonce.reset();
  folders_.primary = {"INBOX", "Later"};
  store("INBOX", {{"someone@else.test", "Hello", now_, ""}});
  // The directory's mail first, then enough others that it lies before the
  // recent messages and is reached by the search alone.
  std::vector<Mail> later{from_directory("Kelvaran 424242", now_)};
  for (std::uint32_t i = 0; i < kRecentMessages; ++i) later.push_back({"someone@else.test", "Note", now_, ""});
  store("Later", later);
  auto found = scan(false, now_ + 10);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->code, "424242");
  EXPECT_EQ((*found)->folder, "Later");
  EXPECT_EQ((*found)->uid, 1u);
}

TEST_F(AutoverifyScan, KeptMailsNewestFirstWithTheBodyReadOnlyWhenNeeded) {
  request_.nonce.reset();
  store("INBOX", {from_directory("Kelvaran 111111", now_ - 120),
                  from_directory("Kelvaran: your code", now_ + 2, "Your code: 222222"),
                  from_directory("Kelvaran 333333", now_ + 1),
                  from_directory("Kelvaran: your code", now_ + 3, "444444 or 555555")});
  // The newest has two codes in its body: skipped; the next one is read.
  auto found = scan(false, now_ + 10);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(*found);
  EXPECT_EQ(**found, (FoundCode{now_ + 2, "222222", "INBOX", 2}));
  tried_->codes = {"222222"};
  found = scan(false, now_ + 10);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->code, "333333") << "a subject code needs no body";

  // A mail from before the request waits for the first minute to pass.
  tried_->codes = {"222222", "333333"};
  found = scan(false, now_ + 10);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  found = scan(false, now_ + 60);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->code, "111111");
}

TEST_F(AutoverifyScan, WithoutTheNonceOnlyAVouchedSenderCounts) {
  request_.nonce.reset();
  // Newest first, each turned down for its verdict; the oldest one counts.
  store("INBOX", {from_directory("Kelvaran 100001", now_ + 1),
                  from_directory("Kelvaran 100002", now_ + 5, "Hello.", ""),
                  from_directory("Kelvaran 100003", now_ + 4, "Hello.", "mx.example.test; dmarc=fail header.from=dir.test"),
                  from_directory("Kelvaran 100004", now_ + 3, "Hello.", "mx.elsewhere.test; dmarc=pass header.from=dir.test"),
                  from_directory("Kelvaran 100005", now_ + 2, "Hello.", "mx.example.test; dmarc=pass header.from=other.test")});
  auto found = scan(false, now_ + 10);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->code, "100001");
}

TEST_F(AutoverifyScan, HostileSenderCannotReachTheCommandLine) {
  // A sender holding a line break can be sent neither quoted nor as a
  // literal: the date search is skipped, the recent messages still count.
  request_.nonce.reset();
  request_.sender = "verify@dir.test";
  store("INBOX", {from_directory("Kelvaran 777777", now_)});
  VerificationRequest hostile = request_;
  hostile.sender = "x\r\nA1 DELETE INBOX";
  Result<std::optional<FoundCode>> out = std::nullopt;
  mailbox_.session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    out = co_await scan_autoverify_mails(c, hostile, tried_, folders_, now_ + 10, false, kImapHost);
    auto still = co_await c.examine("INBOX", 5s);
    EXPECT_TRUE(still && still->exists == 1);
  });
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_FALSE(*out) << "the sender does not match, but the scan went on";

  EXPECT_EQ(search_since_date(1772668800 + 86400), "05-Mar-2026");
  EXPECT_TRUE(is_transient_mail_error(CoreError::io(std::make_error_code(std::errc::io_error))));
  EXPECT_TRUE(is_transient_mail_error(CoreError::imap("Connection reset by peer")));
  EXPECT_FALSE(is_transient_mail_error(CoreError::imap("no response: SEARCH refused")));
}

}  // namespace
}  // namespace kelv::core::api::autoverify
