// A scripted IMAP server built to exhaust the client: two million FETCH
// items, literals of megabytes, a line without an end, a body structure ten
// thousand levels deep, a million EXISTS. Each ends with an error the caller
// sees (or, for what the client may drop, an answer kept within bounds),
// the process under its memory ceiling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/commands/reports/receipt_scan.h"
#include "core/commands/reports/uid_mark.h"
#include "core/lang/ui_lang.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/client.h"
#include "support/scripted_server.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/features_fixture.h"
#include "core/sync/body_store.h"
#include "shim/runtime.h"
#include "support/peak_memory.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ScriptedServer;
using S = test::ScriptStep;

constexpr std::size_t kCeilingMib = 400;

void expect_under_ceiling(const kelv::test::PeakMemory& peak, const char* what) {
  if (kelv::test::kMemoryFiguresMeaningful) {
    EXPECT_LE(peak.mib(), kCeilingMib) << what;
  }
  if (std::getenv("KELV_HOSTILE_FIGURES")) std::fprintf(stderr, "%s: %zu MiB\n", what, peak.mib());
}

TEST(HostileImapServer, EveryFloodEndsInAnErrorWithinTheCeiling) {
  const std::string four_mb(4 * 1024 * 1024, 'h');
  struct Case {
    const char* what;
    std::vector<S> answer;  // after the command
    std::function<asio::awaitable<ImapResult<void>>(ImapClient&)> call;
    const char* command;
    ImapError::Kind kind;
  } cases[] = {
      {"two million FETCH items",
       {S::flood("* {n} FETCH (UID {n} BODY[HEADER.FIELDS (CONTENT-TYPE)] {0}\r\n)\r\n", 2'000'000),
        S::send("{tag} OK done\r\n")},
       [](ImapClient& c) -> asio::awaitable<ImapResult<void>> {
         auto r = co_await c.fetch("1:*", "(UID BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE)])", true, 60s);
         if (!r) co_return std::unexpected(r.error());
         co_return ImapResult<void>{};
       },
       "UID FETCH", ImapError::Kind::TooLarge},
      {"250 header literals of 4 MB",
       {S::flood("* {n} FETCH (UID {n} BODY[HEADER] {4194304}\r\n" + four_mb + ")\r\n", 250),
        S::send("{tag} OK done\r\n")},
       [](ImapClient& c) -> asio::awaitable<ImapResult<void>> {
         auto r = co_await c.fetch("1:250", "(UID BODY.PEEK[HEADER])", true, 60s);
         if (!r) co_return std::unexpected(r.error());
         co_return ImapResult<void>{};
       },
       "UID FETCH", ImapError::Kind::TooLarge},
      {"a literal announced past its cap",
       {S::send("* 1 FETCH (UID 1 BODY[] {4000000000}\r\n"), S::send_repeated(four_mb, 4)},
       [](ImapClient& c) -> asio::awaitable<ImapResult<void>> {
         auto r = co_await c.fetch("1", "(UID BODY.PEEK[])", true, 60s);
         if (!r) co_return std::unexpected(r.error());
         co_return ImapResult<void>{};
       },
       "UID FETCH", ImapError::Kind::Unframed},
      {"a line without an end", {S::send("* 1 FETCH (UID 1 X-LONG "), S::send_repeated(four_mb, 64)},
       [](ImapClient& c) -> asio::awaitable<ImapResult<void>> {
         auto r = co_await c.fetch("1", "(UID FLAGS)", true, 60s);
         if (!r) co_return std::unexpected(r.error());
         co_return ImapResult<void>{};
       },
       "UID FETCH", ImapError::Kind::Unframed},
      {"a body structure 10,000 levels deep",
       {S::send("* 1 FETCH (UID 1 BODYSTRUCTURE " + std::string(10'000, '(') + "\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1" +
                std::string(10'000, ')') + ")\r\n{tag} OK done\r\n")},
       [](ImapClient& c) -> asio::awaitable<ImapResult<void>> {
         auto r = co_await c.fetch("1", "(UID BODYSTRUCTURE)", true, 60s);
         if (!r) co_return std::unexpected(r.error());
         co_return ImapResult<void>{};
       },
       "UID FETCH", ImapError::Kind::Unframed},
  };
  lang::set_ui_lang(1);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<S> script{S::send("* OK ready\r\n"), S::expect(k.command)};
    script.insert(script.end(), k.answer.begin(), k.answer.end());
    ScriptedServer srv(std::move(script));
    kelv::test::PeakMemory peak;
    auto r = shim::block_on([&]() -> asio::awaitable<ImapResult<void>> {
      auto c = co_await test::plain_imap_client(srv.port());
      co_return co_await k.call(c);
    });
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error().kind, k.kind) << r->error().text();
    expect_under_ceiling(peak, k.what);
  }
  EXPECT_EQ(ResponseBudget::process().held(), 0u);
  lang::set_ui_lang(0);
}

// Unsolicited answers are kept up to their bound, the command goes on.
TEST(HostileImapServer, AMillionExistsAreHeldWithinTheirBound) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("NOOP"), S::flood("* {n} EXISTS\r\n", 1'000'000),
                      S::send("{tag} OK done\r\n")});
  kelv::test::PeakMemory peak;
  auto r = shim::block_on([&]() -> asio::awaitable<std::pair<bool, std::size_t>> {
    auto c = co_await test::plain_imap_client(srv.port());
    const bool ok = (co_await c.execute("NOOP", 60s)).has_value();
    co_return std::pair{ok, c.unsolicited().size()};
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->first);
  EXPECT_LE(r->second, ClientLimits{}.max_unsolicited);
  expect_under_ceiling(peak, "a million EXISTS");
}

