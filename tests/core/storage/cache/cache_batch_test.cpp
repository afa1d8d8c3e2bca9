// The batch forms of the cache writes: the rows they leave are the rows the
// single-message forms leave, a batch is all or nothing, and a writer killed
// in the middle of a batch leaves a consistent file that the next refresh
// completes. Every statement the write path runs finds its rows through an
// index, so that a batch costs the same in a large cache as in a small one.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/effective_category.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/cache/pop3_store.h"
#include "core/storage/cache/streaming_batch.h"
#include "core/storage/search/search_hybrid.h"
#include "core/storage/search/search_merge.h"
#include "shim/clock.h"
#include "support/cache_corpus.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;
using core::records::CalendarInvite;
using core::records::MessageReaction;
using core::CoreError;
using core::Result;
using core::fail;

// Every row of a table in key order, each column as text; the columns that
// hold the time of the write are left out.
std::vector<std::string> dump(CacheDb& db, const std::string& sql) {
  std::vector<std::string> out;
  auto g = db.lock();
  auto st = g->prepare(sql);
  EXPECT_TRUE(st) << (st ? "" : st.error().text());
  if (!st) return out;
  while (true) {
    auto row = st->step();
    EXPECT_TRUE(row);
    if (!row || !*row) break;
    std::string line;
    for (int i = 0; i < st->column_count(); ++i) {
      const std::string name = sqlite3_column_name(st->raw(), i);
      if (name == "body_cached_at" || name == "queued_at" || name == "indexed_at") continue;
      std::string value = "NULL";
      switch (st->column_type(i)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: value = std::to_string(*st->int64(i)); break;
        case SQLITE_FLOAT: value = std::to_string(*st->real(i)); break;
        case SQLITE_BLOB: value = "blob:" + *st->blob(i); break;
        default: value = "'" + *st->text(i) + "'"; break;
      }
      line += name + "=" + value + ";";
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> full_state(CacheDb& db) {
  auto rows = dump(db, "SELECT * FROM emails_cache ORDER BY id");
  for (auto& r : dump(db, "SELECT * FROM mail_extras ORDER BY account_id, folder, uid")) rows.push_back("x:" + r);
  for (auto& r : dump(db, "SELECT cache_id FROM emails_search_meta ORDER BY cache_id")) rows.push_back("s:" + r);
  // The full-text rows are contentless: what they hold shows in what they match.
  for (const char* term : {"invitation", "reaction", "body", "Subject", "alice"})
    for (auto& r : dump(db, std::string("SELECT m.cache_id FROM emails_fts f JOIN emails_search_meta m ON "
                                         "m.rowid = f.rowid WHERE emails_fts MATCH '") +
                                term + "' ORDER BY m.cache_id"))
      rows.push_back(std::string(term) + ":" + r);
  return rows;
}

// Whole messages of every shape the extras and the attachment copy care
// about.
std::vector<MailDetail> full_messages(std::uint32_t first, std::size_t n) {
  std::vector<MailDetail> out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto uid = first + static_cast<std::uint32_t>(i);
    auto d = detail(uid, "body of message " + std::to_string(uid));
    switch (i % 5) {
      case 1:
        d.calendar = CalendarInvite{};
        d.calendar->method = "REPLY";
        d.calendar->uid = "ev" + std::to_string(uid);
        d.bodyText = "invitation answered";
        break;
      case 2:
        d.reaction = MessageReaction{{"👍"}, "<t" + std::to_string(uid) + "@x>"};
        d.bodyText = "reaction";
        break;
      case 3:
        d.attachments = {{"a.png", "image/png", 3, std::string("c1"), std::string("UE5H"), std::nullopt},
                         {"b.pdf", "application/pdf", 3, std::nullopt, std::string("JVBE"), std::nullopt}};
        d.bodyHtml = "<p>html body</p>";
        break;
      case 4:
        d.bodyText.reset();
        d.seen = true;
        d.flagged = true;
        break;
      default:
        break;
    }
    out.push_back(std::move(d));
  }
  return out;
}

class CacheBatch : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    other_path = dir.path() / "batched.sqlite";
    other = store::open_db(other_path);
    ASSERT_TRUE(other);
    add_account_to(*other, "acc", core::records::IncomingProtocol::Imap);
  }
  std::filesystem::path other_path;
  std::shared_ptr<CacheDb> other;
};

TEST_F(CacheBatch, BatchesLeaveTheRowsOfSingleWrites) {
  const auto corpus = make_corpus(1200, 7);
  // Summaries first, then whole messages over part of them, then summaries
  // again over the whole messages (a refresh after a download).
  std::vector<MailListItem> inbox;
  for (const auto& m : corpus.messages)
    if (m.folder == "INBOX") inbox.push_back(m.item);
  ASSERT_GT(inbox.size(), 100u);
  for (const auto& item : inbox) ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", item));
  for (std::size_t at = 0; at < inbox.size(); at += 97) {
    const auto n = std::min<std::size_t>(97, inbox.size() - at);
    auto r = envelopes_upsert_batch(*other, "acc", "INBOX", std::span(inbox).subspan(at, n));
    ASSERT_TRUE(r) << r.error().text();
  }

  std::vector<MailDetail> full;
  for (std::size_t i = 0; i < 60; ++i) {
    auto shaped = full_messages(1, i % 5 + 1).back();
    shaped.uid = inbox[i].uid;
    shaped.messageId = inbox[i].messageId;
    full.push_back(std::move(shaped));
  }
  for (const auto& d : full) ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));
  ASSERT_TRUE(messages_store_full_batch(*other, "acc", "INBOX", std::span(full).first(25)));
  ASSERT_TRUE(messages_store_full_batch(*other, "acc", "INBOX", std::span(full).subspan(25)));

  std::vector<MailListItem> again(inbox.begin(), inbox.begin() + 80);
  for (auto& item : again) item.seen = !item.seen;
  for (const auto& item : again) ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", item));
  ASSERT_TRUE(envelopes_upsert_batch(*other, "acc", "INBOX", again));

  // Messages never summarised, straight to a whole store.
  const auto fresh = full_messages(900000, 20);
  for (const auto& d : fresh) ASSERT_TRUE(messages_store_full(*db, "acc", "Archive", d));
  ASSERT_TRUE(messages_store_full_batch(*other, "acc", "Archive", fresh));

  const auto single = full_state(*db);
  const auto batched = full_state(*other);
  ASSERT_FALSE(single.empty());
  ASSERT_EQ(single.size(), batched.size());
  for (std::size_t i = 0; i < single.size(); ++i) ASSERT_EQ(single[i], batched[i]) << "row " << i;
}

