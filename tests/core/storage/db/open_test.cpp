// Opening the encrypted cache: new files, plain files, wrong keys, the
// schema as the sqlcipher tool sees it, and the maintenance operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdio>
#include <thread>
#include <fstream>
#include <sstream>

#include "core/storage/db/migrations.h"
#include "core/storage/db/schema.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::store {
namespace {

namespace fs = std::filesystem;
using namespace core::storage;
using core::Result;
using core::fail;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kPlainHeader{"SQLite format 3\0", 16};

std::string head16(const fs::path& p) { return read_file(p).substr(0, 16); }

// Every table, index, trigger and column of the schema, as SQL text rows.
std::string schema_dump(CacheDb& db) {
  auto g = db.lock();
  auto st = g->prepare(
      "SELECT m.type || ' ' || m.name || ' ' || COALESCE(group_concat(p.name || ':' || p.type, ','), '') "
      "FROM sqlite_master m LEFT JOIN pragma_table_info(m.name) p "
      "WHERE m.type IN ('table', 'index', 'trigger') GROUP BY m.name ORDER BY m.name");
  EXPECT_TRUE(st);
  std::string out;
  while (st && *st->step()) out += *st->text(0) + "\n";
  return out;
}

TEST(OpenTest, NewFileIsEncryptedAtVersionFiveWithTheWholeSchema) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  auto db = open_db(path);
  ASSERT_TRUE(db);
  db.reset();

  EXPECT_NE(head16(path), kPlainHeader);
  EXPECT_FALSE(is_plain_database_file(path));

  auto cli = sqlcipher_cli(path, "PRAGMA user_version;\n.tables\nPRAGMA table_info(accounts);", kKey);
  ASSERT_EQ(cli.rc, 0) << cli.err;
  EXPECT_THAT(cli.out, testing::StartsWith("5\n"));
  for (const char* t : {"accounts", "folders_cache", "emails_cache", "send_queue", "signatures", "pop3_uidl",
                        "local_messages", "local_uid_seq", "avatar_cache", "image_cache", "kvpf_identities",
                        "img_tokens", "kvpf_settings", "contacts", "newsletter_jobs", "newsletter_done",
                        "receipts_requested", "read_receipts", "delivery_reports", "delivery_notices",
                        "reply_drafts", "mail_extras", "reactions_sent", "calendar_answers",
                        "calendar_answered_versions", "smime_identities", "smime_peer_certs", "emails_fts",
                        "emails_vec", "emails_search_meta", "email_labels", "email_sem", "category_senders",
                        "model_examples", "thread_names"})
    EXPECT_THAT(cli.out, HasSubstr(t)) << t;
  EXPECT_THAT(cli.out, HasSubstr("pop3_delete_after_days"));

  // Without the key the tool reads nothing.
  auto nokey = sqlcipher_cli(path, "SELECT count(*) FROM sqlite_master;");
  EXPECT_NE(nokey.rc, 0);

  // Columns added by the migrations on a new file.
  auto reopened = open_db(path);
  auto g = reopened->lock();
  for (auto [table, column] : {std::pair{"emails_cache", "security_json"}, std::pair{"emails_cache", "thread_id"},
                               std::pair{"emails_cache", "gm_thrid"}, std::pair{"emails_cache", "thread_refs"},
                               std::pair{"contacts", "open_name"}, std::pair{"category_senders", "origin"},
                               std::pair{"mail_extras", "kind"}}) {
    auto cols = table_columns_collect(g.conn(), table);
    ASSERT_TRUE(cols);
    EXPECT_TRUE(cols->contains(column)) << table << "." << column;
  }
  EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM emails_vec"), 0);
  EXPECT_EQ(*query_int64(g.conn(), "PRAGMA foreign_keys"), 1);
  auto mode = g->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode && *mode->step());
  EXPECT_EQ(*mode->text(0), "wal");
}

// Two programs starting on one new data folder open the same new file at
// once: each schema step that checks and then changes runs in one IMMEDIATE
// transaction, so the second waits instead of adding a column twice.
TEST(OpenTest, TwoOpensOfOneNewFileAtOnceBothSucceed) {
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    auto path = dir / ("race-" + std::to_string(round) + ".sqlite");
    std::array<Result<std::shared_ptr<CacheDb>>, 2> opened{fail(core::CoreError::message("")),
                                                           fail(core::CoreError::message(""))};
    std::thread a([&] { opened[0] = db_open(path, kKey, {}, {}); });
    std::thread b([&] { opened[1] = db_open(path, kKey, {}, {}); });
    a.join();
    b.join();
    for (const auto& o : opened) EXPECT_TRUE(o) << "round " << round << ": " << o.error().text();
  }
}