// Three sessions each receiving a 60 MB literal at the same time: each
// literal weighs on the process's budget from its announcement, so the
// sessions cannot hold more than it together. A session that finds no room
// ends its command with the memory error (its connection closed), the
// others receive their message whole, and the process stays under its
// ceiling. The servers send their completions only once each has sent its
// literal (or lost its client), so every session holds its item while the
// others arrive.
TEST(HostileImapServer, ThreeSessionsOfSixtyMegabytesStayWithinTheBudget) {
  constexpr int kSessions = 3;
  constexpr std::size_t kLiteral = 60u << 20;
  lang::set_ui_lang(1);
  const std::string chunk(1u << 20, 'm');
  auto meeting = std::make_shared<test::ScriptMeeting>(kSessions);
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  for (int i = 0; i < kSessions; ++i)
    servers.push_back(std::make_unique<ScriptedServer>(std::vector<S>{
        S::send("* OK ready\r\n"), S::expect("UID FETCH 1 "),
        S::send("* 1 FETCH (UID 1 BODY[] {" + std::to_string(kLiteral) + "}\r\n"),
        S::send_repeated(chunk, kLiteral / chunk.size()), S::send(")\r\n"), S::meet(meeting),
        S::send("{tag} OK done\r\n")}));
  struct Outcome {
    std::size_t received = 0;  // bytes of the message handed over
    std::optional<ImapError> error;
  };
  kelv::test::PeakMemory peak;
  std::vector<shim::JoinHandle<Outcome>> sessions;
  for (const auto& srv : servers)
    sessions.push_back(shim::spawn([port = srv->port()]() -> asio::awaitable<Outcome> {
      auto c = co_await test::plain_imap_client(port);
      Outcome out;
      auto r = co_await c.fetch_each(
          "1", "(UID BODY.PEEK[])", true,
          [&](FetchOutcome&& o) {
            if (o && o->whole_message()) out.received = o->whole_message()->size();
          },
          60s);
      if (!r) out.error = r.error();
      co_return out;
    }));
  int whole = 0, refused = 0;
  for (auto& s : sessions) {
    auto o = s.wait();
    ASSERT_TRUE(o);
    if (!o->error) {
      EXPECT_EQ(o->received, kLiteral);
      ++whole;
      continue;
    }
    ++refused;
    EXPECT_EQ(o->error->kind, ImapError::Kind::TooLarge) << o->error->text();
    EXPECT_EQ(o->error->limit, ImapError::Limit::Memory);
    EXPECT_EQ(o->error->text(),
              "FETCH answer too large (the answers being read would pass 160 MB of memory): command abandoned");
  }
  EXPECT_GE(whole, 1);
  EXPECT_GE(refused, 1);
  const std::string what = "three sessions of 60 MB (" + std::to_string(whole) + " whole, " +
                           std::to_string(refused) + " refused)";
  expect_under_ceiling(peak, what.c_str());
  EXPECT_EQ(ResponseBudget::process().held(), 0u);
  lang::set_ui_lang(0);
}

