// Files of schema versions 0 to 4, built here with the sqlcipher tool, are
// brought to version 5 with the data rewrites each version needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/db/migrations.h"
#include "core/storage/db/schema.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::store {
namespace {

namespace fs = std::filesystem;
using namespace core::storage;
using core::Result;
using core::fail;
using ::testing::ElementsAre;
using ::testing::FloatNear;

// Builds the script for a small cache at a given schema version. The tables and rows are the same
// for each version; just the number and the two flags vary, so a changed row here can shift the
// expected results of several cases at once.
std::string fixture_sql(int version, bool security_json, bool thread_names) {
  // Each row is there for one outcome. Message 1 has a sender the classifier of test_hooks knows,
  // message 2 a reply prefix and a pkcs7-mime attachment, message 3 an empty kind that is not
  // NULL. The full-text rowids 10 and 20 must match those in emails_search_meta; message 3 has no
  // full-text row. In mail_extras, uid 1 holds both a REPLY method and a reaction, uid 2 only the
  // REPLY, uid 3 neither, and uid 4 a REQUEST.
  std::string s =
      "CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, display_name TEXT,"
      " imap_host TEXT NOT NULL, imap_port INTEGER NOT NULL, imap_security TEXT NOT NULL,"
      " smtp_host TEXT NOT NULL, smtp_port INTEGER NOT NULL, smtp_security TEXT NOT NULL, color TEXT,"
      " created_at INTEGER NOT NULL, provider TEXT);\n"
      "INSERT INTO accounts VALUES ('a1','me@example.org',NULL,'imap.example.org',993,'ssl',"
      "'smtp.example.org',465,'ssl',NULL,100,'google');\n"
      "CREATE TABLE emails_cache (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, folder TEXT NOT NULL,"
      " uid INTEGER NOT NULL, message_id TEXT, from_addr TEXT, from_name TEXT, subject TEXT, snippet TEXT,"
      " received_at INTEGER, seen INTEGER NOT NULL DEFAULT 0, flagged INTEGER NOT NULL DEFAULT 0,"
      " body_text TEXT, attachments_json TEXT, body_cached_at INTEGER, thread_id TEXT, kind TEXT" +
      std::string(security_json ? ", security_json TEXT" : "") +
      ", UNIQUE(account_id, folder, uid));\n"
      "INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, from_name, subject,"
      " body_text, attachments_json, body_cached_at, thread_id, kind) VALUES"
      " ('a1:INBOX:1','a1','INBOX',1,'m1','mailer-daemon@example.org',NULL,'Undelivered Mail','b1','[]',111,'t1',NULL),"
      " ('a1:INBOX:2','a1','INBOX',2,'m2','bob@example.org','Bob','Re: Lunch','hello lunch',"
      "'[{\"mime\":\"application/pkcs7-mime\"}]',222,'t2',NULL),"
      " ('a1:INBOX:3','a1','INBOX',3,'m3','carol@example.org',NULL,'Hello','plain','[]',333,'t3','');\n"
      "CREATE TABLE mail_extras (account_id TEXT NOT NULL, folder TEXT NOT NULL, uid INTEGER NOT NULL,"
      " message_id TEXT, calendar TEXT, method TEXT, event_uid TEXT, reaction TEXT, target_id TEXT,"
      " PRIMARY KEY (account_id, folder, uid));\n"
      "INSERT INTO mail_extras VALUES ('a1','INBOX',1,'m1',NULL,'REPLY',NULL,'[\"x\"]','t'),"
      " ('a1','INBOX',2,'m2','{}','REPLY','e',NULL,NULL), ('a1','INBOX',3,NULL,NULL,NULL,NULL,NULL,NULL),"
      " ('a1','INBOX',4,'m4',NULL,'REQUEST',NULL,NULL,NULL);\n"
      "CREATE TABLE category_senders (sender TEXT PRIMARY KEY, category TEXT NOT NULL, updated_at INTEGER NOT NULL);\n"
      "INSERT INTO category_senders VALUES ('bob@example.org','primary',1);\n"
      "CREATE TABLE contacts (email TEXT PRIMARY KEY, name TEXT, book_name TEXT, books TEXT NOT NULL DEFAULT '',"
      " sent INTEGER NOT NULL DEFAULT 0, received INTEGER NOT NULL DEFAULT 0, last_at INTEGER,"
      " hidden INTEGER NOT NULL DEFAULT 0, search TEXT NOT NULL DEFAULT '');\n"
      "CREATE VIRTUAL TABLE emails_fts USING fts5(subject, body, from_text,"
      " tokenize = 'unicode61 remove_diacritics 2', content = '', contentless_delete = 1);\n"
      "CREATE TABLE emails_search_meta (cache_id TEXT PRIMARY KEY, rowid INTEGER NOT NULL UNIQUE,"
      " indexed_at INTEGER, queued_at INTEGER NOT NULL);\n"
      "INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (10, 'Undelivered Mail', 'b1', 'mailer'),"
      " (20, 'Re: Lunch', 'hello lunch', 'Bob bob@example.org');\n"
      "INSERT INTO emails_search_meta VALUES ('a1:INBOX:1', 10, 5, 5), ('a1:INBOX:2', 20, 5, 5);\n";
  // Left out, this table is one the upgrade has to do without; in the cases below it is present
  // exactly when security_json is.
  if (thread_names)
    s += "CREATE TABLE thread_names (h INTEGER NOT NULL, cache_id TEXT NOT NULL, at INTEGER,"
         " PRIMARY KEY (cache_id, h)) WITHOUT ROWID;\n";
  // The version number is what makes the file count as old: the layout above is nearly the same
  // for all of them.
  s += "PRAGMA user_version = " + std::to_string(version) + ";\n";
  return s;
}

// Two content rules simple enough for the expected values to be worked out by hand.
ContentHooks test_hooks() {
  ContentHooks h;
  // Only the sender counts; the other two arguments are ignored. Message 1 gets "delivery-status",
  // and nullopt for message 2 leaves its kind NULL.
  h.message_kind_classify = [](const std::optional<std::string>& from, const std::optional<std::string>&,
                               bool) -> std::optional<std::string> {
    if (from && from->starts_with("mailer-daemon")) return "delivery-status";
    return std::nullopt;
  };
  // Takes off one prefix, matched with its case and its space: "Re: Lunch" gives "Lunch", while
  // "Re: Re: Lunch" would keep its second "Re: ".
  h.base_subject_for_index = [](std::string_view s) {
    return std::string(s.starts_with("Re: ") ? s.substr(4) : s);
  };
  return h;
}

// What one migrated file holds, read in one go by probe. An empty optional means the column is
// NULL, which is how the upgrade marks a cached body or a conversation as cleared.
struct Probe {
  std::optional<std::int64_t> body1, body2;
  std::optional<std::string> thread1;
  std::int64_t meta_rows;
  std::int64_t re_matches;  // full-text rows whose subject still holds "Re"
};

// Reads the first column of the first row, NULL as an empty optional. The query must give a row: a
// missing one is a test failure, not an empty result.
std::optional<std::int64_t> opt_int(Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st && *st->step());
  return *st->opt_int64(0);
}