// What a write leaves in every table it reaches, rows in their insertion
// order (the row numbers are compared too: the conversations and the
// full-text table follow them), the full-text table read token by token.
std::vector<std::string> written_state(CacheDb& db) {
  std::vector<std::string> rows;
  const char* tables[] = {
      "SELECT rowid AS n, * FROM emails_cache ORDER BY rowid",
      "SELECT * FROM thread_names ORDER BY cache_id, h",
      "SELECT rowid AS n, * FROM mail_extras ORDER BY rowid",
      "SELECT rowid AS n, * FROM emails_search_meta ORDER BY rowid",
  };
  for (const char* sql : tables)
    for (auto& r : dump(db, sql)) rows.push_back(std::string(sql).substr(0, 40) + ": " + r);
  {
    auto g = db.lock();
    EXPECT_TRUE(g->exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.fts_tokens USING fts5vocab(main, emails_fts, "
                        "'instance')"));
  }
  for (auto& r : dump(db, "SELECT doc, term, col, offset FROM temp.fts_tokens ORDER BY doc, col, offset, term"))
    rows.push_back("token: " + r);
  return rows;
}

TEST_F(CacheBatch, OnePassOfSummariesWithTheirMessagesLeavesTheRowsOfTwoPasses) {
  // A download's batches: each summary cut from its whole message, some
  // messages that did not parse (a summary alone), on keys that have no
  // row, a summary's row, the same message's whole row, or another
  // message's whole row; summaries that guess a reaction or a calendar
  // reply where the message is ordinary, or an ordinary one where it is
  // not; a UID summarised twice in one batch.
  const auto corpus = make_corpus(900, 13);
  std::vector<MailListItem> inbox;
  for (const auto& m : corpus.messages)
    if (m.folder == "INBOX") inbox.push_back(m.item);
  ASSERT_GT(inbox.size(), 250u);
  auto message_of = [&](std::size_t i) {
    auto d = full_messages(1, 5)[i % 5];
    d.uid = inbox[i].uid;
    d.messageId = inbox[i].messageId;
    d.subject = inbox[i].subject;
    if (i % 4 == 0) d.subject = inbox[i].subject.value_or("") + " (whole)";  // a header the server's summary reads otherwise
    d.date = inbox[i].receivedAt;
    d.mdnSent = i % 6 == 0;
    return d;
  };
  for (std::size_t i = 0; i < inbox.size(); ++i) {
    auto& item = inbox[i];
    if (i % 10 == 3) item.kind = "reaction";
    if (i % 10 == 6) item.kind = "calendar-reply";
    if (i % 8 == 1) item.category = "promotions";
    if (i % 9 == 2) item.priority = "high";
    if (i % 11 == 5) item.expires = 1800000000 + static_cast<std::int64_t>(i);
    if (i % 7 == 4) item.snippet.reset();
  }
  // What both stores hold before the batches.
  for (auto* target : {db.get(), other.get()}) {
    for (std::size_t i = 0; i < inbox.size(); ++i) {
      if (i % 7 == 0) {
        auto seen = inbox[i];
        seen.seen = !seen.seen;
        ASSERT_TRUE(envelopes_upsert(*target, "acc", "INBOX", seen));
      } else if (i % 13 == 1) {
        ASSERT_TRUE(messages_store_full(*target, "acc", "INBOX", message_of(i)));
      } else if (i % 17 == 2) {
        auto another = message_of(i + 1);
        another.uid = inbox[i].uid;
        ASSERT_TRUE(messages_store_full(*target, "acc", "INBOX", another));
      }
    }
    ASSERT_TRUE(assign_conversations(*target, "acc"));
  }

  for (std::size_t at = 0; at < inbox.size(); at += 61) {
    const std::size_t end = std::min(inbox.size(), at + 61);
    std::vector<MailListItem> rows(inbox.begin() + at, inbox.begin() + end);
    if (at == 122) rows.push_back(rows[5]);
    std::vector<MailDetail> messages;
    for (std::size_t i = at; i < end; ++i)
      if (i % 9 != 8) messages.push_back(message_of(i));
    ASSERT_TRUE(envelopes_upsert_batch(*db, "acc", "INBOX", rows));
    ASSERT_TRUE(messages_store_full_batch(*db, "acc", "INBOX", messages));
    auto one = messages_store_with_rows_batch(*other, "acc", "INBOX", rows, messages);
    ASSERT_TRUE(one) << one.error().text();
  }
  // Messages with no summary at all, and a batch of summaries alone.
  const auto fresh = full_messages(900000, 12);
  ASSERT_TRUE(messages_store_full_batch(*db, "acc", "Archive", fresh));
  ASSERT_TRUE(messages_store_with_rows_batch(*other, "acc", "Archive", {}, fresh));
  std::vector<MailListItem> archive(inbox.begin(), inbox.begin() + 20);
  for (auto& item : archive) item.uid += 500000;
  ASSERT_TRUE(envelopes_upsert_batch(*db, "acc", "Archive", archive));
  ASSERT_TRUE(messages_store_with_rows_batch(*other, "acc", "Archive", archive, {}));

  auto same = [&](const char* when) {
    const auto two = written_state(*db);
    const auto one = written_state(*other);
    ASSERT_GT(two.size(), inbox.size());
    ASSERT_EQ(two.size(), one.size()) << when;
    for (std::size_t i = 0; i < two.size(); ++i) ASSERT_EQ(two[i], one[i]) << when << ", row " << i;
  };
  same("as written");
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  ASSERT_TRUE(assign_conversations(*other, "acc"));
  same("after the conversations");
}

