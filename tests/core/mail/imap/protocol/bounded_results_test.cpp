// What a hostile or broken server can make the client keep: never more than
// the command asked for, and caps that end LIST and SEARCH with an error.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <variant>

#include "core/mail/imap/protocol/client.h"
#include "support/scripted_server.h"
#include "core/net/tls_stream.h"
#include "core/lang/ui_lang.h"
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

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(BoundedResults, AMillionFetchAnswersToThreeUidsCostNoMemory) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 4:6 (UID FLAGS)"),
                      S::flood("* {n} FETCH (UID {n} FLAGS (\\Seen))\r\n", 1'000'000),
                      S::send("{tag} OK done\r\n")});
  const long before = peak_rss_kib();
  auto r = shim::block_on([&]() -> asio::awaitable<std::vector<std::uint32_t>> {
    auto c = co_await plain_client(srv.port());
    const std::uint32_t uids[] = {4, 5, 6};
    auto items = co_await c.uid_fetch(uids, "(UID FLAGS)", 120s);
    std::vector<std::uint32_t> got;
    EXPECT_TRUE(items) << (items ? "" : items.error().text());
    if (items)
      for (auto& o : *items) got.push_back(o && o->uid ? *o->uid : 0);
    co_return got;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::uint32_t>{4, 5, 6}));
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine, which would count as
  // ours: the figure is only checked in the normal build.
  EXPECT_LT(peak_rss_kib() - before, 8 * 1024) << "peak memory grew by more than 8 MB";
#else
  (void)before;
#endif
  EXPECT_EQ(srv.failure(), "");
}

// A long UID list goes out in several commands; a refusal of any of them
// is an error, never a shorter list of messages.
TEST(BoundedResults, RefusedPartOfALongUidFetchIsAnError) {
  std::vector<std::uint32_t> uids;
  for (std::uint32_t i = 0; i < 3000; ++i) uids.push_back(1000 + 2 * i);
  struct Case {
    const char* name;
    const char* second_answer;
    bool ok;
  } cases[] = {
      {"both accepted", "{tag} OK done\r\n", true},
      {"second refused with BAD", "{tag} BAD command line too long\r\n", false},
      {"second refused with NO", "{tag} NO not now\r\n", false},
  };
  for (const auto& c : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 1000,1002,"),
                        S::send("* 1 FETCH (UID 1000 FLAGS ())\r\n{tag} OK done\r\n"), S::expect("UID FETCH "),
                        S::send("* 2 FETCH (UID 6998 FLAGS ())\r\n"), S::send(c.second_answer)});
    auto r = shim::block_on([&]() -> asio::awaitable<ImapResult<std::vector<FetchOutcome>>> {
      auto cl = co_await plain_client(srv.port());
      co_return co_await cl.uid_fetch(uids, "(UID FLAGS)", 10s);
    });
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ((*r)->size(), 2u) << c.name;
    }
    EXPECT_EQ(srv.failure(), "") << c.name;
  }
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
  };
  for (const auto& k : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect(k.uid ? "UID FETCH" : "FETCH"),
                        S::send(k.answer + "{tag} OK done\r\n")});
    auto got = shim::block_on([&]() -> asio::awaitable<std::vector<std::uint32_t>> {
      ClientLimits lim;
      lim.max_fetch_items = 2;
      auto c = co_await plain_client(srv.port(), lim);
      auto items = co_await c.fetch(k.set, "(FLAGS)", k.uid, 2s);
      std::vector<std::uint32_t> keys;
      if (items)
        for (auto& o : *items) keys.push_back(!o ? 0 : k.uid ? o->uid.value_or(0) : o->seq);
      co_return keys;
    });
    ASSERT_TRUE(got) << k.name;
    EXPECT_EQ(*got, k.keys) << k.name;
  }
}

