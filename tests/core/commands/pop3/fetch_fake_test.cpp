// The mailbox fetch against a scripted server: refused and oversized
// messages, a refused QUIT, kinds, the order of RETR and DELE one command at
// a time, each message committed before the next RETR, every
// stored message made durable before DELE and QUIT, and a connection broken
// or a store failing while messages are on their way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/scripted_server.h"
#include "core/commands/pop3/fetch.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/pop3_store.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

namespace kelv::core::commands::pop3 {
namespace {

using namespace mail;
using namespace mail::pop3;

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ScriptedServer;
using S = test::ScriptStep;

std::string message(const std::string& subject, const std::string& extra_headers = "",
                    const std::string& body = "Hello there.\r\n") {
  return "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: " + subject +
         "\r\nMessage-ID: <" + subject + "@example.org>\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\n" +
         extra_headers + "\r\n" + body;
}

// The server's side of one RETR: status, data, terminator.
std::string retr_reply(const std::string& raw) { return "+OK " + std::to_string(raw.size()) + " octets\r\n" + raw + ".\r\n"; }

class Pop3FetchFake : public test::cache::CacheTest {
 protected:
  void SetUp() override {
    test::cache::CacheTest::SetUp();
    lang::set_ui_lang(0);
    account.id = "pop";
    account.email = "pop@example.test";
    account.protocol = records::IncomingProtocol::Pop3;
  }

  Result<Pop3SyncStats> fetch(ScriptedServer& srv, Pop3FetchOptions options = {}) {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<Pop3SyncStats>> {
      auto s = co_await net::tcp_connect("127.0.0.1", srv.port(), 2s);
      if (!s) co_return fail(s.error());
      Pop3Session session(net::MailStream(std::move(*s)));
      co_return co_await pop3_fetch_in_session(*db, account, std::move(session), options);
    });
    srv.join();
    EXPECT_EQ(srv.failure(), "");
    return std::move(r.value());
  }

  std::map<std::string, storage::KnownUidl> known() { return storage::pop3_uidl_list(*db, "pop").value(); }
  std::optional<std::string> subject_of(std::uint32_t uid) {
    return text("SELECT subject FROM emails_cache WHERE account_id = 'pop' AND folder = 'INBOX' AND uid = " +
                std::to_string(uid));
  }

  records::Account account;
};

TEST_F(Pop3FetchFake, ARefusedMessageIsRecordedAndTheOthersArrive) {
  account.pop3.leaveOnServer = false;
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n"),
                      S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))),
                      S::expect_raw("RETR 2"), S::send("-ERR message is corrupt\r\n"),
                      S::expect_raw("RETR 3"), S::send(retr_reply(message("three"))),
                      // The refused one stays on the server: only 1 and 3 go.
                      S::expect_raw("DELE 1"), S::send("+OK\r\n"), S::expect_raw("DELE 3"), S::send("+OK\r\n"),
                      S::expect_raw("QUIT"), S::send("+OK bye\r\n")});
  auto r = fetch(srv);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Pop3SyncStats{2, 0, 2, false, 1}));
  // Deleted ones are forgotten; the undownloadable one is remembered.
  auto k = known();
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k.at("u2").uid, 0u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM local_messages WHERE account_id = 'pop'"), 2);
  EXPECT_EQ(subject_of(1), "one");
  EXPECT_EQ(subject_of(2), "three");

  // Next time the refused message is neither asked for nor deleted.
  ScriptedServer again({S::expect_raw("UIDL"), S::send("+OK\r\n1 u2\r\n2 u4\r\n.\r\n"), S::expect_raw("RETR 2"),
                        S::send(retr_reply(message("four"))), S::expect_raw("DELE 2"), S::send("+OK\r\n"),
                        S::expect_raw("QUIT"), S::send("+OK\r\n")});
  auto r2 = fetch(again);
  ASSERT_TRUE(r2) << r2.error().text();
  EXPECT_EQ(*r2, (Pop3SyncStats{1, 0, 1, false, 0}));
}