// A new file holds exactly the tables, indexes and triggers of its schema,
// and beside them only those kept on purpose (each with its reason where
// it is made): no copy of a message's columns in a table of its own.
TEST(OpenTest, NewFileHoldsTheSchemasObjectsAndTheKeptOnesOnly) {
  TempDir dir;
  auto db = open_db(dir / "kelv-mails.sqlite");
  ASSERT_TRUE(db);
  std::vector<std::string> objects;
  {
    auto g = db->lock();
    auto st = g->prepare(
        "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE "
        "'emails_fts_%' AND name NOT LIKE 'emails_vec_%' ORDER BY type, name");
    ASSERT_TRUE(st);
    while (*st->step()) objects.push_back(*st->text(0));
  }
  const std::vector<std::string> schema = {
      "index idx_emails_folder", "index idx_emails_message_id", "index idx_emails_thread",
      "index idx_mail_extras_event", "index idx_mail_extras_target", "index idx_model_examples_mail",
      "index idx_search_meta_pending", "index idx_signatures_account", "index idx_thread_names_h",
      "table accounts", "table avatar_cache", "table calendar_answers", "table category_senders",
      "table contacts", "table delivery_notices", "table delivery_reports", "table email_labels",
      "table email_sem", "table emails_cache", "table emails_fts", "table emails_search_meta",
      "table emails_vec", "table folders_cache", "table image_cache", "table img_tokens",
      "table kvpf_identities", "table kvpf_settings", "table local_messages", "table local_uid_seq",
      "table mail_extras", "table model_examples", "table newsletter_done", "table newsletter_jobs",
      "table pop3_uidl", "table reactions_sent", "table read_receipts", "table receipts_requested",
      "table reply_drafts", "table send_queue", "table signatures", "table smime_identities",
      "table smime_peer_certs", "table thread_names", "trigger thread_names_gone"};
  const std::vector<std::string> kept = {
      // The reads each serves are timed by bench_cache_indexes.
      "index idx_emails_body_cached", "index idx_emails_conversation_of", "index idx_emails_folder_page",
      "index idx_emails_kind",
      "index idx_emails_thread_members", "index idx_emails_unread", "index idx_emails_user_category",
      "index idx_pop3_uidl_uid",
      // The search's steps from a match to its message.
      "index idx_emails_owner", "index idx_search_meta_row",
      // The tables of features of their own and their indexes.
      "index pending_actions_account", "index send_records_attempt", "table calendar_answered_versions",
      "table emails_search_terms", "table move_attempts", "table move_copies", "table newsletter_copies",
      "table pending_actions", "table send_records"};
  std::vector<std::string> expected = schema;
  expected.insert(expected.end(), kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> unexpected, missing;
  std::set_difference(objects.begin(), objects.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
  std::set_difference(expected.begin(), expected.end(), objects.begin(), objects.end(), std::back_inserter(missing));
  EXPECT_THAT(unexpected, testing::IsEmpty());
  EXPECT_THAT(missing, testing::IsEmpty());
}

TEST(OpenTest, SchemaBatchesTwiceChangeNothing) {
  TempDir dir;
  int first_reports = 0;
  auto opened = db_open(dir / "kelv-mails.sqlite", kKey, [&](float, bool) { ++first_reports; }, {});
  ASSERT_TRUE(opened);
  auto db = *opened;
  EXPECT_EQ(first_reports, 0);  // nothing to upgrade in an empty cache
  std::string before = schema_dump(*db);
  {
    auto g = db->lock();
    ASSERT_TRUE(schema_create(g.conn()));
    ASSERT_TRUE(search_tables_create(g.conn()));
    ASSERT_TRUE(g->exec(thread_names_batch()));
    ASSERT_TRUE(schema_create(g.conn()));
  }
  EXPECT_EQ(schema_dump(*db), before);
  db.reset();
  // A second open runs no ALTER and reports no progress.
  int reports = 0;
  auto again = db_open(dir / "kelv-mails.sqlite", kKey, [&](float, bool) { ++reports; }, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(schema_dump(**again), before);
  EXPECT_EQ(reports, 0);
}

TEST(OpenTest, PlainFileIsEncryptedInPlaceWithNothingLeftOver) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  // A plain database whose last writes are only in its -wal file, as a
  // crash would leave it: copied while the writing connection is open.
  {
    auto src = dir / "src.sqlite";
    auto plain = db_connect(src);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                            "CREATE TABLE kvpf_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                            "INSERT INTO kvpf_settings VALUES ('theme', 'dark');"
                            "CREATE VIRTUAL TABLE emails_fts USING fts5(subject, body, from_text);"
                            "PRAGMA user_version = 7;"));
    fs::copy_file(src, path);
    fs::copy_file(fs::path(src.string() + "-wal"), fs::path(path.string() + "-wal"));
  }
  ASSERT_GT(fs::file_size(fs::path(path.string() + "-wal")), 0u);
  ASSERT_TRUE(is_plain_database_file(path));
  // A leftover from an interrupted earlier run.
  { std::ofstream(db_enc_migrate_path(path)) << "junk"; }

  ASSERT_TRUE(db_encrypt_plain_file(path, kKey));
  EXPECT_NE(head16(path), kPlainHeader);
  EXPECT_FALSE(fs::exists(db_enc_migrate_path(path)));
  EXPECT_FALSE(fs::exists(fs::path(path.string() + "-wal")));
  EXPECT_FALSE(fs::exists(fs::path(path.string() + "-shm")));
  auto cli = sqlcipher_cli(path, "PRAGMA user_version;\nSELECT value FROM kvpf_settings;\n.tables", kKey);
  ASSERT_EQ(cli.rc, 0) << cli.err;
  EXPECT_EQ(cli.out, "7\ndark\nkvpf_settings\n");
  for (auto& e : fs::directory_iterator(dir.path())) EXPECT_THAT(e.path().string(), Not(HasSubstr("enc-migrate")));
}