// Takes the lock once and reads all of its values under it. The checks on bodies and conversation
// look at messages 1 and 2 only; message 3 is covered by the kind check.
Probe probe(CacheDb& db) {
  auto g = db.lock();
  Probe p;
  p.body1 = opt_int(g.conn(), "SELECT body_cached_at FROM emails_cache WHERE uid = 1");
  p.body2 = opt_int(g.conn(), "SELECT body_cached_at FROM emails_cache WHERE uid = 2");
  auto st = g->prepare("SELECT thread_id FROM emails_cache WHERE id = 'a1:INBOX:1'");
  EXPECT_TRUE(st && *st->step());
  p.thread1 = *st->opt_text(0);
  p.meta_rows = *query_int64(g.conn(), "SELECT count(*) FROM emails_search_meta");
  // The column filter keeps the match to subjects, and the tokenizer folds case, so the fixture's
  // 'Re: Lunch' counts as one match until its row is written again without the prefix.
  p.re_matches = *query_int64(g.conn(), "SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'subject:re'");
  return p;
}

// First column of every row, in the query's order. NULL comes out as the word "NULL" so that it
// can be told from an empty string, a difference the kind checks depend on.
std::vector<std::string> column_texts(CacheDb& db, const std::string& sql) {
  auto g = db.lock();
  auto st = g->prepare(sql);
  std::vector<std::string> out;
  while (*st->step()) out.push_back(st->is_null(0) ? "NULL" : *st->text(0));
  return out;
}