TEST(BoundedResults, ListAndSearchCapsEndTheCommand) {
  lang::set_ui_lang(1);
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
  ClientLimits small_bytes;
  small_bytes.max_list_bytes = 4096;
  ClientLimits one_mb;
  one_mb.max_command_bytes = 1024 * 1024;
  ClientLimits two_items;
  two_items.max_fetch_items = 2;
  // Each client given the same small budget: what one holds, another
  // cannot take.
  static ResponseBudget small_memory(256 * 1024);
  ClientLimits little_memory;
  little_memory.memory = &small_memory;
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
         auto r = co_await c.uid_search("ALL", 5s);
         co_return r ? ImapError{} : r.error();
       },
       "UID SEARCH", "* SEARCH 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 {n}\r\n", 100'000, few,
       "SEARCH answer too large (over 1000 results or 0 MB): command abandoned"},
      // An open-ended set ("n:*") cannot be bounded by what was asked: the
      // bytes of the answer are.
      {"FETCH n:* bytes",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         auto r = co_await c.fetch_each("1:*", "(UID FLAGS)", true, [](FetchOutcome&&) {}, 5s);
         co_return r ? ImapError{} : r.error();
       },
       "UID FETCH", "* {n} FETCH (UID {n} FLAGS (\\Seen))\r\n", 100'000, one_mb,
       "answer too large (over 1 MB): command abandoned"},
      // Nor are the items past the count cap left out without a word.
      {"FETCH n:* count",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         auto r = co_await c.fetch("5:*", "(FLAGS)", false, 5s);
         co_return r ? ImapError{} : r.error();
       },
       "FETCH", "* {n} FETCH (FLAGS ())\r\n", 10, two_items,
       "FETCH answer too large (over 2 results or 512 MB): command abandoned"},
      // Small on the wire, each item holds far more once parsed: the
      // memory is counted, well before the bytes' cap.
      {"FETCH memory",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         auto r = co_await c.fetch("1:*", "(UID BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE)])", true, 5s);
         co_return r ? ImapError{} : r.error();
       },
       "UID FETCH", "* {n} FETCH (UID {n} BODY[HEADER.FIELDS (CONTENT-TYPE)] {0}\r\n)\r\n", 100'000,
       little_memory,
       "FETCH answer too large (the answers being read would pass 0 MB of memory): command abandoned"},
      // One literal larger than what the budget has left is refused at its
      // announcement, before the framer buffers it.
      {"FETCH literal past the memory",
       [](ImapClient& c) -> asio::awaitable<ImapError> {
         auto r = co_await c.fetch("1", "(UID BODY.PEEK[])", true, 5s);
         co_return r ? ImapError{} : r.error();
       },
       "UID FETCH", "* {n} FETCH (UID {n} BODY[] {300000}\r\n" + std::string(300'000, 'x') + ")\r\n", 1,
       little_memory,
       "FETCH answer too large (the answers being read would pass 0 MB of memory): command abandoned"},
  };
  for (const auto& k : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect(k.command), S::flood(k.flood, k.count),
                        S::send("{tag} OK done\r\n")});
    auto e = shim::block_on([&]() -> asio::awaitable<std::pair<ImapError, bool>> {
      auto c = co_await plain_client(srv.port(), k.limits);
      auto err = co_await k.call(c);
      co_return std::pair{err, c.broken()};
    });
    ASSERT_TRUE(e) << k.name;
    EXPECT_EQ(e->first.kind, ImapError::Kind::TooLarge) << k.name;
    EXPECT_EQ(imap_error_text(e->first).text(), "IMAP: " + k.text) << k.name;
    EXPECT_TRUE(e->second) << k.name << ": the rest of the answer is never read";
  }
  // A command's share is given back when it ends.
  EXPECT_EQ(small_memory.held(), 0u);
  lang::set_ui_lang(0);
}

// One budget for every session of the process: the memory another command
// holds counts against this one.
TEST(BoundedResults, TheMemoryBudgetIsSharedBySessions) {
  ResponseBudget budget(1024 * 1024);
  ClientLimits limits;
  limits.memory = &budget;
  struct Case {
    const char* what;
    std::uint64_t held_elsewhere;
    bool ok;
  } cases[] = {{"nothing held elsewhere", 0, true}, {"most of it held by another session", 1000 * 1024, false}};
  for (const auto& k : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH"),
                        S::flood("* {n} FETCH (UID {n} FLAGS (\\Seen))\r\n", 100),
                        S::send("{tag} OK done\r\n")});
    ResponseCharge other(budget);
    ASSERT_TRUE(other.add(k.held_elsewhere));
    auto r = shim::block_on([&]() -> asio::awaitable<ImapResult<std::vector<FetchOutcome>>> {
      auto c = co_await plain_client(srv.port(), limits);
      co_return co_await c.fetch("1:*", "(UID FLAGS)", true, 5s);
    });
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->has_value(), k.ok) << k.what;
    if (k.ok) {
      EXPECT_EQ((*r)->size(), 100u) << k.what;
    } else {
      EXPECT_EQ(r->error().kind, ImapError::Kind::TooLarge) << k.what;
    }
    EXPECT_EQ(budget.held(), k.held_elsewhere) << k.what;
  }
}