TEST_F(Pop3FetchFake, AnIdListedTwiceIsAskedForAndDeletedOnce) {
  // A refusal in the middle and an id listed twice keep their meaning: the
  // id is asked for and deleted at its first place in the listing.
  account.pop3.leaveOnServer = false;
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 u3\r\n3 u2\r\n4 u2\r\n.\r\n"),
                      S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"),
                      S::send("-ERR message is corrupt\r\n"), S::expect_raw("RETR 3"), S::send(retr_reply(message("two"))),
                      S::expect_raw("DELE 1"), S::send("+OK\r\n"), S::expect_raw("DELE 3"), S::send("+OK\r\n"),
                      S::expect_raw("QUIT"), S::send("+OK bye\r\n")});
  auto r = fetch(srv);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Pop3SyncStats{2, 0, 2, false, 1}));
  EXPECT_EQ(subject_of(1), "one");
  EXPECT_EQ(subject_of(2), "two");
  auto k = known();
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k.at("u3").uid, 0u);
}

TEST_F(Pop3FetchFake, OneCommandAtATimeAndNoOthers) {
  // Each command waits for the reply to the one before it, RETR and DELE
  // alike: a server may drop what comes early. Nothing but UIDL, RETR, DELE
  // and QUIT is sent (no capability question).
  account.pop3.leaveOnServer = false;
  std::vector<S> script{S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n")};
  for (const std::string n : {"1", "2", "3"})
    for (auto step : {S::expect_raw("RETR " + n), S::quiet(50ms), S::send(retr_reply(message("m" + n)))})
      script.push_back(step);
  for (const std::string n : {"1", "2", "3"})
    for (auto step : {S::expect_raw("DELE " + n), S::quiet(50ms), S::send("+OK\r\n")}) script.push_back(step);
  script.push_back(S::expect_raw("QUIT"));
  script.push_back(S::send("+OK bye\r\n"));
  ScriptedServer srv(script);
  auto r = fetch(srv);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Pop3SyncStats{3, 0, 3, false, 0}));
  EXPECT_EQ(subject_of(1), "m1");
  EXPECT_EQ(subject_of(3), "m3");
  EXPECT_EQ(srv.received(),
            (std::vector<std::string>{"UIDL", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"}));
}

// A connection the server breaks during the RETR replies: `replies` whole
// replies, then `tail` (a part of the next one, or nothing), then the
// close.
struct BrokenSession {
  const char* name;
  std::size_t replies;
  std::string tail;
  std::string error;
  friend void PrintTo(const BrokenSession& c, std::ostream* os) { *os << c.name; }
};

class Pop3FetchBroken : public Pop3FetchFake, public ::testing::WithParamInterface<BrokenSession> {
 protected:
  static constexpr int kListed = 12;

  // The RETRs of `numbers` (asked in that order), each answered before the
  // next is read: `replies` of them answered, and the command after the
  // last answered one read.
  static void retrs(std::vector<S>& script, const std::vector<int>& numbers, std::size_t replies) {
    for (std::size_t k = 0; k < replies; ++k) {
      script.push_back(S::expect_raw("RETR " + std::to_string(numbers[k])));
      script.push_back(S::send(retr_reply(message("m" + std::to_string(numbers[k])))));
    }
    if (replies < numbers.size()) script.push_back(S::expect_raw("RETR " + std::to_string(numbers[replies])));
  }
  static std::vector<S> listed() {
    std::string listing = "+OK\r\n";
    for (int i = 1; i <= kListed; ++i) listing += std::to_string(i) + " u" + std::to_string(i) + "\r\n";
    return {S::expect_raw("UIDL"), S::send(listing + ".\r\n")};
  }
};

TEST_P(Pop3FetchBroken, NothingIsLostOrFetchedTwice) {
  const BrokenSession& c = GetParam();
  std::vector<int> all;
  for (int i = 1; i <= kListed; ++i) all.push_back(i);
  auto script = listed();
  retrs(script, all, c.replies);
  script.push_back(S::send(c.tail));
  script.push_back(S::close());
  ScriptedServer broken(script);
  auto r = fetch(broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), c.error);
  // Every whole message is stored with its UIDL, in the order asked, and
  // can be searched for.
  auto k = known();
  EXPECT_EQ(k.size(), c.replies);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), static_cast<std::int64_t>(c.replies));
  for (std::size_t i = 0; i < c.replies; ++i) {
    EXPECT_TRUE(k.contains("u" + std::to_string(all[i]))) << all[i];
    EXPECT_EQ(subject_of(static_cast<std::uint32_t>(i + 1)), "m" + std::to_string(all[i]));
  }

  // The next session asks for the others only.
  const std::vector<int> rest(all.begin() + static_cast<std::ptrdiff_t>(c.replies), all.end());
  script = listed();
  retrs(script, rest, rest.size());
  script.push_back(S::expect_raw("QUIT"));
  script.push_back(S::send("+OK\r\n"));
  ScriptedServer again(script);
  auto r2 = fetch(again);
  ASSERT_TRUE(r2) << r2.error().text();
  EXPECT_EQ(r2->new_messages, rest.size());
  EXPECT_EQ(known().size(), static_cast<std::size_t>(kListed));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM local_messages WHERE account_id = 'pop'"), kListed);
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT subject) FROM emails_cache WHERE account_id = 'pop'"), kListed);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, Pop3FetchBroken,
    ::testing::Values(
        BrokenSession{"InsideAMessage", 5, "+OK 300 octets\r\nFrom: Ann <ann@example.org>\r\nSubj",
                       "POP3: connexion fermée au milieu d'une réponse"},
        BrokenSession{"BetweenTwoReplies", 5, "", "POP3: connexion fermée par le serveur"},
        BrokenSession{"AfterTheFirstMessage", 1, "+OK 300 octets\r\n", "POP3: connexion fermée au milieu d'une réponse"},
        BrokenSession{"BeforeAnyMessage", 0, "", "POP3: connexion fermée par le serveur"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records, as an SQL function that a trigger on the raw copies calls,
// whether the server had already received the RETR of the next message
// when a message's store began.
struct NextRetrWatch {
  ScriptedServer* server = nullptr;
  std::mutex m;
  std::vector<bool> next_seen;

  static void on_store(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* watch = static_cast<NextRetrWatch*>(sqlite3_user_data(ctx));
    const auto uid = static_cast<std::uint32_t>(sqlite3_value_int64(argv[0]));
    const auto got = watch->server->received();
    const bool seen = std::find(got.begin(), got.end(), "RETR " + std::to_string(uid + 1)) != got.end();
    std::lock_guard l(watch->m);
    watch->next_seen.push_back(seen);
    sqlite3_result_null(ctx);
  }
};

TEST_F(Pop3FetchFake, EachMessageIsCommittedBeforeTheNextRetr) {
  // A message, its cached rows and its UIDL row are committed before the
  // next RETR goes out: when a message is reported stored, exactly it and
  // every one before it are committed, and the server has seen no RETR
  // after its own; QUIT comes only after the last store. The counts are
  // read through a connection of their own.
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n"),
                      S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"),
                      S::send(retr_reply(message("two"))), S::expect_raw("RETR 3"), S::send(retr_reply(message("three"))),
                      S::expect_raw("QUIT"), S::send("+OK\r\n")});
  NextRetrWatch watch;
  watch.server = &srv;
  {
    auto g = db->lock();
    ASSERT_EQ(sqlite3_create_function(g->raw(), "watch_next_retr", 1, SQLITE_UTF8, &watch, &NextRetrWatch::on_store,
                                      nullptr, nullptr),
              SQLITE_OK);
  }
  exec("CREATE TEMP TRIGGER watch BEFORE INSERT ON local_messages BEGIN SELECT watch_next_retr(NEW.uid); END");
  auto counts = storage::db_connect_keyed(db_path, test::store::kKey);
  ASSERT_TRUE(counts) << counts.error().text();
  const auto committed = [&](const char* table) {
    auto st = counts->prepare(std::string("SELECT COUNT(*) FROM ") + table + " WHERE account_id = 'pop'");
    EXPECT_TRUE(st && st->step().value_or(false));
    return st ? st->int64_or(0, -1) : -1;
  };
  Pop3FetchOptions options;
  std::vector<std::size_t> reported;
  options.on_progress = [&](std::size_t done, std::size_t todo) {
    reported.push_back(done);
    EXPECT_EQ(todo, 3u);
    for (const char* table : {"local_messages", "pop3_uidl", "emails_cache"})
      EXPECT_EQ(committed(table), static_cast<std::int64_t>(done)) << table;
    EXPECT_EQ(srv.received().size(), 1 + done);
  };
  auto r = fetch(srv, options);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(reported, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(watch.next_seen, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(r->new_messages, 3u);
  EXPECT_EQ(subject_of(1), "one");
  EXPECT_EQ(subject_of(2), "two");
  EXPECT_EQ(subject_of(3), "three");
}

// The statements of the fetch's connection that write or make durable,
// each with the commands the server had received when it ran. A commit
// made while the connection syncs at its commits (its level FULL, as the
// open leaves it, not lowered to NORMAL for a relaxed batch) is logged as
// "COMMIT synced": it makes every commit before it durable.
struct DurableLog {
  ScriptedServer* server = nullptr;
  std::mutex m;
  bool relaxed = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;

  static int on_statement(unsigned, void* self, void*, void* text) {
    auto* log = static_cast<DurableLog*>(self);
    std::string sql = static_cast<const char*>(text);
    if (sql.starts_with("PRAGMA synchronous = ")) {
      std::lock_guard l(log->m);
      log->relaxed = sql == "PRAGMA synchronous = NORMAL";
      return 0;
    }
    if (sql != "COMMIT" && !sql.starts_with("PRAGMA wal_checkpoint")) return 0;
    auto received = log->server->received();
    std::lock_guard l(log->m);
    if (sql == "COMMIT" && !log->relaxed) sql = "COMMIT synced";
    log->lines.emplace_back(sql, std::move(received));
    return 0;
  }
  static bool durable(const std::string& sql) {
    return sql == "COMMIT synced" || sql.starts_with("PRAGMA wal_checkpoint");
  }
};

struct DurableCase {
  const char* name;
  bool leave_on_server;
  // Messages stored by an earlier session, in a relaxed commit, as u1, u2...
  int stored_before;
  std::string listing;
  std::vector<S> commands;  // after the listing
  std::vector<std::string> before_durable;  // received when the stores are durable
  std::uint64_t deleted;
  friend void PrintTo(const DurableCase& c, std::ostream* os) { *os << c.name; }
};

class Pop3FetchDurable : public Pop3FetchFake, public ::testing::WithParamInterface<DurableCase> {};

TEST_P(Pop3FetchDurable, StoredMailIsDurableBeforeDeleAndQuit) {
  // The stores commit without syncing the log; mail leaves the server at
  // QUIT after DELE, so every message stored, in this session or an
  // earlier one, is made durable after the last store and before the
  // server sees DELE or QUIT. The connection's level is as it was after.
  const DurableCase& c = GetParam();
  account.pop3.leaveOnServer = c.leave_on_server;
  for (int i = 1; i <= c.stored_before; ++i) {
    const std::string raw = message("old" + std::to_string(i));
    const std::string uidl = "u" + std::to_string(i);
    const storage::Pop3Incoming one{uidl, {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}};
    ASSERT_TRUE(storage::pop3_messages_store(*db, "pop", std::span(&one, 1), 1000, nullptr,
                                             storage::Pop3Commit::Relaxed));
  }
  std::vector<S> script{S::expect_raw("UIDL"), S::send(c.listing)};
  script.insert(script.end(), c.commands.begin(), c.commands.end());
  ScriptedServer srv(script);
  DurableLog log;
  log.server = &srv;
  {
    auto g = db->lock();
    sqlite3_trace_v2(g->raw(), SQLITE_TRACE_STMT, &DurableLog::on_statement, &log);
  }
  auto r = fetch(srv);
  {
    auto g = db->lock();
    sqlite3_trace_v2(g->raw(), 0, nullptr, nullptr);
  }
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->deleted_messages, c.deleted);
  // The last durable point (a checkpoint, or a commit that syncs the log)
  // before the server saw DELE or QUIT, and no commit between it and them
  // (the rows forgotten after QUIT come later).
  std::size_t durable = log.lines.size();
  for (std::size_t i = 0; i < log.lines.size(); ++i)
    if (DurableLog::durable(log.lines[i].first) && log.lines[i].second == c.before_durable) durable = i;
  ASSERT_LT(durable, log.lines.size()) << "no durable point after the stores and before DELE or QUIT";
  for (std::size_t i = durable + 1; i < log.lines.size(); ++i) {
    if (!log.lines[i].first.starts_with("COMMIT")) continue;
    EXPECT_EQ(log.lines[i].second.back(), "QUIT") << "a commit between the durable point and QUIT";
  }
  EXPECT_EQ(scalar("PRAGMA synchronous"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Pop3FetchDurable,
    ::testing::Values(
        DurableCase{"NewMailDeleted", false, 0, "+OK\r\n1 u1\r\n2 u2\r\n.\r\n",
                    {S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"),
                     S::send(retr_reply(message("two"))), S::expect_raw("DELE 1"), S::send("+OK\r\n"),
                     S::expect_raw("DELE 2"), S::send("+OK\r\n"), S::expect_raw("QUIT"), S::send("+OK\r\n")},
                    {"UIDL", "RETR 1", "RETR 2"}, 2},
        DurableCase{"NewMailLeftOnTheServer", true, 0, "+OK\r\n1 u1\r\n2 u2\r\n.\r\n",
                    {S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"),
                     S::send(retr_reply(message("two"))), S::expect_raw("QUIT"), S::send("+OK\r\n")},
                    {"UIDL", "RETR 1", "RETR 2"}, 0},
        // Nothing new: what an earlier session stored is deleted now, and
        // must be durable first all the same.
        DurableCase{"MailOfAnEarlierSessionDeleted", false, 2, "+OK\r\n1 u1\r\n2 u2\r\n.\r\n",
                    {S::expect_raw("DELE 1"), S::send("+OK\r\n"), S::expect_raw("DELE 2"), S::send("+OK\r\n"),
                     S::expect_raw("QUIT"), S::send("+OK\r\n")},
                    {"UIDL"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pop3FetchFake, AStoreFailureEndsTheFetchAndKeepsWhatWasStored) {
  // The second message cannot be written: the fetch ends there, without a
  // QUIT (nothing is deleted), the first one stays stored
  // with its UIDL, and the next session asks for the other two only.
  account.pop3.leaveOnServer = false;
  exec("CREATE TRIGGER full_disk BEFORE INSERT ON local_messages "
       "WHEN instr(CAST(NEW.raw AS TEXT), 'Subject: two') > 0 BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  const std::string listing = "+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n";
  // RETR 3 never goes out: it waits for the second message's commit.
  ScriptedServer srv({S::expect_raw("UIDL"), S::send(listing), S::expect_raw("RETR 1"),
                      S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"), S::send(retr_reply(message("two")))});
  auto r = fetch(srv);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("disk is full"), std::string::npos) << r.error().text();
  EXPECT_EQ(srv.received(), (std::vector<std::string>{"UIDL", "RETR 1", "RETR 2"}));
  auto k = known();
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k.at("u1").uid, 1u);
  EXPECT_EQ(subject_of(1), "one");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM local_messages WHERE account_id = 'pop'"), 1);
  // The failed store's commit gives the connection its level back.
  EXPECT_EQ(scalar("PRAGMA synchronous"), 2);

  exec("DROP TRIGGER full_disk");
  ScriptedServer again({S::expect_raw("UIDL"), S::send(listing), S::expect_raw("RETR 2"),
                        S::send(retr_reply(message("two"))), S::expect_raw("RETR 3"), S::send(retr_reply(message("three"))),
                        S::expect_raw("DELE 1"), S::send("+OK\r\n"), S::expect_raw("DELE 2"), S::send("+OK\r\n"),
                        S::expect_raw("DELE 3"), S::send("+OK\r\n"), S::expect_raw("QUIT"), S::send("+OK\r\n")});
  auto r2 = fetch(again);
  ASSERT_TRUE(r2) << r2.error().text();
  EXPECT_EQ(*r2, (Pop3SyncStats{2, 0, 3, false, 0}));
  EXPECT_EQ(subject_of(2), "two");
  EXPECT_EQ(subject_of(3), "three");
}

TEST_F(Pop3FetchFake, TheFullTextRowsOfASessionAreWrittenTogether) {
  // Each commit of the full-text table adds a segment to its index, which
  // holds at most 2000: the rows of a session's messages go in a few
  // commits, not one per message, and every message can be searched for.
  const int listed = static_cast<int>(kSearchRowsPerCommit) + 20;
  std::string listing = "+OK\r\n";
  std::vector<S> script{S::expect_raw("UIDL")};
  for (int i = 1; i <= listed; ++i) listing += std::to_string(i) + " u" + std::to_string(i) + "\r\n";
  script.push_back(S::send(listing + ".\r\n"));
  for (int i = 1; i <= listed; ++i) {
    script.push_back(S::expect_raw("RETR " + std::to_string(i)));
    script.push_back(S::send(retr_reply(message("m" + std::to_string(i), "", "word" + std::to_string(i) + "\r\n"))));
  }
  script.push_back(S::expect_raw("QUIT"));
  script.push_back(S::send("+OK\r\n"));
  const auto before = scalar("SELECT COUNT(DISTINCT segid) FROM emails_fts_idx");
  ScriptedServer srv(script);
  auto r = fetch(srv);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->new_messages, static_cast<std::uint64_t>(listed));
  EXPECT_LE(scalar("SELECT COUNT(DISTINCT segid) FROM emails_fts_idx") - before, 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), listed);
  for (int i = 1; i <= listed; i += 17)
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'word" + std::to_string(i) + "'"), 1) << i;
}

TEST_F(Pop3FetchFake, ATemporaryRefusalEndsTheFetchAndIsAskedAgain) {
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 u2\r\n.\r\n"), S::expect_raw("RETR 1"),
                      S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"),
                      S::send("-ERR [SYS/TEMP] disk busy\r\n")});
  auto r = fetch(srv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "POP3: RETR refusé : [SYS/TEMP] disk busy");
  auto k = known();
  EXPECT_EQ(k.size(), 1u);
  EXPECT_TRUE(k.contains("u1"));
}

TEST_F(Pop3FetchFake, AnOversizedMessageEndsItsSessionAndIsSkippedNextTime) {
  Pop3FetchOptions small;
  small.max_message = 2000;
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 big\r\n3 u3\r\n.\r\n"),
                      S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))), S::expect_raw("RETR 2"),
                      S::send("+OK\r\n"), S::send_repeated(std::string(98, 'b') + "\r\n", 100), S::send(".\r\n")});
  auto r = fetch(srv, small);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "POP3: message trop volumineux");
  EXPECT_EQ(known().at("big").uid, 0u);

  ScriptedServer again({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2 big\r\n3 u3\r\n.\r\n"),
                        S::expect_raw("RETR 3"), S::send(retr_reply(message("three"))), S::expect_raw("QUIT"),
                        S::send("+OK\r\n")});
  auto r2 = fetch(again, small);
  ASSERT_TRUE(r2) << r2.error().text();
  EXPECT_EQ(r2->new_messages, 1u);
  EXPECT_EQ(known().size(), 3u);
}