TEST_F(CacheBatch, WritePathLookupsUseIndexes) {
  // Summaries, then whole messages of every shape over them and over new
  // UIDs, then the conversations of what arrived, then POP3 messages:
  // each statement's plan
  // names an index (or the row id) for every table it reads.
  const auto corpus = make_corpus(300, 11);
  std::vector<MailListItem> inbox;
  for (const auto& m : corpus.messages)
    if (m.folder == "INBOX") inbox.push_back(m.item);
  std::set<std::string> statements;
  {
    auto g = db->lock();
    StatementLog log(g->raw());
    { auto release = std::move(g); }
    ASSERT_TRUE(envelopes_upsert_batch(*db, "acc", "INBOX", inbox));
    auto full = full_messages(1, 40);
    for (std::size_t i = 0; i < full.size() && i < inbox.size(); ++i) full[i].uid = inbox[i].uid;
    ASSERT_TRUE(messages_store_full_batch(*db, "acc", "INBOX", full));
    ASSERT_TRUE(messages_store_full_batch(*db, "acc", "INBOX", full_messages(800000, 20)));
    ASSERT_TRUE(envelopes_upsert_batch(*db, "acc", "INBOX", std::span(inbox).first(30)));
    ASSERT_TRUE(assign_conversations(*db, "acc"));
    // A POP3 download's store of one message with its list row.
    for (std::uint32_t i = 0; i < 3; ++i) {
      auto d = full_messages(0, 3)[i];
      auto row = inbox[i];
      const std::string raw = "raw " + std::to_string(i);
      ASSERT_TRUE(pop3_message_store(*db, "pop", "U" + std::to_string(i),
                                     {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, &d, &row, 5));
    }
    auto g2 = db->lock();
    statements = log.seen();
  }
  ASSERT_GT(statements.size(), 5u);
  auto g = db->lock();
  for (const auto& sql : statements) {
    if (!sql.starts_with("INSERT") && !sql.starts_with("UPDATE") && !sql.starts_with("DELETE") &&
        !sql.starts_with("SELECT"))
      continue;
    // The full-text table's own statements over its few-row shadow tables.
    if (sql.find("'emails_fts_") != std::string::npos) continue;
    auto plan = query_texts(g.conn(), "SELECT detail FROM (EXPLAIN QUERY PLAN " + sql + ")");
    if (!plan) {
      // EXPLAIN QUERY PLAN cannot sit in a sub-query: read its rows directly.
      auto st = g->prepare("EXPLAIN QUERY PLAN " + sql);
      ASSERT_TRUE(st) << sql;
      plan = std::vector<std::string>{};
      while (true) {
        auto more = st->step();
        ASSERT_TRUE(more);
        if (!*more) break;
        plan->push_back(*st->text(3));
      }
    }
    for (const auto& step : *plan) {
      // A search of the message table on the account alone reads every
      // message of the account. The rows an insert of many rows carries
      // in its own text are read in turn, which reads no table.
      const bool scan = (step.starts_with("SCAN ") && step.find("VIRTUAL TABLE") == std::string::npos &&
                         step.find("CONSTANT ROW") == std::string::npos && !step.ends_with("-ROW VALUES CLAUSE")) ||
                        (step.starts_with("SEARCH emails_cache ") && step.ends_with("(account_id=?)"));
      EXPECT_FALSE(scan) << step << "\n  in: " << sql;
    }
  }
}

// A folder refresh stores a page, then reads back what the list shows of
// it; page after page it runs the same statements, which stay prepared:
// a cache too small for the cycle, or a read that prepares its statement
// each time, compiled them again on every page.
TEST_F(CacheBatch, PageAfterPageFindsItsStatementsPrepared) {
  const auto corpus = make_corpus(1000, 5);
  std::vector<MailListItem> inbox;
  for (const auto& m : corpus.messages)
    if (m.folder == "INBOX") inbox.push_back(m.item);
  constexpr std::size_t kPage = 50;
  ASSERT_GE(inbox.size(), 5 * kPage);
  struct Fresh {
    std::vector<std::string> sql;
    static int on_statement(unsigned, void* self, void* stmt, void* text) {
      const std::string sql = static_cast<const char*>(text);
      const bool query = sql.starts_with("SELECT") || sql.starts_with("WITH") || sql.starts_with("INSERT") ||
                         sql.starts_with("UPDATE") || sql.starts_with("DELETE");
      // A setting's read prepares its statement for itself and finalizes
      // it, whatever the page: it is not one of the cycle's.
      if (sql.find("FROM kvpf_settings") != std::string::npos) return 0;
      if (query && sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_RUN, 0) == 0)
        static_cast<Fresh*>(self)->sql.push_back(sql);
      return 0;
    }
  } fresh;
  for (std::size_t p = 0; p < 5; ++p) {
    const auto page = std::span(inbox).subspan(p * kPage, kPage);
    std::vector<std::uint32_t> uids;
    for (const auto& it : page) uids.push_back(it.uid);
    // From the third page on: the first two prepared what the cycle needs.
    if (p == 2) {
      auto g = db->lock();
      sqlite3_trace_v2(g->raw(), SQLITE_TRACE_STMT, &Fresh::on_statement, &fresh);
    }
    ASSERT_TRUE(envelopes_upsert_page(*db, "acc", "INBOX", page, {}));
    ASSERT_TRUE(account_get(*db, "acc"));
    ASSERT_TRUE(kv_setting_get(*db, "folder_uidvalidity:acc:INBOX"));
    ASSERT_TRUE(cached_uids_with_kind(*db, "acc", "INBOX", uids));
    ASSERT_TRUE(message_categories_for_uids(*db, "acc", "INBOX", uids));
    ASSERT_TRUE(thread_sizes(*db, "acc", "INBOX", uids));
    ASSERT_TRUE(cached_body_uids(*db, "acc", "INBOX", uids));
  }
  {
    auto g = db->lock();
    sqlite3_trace_v2(g->raw(), 0, nullptr, nullptr);
  }
  for (const auto& sql : fresh.sql) ADD_FAILURE() << "prepared again: " << sql.substr(0, 160);
}