TEST(OpenTest, PlainFileWithAVectorTableEncrypts) {
  // The encrypting connection knows vec0, so the plain file's vector table
  // can be dropped before the export.
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  {
    auto plain = db_connect(path);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->exec("CREATE VIRTUAL TABLE emails_vec USING vec0(embedding float[2]);"
                            "INSERT INTO emails_vec(rowid, embedding) VALUES (1, '[1, 2]');"
                            "CREATE TABLE keep (x); INSERT INTO keep VALUES (42);"));
  }
  ASSERT_TRUE(is_plain_database_file(path));
  ASSERT_TRUE(db_encrypt_plain_file(path, kKey));
  auto cli = sqlcipher_cli(path, ".tables\nSELECT x FROM keep;", kKey);
  EXPECT_EQ(cli.out, "keep\n42\n") << cli.err;
}

TEST(OpenTest, PlainFileIsEncryptedThenMigratedByTheOpen) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  ASSERT_EQ(sqlcipher_cli(path,
                          "CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, display_name TEXT,"
                          " imap_host TEXT NOT NULL, imap_port INTEGER NOT NULL, imap_security TEXT NOT NULL,"
                          " smtp_host TEXT NOT NULL, smtp_port INTEGER NOT NULL, smtp_security TEXT NOT NULL,"
                          " color TEXT, created_at INTEGER NOT NULL);\n"
                          "INSERT INTO accounts VALUES ('a1','me@example.org',NULL,'imap.example.org',993,'ssl',"
                          "'smtp.example.org',465,'ssl',NULL,100);\n"
                          "PRAGMA user_version = 4;")
                .rc,
            0);
  auto db = open_db(path);
  ASSERT_TRUE(db);
  db.reset();
  EXPECT_FALSE(is_plain_database_file(path));
  auto cli = sqlcipher_cli(path, "PRAGMA user_version;\nSELECT email, protocol FROM accounts;", kKey);
  EXPECT_EQ(cli.out, "5\nme@example.org|imap\n") << cli.err;
}