// One starting version, the two layout flags passed to fixture_sql, and the state expected after
// the open.
struct Case {
  int version;
  bool security_json;
  bool thread_names;
  // Steps counted on the old file before it is opened for good; it is not the distance to version
  // 5, since version 4 still has 2.
  std::uint64_t steps;
  bool body1_cleared, body2_cleared;
  bool thread1_cleared;
  std::int64_t meta_rows;
  std::int64_t re_matches;
};

TEST(MigrationTest, VersionsZeroToFourReachFive) {
  // The body columns differ only at version 3: message 2, with its pkcs7-mime attachment, loses
  // body_cached_at while message 1 keeps it. The conversation of message 1 is cleared in the three
  // cases built without security_json and thread_names, and kept in the other two. No row of
  // meta_rows survives from versions 0 and 1; later versions keep both.
  const Case cases[] = {
      // v, sec, names, N, body1, body2, thread, meta, "re" left
      // From 2 on, the full-text table made without prefix indexes is made
      // again, its rows written as the message writes make them (so
      // without the reply prefix).
      {0, false, false, 3, true, true, true, 0, 0},
      {1, true, true, 3, true, true, false, 0, 0},
      {2, false, false, 4, true, true, true, 2, 0},
      {3, false, false, 5, false, true, true, 2, 0},
      {4, true, true, 2, false, false, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    TempDir dir;
    auto path = dir / "kelv-mails.sqlite";
    auto cli = sqlcipher_cli(path, fixture_sql(c.version, c.security_json, c.thread_names), kKey);
    ASSERT_EQ(cli.rc, 0) << cli.err;
    {
      // A plain connection counts the steps without running them; the block closes it before
      // db_open does the real upgrade.
      auto conn = db_connect(path);
      ASSERT_TRUE(conn && db_apply_key(*conn, kKey));
      EXPECT_EQ(*migration_step_count(*conn), c.steps);
    }

    std::vector<std::pair<float, bool>> reports;
    OpenOptions o;
    o.hooks = test_hooks();
    auto db = db_open(path, kKey, [&](float f, bool done) { reports.emplace_back(f, done); }, o);
    ASSERT_TRUE(db) << db.error().text();

    EXPECT_EQ(*db_user_version((*db)->lock().conn()), 5);
    Probe p = probe(**db);
    EXPECT_EQ(!p.body1.has_value(), c.body1_cleared);
    EXPECT_EQ(!p.body2.has_value(), c.body2_cleared);
    EXPECT_EQ(!p.thread1.has_value(), c.thread1_cleared);
    EXPECT_EQ(p.meta_rows, c.meta_rows);
    EXPECT_EQ(p.re_matches, c.re_matches);
    // Kind backfill: the classifier's answer; rows it does not know keep NULL,
    // rows that had a kind keep it.
    EXPECT_THAT(column_texts(**db, "SELECT kind FROM emails_cache ORDER BY uid"),
                testing::ElementsAre("delivery-status", "NULL", ""));
    // The reaction wins over the REPLY method on uid 1. A REPLY alone gives "calendar-reply", no
    // method at all stays NULL, and the REQUEST of uid 4 gives an empty string, not NULL.
    EXPECT_THAT(column_texts(**db, "SELECT kind FROM mail_extras ORDER BY uid"),
                testing::ElementsAre("reaction", "calendar-reply", "NULL", ""));
    // The fixture's accounts table has neither protocol nor auth_method, so both values come from
    // the upgrade. Joining with || gives NULL if one part is NULL, so this also proves that none
    // is.
    EXPECT_THAT(column_texts(**db, "SELECT protocol || '/' || auth_method || '/' || provider FROM accounts"),
                testing::ElementsAre("imap/password/google"));
    EXPECT_THAT(column_texts(**db, "SELECT COALESCE(origin, 'NULL') FROM category_senders"),
                testing::ElementsAre("NULL"));

    // Progress: starts at 0, never goes back or above 1, ends finished.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::make_pair(0.0f, false));
    EXPECT_TRUE(reports.back().second);
    // The last report is left out of the loop, because it is the one that says done. Size 2 or
    // more, asserted above, also keeps the size() - 2 below in range.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
      EXPECT_LE(reports[i].first, 1.0f);
      EXPECT_GE(reports[i].first, reports[i - 1].first);
    }
    // The steps counted beforehand must match the steps really run: one too many in the total and
    // the last report before the end would stop short of 1.
    EXPECT_FLOAT_EQ(reports[reports.size() - 2].first, 1.0f);

    // A second open changes nothing and reports nothing.
    (*db).reset();
    reports.clear();
    auto again = db_open(path, kKey, [&](float f, bool done) { reports.emplace_back(f, done); }, o);
    ASSERT_TRUE(again);
    EXPECT_TRUE(reports.empty());
  }
}

