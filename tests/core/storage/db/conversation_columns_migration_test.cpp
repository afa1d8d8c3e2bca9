// A cache written at schema version 6 (tests/data/cache/cache-v6.sqlite,
// see cache-v6.md there), whose conversation columns sat in a table of their
// own, opens with every message, flag, conversation, label, folder list and
// queued action it held, in the layout of version 5; and a kill after any
// statement of that open leaves a file the next open finishes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "core/storage/cache/conversation_keys.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/migrations.h"
#include "core/storage/db/pending_actions.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::store {
namespace {

namespace fs = std::filesystem;
using namespace core::storage;

// Every message of the fixture as its writer left it: id, seen, flagged,
// answered, forwarded, conversation, In-Reply-To, References, Gmail message
// and thread ids, kind ("-" for NULL).
const std::vector<std::string> kMessages = {
    "acc:Archive:1 1 0 0 0 99d2414576c54d29 - - - - -",
    "acc:Archive:2 0 0 0 0 76d4160baa0ab680 - - - - -",
    "acc:INBOX:1 1 0 0 0 99d2414576c54d29 - - - - -",
    "acc:INBOX:2 1 1 0 0 99d2414576c54d29 root@x.test [\"root@x.test\"] - - -",
    "acc:INBOX:3 0 0 1 0 99d2414576c54d29 r1@x.test [\"root@x.test\",\"r1@x.test\"] - - -",
    "acc:INBOX:4 0 0 0 1 2df6beb29b62eb71 - - - - -",
    "acc:INBOX:5 0 0 0 0 2df6beb29b62eb71 - - - - -",
    "acc:INBOX:6 0 0 0 0 7ee61c71d39d8385 - - - - -",
    "acc:INBOX:7 0 0 0 0 99d2414576c54d29 root@x.test - - - reaction",
    "acc:INBOX:8 0 0 0 0 - - - - - -",
    "gm:INBOX:10 0 0 0 0 ce4984b3c1241ba7 - - 1001 900 -",
    "gm:INBOX:11 0 1 0 0 ce4984b3c1241ba7 - - 1002 900 -",
    "gm:INBOX:12 0 0 0 0 07a8b23e199aa8d1 - - 1003 901 -",
};

std::vector<std::string> texts(CacheDb& db, const std::string& sql) {
  auto g = db.lock();
  auto st = g->prepare(sql);
  EXPECT_TRUE(st) << sql;
  std::vector<std::string> out;
  while (st && *st->step()) out.push_back(st->is_null(0) ? "NULL" : *st->text(0));
  return out;
}

std::vector<std::string> message_rows(CacheDb& db) {
  return texts(db,
               "SELECT id || ' ' || seen || ' ' || flagged || ' ' || answered || ' ' || forwarded || ' ' || "
               "COALESCE(thread_id, '-') || ' ' || COALESCE(in_reply_to, '-') || ' ' || COALESCE(thread_refs, '-') "
               "|| ' ' || COALESCE(gm_msgid, '-') || ' ' || COALESCE(gm_thrid, '-') || ' ' || COALESCE(kind, '-') "
               "FROM emails_cache ORDER BY id");
}

fs::path fixture_copy(const TempDir& dir) {
  const auto path = dir.path() / "kelv-mails.sqlite";
  fs::copy_file(test_data("cache/cache-v6.sqlite"), path, fs::copy_options::overwrite_existing);
  return path;
}

// What the file holds once the open has run, whatever the open before it
// left: the layout of version 5 and every row of the fixture.
void expect_migrated(CacheDb& db) {
  EXPECT_EQ(*db_user_version(db.lock().conn()), 5);
  EXPECT_EQ(message_rows(db), kMessages);
  EXPECT_EQ(texts(db, "SELECT name FROM sqlite_master WHERE name IN ('email_threads', 'thread_heads', "
                      "'thread_anchors', 'idx_emails_unread_hidden') OR (type = 'trigger' AND name != 'thread_names_gone')"),
            std::vector<std::string>{});
  EXPECT_EQ(texts(db, "SELECT name FROM sqlite_master WHERE name IN ('idx_emails_folder', 'idx_emails_thread', "
                      "'idx_emails_unread') ORDER BY name"),
            (std::vector<std::string>{"idx_emails_folder", "idx_emails_thread", "idx_emails_unread"}));
  // The unread index holds the conversation column.
  EXPECT_EQ(texts(db, "SELECT name FROM pragma_index_info('idx_emails_unread') ORDER BY seqno"),
            (std::vector<std::string>{"account_id", "folder", "kind", "uid", "thread_id"}));
  EXPECT_EQ(texts(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST(ConversationColumnsMigration, ACacheOfVersionSixOpensWithEverythingItHeld) {
  TempDir dir;
  const auto path = fixture_copy(dir);
  {
    auto conn = db_connect(path);
    ASSERT_TRUE(conn && db_apply_key(*conn, kKey));
    EXPECT_EQ(*migration_step_count(*conn), 1u);
  }
  std::vector<std::pair<float, bool>> reports;
  auto opened = db_open(path, kKey, [&](float f, bool done) { reports.emplace_back(f, done); }, {});
  ASSERT_TRUE(opened) << opened.error().text();
  auto& db = **opened;
  expect_migrated(db);
  EXPECT_EQ(reports.front(), std::make_pair(0.0f, false));
  EXPECT_EQ(reports.back(), std::make_pair(1.0f, true));

  // What the program reads of them: the folder list, a page with its flags,
  // a conversation with its copies merged and its reaction left out, the
  // label, the full-text rows and the queued actions.
  auto folders = folders_cache_get(db, "acc");
  ASSERT_TRUE(folders && *folders);
  ASSERT_EQ((*folders)->size(), 3u);
  EXPECT_EQ((**folders)[1].name, "Archive");
  auto page = folder_page_list(db, "acc", "INBOX", 50, 0);
  ASSERT_TRUE(page) << page.error().text();
  ASSERT_EQ(page->size(), 8u);
  EXPECT_EQ((*page)[7].uid, 1u);
  EXPECT_TRUE((*page)[7].seen);
  EXPECT_EQ((*page)[7].labels, std::vector<std::string>{"work"});
  EXPECT_EQ((*page)[6].references, std::vector<std::string>{"root@x.test"});
  auto budget = thread_messages(db, "acc", "99d2414576c54d29");
  ASSERT_TRUE(budget) << budget.error().text();
  ASSERT_EQ(budget->size(), 3u);
  EXPECT_EQ((*budget)[0].locations.size(), 2u);  // INBOX and Archive
  auto sizes = thread_sizes(db, "acc", "INBOX", {1, 4, 8});
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->at(1).second, 3);
  EXPECT_EQ(sizes->at(4).second, 2);
  EXPECT_FALSE(sizes->contains(8));
  EXPECT_EQ(texts(db, "SELECT cache_id FROM email_labels"), std::vector<std::string>{"acc:INBOX:1"});
  EXPECT_EQ(texts(db, "SELECT CAST(count(*) AS TEXT) FROM emails_search_meta m JOIN emails_cache c ON c.id = m.cache_id"),
            std::vector<std::string>{"2"});
  auto queued = pending_actions_list(db, "acc");
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->size(), 2u);
  EXPECT_EQ((*queued)[1].kind, "move");
  EXPECT_EQ((*queued)[1].target, "Archive");

  // The message left waiting joins its conversation by its subject; the
  // ids are those of a grouping of every row.
  ASSERT_TRUE(assign_conversations(db, "acc"));
  std::vector<ThreadCandidate> rows;
  {
    auto g = db.lock();
    auto st = g->prepare("SELECT " + std::string(kThreadCandidateColumns) + " FROM emails_cache WHERE account_id = 'acc'");
    ASSERT_TRUE(st);
    while (*st->step()) rows.push_back(*thread_candidate_row(*st));
  }
  const auto grouped = group_conversations(rows);
  for (const auto& r : rows) EXPECT_EQ(r.thread_id, grouped.at(r.cache_id)) << r.cache_id;
  EXPECT_EQ(grouped.at("acc:INBOX:8"), grouped.at("acc:INBOX:1"));

  // A second open finds nothing to do.
  opened->reset();
  reports.clear();
  auto again = db_open(path, kKey, [&](float f, bool done) { reports.emplace_back(f, done); }, {});
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(reports.empty());
}

// Statements every connection of the process has run, and the one after
// which the process dies (0: never).
int g_statements = 0;
int g_die_after = 0;

int on_statement_done(unsigned, void*, void*, void*) {
  if (++g_statements == g_die_after) ::_exit(9);
  return 0;
}

int trace_every_connection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, on_statement_done, nullptr);
  return SQLITE_OK;
}