// A caller that reads each item and lets it go holds one at a time: an
// answer many times the budget passes whole, each item as the server sent
// it. A caller that keeps the items is refused once they pass the budget,
// with the error a gathered answer gets, and so is a read item that does
// not fit beside what another session holds. Every share is given back.
TEST(BoundedResults, AnAnswerReadItemByItemIsChargedOnlyWhileHeld) {
  lang::set_ui_lang(1);
  constexpr std::uint64_t kBudget = 256 * 1024;
  // About a kilobyte each once parsed: 2,000 of them are eight budgets.
  constexpr std::uint32_t kItems = 2000;
  const std::string header = "Content-Type: text/plain; " + std::string(170, 'x') + "\r\n\r\n";
  ASSERT_EQ(header.size(), 200u);
  enum class Call { Each, Gathered };
  struct Case {
    const char* what;
    Call call;
    ItemHolding holding;
    std::uint64_t held_elsewhere;
    bool ok;
  } cases[] = {
      {"read item by item", Call::Each, ItemHolding::Read, 0, true},
      {"read item by item beside a session holding half the budget", Call::Each, ItemHolding::Read, kBudget / 2,
       true},
      {"kept item by item", Call::Each, ItemHolding::Kept, 0, false},
      {"gathered into one list", Call::Gathered, ItemHolding::Kept, 0, false},
      {"read, but one item is more than the budget has left", Call::Each, ItemHolding::Read, kBudget - 512, false},
  };
  for (const auto& k : cases) {
    ResponseBudget budget(kBudget);
    ClientLimits limits;
    limits.memory = &budget;
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 1:2000 "),
                        S::flood("* {n} FETCH (UID {n} BODY[HEADER.FIELDS (CONTENT-TYPE)] {200}\r\n" + header + ")\r\n",
                                 kItems),
                        S::send("{tag} OK done\r\n")});
    ResponseCharge other(budget);
    ASSERT_TRUE(other.add(k.held_elsewhere));
    std::vector<std::uint32_t> uids(kItems);
    for (std::uint32_t i = 0; i < kItems; ++i) uids[i] = i + 1;
    // The UIDs handed over whose header is the one sent, in order.
    std::vector<std::uint32_t> intact;
    auto r = shim::block_on([&]() -> asio::awaitable<ImapResult<void>> {
      auto c = co_await plain_client(srv.port(), limits);
      const auto note = [&](FetchOutcome&& o) {
        if (o && o->uid && o->header_section() && *o->header_section() == header) intact.push_back(*o->uid);
      };
      if (k.call == Call::Gathered) {
        auto all = co_await c.uid_fetch(uids, "(UID BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE)])", 10s);
        if (!all) co_return std::unexpected(all.error());
        for (auto& o : *all) note(std::move(o));
        co_return ImapResult<void>{};
      }
      co_return co_await c.uid_fetch_each(uids, "(UID BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE)])", note, 10s,
                                          k.holding);
    });
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->has_value(), k.ok) << k.what;
    if (k.ok) {
      EXPECT_EQ(intact, uids) << k.what;
    } else {
      EXPECT_LT(intact.size(), kItems) << k.what;
      EXPECT_EQ(r->error().kind, ImapError::Kind::TooLarge) << k.what;
      EXPECT_EQ(imap_error_text(r->error()).text(),
                "IMAP: FETCH answer too large (the answers being read would pass 0 MB of memory): command abandoned")
          << k.what;
    }
    EXPECT_EQ(budget.held(), k.held_elsewhere) << k.what << ": the command's share given back";
  }
  lang::set_ui_lang(0);
}