TEST(OpenTest, WrongKeyStopsQuietlyAndKeepsTheFile) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  {
    auto db = open_db(path);
    ASSERT_TRUE(db);
    auto g = db->lock();
    ASSERT_TRUE(g->exec("INSERT INTO kvpf_settings VALUES ('k', 'v')"));
  }
  std::string before = read_file(path);

  // Capture what the process writes on stderr during the open.
  fflush(stderr);
  int saved = dup(2);
  auto err_path = dir / "stderr.txt";
  FILE* f = std::fopen(err_path.c_str(), "w");
  dup2(fileno(f), 2);
  auto r = db_open(path, kOtherKey, {}, {});
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, core::ErrorKind::Message);
  EXPECT_EQ(r.error().detail(0), text_cache_unreadable().render(0));
  // SQLCipher itself says nothing; the only line is our own warning, which
  // names neither key.
  std::string err = read_file(err_path);
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) EXPECT_THAT(line, HasSubstr("[storage]"));
  EXPECT_THAT(err, Not(HasSubstr(kKey)));
  EXPECT_THAT(err, Not(HasSubstr(kOtherKey)));
  EXPECT_THAT(err, Not(HasSubstr("hmac")));
  EXPECT_THAT(err, Not(HasSubstr("ERROR CORE")));
  // Nothing set aside, nothing replaced: the right key still opens the data.
  EXPECT_EQ(read_file(path), before);
  for (auto& e : fs::directory_iterator(dir.path())) EXPECT_THAT(e.path().string(), Not(HasSubstr("unreadable")));
  auto db = open_db(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(*query_int64(db->lock().conn(), "SELECT count(*) FROM kvpf_settings WHERE key = 'k'"), 1);
}

TEST(OpenTest, BadKeysAreRefusedBeforeReachingSql) {
  TempDir dir;
  for (std::string key : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
                          std::string(60, 'a') + "'\";x"}) {
    auto r = db_open(dir / "kelv-mails.sqlite", key, {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail(0), text_bad_key().render(0));
    EXPECT_THAT(r.error().text(), Not(HasSubstr(key)));
  }
  EXPECT_FALSE(fs::exists(dir / "kelv-mails.sqlite"));
  // Upper-case digits are a valid key.
  std::string upper = kKey;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(db_open(dir / "kelv-mails.sqlite", upper, {}, {}));
}

TEST(OpenTest, ExplicitResetSetsAsideTheTrioUnderOneStamp) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) std::ofstream(path.string() + suffix) << "x";
  auto moved = db_set_aside_unreadable(path);
  ASSERT_TRUE(moved && *moved);
  std::string main = (*moved)->string();
  auto stamp_at = main.find(".unreadable-");
  ASSERT_NE(stamp_at, std::string::npos);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(path.string() + suffix));
    EXPECT_TRUE(fs::exists(main + suffix)) << suffix;
  }
  EXPECT_TRUE(open_db(path));
}

TEST(OpenTest, FileIsPlainOnlyWithTheFullHeader) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool plain;
  } cases[] = {
      {"empty", "", false},
      {"short", "SQLite for", false},
      {"header-only", std::string(kPlainHeader), true},
      {"no-nul", "SQLite format 3 and more", false},
  };
  for (const auto& c : cases) {
    auto p = dir / c.name;
    std::ofstream(p, std::ios::binary) << c.bytes;
    EXPECT_EQ(is_plain_database_file(p), c.plain) << c.name;
  }
  EXPECT_FALSE(is_plain_database_file(dir / "missing"));
  auto nul = db_connect(dir.path() / std::string("bad\0name", 8));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, core::ErrorKind::Database);
}

TEST(OpenTest, TenByteFileIsRefusedNotReplaced) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  std::ofstream(path, std::ios::binary) << "0123456789";
  auto r = db_open(path, kKey, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(read_file(path), "0123456789");
}

TEST(OpenTest, MaintenanceOperations) {
  TempDir dir;
  auto db = open_db(dir / "kelv-mails.sqlite");
  ASSERT_TRUE(db);
  EXPECT_EQ(db_wal_size(*db), 0u);  // truncated at the end of the open
  ASSERT_TRUE(db->lock()->exec("INSERT INTO kvpf_settings VALUES ('a', 'b')"));
  EXPECT_GT(db_wal_size(*db), 0u);
  auto passive = db_wal_checkpoint(*db, false);
  ASSERT_TRUE(passive);
  EXPECT_EQ(passive->busy, 0);
  {
    auto held = db->lock();
    EXPECT_FALSE(db_wal_checkpoint_try(*db, true).has_value());
  }
  auto t = db_wal_checkpoint_try(*db, true);
  ASSERT_TRUE(t && *t);
  EXPECT_EQ(db_wal_size(*db), 0u);
  EXPECT_TRUE(db_vacuum(*db));

  auto s1 = std::make_shared<shim::WakeSignal>();
  auto s2 = std::make_shared<shim::WakeSignal>();
  db_set_index_signal(*db, s1);
  db_set_index_signal(*db, s2);
  EXPECT_EQ(db->index_signal(), s1);
}