TEST_F(CacheBatch, StartUpSearchForUnindexedBodiesReadsNoBodies) {
  // Run at every start: its look for cached bodies without a full-text row
  // goes through the index of cached bodies, not through every row.
  ASSERT_TRUE(messages_store_full_batch(*db, "acc", "INBOX", full_messages(1, 10)));
  std::set<std::string> statements;
  {
    auto g = db->lock();
    StatementLog log(g->raw());
    { auto release = std::move(g); }
    ASSERT_TRUE(search_index_backfill(*db));
    auto g2 = db->lock();
    statements = log.seen();
  }
  auto g = db->lock();
  int checked = 0;
  for (const auto& sql : statements) {
    // The statements that read the messages beside their full-text rows
    // (a look whether any full-text row exists reads no message).
    if (!sql.starts_with("SELECT") || sql.find("emails_search_meta") == std::string::npos ||
        sql.find("emails_cache") == std::string::npos)
      continue;
    auto st = g->prepare("EXPLAIN QUERY PLAN " + sql);
    ASSERT_TRUE(st);
    std::string plan;
    while (*st->step()) plan += *st->text(3) + "\n";
    EXPECT_NE(plan.find("USING INDEX idx_emails_body_cached"), std::string::npos) << plan;
    ++checked;
  }
  EXPECT_EQ(checked, 1);
}

TEST_F(CacheBatch, AFailedBatchStoresNothing) {
  struct Case {
    const char* name;
    bool summaries;
  } cases[] = {{"summaries", true}, {"whole messages", false}};
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    exec("DELETE FROM mail_extras");
    // The last row of the batch breaks a constraint the schema holds.
    exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON emails_cache WHEN NEW.uid = 999 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Result<void> r;
    if (c.summaries) {
      std::vector<MailListItem> items = {envelope(1, "<a@x>"), envelope(2, "<b@x>"), envelope(999, "<c@x>")};
      r = envelopes_upsert_batch(*db, "acc", "INBOX", items);
    } else {
      auto items = full_messages(997, 3);
      r = messages_store_full_batch(*db, "acc", "INBOX", items);
    }
    exec("DROP TRIGGER temp.refuse");
    EXPECT_FALSE(r) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache"), 0) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM mail_extras"), 0) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 0) << c.name;
  }
  // One rule category per summary, or nothing is written.
  std::vector<MailListItem> two = {envelope(1), envelope(2)};
  std::vector<std::optional<std::string>> one_rule = {std::nullopt};
  EXPECT_FALSE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", two, one_rule));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache"), 0);
}

// The full-text table holds what a transaction writes in memory until a
// statement that opens a savepoint (a message row's upsert does) forces it
// to disk as a segment of its own: a batch that wrote each message's
// full-text row between message rows left one small segment per message,
// which the table then spent its time merging. A batch of the download and
// one of POP3 each leave a single new segment, and every message of it
// found by its words.
TEST_F(CacheBatch, ABatchWritesItsFullTextRowsAsOneSegment) {
  constexpr std::uint32_t kBatch = 50;
  struct Case {
    const char* name;
    const char* account;
    std::function<Result<void>(std::span<const MailDetail>)> store;
  };
  std::vector<std::string> raws(kBatch, "raw");
  std::vector<std::string> uidls;
  for (std::uint32_t i = 0; i < kBatch; ++i) uidls.push_back("U" + std::to_string(i));
  const Case cases[] = {
      {"download", "acc",
       [&](std::span<const MailDetail> ms) { return messages_store_full_batch(*db, "acc", "INBOX", ms); }},
      {"POP3", "pop",
       [&](std::span<const MailDetail> ms) -> Result<void> {
         std::vector<MailListItem> rows;
         for (const auto& m : ms) rows.push_back(envelope(m.uid, *m.messageId));
         std::vector<Pop3Incoming> in;
         for (std::size_t i = 0; i < ms.size(); ++i)
           in.push_back({uidls[i],
                         {reinterpret_cast<const std::uint8_t*>(raws[i].data()), raws[i].size()},
                         &ms[i],
                         &rows[i]});
         auto r = pop3_messages_store(*db, "pop", in, 5);
         if (!r) return fail(r.error());
         return {};
       }},
  };
  for (const auto& c : cases) {
    const auto before = scalar("SELECT count(DISTINCT segid) FROM emails_fts_idx");
    std::vector<MailDetail> batch;
    for (std::uint32_t i = 1; i <= kBatch; ++i)
      batch.push_back(detail(i, std::string(c.account) + "word" + std::to_string(i) + " shared"));
    auto r = c.store(batch);
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(scalar("SELECT count(DISTINCT segid) FROM emails_fts_idx") - before, 1) << c.name;
    for (std::uint32_t i = 1; i <= kBatch; i += 7)
      EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH '" + std::string(c.account) + "word" +
                       std::to_string(i) + "'"),
                1)
          << c.name << " message " << i;
  }
}

