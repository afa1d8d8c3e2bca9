// What a hostile or broken server can make the client keep: never more than
// the command asked for, and caps that end LIST and SEARCH with an error.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "core/mail/imap/client.h"
#include "core/mail/imap/scripted_server.h"
#include "core/net/tls_stream.h"
#include "core/state/ui_lang.h"
#include "shim/runtime.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ScriptedServer;
using S = test::ScriptStep;

asio::awaitable<ImapClient> plain_client(std::uint16_t port, ClientLimits limits = {}) {
  return test::plain_imap_client(port, limits);
}

// The reading is the process's high-water mark, which does not fall when memory is freed. The
// difference of two readings is therefore growth beyond the earlier peak, and on Linux the unit is
// KiB.
long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(BoundedResults, AMillionFetchAnswersToThreeUidsCostNoMemory) {
  // The server sends a million FETCH lines with running UIDs, of which only 4, 5 and 6 were asked
  // for. The client has to drop the rest while reading, since collecting them first would show in
  // the peak memory.
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 4,5,6 (UID FLAGS)"),
                      S::flood("* {n} FETCH (UID {n} FLAGS (\\Seen))\r\n", 1'000'000),
                      S::send("{tag} OK done\r\n")});
  const long before = peak_rss_kib();
  auto r = shim::block_on([&]() -> asio::awaitable<std::vector<std::uint32_t>> {
    auto c = co_await plain_client(srv.port());
    const std::uint32_t uids[] = {4, 5, 6};
    auto items = co_await c.uid_fetch(uids, "(UID FLAGS)", 120s);
    std::vector<std::uint32_t> got;
    EXPECT_TRUE(items) << (items ? "" : items.error().text());
    // An item that failed or has no UID is noted as 0, so it spoils the comparison with {4, 5, 6}
    // instead of vanishing from it.
    if (items)
      for (auto& o : *items) got.push_back(o && o->uid ? *o->uid : 0);
    co_return got;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::uint32_t>{4, 5, 6}));
  EXPECT_LT(peak_rss_kib() - before, 8 * 1024) << "peak memory grew by more than 8 MB";
  EXPECT_EQ(srv.failure(), "");
}

TEST(BoundedResults, OnlyWhatWasAskedOnce) {
  struct Case {
    const char* name;
    std::string set;
    bool uid;
    std::string answer;
    std::vector<std::uint32_t> keys;  // UIDs (or sequence numbers) kept, in order
  } cases[] = {
      {"other UIDs and repeats dropped", "7,9", true,
       "* 1 FETCH (UID 7 FLAGS ())\r\n* 2 FETCH (UID 8 FLAGS ())\r\n* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n"
       "* 3 FETCH (UID 9 FLAGS ())\r\n* 4 FETCH (FLAGS (\\Deleted))\r\n* 5 FETCH (UID 0 FLAGS ())\r\n",
       {7, 9}},
      {"sequence numbers outside the range dropped", "2:3", false,
       "* 1 FETCH (FLAGS ())\r\n* 2 FETCH (FLAGS ())\r\n* 3 FETCH (FLAGS ())\r\n* 3 FETCH (FLAGS ())\r\n"
       "* 4 FETCH (FLAGS ())\r\n",
       {2, 3}},
      {"a star range is bounded by count", "5:*", false,
       "* 5 FETCH (FLAGS ())\r\n* 6 FETCH (FLAGS ())\r\n* 7 FETCH (FLAGS ())\r\n* 8 FETCH (FLAGS ())\r\n", {5, 6}},
  };
  for (const auto& k : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect(k.uid ? "UID FETCH" : "FETCH"),
                        S::send(k.answer + "{tag} OK done\r\n")});
    auto got = shim::block_on([&]() -> asio::awaitable<std::vector<std::uint32_t>> {
      ClientLimits lim;
      // Two is enough for "7,9" and "2:3", which name two messages each. "5:*" has no upper end,
      // so there the cap decides: of the answers 5, 6, 7 and 8 the first two are kept.
      lim.max_fetch_items = 2;
      auto c = co_await plain_client(srv.port(), lim);
      auto items = co_await c.fetch(k.set, "(FLAGS)", k.uid, 2s);
      std::vector<std::uint32_t> keys;
      // A command that fails leaves the list empty and an item that fails gives 0; neither can
      // match the expected keys.
      if (items)
        for (auto& o : *items) keys.push_back(!o ? 0 : k.uid ? o->uid.value_or(0) : o->seq);
      co_return keys;
    });
    ASSERT_TRUE(got) << k.name;
    EXPECT_EQ(*got, k.keys) << k.name;
  }
}