// The trigger aborts the first update of kind on emails_cache, so the open must fail and leave the
// file at version 4, ready to be tried again.
TEST(MigrationTest, FailedKindBackfillRollsBackTheWholeUpgrade) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  std::string sql = fixture_sql(4, true, true) +
                    "CREATE TRIGGER boom BEFORE UPDATE OF kind ON emails_cache BEGIN SELECT RAISE(ABORT, 'boom'); END;";
  ASSERT_EQ(sqlcipher_cli(path, sql, kKey).rc, 0);
  OpenOptions o;
  o.hooks = test_hooks();
  auto r = db_open(path, kKey, {}, o);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().detail(), testing::HasSubstr("boom"));
  auto cli = sqlcipher_cli(path, "PRAGMA user_version;\nSELECT count(*) FROM emails_cache WHERE kind IS NOT NULL;", kKey);
  // The 1 is message 3, whose empty kind is not NULL. A 2 would mean that message 1 had kept its
  // "delivery-status" from the failed upgrade.
  EXPECT_EQ(cli.out, "4\n1\n");

  // Once the obstacle is gone, the next open resumes and finishes.
  ASSERT_EQ(sqlcipher_cli(path, "DROP TRIGGER boom;", kKey).rc, 0);
  auto db = db_open(path, kKey, {}, o);
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(*db_user_version((*db)->lock().conn()), 5);
}

// The full-text table's own settings are written into a new cache and
// brought back in an older one that holds others.
TEST(MigrationTest, FullTextSettingsReachNewAndOlderCaches) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  OpenOptions o;
  o.hooks = test_hooks();
  const std::string read = "SELECT k || '=' || v FROM emails_fts_config WHERE k != 'version' ORDER BY k;";
  // Lines follow the ORDER BY of the query, so a further setting has to be put in at its
  // alphabetical place. The 'version' row is FTS5's own and is filtered out.
  const std::string ours = "automerge=" + std::to_string(kSearchFtsAutomerge) + "\ncrisismerge=" +
                           std::to_string(kSearchFtsCrisismerge) + "\nhashsize=" +
                           std::to_string(kSearchFtsHashBytes) + "\npgsz=" + std::to_string(kSearchFtsLeafBytes) +
                           "\n";
  {
    auto db = db_open(path, kKey, {}, o);
    ASSERT_TRUE(db) << db.error().text();
  }
  EXPECT_EQ(sqlcipher_cli(path, read, kKey).out, ours);
  // 4 and 16 are FTS5's default values. The file has already been through an open, so the next one
  // must restore the settings with no older schema version to prompt it.
  const auto older = sqlcipher_cli(path,
                                   "INSERT INTO emails_fts(emails_fts, rank) VALUES ('automerge', 4);"
                                   "INSERT INTO emails_fts(emails_fts, rank) VALUES ('crisismerge', 16);",
                                   kKey);
  ASSERT_EQ(older.rc, 0) << older.err;
  {
    auto db = db_open(path, kKey, {}, o);
    ASSERT_TRUE(db) << db.error().text();
  }
  EXPECT_EQ(sqlcipher_cli(path, read, kKey).out, ours);
}