TEST_F(Pop3FetchFake, ARefusedQuitFailsTheFetchAndKeepsTheRows) {
  // A row of a message that left the server is forgotten only after QUIT.
  ASSERT_TRUE(storage::pop3_uidl_put(*db, "pop", "gone", 1, 1000));
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n.\r\n"), S::expect_raw("RETR 1"),
                      S::send(retr_reply(message("one"))), S::expect_raw("QUIT"),
                      S::send("-ERR could not update mailbox\r\n")});
  auto r = fetch(srv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "POP3: QUIT refusé : could not update mailbox");
  auto k = known();
  EXPECT_TRUE(k.contains("gone"));
  EXPECT_TRUE(k.contains("u1"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE account_id = 'pop'"), 1);
}

TEST_F(Pop3FetchFake, SpecialMessagesAreCountedApart) {
  const std::string reaction = message("re", "In-Reply-To: <t@x>\r\nContent-Type: multipart/mixed; boundary=R\r\n",
                                       "--R\r\nContent-Type: text/plain\r\n\r\nfallback\r\n--R\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\nContent-Disposition: reaction\r\n\r\n"
                                       "\xF0\x9F\x91\x8D\r\n--R--\r\n");
  const std::string receipt =
      message("Read: hello", "Content-Type: multipart/report; report-type=disposition-notification; boundary=M\r\n",
              "--M\r\nContent-Type: text/plain\r\n\r\nRead.\r\n--M\r\nContent-Type: message/disposition-notification\r\n\r\n"
              "Final-Recipient: rfc822;bob@example.org\r\nOriginal-Message-ID: <x@y>\r\n"
              "Disposition: manual-action/MDN-sent-manually; displayed\r\n--M--\r\n");
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n"), S::expect_raw("RETR 1"),
                      S::send(retr_reply(reaction)), S::expect_raw("RETR 2"), S::send(retr_reply(receipt)),
                      S::expect_raw("RETR 3"), S::send(retr_reply(message("plain"))), S::expect_raw("QUIT"),
                      S::send("+OK\r\n")});
  auto r = fetch(srv);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->special_messages, 2u);
  EXPECT_EQ(r->new_messages, 1u);
  EXPECT_EQ(text("SELECT kind FROM emails_cache WHERE account_id = 'pop' AND uid = 1"), "reaction");
  EXPECT_EQ(text("SELECT kind FROM emails_cache WHERE account_id = 'pop' AND uid = 2"), "receipt");
  EXPECT_EQ(text("SELECT kind FROM emails_cache WHERE account_id = 'pop' AND uid = 3"), std::nullopt);
}