// A POP3 fetch stores each message in a commit of its own and keeps its
// full-text row back, so that the rows of many messages are written in one
// commit and leave one segment, not one per message. A message deleted in
// between gets no row.
TEST_F(CacheBatch, KeptBackFullTextRowsAreWrittenTogetherForTheMessagesStillCached) {
  const auto before = scalar("SELECT count(DISTINCT segid) FROM emails_fts_idx");
  const std::string raw = "raw";
  std::vector<Pop3SearchRow> kept;
  for (std::uint32_t i = 1; i <= 3; ++i) {
    const MailDetail d = detail(i, "popword" + std::to_string(i) + " shared");
    const MailListItem row = envelope(i, *d.messageId);
    const std::string uidl = "U" + std::to_string(i);
    const Pop3Incoming in{uidl,
                          {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, &d, &row};
    auto uids = pop3_messages_store(*db, "pop", std::span(&in, 1), 5, &kept);
    ASSERT_TRUE(uids) << uids.error().text();
    EXPECT_EQ(uids->front(), i);
  }
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 0);
  EXPECT_EQ(scalar("SELECT count(DISTINCT segid) FROM emails_fts_idx"), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache WHERE account_id = 'pop'"), 3);

  exec("DELETE FROM emails_cache WHERE id = '" + kept[1].cache_id + "'");
  ASSERT_TRUE(pop3_search_rows_store(*db, kept));
  EXPECT_EQ(scalar("SELECT count(DISTINCT segid) FROM emails_fts_idx") - before, 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta WHERE cache_id = '" + kept[1].cache_id + "'"), 0);
  for (const char* word : {"popword1", "popword3"})
    EXPECT_EQ(scalar(std::string("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH '") + word + "'"), 1) << word;
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'popword2'"), 0);
}

// A batch delete takes out of the cache the rows that deleting each of its
// messages on its own takes (message row, full-text and search rows, in a
// cache where they were written by the download's batches), in one
// transaction: one message that cannot be deleted keeps all of them.
TEST_F(CacheBatch, ABatchDeleteRemovesTheRowsOfSingleDeletesOrNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> uids;
    std::optional<std::uint32_t> refused;
  };
  const Case cases[] = {
      {"some, one of them not cached", {2, 4, 5, 99}, std::nullopt},
      {"all", {1, 2, 3, 4, 5, 6}, std::nullopt},
      {"the third refused", {1, 2, 3, 4}, 3},
  };
  for (const auto& c : cases) {
    for (auto* target : {db.get(), other.get()}) {
      auto g = target->lock();
      ASSERT_TRUE(g->exec("DELETE FROM emails_fts; DELETE FROM emails_search_meta; DELETE FROM emails_cache; "
                          "DELETE FROM mail_extras;"));
    }
    const auto messages = full_messages(1, 6);
    ASSERT_TRUE(messages_store_full_batch(*db, "acc", "INBOX", messages));
    ASSERT_TRUE(messages_store_full_batch(*other, "acc", "INBOX", messages));
    const auto before = full_state(*db);
    if (c.refused)
      exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON emails_cache WHEN OLD.uid = " + std::to_string(*c.refused) +
           " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto r = messages_delete_uids(*db, "acc", "INBOX", c.uids);
    if (c.refused) {
      exec("DROP TRIGGER temp.refuse");
      EXPECT_FALSE(r) << c.name;
      EXPECT_EQ(full_state(*db), before) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    for (auto uid : c.uids) ASSERT_TRUE(messages_delete(*other, "acc", "INBOX", uid)) << c.name;
    EXPECT_EQ(full_state(*db), full_state(*other)) << c.name;
    const std::set<std::uint32_t> gone(c.uids.begin(), c.uids.end());
    std::int64_t kept = 0;
    for (const auto& m : messages) kept += !gone.contains(m.uid);
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache"), kept) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), kept) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'alice'"), kept) << c.name;
  }
}