TEST(MigrationTest, BatchedUpdateWindowsAndProgress) {
  TempDir dir;
  auto db = open_db(dir / "kelv-mails.sqlite");
  {
    auto g = db->lock();
    ProgressCounter none;
    // With no rows there is no window to run: the result is 0 rows, and a counter without a
    // callback is accepted.
    EXPECT_EQ(*cache_rows_batch_update(g.conn(), "seen = 1", "1", none), 0);
    ASSERT_TRUE(g->exec("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port,"
                        " smtp_security, created_at) VALUES ('a', 'a@x', 'h', 1, 'ssl', 'h', 1, 'ssl', 0)"));
    // rowid is set to i, so the 1000 rows fill the rowids 1 to 1000 without gaps and the windows
    // fall at known places.
    ASSERT_TRUE(g->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                        "INSERT INTO emails_cache (rowid, id, account_id, folder, uid) "
                        "SELECT i, 'a:F:' || i, 'a', 'F', i FROM n"));
    std::vector<float> seen;
    // Two steps in total and none done, so this whole update is worth half of the bar. Windows of
    // 256 give 256 / 1000 / 2 = 0.128 for the first; the fourth would reach 1024 and is capped,
    // ending at 0.5. The share follows the rows passed over, not the 500 that match.
    ProgressCounter p{[&](float f, bool) { seen.push_back(f); }, 2, 0};
    auto n = cache_rows_batch_update(g.conn(), "seen = 1", "uid % 2 = 0", p);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 500);
    ASSERT_EQ(seen.size(), 4u);
    // The last window reaches past the maximum: its share is capped at 1.
    EXPECT_THAT(seen, ElementsAre(FloatNear(0.128f, 1e-3f), FloatNear(0.256f, 1e-3f), FloatNear(0.384f, 1e-3f),
                                  FloatNear(0.5f, 1e-6f)));
  }
}

TEST(MigrationTest, ProgressCounterCapsAndClamps) {
  std::vector<float> seen;
  ProgressCounter p{[&](float f, bool) { seen.push_back(f); }, 4, 0};
  // The fifth step goes past the total of 4 and still reports 1.
  for (int i = 0; i < 5; ++i) progress_step(p);
  EXPECT_THAT(seen, testing::ElementsAre(0.25f, 0.5f, 0.75f, 1.0f, 1.0f));
  seen.clear();
  ProgressCounter q{[&](float f, bool) { seen.push_back(f); }, 4, 1};
  // A partial report adds its share to the steps done without counting a step: (1 + 0.5) / 4 =
  // 0.375. The 7 is clamped to 1, giving 0.5, and the -1 to 0, giving 0.25.
  progress_partial(q, 0.5);
  progress_partial(q, 7);
  progress_partial(q, -1);
  EXPECT_THAT(seen, testing::ElementsAre(0.375f, 0.5f, 0.25f));
  // With a total of 0 there is no fraction to compute, so the callback must not be called at all.
  ProgressCounter silent{[&](float, bool) { ADD_FAILURE(); }, 0, 0};
  progress_step(silent);
  progress_partial(silent, 0.5);
}

}  // namespace
}  // namespace kelv::test::store