// An unsolicited FETCH is kept for its number and flags: the literal it
// carries is charged while it is read, then dropped, so that a server
// cannot fill the sink of unsolicited answers with messages.
TEST(BoundedResults, UnsolicitedFetchesAreKeptWithoutTheirLiterals) {
  ResponseBudget budget(1024 * 1024);
  ClientLimits limits;
  limits.memory = &budget;
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("NOOP"),
                      S::send("* 5 FETCH (FLAGS (\\Seen) BODY[] {200000}\r\n" + std::string(200'000, 'x') +
                              ")\r\n{tag} OK done\r\n")});
  auto r = shim::block_on([&]() -> asio::awaitable<std::optional<FetchItem>> {
    auto c = co_await plain_client(srv.port(), limits);
    auto done = co_await c.execute("NOOP", 5s);
    if (!done || c.unsolicited().size() != 1) co_return std::nullopt;
    auto* f = std::get_if<FetchResponse>(&c.unsolicited().front());
    if (!f) co_return std::nullopt;
    co_return f->item;
  });
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->seq, 5u);
  EXPECT_TRUE((*r)->has_flag("\\Seen"));
  ASSERT_EQ((*r)->sections.size(), 1u);
  EXPECT_FALSE((*r)->sections[0].data.has_value());
  EXPECT_EQ(budget.held(), 0u);
}

TEST(BoundedResults, UidZeroIsRefusedBeforeSending) {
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
  EXPECT_EQ(srv.received(), std::vector<std::string>{"K1 NOOP"});
}

// The UIDs of a large folder: one SEARCH line of 100,000 numbers (read in
// pieces, far above the line cap), or ESEARCH ranges where offered.
TEST(BoundedResults, SearchOfALargeFolder) {
  std::string line = "* SEARCH";
  for (std::uint32_t n = 1; n <= 100'000; ++n) line += " " + std::to_string(n);
  struct Case {
    const char* name;
    std::string greeting, command, answer;
  } cases[] = {
      {"SEARCH", "* OK ready\r\n", "UID SEARCH ALL", line + "\r\n"},
      {"ESEARCH", "* OK [CAPABILITY IMAP4rev1 ESEARCH] ready\r\n", "UID SEARCH RETURN (ALL) ALL",
       "* ESEARCH (TAG \"{tag}\") UID ALL 1:99999,100000\r\n"},
  };
  for (const auto& k : cases) {
    ScriptedServer srv({S::send(k.greeting), S::expect(k.command), S::send(k.answer), S::send("{tag} OK done\r\n")});
    ClientLimits limits;
    limits.framing.max_line = 256 * 1024;
    auto r = shim::block_on([&]() -> asio::awaitable<ImapResult<std::vector<std::uint32_t>>> {
      auto c = co_await plain_client(srv.port(), limits);
      co_return co_await c.uid_search("ALL", 10s);
    });
    ASSERT_TRUE(r) << k.name;
    ASSERT_TRUE(*r) << k.name << ": " << r->error().text();
    ASSERT_EQ((*r)->size(), 100'000u) << k.name;
    EXPECT_EQ((*r)->front(), 1u);
    EXPECT_EQ((*r)->back(), 100'000u);
    EXPECT_EQ(srv.failure(), "") << k.name;
  }
}

// The deadline measures silence: an answer that keeps arriving, slowly,
// for longer than the deadline is read whole.
TEST(BoundedResults, ASlowAnswerStillArrivingIsNotCut) {
  std::vector<test::ScriptStep> script = {S::send("* OK ready\r\n"), S::expect("UID FETCH"),
                                          S::send("* 1 FETCH (UID 7 BODY[] {10}\r\n")};
  for (int i = 0; i < 5; ++i) {
    script.push_back(S::sleep(150ms));
    script.push_back(S::send("ab"));
  }
  script.push_back(S::send(")\r\n{tag} OK done\r\n"));
  ScriptedServer srv(script);
  auto r = shim::block_on([&]() -> asio::awaitable<std::string> {
    auto c = co_await plain_client(srv.port());
    const std::uint32_t uids[] = {7};
    auto items = co_await c.uid_fetch(uids, "(UID BODY.PEEK[])", 400ms);
    if (!items) co_return items.error().text();
    if (items->size() != 1 || !items->front() || !items->front()->whole_message()) co_return std::string("none");
    co_return *items->front()->whole_message();
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "ababababab");
  EXPECT_EQ(srv.failure(), "");
}

}  // namespace
}  // namespace kelv::core::mail::imap