// Small writes of the download, which their commits do not merge, leave a
// segment each for the idle merge. Every search finds the messages that hold
// its words at every moment of a long bulk write (messages stored anew and
// removed among them, whose old entries sit in older segments), and the
// same hits, in the same order and with the same scores, once the merge
// steps have brought the segments down. The same writes go to a second
// cache, merged in steps sized by time as the download's end merges (here
// with the smallest budget, so in many steps): the same hits, and no more
// segments left. A third cache merges behind each write as the download's
// writer does (SearchMergePacer): its segments stay in tiers, a few per
// level, at every moment, its searches find the same, and the writes leave
// it nothing to merge.
TEST_F(CacheBatch, SearchesFindTheSameWhileMergesWaitAndAfterTheIdleMerge) {
  constexpr std::uint32_t kWrites = 24, kPerWrite = 8;
  auto paced = store::open_db(dir.path() / "paced.sqlite");
  ASSERT_TRUE(paced);
  add_account_to(*paced, "acc", core::records::IncomingProtocol::Imap);
  SearchMergePacer pacer(std::chrono::milliseconds(0));
  // Each message's words, as the model the searches are checked against.
  std::map<std::uint32_t, std::vector<std::string>> words;
  const auto body_of = [](std::uint32_t write, std::uint32_t uid) {
    std::string body = "corpus w" + std::to_string(write) + " k" + std::to_string(uid);
    body += uid % 3 == 0 ? " kernel" : " kettle";
    if (uid % 5 == 0) body += " zebra";
    return body;
  };
  const auto split = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  const auto store = [&](std::vector<MailDetail> batch) {
    for (const auto& d : batch) words[d.uid] = split(*d.bodyText);
    auto r = messages_store_full_batch(*db, "acc", "INBOX", batch);
    ASSERT_TRUE(r) << r.error().text();
    auto o = messages_store_full_batch(*other, "acc", "INBOX", batch);
    ASSERT_TRUE(o) << o.error().text();
    auto p = messages_store_full_batch(*paced, "acc", "INBOX", batch);
    ASSERT_TRUE(p) << p.error().text();
    auto merged = pacer.after_write(*paced, batch.size());
    ASSERT_TRUE(merged) << merged.error().text();
  };
  // Whole words, the beginnings the 2- and 3-character prefix indexes
  // answer, and two words together; none begins a word of the subjects or
  // the sender, so the body words alone tell which messages hold them.
  const char* queries[] = {"corpus", "kernel", "ke", "ker", "zeb", "w2", "k17", "kernel zebra", "zebra corpus"};
  const TextEmbedder none = [](std::string_view) { return std::vector<float>{}; };
  const auto search = [&](const std::string& q, CacheDb* in = nullptr) {
    auto hits = messages_search(in ? *in : *db, SearchQuery{.query = q, .limit = 200}, none);
    EXPECT_TRUE(hits) << q;
    std::vector<std::pair<std::uint32_t, float>> out;
    if (hits)
      for (const auto& h : *hits)
        if (h.matched_by == MatchKind::Fts) out.emplace_back(h.item.uid, h.score);
    return out;
  };
  const auto expected = [&](const std::string& q) {
    std::set<std::uint32_t> out;
    for (const auto& [uid, ws] : words) {
      bool all = true;
      for (const auto& qw : split(q))
        all = all && std::any_of(ws.begin(), ws.end(), [&](const std::string& w) { return w.starts_with(qw); });
      if (all) out.insert(uid);
    }
    return out;
  };
  const auto check_all = [&](const std::string& when) {
    for (CacheDb* in : {db.get(), paced.get()}) {
      for (const char* q : queries) {
        std::set<std::uint32_t> found;
        for (const auto& [uid, score] : search(q, in)) found.insert(uid);
        EXPECT_EQ(found, expected(q)) << q << " " << when << (in == paced.get() ? " (merged behind)" : "");
      }
    }
  };
  const auto segments = [&](CacheDb* in = nullptr) {
    auto g = (in ? *in : *db).lock();
    auto n = search_segment_count(g.conn());
    EXPECT_TRUE(n) << n.error().text();
    return n ? *n : -1;
  };

  std::uint32_t uid = 1;
  for (std::uint32_t write = 1; write <= kWrites; ++write) {
    std::vector<MailDetail> batch;
    for (std::uint32_t i = 0; i < kPerWrite; ++i, ++uid) batch.push_back(detail(uid, body_of(write, uid)));
    store(std::move(batch));
    if (write == 10) {
      // Stored anew with other words: the old ones no longer find them.
      std::vector<MailDetail> again;
      for (std::uint32_t u = 1; u <= 4; ++u) again.push_back(detail(u, "corpus rewritten zebra"));
      store(std::move(again));
    }
    if (write == 16) {
      const std::vector<std::uint32_t> gone = {5, 6, 7, 8, 40};
      ASSERT_TRUE(messages_delete_uids(*db, "acc", "INBOX", gone));
      ASSERT_TRUE(messages_delete_uids(*other, "acc", "INBOX", gone));
      ASSERT_TRUE(messages_delete_uids(*paced, "acc", "INBOX", gone));
      for (auto u : gone) words.erase(u);
    }
    check_all("after write " + std::to_string(write));
    // At most three segments wait on each level (a fourth starts its
    // merge), and the levels grow as the logarithm of the writes: 24
    // writes fill no more than four.
    EXPECT_LE(segments(paced.get()), 3 * 4) << "after write " << write;
  }
  const auto before = segments();
  ASSERT_GE(before, kWrites) << "a segment per write";

  std::map<std::string, std::vector<std::pair<std::uint32_t, float>>> hits_before;
  for (const char* q : queries) hits_before[q] = search(q);
  int steps = 0;
  while (true) {
    auto more = search_merge_step(*db);
    ASSERT_TRUE(more) << more.error().text();
    if (!*more) break;
    ASSERT_LT(++steps, 1000) << "the merge ends";
  }
  EXPECT_GT(steps, 0);
  EXPECT_LT(segments(), 4) << "from " << before;
  for (const char* q : queries) EXPECT_EQ(search(q), hits_before[q]) << q;
  check_all("after the merge");
  // Nothing is left to merge: a further step writes nothing.
  auto again = search_merge_step(*db);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);

  ASSERT_EQ(segments(other.get()), before);
  SearchMergeSteps timed(std::chrono::milliseconds(0));
  int timed_steps = 0;
  while (true) {
    auto more = timed.step(*other);
    ASSERT_TRUE(more) << more.error().text();
    if (!*more) break;
    ASSERT_LT(++timed_steps, 1000) << "the merge ends";
  }
  EXPECT_GE(timed_steps, steps) << "budgets no larger than the fixed step's";
  EXPECT_LE(segments(other.get()), segments());
  for (const char* q : queries) EXPECT_EQ(search(q, other.get()), hits_before[q]) << q << " (steps sized by time)";
  // Merged behind the writes: nothing is left for an end merge, and the
  // hits are those of the caches merged at the end.
  auto left = search_merge_step(*paced);
  ASSERT_TRUE(left) << left.error().text();
  EXPECT_FALSE(*left) << "merge work left after the writes";
  EXPECT_EQ(pacer.owed(), 0);
  for (const char* q : queries) EXPECT_EQ(search(q, paced.get()), hits_before[q]) << q << " (merged behind the writes)";
}

