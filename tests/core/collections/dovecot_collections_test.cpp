// The UID steps of the watcher, the scans and the offline download against
// a real Dovecot mailbox, compared with what doveadm finds in the same
// mailbox: unread messages asked in chunks of 300 UIDs, the newest 500 UIDs,
// the UIDs still to download and the "n:*" answers of the scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "core/collections/watcher_lists.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "base/text/small_text.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

namespace kelv::core::collections {
namespace {

namespace asio = boost::asio;
namespace imap = mail::imap;
using namespace std::chrono_literals;
using test::DovecotServer;

constexpr int kMessages = 1234;

// Which prefilled messages are read: an irregular pattern, so that chunk
// edges fall between read and unread runs.
bool is_seen(int i) { return (i * 7919) % 11 < 6; }

class DovecotCollections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    server_ = DovecotServer::start(why, [](const std::filesystem::path& maildir) {
      for (int i = 0; i < kMessages; ++i) {
        const std::string name = std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".kelv:2," +
                                 (is_seen(i) ? "S" : "");
        std::ofstream(maildir / "cur" / name) << "From: s" << i << "@example.org\r\nSubject: m" << i
                                              << "\r\nMessage-ID: <m" << i << "@example.org>\r\n\r\nbody " << i
                                              << "\r\n";
      }
    });
    if (!server_) why_ = why;
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_) << why_;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
  }

  // UIDs doveadm finds for a search query in INBOX, ascending.
  static std::vector<std::uint32_t> doveadm_search(const std::string& query) {
    const std::string cmd = "doveadm -c '" + server_->config_file().string() + "' search -u " +
                            DovecotServer::user + " mailbox INBOX " + query + " 2>&1";
    std::vector<std::uint32_t> uids;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return uids;
    char line[512];
    while (fgets(line, sizeof line, p)) {
      std::istringstream in(line);
      std::string guid;
      std::uint32_t uid = 0;
      if (in >> guid >> uid) uids.push_back(uid);
    }
    pclose(p);
    std::sort(uids.begin(), uids.end());
    return uids;
  }

  template <class F>
  void session(F body) {
    const imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    const imap::SessionCredential cred{imap::SessionCredential::Password{DovecotServer::password}};
    auto r = shim::block_on([&]() -> asio::awaitable<bool> {
      auto c = co_await imap::connect_imap(target, cred);
      EXPECT_TRUE(c) << (c ? "" : c.error().text());
      if (!c) co_return false;
      auto sel = co_await c->examine("INBOX", 10s);
      EXPECT_TRUE(sel);
      if (sel) co_await body(*c);
      (void)co_await c->logout(5s);
      co_return true;
    });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }

  static inline std::unique_ptr<DovecotServer> server_;
  static inline std::string why_;
  test::EnvGuard env_;
};

TEST_F(DovecotCollections, UnseenInChunksOf300EqualsDoveadm) {
  const auto expected = doveadm_search("unseen");
  ASSERT_FALSE(expected.empty());
  std::set<std::uint32_t> found;
  std::size_t chunks = 0;
  session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    auto all = co_await c.uid_search("ALL", 10s);
    EXPECT_TRUE(all);
    if (!all) co_return;
    EXPECT_EQ(all->size(), static_cast<std::size_t>(kMessages));
    const auto chunk_sets = base::text::join_number_chunks(*all, 300);
    for (std::size_t i = 0; i < chunk_sets.size(); ++i) {
      const std::vector<std::uint32_t> chunk(all->begin() + static_cast<std::ptrdiff_t>(i * 300),
                                             all->begin() + static_cast<std::ptrdiff_t>(std::min(all->size(), i * 300 + 300)));
      auto returned = co_await c.uid_search("UNSEEN UID " + chunk_sets[i], 10s);
      EXPECT_TRUE(returned);
      if (!returned) co_return;
      imap::unseen_in_chunk(*returned, chunk, found);
      ++chunks;
    }
    // A chunk asked for alone never takes UIDs the server adds from outside it.
    std::set<std::uint32_t> narrow;
    imap::unseen_in_chunk(*all, {(*all)[0]}, narrow);
    EXPECT_EQ(narrow.size(), 1u);
  });
  EXPECT_EQ(chunks, (kMessages + 299) / 300u);
  EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()), expected);
}

TEST_F(DovecotCollections, NewestUidsAndDownloadsEqualDoveadm) {
  const auto all_expected = doveadm_search("all");
  ASSERT_EQ(all_expected.size(), static_cast<std::size_t>(kMessages));
  std::vector<std::uint32_t> newest_expected(all_expected.rbegin(), all_expected.rbegin() + 500);
  session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    auto all = co_await c.uid_search("ALL", 10s);
    EXPECT_TRUE(all);
    if (!all) co_return;
    EXPECT_EQ(imap::newest_uids(*all, 500), newest_expected);

    // Every other UID cached: the rest, in the server's order, is to download.
    UidSet cached;
    std::vector<std::uint32_t> missing;
    for (std::size_t i = 0; i < all->size(); ++i) {
      if (i % 2) {
        cached.insert((*all)[i]);
      } else {
        missing.push_back((*all)[i]);
      }
    }
    EXPECT_EQ(uids_to_download(*all, cached), missing);

    // "n:*" above the highest UID still names the highest one; the scans drop it.
    const std::uint32_t top = all->back();
    auto beyond = co_await c.uid_search("UID " + std::to_string(top + 50) + ":*", 10s);
    EXPECT_TRUE(beyond);
    if (!beyond) co_return;
    EXPECT_EQ(*beyond, (std::vector<std::uint32_t>{top}));
    EXPECT_TRUE(receipt_scan_uids(*beyond, top + 50).empty());
    EXPECT_TRUE(notice_scan_uids(*beyond, top + 50).empty());

    const std::uint32_t from = (*all)[all->size() - 10];
    auto tail = co_await c.uid_search("UID " + std::to_string(from) + ":*", 10s);
    EXPECT_TRUE(tail);
    if (!tail) co_return;
    const std::vector<std::uint32_t> last_ten(all->end() - 10, all->end());
    EXPECT_EQ(receipt_scan_uids(*tail, from), last_ten);
    EXPECT_EQ(doveadm_search("uid " + std::to_string(from) + ":*"), last_ten);
  });
}

}  // namespace
}  // namespace kelv::core::collections