TEST_F(Pop3FetchFake, UnreadableListingLinesAreSkippedAndDuplicatesFetchedOnce) {
  ScriptedServer srv({S::expect_raw("UIDL"), S::send("+OK\r\n1 u1\r\n2\r\n12a x\r\n3 u1\r\n.\r\n"),
                      S::expect_raw("RETR 1"), S::send(retr_reply(message("one"))), S::expect_raw("QUIT"),
                      S::send("+OK\r\n")});
  auto r = fetch(srv);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->new_messages, 1u);
  EXPECT_EQ(known().size(), 1u);
}

TEST_F(Pop3FetchFake, AMessageThatDoesNotParseKeepsItsRawCopyAndItsUidl) {
  const std::string raw = "not a message at all";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
  auto uid = storage::pop3_message_store(*db, "pop", "u9", bytes, nullptr, nullptr, 5);
  ASSERT_TRUE(uid) << uid.error().text();
  EXPECT_EQ(storage::local_message_raw_get(*db, "pop", "INBOX", *uid).value(), raw);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE account_id = 'pop'"), 0);
  EXPECT_EQ(known().at("u9"), (storage::KnownUidl{*uid, 5}));
}

TEST_F(Pop3FetchFake, LocalCopiesGetTheirListRow) {
  const std::string sent = message("Budget", "", "  Numbers   attached\r\n\r\nbelow.\r\n");
  auto uid = store_local_message(*db, "pop", "Envoyés", sent, true);
  ASSERT_TRUE(uid) << uid.error().text();
  auto again = store_local_message(*db, "pop", "Envoyés", sent, true);
  ASSERT_TRUE(again);
  EXPECT_GT(*again, *uid);
  const std::string where = " FROM emails_cache WHERE account_id = 'pop' AND folder = 'Envoyés' AND uid = " +
                            std::to_string(*uid);
  EXPECT_EQ(text("SELECT snippet" + where), "Numbers attached below.");
  EXPECT_EQ(scalar("SELECT seen" + where), 1);
  EXPECT_EQ(text("SELECT category_auto" + where), "primary");
  EXPECT_EQ(storage::local_message_raw_get(*db, "pop", "Envoyés", *uid).value(), sent);
}

}  // namespace
}  // namespace kelv::core::commands::pop3