// A batch of cached mail commits without syncing the log each time, and the
// connection gets its own sync level back afterwards, whether the batch
// stored or failed: the outbox, drafts and settings written next keep their
// sync at every commit. A batch of conversation ids commits at the
// connection's own level.
TEST_F(CacheBatch, BatchesRelaxTheLogSyncOnlyAroundTheirOwnTransaction) {
  struct OrderedLog {
    static int on_statement(unsigned, void* self, void*, void* text) {
      const std::string sql = static_cast<const char*>(text);
      if (sql.starts_with("PRAGMA synchronous =") || sql.starts_with("BEGIN") || sql.starts_with("COMMIT") ||
          sql.starts_with("ROLLBACK"))
        static_cast<OrderedLog*>(self)->lines.push_back(sql);
      return 0;
    }
    std::vector<std::string> lines;
  };
  enum class Write { Summaries, WholeMessages, Conversations };
  struct Case {
    const char* name;
    Write write;
    bool fails;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"summaries", Write::Summaries, false,
       {"PRAGMA synchronous = NORMAL", "BEGIN IMMEDIATE", "COMMIT", "PRAGMA synchronous = FULL"}},
      {"whole messages", Write::WholeMessages, false,
       {"PRAGMA synchronous = NORMAL", "BEGIN IMMEDIATE", "COMMIT", "PRAGMA synchronous = FULL"}},
      {"a failed batch", Write::WholeMessages, true,
       {"PRAGMA synchronous = NORMAL", "BEGIN IMMEDIATE", "ROLLBACK", "PRAGMA synchronous = FULL"}},
      {"a conversation rebuild", Write::Conversations, false, {"BEGIN IMMEDIATE", "COMMIT"}},
  };
  ASSERT_EQ(scalar("PRAGMA synchronous"), 2);
  // The log copier's thread copies the log (no automatic checkpoint to
  // raise); whatever the connection has, the batch leaves it as it was.
  const auto checkpoint = scalar("PRAGMA wal_autocheckpoint");
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    if (c.fails)
      exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON emails_cache WHEN NEW.uid = 999 "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    if (c.write == Write::Conversations) {
      std::vector<MailListItem> items = {envelope(1, "<a@x>"), envelope(2, "<b@x>")};
      ASSERT_TRUE(envelopes_upsert_batch(*db, "acc", "INBOX", items));
    }
    OrderedLog log;
    Result<void> r;
    {
      auto g = db->lock();
      sqlite3_trace_v2(g->raw(), SQLITE_TRACE_STMT, &OrderedLog::on_statement, &log);
    }
    if (c.write == Write::Summaries) {
      std::vector<MailListItem> items = {envelope(1, "<a@x>"), envelope(2, "<b@x>")};
      r = envelopes_upsert_batch(*db, "acc", "INBOX", items);
    } else if (c.write == Write::Conversations) {
      std::unique_lock run(db->thread_assign_lock());
      auto n = rebuild_conversations(*db, "acc", {});
      r = n ? Result<void>{} : Result<void>(fail(n.error()));
    } else {
      auto items = full_messages(997, 3);
      r = messages_store_full_batch(*db, "acc", "INBOX", items);
    }
    {
      auto g = db->lock();
      sqlite3_trace_v2(g->raw(), 0, nullptr, nullptr);
    }
    if (c.fails) exec("DROP TRIGGER temp.refuse");
    EXPECT_EQ(static_cast<bool>(r), !c.fails) << c.name;
    EXPECT_EQ(log.lines, c.expected) << c.name;
    EXPECT_EQ(scalar("PRAGMA synchronous"), 2) << c.name;
    EXPECT_EQ(scalar("PRAGMA wal_autocheckpoint"), checkpoint) << c.name;
  }
}

TEST_F(CacheBatch, WriteBatchFlushesOnSizeAndOnWait) {
  shim::ScopedManualClock clock;
  std::vector<std::size_t> writes;
  bool refuse = false;
  WriteBatch<int> batch(
      [&](std::span<const int> items) -> Result<void> {
        if (refuse) return fail(CoreError::database(core::DatabaseFailure(SQLITE_FULL, "database or disk is full")));
        writes.push_back(items.size());
        return {};
      },
      BatchLimits{3, std::chrono::milliseconds(250)});
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(batch.add(i));
  EXPECT_EQ(writes, (std::vector<std::size_t>{3, 3}));
  EXPECT_EQ(batch.pending(), 1u);
  clock->advance(std::chrono::milliseconds(249));
  ASSERT_TRUE(batch.add(7));
  EXPECT_EQ(batch.pending(), 2u);
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(batch.add(8));  // the first pending item has waited 250 ms
  EXPECT_EQ(writes, (std::vector<std::size_t>{3, 3, 3}));
  ASSERT_TRUE(batch.add(9));
  ASSERT_TRUE(batch.flush());
  ASSERT_TRUE(batch.flush());  // nothing left: no empty write
  EXPECT_EQ(writes, (std::vector<std::size_t>{3, 3, 3, 1}));
  EXPECT_EQ(batch.written(), 10u);
  refuse = true;
  ASSERT_TRUE(batch.add(10));
  EXPECT_FALSE(batch.flush());
  EXPECT_EQ(batch.pending(), 0u);
  EXPECT_EQ(batch.written(), 10u);
}