TEST(ConversationColumnsMigration, AKillAfterAnyStatementOfTheOpenLeavesACacheThatOpens) {
  TempDir dir;
  int killed = 0;
  // The states the kills left: (version, conversation table still there).
  std::set<std::pair<std::int64_t, bool>> left;
  for (int after = 1;; ++after) {
    const auto path = fixture_copy(dir);
    fs::remove(fs::path(path.string() + "-wal"));
    fs::remove(fs::path(path.string() + "-shm"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_die_after = after;
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(trace_every_connection));
      auto opened = db_open(path, kKey, {}, {});
      ::_exit(opened ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_NE(code, 2) << "the open failed before statement " << after;
    {
      auto conn = db_connect(path);
      ASSERT_TRUE(conn && db_apply_key(*conn, kKey));
      auto version = db_user_version(*conn);
      auto separate = table_exists(*conn, "email_threads");
      ASSERT_TRUE(version && separate);
      left.emplace(*version, *separate);
    }
    // The next open, as after a restart, finishes the work.
    auto opened = db_open(path, kKey, {}, {});
    ASSERT_TRUE(opened) << "after statement " << after << ": " << opened.error().text();
    SCOPED_TRACE("killed after statement " + std::to_string(after));
    expect_migrated(**opened);
    if (code == 0) break;  // the open ran to its end: every statement had its kill
    ASSERT_EQ(code, 9);
    ++killed;
  }
  // The open runs the creation batches and both steps: many statements,
  // and kills before the first step's commit, between the two steps and
  // after the second.
  EXPECT_GT(killed, 20);
  EXPECT_EQ(left, (std::set<std::pair<std::int64_t, bool>>{{6, true}, {6, false}, {5, false}}));
}

}  // namespace
}  // namespace kelv::test::store