TEST(BoundedResults, ListAndSearchCapsEndTheCommand) {
  // The expected texts are the English ones, so language 1 is set before the first error is worded
  // and 0 is put back at the end.
  state::set_ui_lang(1);
  struct Case {
    const char* name;
    std::function<asio::awaitable<ImapError>(ImapClient&)> call;
    const char* command;
    std::string flood;
    std::uint64_t count;
    ClientLimits limits;
    std::string text;
  };
  ClientLimits few;
  few.max_list_entries = 100;
  few.max_search_results = 1000;
  // The error text gives the byte cap in whole megabytes, so 4096 bytes read as "0 MB". The flood
  // for this case is 20 names of over 1000 bytes each, about 20 KB, while its count stays far
  // below the entry cap.
  ClientLimits small_bytes;
  small_bytes.max_list_bytes = 4096;
  const Case cases[] = {
      {"LIST count",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         auto r = co_await c.list("", "*", 5s);
         co_return r ? ImapError{} : r.error();
       },
       "LIST", "* LIST () \"/\" box{n}\r\n", 100'000, few,
       "LIST answer too large (over 100 results or 16 MB): command abandoned"},
      {"LIST bytes",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         auto r = co_await c.list("", "*", 5s);
         co_return r ? ImapError{} : r.error();
       },
       "LIST", "* LIST () \"/\" " + std::string(1000, 'n') + "{n}\r\n", 20, small_bytes,
       "LIST answer too large (over 100000 results or 0 MB): command abandoned"},
      {"SEARCH count",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         // Each SEARCH line carries 20 numbers, so the cap of 1000 is worth 50 lines out of the
         // 100,000 the server is ready to send. A success would be folded into a default
         // ImapError, to give the cases one return type.
         auto r = co_await c.uid_search("ALL", 5s);
         co_return r ? ImapError{} : r.error();
       },
       "UID SEARCH", "* SEARCH 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 {n}\r\n", 100'000, few,
       "SEARCH answer too large (over 1000 results or 0 MB): command abandoned"},
  };
  for (const auto& k : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect(k.command), S::flood(k.flood, k.count),
                        S::send("{tag} OK done\r\n")});
    auto e = shim::block_on([&]() -> asio::awaitable<std::pair<ImapError, bool>> {
      auto c = co_await plain_client(srv.port(), k.limits);
      auto err = co_await k.call(c);
      // The broken state is read here, while the client still exists, and travels out beside the
      // error.
      co_return std::pair{err, c.broken()};
    });
    ASSERT_TRUE(e) << k.name;
    EXPECT_EQ(e->first.kind, ImapError::Kind::TooLarge) << k.name;
    EXPECT_EQ(imap_error_text(e->first).text(), "IMAP: " + k.text) << k.name;
    EXPECT_TRUE(e->second) << k.name << ": the rest of the answer is never read";
  }
  state::set_ui_lang(0);
}

TEST(BoundedResults, UidZeroIsRefusedBeforeSending) {
  // The script waits for NOOP as the first command. A FETCH sent for the list {3, 0} would arrive
  // in its place and appear in received().
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("NOOP"), S::send("{tag} OK\r\n")});
  auto r = shim::block_on([&]() -> asio::awaitable<int> {
    auto c = co_await plain_client(srv.port());
    const std::uint32_t uids[] = {3, 0};
    auto items = co_await c.uid_fetch(uids, "(UID FLAGS)", 2s);
    EXPECT_FALSE(items);
    if (!items) {
      EXPECT_EQ(items.error().kind, ImapError::Kind::Validate);
    }
    EXPECT_TRUE(co_await c.execute("NOOP", 2s));
    co_return 0;
  });
  ASSERT_TRUE(r);
  // The NOOP carries the tag K1, so the refused fetch neither reached the server nor used up a
  // tag, and the connection stayed usable after the refusal.
  EXPECT_EQ(srv.received(), std::vector<std::string>{"K1 NOOP"});
}

}  // namespace
}  // namespace kelv::core::mail::imap