// Folder names a server may send that are not modified UTF-7, or that
// decode to what shows as nothing: each is shown as the server sent it
// (its invisible bytes marked), never as an empty name nor as a piece of
// itself. A name that is modified UTF-7 is still shown decoded.
TEST(HostileImapServer, UnreadableFolderNamesAreShownAsTheServerSentThem) {
  const struct Case {
    const char* what;
    std::string listed;  // the name as the LIST answer writes it
    std::string shown;
  } cases[] = {
      {"a NUL encoded", "\"&AAA-\"", "&AAA-"},
      {"line ends encoded, under a parent", "\"Work/&AAoACg-\"", "Work/&AAoACg-"},
      {"a shift never closed", "\"&Jjo\"", "&Jjo"},
      {"a shift holding the separator", "\"&U/BTFw-\"", "&U/BTFw-"},
      {"a control byte in a literal", "{3}\r\na\x01" "b", "a\xEF\xBF\xBD" "b"},
      {"an empty last level", "\"Lists/\"", "Lists/"},
      {"modified UTF-7", "\"Entw&APw-rfe\"", "Entw\xC3\xBCrfe"},
  };
  std::string listing;
  for (const auto& k : cases) listing += "* LIST () \"/\" " + k.listed + "\r\n";
  std::vector<S> script{S::send("* OK ready\r\n"), S::expect("LIST "), S::send(listing + "{tag} OK done\r\n")};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    script.push_back(S::expect("STATUS "));
    script.push_back(S::send("{tag} NO no counts\r\n"));
  }
  ScriptedServer srv(std::move(script));
  auto r = shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::Folder>>> {
    auto c = co_await test::plain_imap_client(srv.port());
    co_return co_await list_folders_on(c, 5s);
  });
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r) << (*r).error().text();
  ASSERT_EQ((*r)->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& f = (**r)[i];
    EXPECT_EQ(f.displayName, cases[i].shown) << cases[i].what;
  }
  EXPECT_EQ(srv.failure(), "");
}

// The bodies a page lacks are fetched whole in the background as soon as
// the page is listed, with no click: two folders of two 63 MB messages
// each, prefetched at once, took the process to 482 MB. Every copy of
// their literals now weighs on the answers' budget, so what does not fit
// ends its session's fetch with the memory error (the messages before it
// stored, the others fetched when opened) and the process stays under its
// ceiling.
class HostileBodyPrefetch : public kelv::test::features::FeaturesTest {};

TEST_F(HostileBodyPrefetch, LargeMessagesOfTwoFoldersStayWithinTheBudget) {
  constexpr int kFolders = 2;
  constexpr std::size_t kMessage = 63u << 20;
  lang::set_ui_lang(1);
  // A message with a text part and a large attachment, sent a line at a
  // time so that the servers hold none of it whole.
  const std::string head =
      "From: a@example.org\r\nTo: me@example.org\r\nSubject: large\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"large.bin\"\r\n\r\n";
  const std::string tail = "\r\n--b--\r\n";
  const std::string line = std::string(76, 'Q') + "\r\n";
  const std::size_t lines = (kMessage - head.size() - tail.size()) / line.size();
  const std::size_t size = head.size() + lines * line.size() + tail.size();
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  for (int i = 0; i < kFolders; ++i) {
    std::vector<S> script{S::send("* OK ready\r\n"), S::expect("UID FETCH 1:2 ")};
    for (const char* uid : {"1", "2"}) {
      script.push_back(S::send(std::string("* ") + uid + " FETCH (UID " + uid + " FLAGS () BODY[] {" +
                               std::to_string(size) + "}\r\n" + head));
      script.push_back(S::send_repeated(line, lines));
      script.push_back(S::send(tail + ")\r\n"));
    }
    script.push_back(S::send("{tag} OK done\r\n"));
    servers.push_back(std::make_unique<ScriptedServer>(std::move(script)));
  }
  kelv::test::PeakMemory peak;
  std::vector<shim::JoinHandle<sync::StoredBodies>> prefetches;
  for (int i = 0; i < kFolders; ++i)
    prefetches.push_back(shim::spawn([&, port = servers[i]->port(), i]() -> asio::awaitable<sync::StoredBodies> {
      auto c = co_await test::plain_imap_client(port);
      const std::vector<std::uint32_t> uids{1, 2};
      auto r = co_await sync::store_bodies_on(c, *db, "a1", "Folder" + std::to_string(i), uids);
      co_return r ? std::move(*r) : sync::StoredBodies{};
    }));
  std::size_t stored = 0;
  for (auto& p : prefetches) {
    auto r = p.wait();
    ASSERT_TRUE(r);
    stored += r->stored;
    if (r->stored < 2) {
      ASSERT_TRUE(r->fetch_error.has_value());
      EXPECT_NE(r->fetch_error->text().find("of memory"), std::string::npos) << r->fetch_error->text();
    }
  }
  EXPECT_GE(stored, 1u);
  const std::string what = "two folders of two 63 MB messages prefetched (" + std::to_string(stored) + " stored)";
  expect_under_ceiling(peak, what.c_str());
  EXPECT_EQ(ResponseBudget::process().held(), 0u);
  lang::set_ui_lang(0);
}