TEST(OpenTest, TruncateJournalOffLeavesTheLog) {
  TempDir dir;
  auto path = dir / "kelv-mails.sqlite";
  OpenOptions o;
  o.truncate_journal = false;
  auto db = open_db(path, kKey, o);
  ASSERT_TRUE(db);
  EXPECT_GT(db_wal_size(*db), 0u);
}

TEST(OpenTest, PreparedStatementCacheKeepsItsCapacity) {
  constexpr auto kCapacity = core::storage::Connection::kStatementCacheSize;
  TempDir dir;
  auto db = open_db(dir / "kelv-mails.sqlite");
  auto g = db->lock();
  for (int i = 0; i < static_cast<int>(kCapacity) + 24; ++i) {
    auto st = g->prepare_cached("SELECT " + std::to_string(i));
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->int64(0), i);
  }
  EXPECT_EQ(g->cached_statements(), kCapacity);
  // A cached statement comes back reset, with its bindings cleared.
  for (int round = 0; round < 2; ++round) {
    auto st = g->prepare_cached("SELECT ?1");
    if (round == 0) {
      ASSERT_TRUE(st->bind(1, std::int64_t{7}));
    }
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->is_null(0), round == 1);
  }
}

// Work that cycles through more statements than the cache holds still
// finds most of them prepared: a cache that always dropped its least
// recently used statement would prepare every one of them again each round.
TEST(OpenTest, PreparedStatementCacheKeepsMostOfALongerCycle) {
  constexpr int kCapacity = static_cast<int>(core::storage::Connection::kStatementCacheSize);
  struct Case {
    const char* what;
    int earlier;      // distinct statements of an earlier workload, 0 for none
    int cycle;        // distinct statements run once per round
    int per_row;      // runs of one more statement in the middle of each round
    int min_reused;   // statements of the last round that were not prepared again
  };
  const Case cases[] = {
      {"a cycle that fits", 0, kCapacity - 6, 0, kCapacity - 6},
      {"a cycle longer than the cache", 0, kCapacity + 4, 0, kCapacity - 4},
      {"a longer cycle around a statement run per row", 0, kCapacity + 4, 50, kCapacity - 4 + 49},
      {"a longer cycle after other work that fits", kCapacity, kCapacity + 4, 0, kCapacity - 4},
      {"a longer cycle after other work that did not fit", kCapacity + 4, kCapacity + 4, 0, kCapacity - 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto db = open_db(dir / "kelv-mails.sqlite");
    auto g = db->lock();
    // How many of the statements taken were run before (not prepared again).
    auto run = [&](const std::string& sql) {
      auto st = g->prepare_cached(sql);
      EXPECT_TRUE(st);
      if (!st) return 0;
      const int before = sqlite3_stmt_status(st->raw(), SQLITE_STMTSTATUS_RUN, 0);
      EXPECT_TRUE(*st->step());
      return before > 0 ? 1 : 0;
    };
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < c.earlier; ++i) run("SELECT 'earlier', " + std::to_string(i));
    int reused = 0;
    for (int round = 0; round < 8; ++round) {
      reused = 0;
      for (int i = 0; i < c.cycle; ++i) {
        reused += run("SELECT 'cycle', " + std::to_string(i));
        if (i == c.cycle / 2)
          for (int r = 0; r < c.per_row; ++r) reused += run("SELECT 'row'");
      }
    }
    EXPECT_GE(reused, c.min_reused);
    EXPECT_LE(g->cached_statements(), static_cast<std::size_t>(kCapacity));
  }
}

TEST(OpenTest, ProcessLoadsSqlcipherAndNeverThePlainLibrary) {
  TempDir dir;
  auto db = open_db(dir / "kelv-mails.sqlite");
  ASSERT_TRUE(db);
  auto g = db->lock();
  auto st = g->prepare("PRAGMA cipher_version");
  ASSERT_TRUE(st && *st->step());
  EXPECT_THAT(*st->text(0), testing::StartsWith("4.6.1"));
  EXPECT_EQ(std::string(sqlite3_libversion()).substr(0, 4), "3.46");

  std::string maps = read_file("/proc/self/maps");
  EXPECT_THAT(maps, Not(HasSubstr("libsqlite3.so")));
  // Built against the static or shared SQLCipher: either way no other SQLite.
  std::string ldd;
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  if (FILE* p = popen(("ldd " + shell_quote(exe)).c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) ldd += buf;
    pclose(p);
  }
  EXPECT_THAT(ldd, Not(HasSubstr("libsqlite3")));
}

}  // namespace
}  // namespace kelv::test::store