// Writes on their own thread: the same batches in the same order as the
// plain form, the caller filling the next batch while one is written, and a
// failed write stopping everything after it.
TEST_F(CacheBatch, StreamingWriteBatchWritesBehindTheCaller) {
  using Batches = std::vector<std::vector<int>>;
  std::mutex m;
  Batches written;
  std::promise<void> second_filled;
  auto filled = second_filled.get_future();
  bool waited_for_caller = false;
  {
    StreamingWriteBatch<int> batch(
        [&](std::span<const int> items) -> Result<void> {
          // The first write holds until the caller has filled the second
          // batch, which it can only do while this write is under way.
          if (items.front() == 0) waited_for_caller = filled.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
          std::lock_guard lock(m);
          written.emplace_back(items.begin(), items.end());
          return {};
        },
        BatchLimits{3, std::chrono::hours(1)});
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(batch.add(i));
    second_filled.set_value();
    for (int i = 6; i < 10; ++i) ASSERT_TRUE(batch.add(i));
    ASSERT_TRUE(batch.flush());
    ASSERT_TRUE(batch.flush());  // nothing left: no empty write
    EXPECT_EQ(batch.written(), 10u);
  }
  EXPECT_TRUE(waited_for_caller);
  EXPECT_EQ(written, (Batches{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9}}));

  written.clear();
  StreamingWriteBatch<int> failing(
      [&](std::span<const int> items) -> Result<void> {
        if (items.front() == 3) return fail(CoreError::database(core::DatabaseFailure(SQLITE_FULL, "database or disk is full")));
        std::lock_guard lock(m);
        written.emplace_back(items.begin(), items.end());
        return {};
      },
      BatchLimits{3, std::chrono::hours(1)});
  Result<void> r;
  for (int i = 0; i < 30 && r; ++i) r = failing.add(i);
  if (r) r = failing.flush();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "database: database or disk is full");
  EXPECT_FALSE(failing.flush());
  EXPECT_EQ(written, (Batches{{0, 1, 2}}));
  EXPECT_EQ(failing.written(), 3u);
}

// A child process downloads a folder in batches and is killed while one is
// being written; the parent then finds whole batches only, an intact file,
// and a refresh that stores exactly what is missing.
TEST_F(CacheBatch, KilledWriterLosesOnlyTheBatchInFlight) {
  constexpr std::uint32_t kTotal = 6000;
  constexpr std::size_t kBatch = 500;
  const auto all = full_messages(1, kTotal);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    auto opened = db_open(db_path, store::kKey, {}, OpenOptions{});
    if (!opened) ::_exit(2);
    auto cdb = *opened;
    WriteBatch<MailDetail> batch(
        [&](std::span<const MailDetail> items) -> Result<void> {
          const char started = 's';
          (void)!::write(pipe_fds[1], &started, 1);
          return messages_store_full_batch(*cdb, "acc", "INBOX", items);
        },
        BatchLimits{kBatch, std::chrono::hours(1)});
    for (const auto& d : all)
      if (!batch.add(d)) ::_exit(3);
    (void)batch.flush();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // Killed once the third batch has begun (two are committed by then).
  int started = 0;
  char ch;
  while (started < 3 && ::read(pipe_fds[0], &ch, 1) == 1) ++started;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipe_fds[0]);
  ASSERT_EQ(started, 3);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";

  // Reopened as after a restart.
  db.reset();
  db = store::open_db(db_path);
  ASSERT_TRUE(db);
  {
    auto g = db->lock();
    auto check = query_texts(g.conn(), "PRAGMA integrity_check");
    ASSERT_TRUE(check);
    EXPECT_EQ(*check, std::vector<std::string>{"ok"});
  }
  const auto stored = scalar("SELECT count(*) FROM emails_cache");
  EXPECT_GE(stored, 2 * static_cast<std::int64_t>(kBatch));
  EXPECT_LT(stored, static_cast<std::int64_t>(kTotal));
  EXPECT_EQ(stored % kBatch, 0) << "a batch was stored in part";
  EXPECT_EQ(scalar("SELECT count(*) FROM mail_extras"), stored);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), stored);
  // Stored in the order fetched: the first UIDs, none beyond.
  EXPECT_EQ(scalar("SELECT max(uid) FROM emails_cache"), stored);

  // The refresh asks what is missing and stores it.
  std::set<std::uint32_t> have;
  {
    auto g = db->lock();
    auto st = g->prepare("SELECT uid FROM emails_cache WHERE account_id = 'acc' AND folder = 'INBOX'");
    ASSERT_TRUE(st);
    while (*st->step()) have.insert(static_cast<std::uint32_t>(*st->int64(0)));
  }
  WriteBatch<MailDetail> refresh(
      [&](std::span<const MailDetail> items) { return messages_store_full_batch(*db, "acc", "INBOX", items); });
  for (const auto& d : all) {
    if (!have.contains(d.uid)) {
      ASSERT_TRUE(refresh.add(d));
    }
  }
  ASSERT_TRUE(refresh.flush());
  EXPECT_EQ(refresh.written(), kTotal - have.size());
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache"), kTotal);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), kTotal);
  EXPECT_EQ(scalar("SELECT count(*) FROM mail_extras"), kTotal);
}

}  // namespace
}  // namespace kelv::test::cache