class HostileReceiptScan : public kelv::test::features::FeaturesTest {
 protected:
  commands::reports::ReceiptScan scan(std::uint16_t port, std::uint64_t uid_next,
                                      std::chrono::steady_clock::duration budget = commands::reports::kScanTimeBudget) {
    auto r = shim::block_on([&]() -> asio::awaitable<commands::reports::ReceiptScan> {
      // Named: no temporary may live across a suspension (g++ 12).
      const commands::reports::ScanAccount account{"a1", "me@example.org"};
      auto c = co_await test::plain_imap_client(port);
      co_return co_await commands::reports::scan_read_receipts(*db, account, c, uid_next, budget);
    });
    EXPECT_TRUE(r);
    return r ? *r : commands::reports::ReceiptScan{};
  }
  std::uint32_t mark() { return commands::reports::read_uid_mark(*db, commands::reports::mdn_uid_key("a1")); }
};

// A server answering two million items to the open range: the scan stops
// within the memory budget and says so; its mark stays where it was.
TEST_F(HostileReceiptScan, TwoMillionItemsStopTheScanAndItSaysSo) {
  lang::set_ui_lang(1);
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 1:* "),
                      S::flood("* {n} FETCH (UID {n} BODY[HEADER.FIELDS (CONTENT-TYPE)] {0}\r\n)\r\n", 2'000'000),
                      S::send("{tag} OK done\r\n")});
  kelv::test::PeakMemory peak;
  const auto result = scan(srv.port(), 0);
  ASSERT_TRUE(result.stopped.has_value());
  EXPECT_NE(result.stopped->find("of memory"), std::string::npos) << *result.stopped;
  EXPECT_EQ(mark(), 1u);
  expect_under_ceiling(peak, "the receipt scan against two million items");
  lang::set_ui_lang(0);
}

// With the folder's next UID known the scan goes window by window from its
// mark, the mark stored after each: a flood past the window is dropped, a
// connection lost in the next window stops the scan, and the next one takes
// up there.
TEST_F(HostileReceiptScan, TheScanGoesByWindowsFromItsMark) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db, commands::reports::mdn_uid_key("a1"), "5"));
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 5:20004 "),
                      S::flood("* {n} FETCH (UID {n} BODY[HEADER.FIELDS (CONTENT-TYPE)] {0}\r\n)\r\n", 2'000'000),
                      S::send("{tag} OK done\r\n"), S::expect("UID SEARCH UID 5:20004 "),
                      S::send("* SEARCH\r\n{tag} OK done\r\n"), S::expect("UID FETCH 20005:40004 "), S::close()});
  kelv::test::PeakMemory peak;
  // The time budget is not what this case is about: a sanitizer build on a
  // busy machine reads the flood for longer than the scan's own budget.
  const auto result = scan(srv.port(), 2'000'001, std::chrono::hours(1));
  EXPECT_TRUE(result.stopped.has_value());
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(mark(), 20005u);
  EXPECT_EQ(srv.failure(), "");
  expect_under_ceiling(peak, "the receipt scan by windows");
}

// A scan past its time budget stops after the window it is in, says so
// and where the next one goes on, with the mark stored after that window.
TEST_F(HostileReceiptScan, AScanPastItsTimeBudgetStopsAfterItsWindow) {
  lang::set_ui_lang(1);
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 1:20000 "),
                      S::flood("* {n} FETCH (UID {n} BODY[HEADER.FIELDS (CONTENT-TYPE)] {0}\r\n)\r\n", 200'000),
                      S::send("{tag} OK done\r\n"), S::expect("UID SEARCH UID 1:20000 "),
                      S::send("* SEARCH\r\n{tag} OK done\r\n"), S::expect("UID FETCH 20001:40000 "), S::close()});
  const auto result = scan(srv.port(), 200'001, std::chrono::steady_clock::duration::zero());
  ASSERT_TRUE(result.stopped.has_value());
  EXPECT_EQ(*result.stopped, "past its time budget (0 s), the next scan goes on from UID 20001");
  EXPECT_EQ(mark(), 20001u);
  lang::set_ui_lang(0);
}

}  // namespace
}  // namespace kelv::core::mail::imap
