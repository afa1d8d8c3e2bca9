// Local and POP3 stores, clearing the cache and its statistics, the
// folder-list cache, account edits and the unread mail outside the cache.
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <sqlite3.h>

#include <thread>

#include "core/storage/cache/cache_fixture.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/account_settings.h"
#include "core/storage/cache/cache_prune.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/pop3_store.h"
#include "core/storage/cache/uncached_unseen.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;

// The span only points at the caller's characters and copies nothing, so the string must outlive
// the call that reads it. A temporary such as bytes("raw " + std::to_string(i)) lives to the end
// of the full expression, which is long enough.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class CacheStores : public CacheTest {};

TEST_F(CacheStores, LocalNumbersAreNeverGivenTwice) {
  auto first = next_local_uid(*db, "acc", "Drafts");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1u);
  // Handing out a number already writes it to the sequence, before any message is stored under it.
  EXPECT_EQ(scalar("SELECT last_uid FROM local_uid_seq WHERE folder = 'Drafts'"), 1);

  for (std::uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(local_message_store(*db, "acc", "Local", bytes("raw"), detail(0)));
  // The six stores took 1 to 6, and this removes the highest. The largest uid left among the rows
  // is 5, so a count taken from the rows alone would hand out 6 again.
  ASSERT_TRUE(messages_delete(*db, "acc", "Local", 6));
  auto next = next_local_uid(*db, "acc", "Local");
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 7u);  // 6 was given out, even though it is gone

  // POP3 numbers count for INBOX only.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(pop3_uidl_put(*db, "pop", "u" + std::to_string(i), i + 1, 0));
  // The 40 UIDL rows reach number 40, while this cached row stands at 55 without a UIDL. The next
  // INBOX number has to pass the higher of the two, hence 56.
  exec("INSERT INTO emails_cache (id, account_id, folder, uid) VALUES ('pop:INBOX:55', 'pop', 'INBOX', 55)");
  EXPECT_EQ(*next_local_uid(*db, "pop", "INBOX"), 56u);
  EXPECT_EQ(*next_local_uid(*db, "pop", "Other"), 1u);

  // 4294967295 is the largest 32-bit unsigned value, so one more would wrap round to 0.
  exec("INSERT INTO local_uid_seq (account_id, folder, last_uid) VALUES ('acc', 'Full', 4294967295)");
  // Asking twice shows that the refusal leaves the sequence at its end: the second call fails with
  // the same error and does not start again from a low number.
  for (int i = 0; i < 2; ++i) {
    auto over = next_local_uid(*db, "acc", "Full");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, core::ErrorKind::Message);
    EXPECT_EQ(over.error().text(), "numérotation locale épuisée");
  }
}

// A fetched message's number is not recorded at its store (its UIDL row
// keeps it): once its local copy is deleted and the server no longer lists
// it, the next message fetched still gets a number of its own.
TEST_F(CacheStores, FetchedNumbersAreNeverGivenTwice) {
  for (int i = 1; i <= 3; ++i) {
    auto uid = pop3_message_store(*db, "pop", "U" + std::to_string(i), bytes("raw"), detail(0), 10);
    ASSERT_TRUE(uid);
    EXPECT_EQ(*uid, static_cast<std::uint32_t>(i));
  }
  // After this block the highest uid in pop3_uidl is 2, so adding one to that table's maximum
  // would give U4 the number 3, which U3 already had.
  ASSERT_TRUE(messages_delete(*db, "pop", "INBOX", 3));
  exec("DELETE FROM local_messages WHERE account_id = 'pop' AND uid = 3");
  const std::string_view gone[] = {"U3"};
  auto forgotten = pop3_uidl_forget(*db, "pop", gone);
  ASSERT_TRUE(forgotten);
  EXPECT_EQ(*forgotten, 1u);
  EXPECT_EQ(scalar("SELECT MAX(uid) FROM pop3_uidl"), 2);
  auto next = pop3_message_store(*db, "pop", "U4", bytes("raw"), detail(0), 11);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 4u);
  // Both ways of numbering share one sequence: the fetch of U4 took 4, so a plain local number for
  // the same folder follows it.
  EXPECT_EQ(*next_local_uid(*db, "pop", "INBOX"), 5u);
}

TEST_F(CacheStores, RawCopies) {
  // The result has two layers. The outer one says whether the query worked, the inner one whether
  // a copy exists, so a missing message is a success with nothing in it.
  auto missing = local_message_raw_get(*db, "acc", "INBOX", 1);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  ASSERT_TRUE(local_message_put(*db, "acc", "INBOX", 1, bytes("one")));
  // A second put under the same key replaces the first, which is why one row remains below. The
  // length 4 is given explicitly because the literal holds a NUL: built from the bare pointer, the
  // view would end after "tw".
  ASSERT_TRUE(local_message_put(*db, "acc", "INBOX", 1, bytes(std::string_view("tw\0o", 4))));
  auto got = local_message_raw_get(*db, "acc", "INBOX", 1);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, std::string("tw\0o", 4));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM local_messages"), 1);
}

TEST_F(CacheStores, Pop3MessageAndUidlAreOneTransaction) {
  auto uid = pop3_message_store(*db, "pop", "UIDL-1", bytes("From: a\r\n\r\nhi"), detail(0, "pop body"), 42);
  ASSERT_TRUE(uid);
  EXPECT_EQ(*uid, 1u);
  auto known = pop3_uidl_list(*db, "pop");
  ASSERT_TRUE(known);
  // A known UIDL maps to its local number and the fetch time handed to the store, here 1 and 42.
  EXPECT_EQ(known->at("UIDL-1"), (KnownUidl{1, 42}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE id = 'pop:INBOX:1' AND body_cached_at IS NOT NULL"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'pop'"), 1);

  // When the UIDL cannot be written, neither message nor raw copy stays.
  exec("CREATE TRIGGER no_uidl BEFORE INSERT ON pop3_uidl BEGIN SELECT RAISE(ABORT, 'full'); END");
  // The trigger makes the UIDL insert abort, so the whole store fails. The counts of 1 that follow
  // are the rows of UIDL-1, which was committed earlier and must not be touched by the rollback.
  ASSERT_FALSE(pop3_message_store(*db, "pop", "UIDL-2", bytes("x"), detail(0), 43));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE account_id = 'pop'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM local_messages WHERE account_id = 'pop'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), 1);
  // Nor is its number kept: the next message gets the one after the first.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM local_uid_seq WHERE account_id = 'pop' AND last_uid > 1"), 0);
  exec("DROP TRIGGER no_uidl");
  // The same UIDL can be stored once the obstacle is gone, and it receives 2, the number the
  // failed attempt would have used.
  auto next = pop3_message_store(*db, "pop", "UIDL-2", bytes("x"), detail(0), 43);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 2u);
}

// Messages of every shape the extras care about, stored with their list
// rows: what the tables hold is what they always held (the digest was taken
// before the extras joined the message's own commit). A failing extras
// write leaves the message stored.
TEST_F(CacheStores, Pop3MessagesLeaveTheRowsTheyAlwaysLeft) {
  // The remainder of i by 4 picks the shape: 1 is a calendar reply, 2 a reaction, 3 a row that
  // claims a reaction its message lacks, and 0 a plain message. Twelve messages give three of
  // each. Both halves carry uid 0, since the store assigns the number.
  auto shaped = [](std::uint32_t i) {
    auto d = detail(0, "pop body " + std::to_string(i));
    d.messageId = "<p" + std::to_string(i) + "@x.test>";
    MailListItem row = envelope(0, *d.messageId, "Subject " + std::to_string(i));
    switch (i % 4) {
      case 1:
        d.calendar = core::records::CalendarInvite{};
        d.calendar->method = "REPLY";
        d.calendar->uid = "ev" + std::to_string(i);
        row.kind = "calendar-reply";
        break;
      case 2:
        d.reaction = core::records::MessageReaction{{"👍"}, "<t" + std::to_string(i) + "@x>"};
        row.kind = "reaction";
        break;
      case 3:
        row.kind = "reaction";  // the summary's guess, which the content denies
        break;
      default:
        break;
    }
    return std::pair{d, row};
  };
  for (std::uint32_t i = 1; i <= 12; ++i) {
    const auto [d, row] = shaped(i);
    ASSERT_TRUE(pop3_message_store(*db, "pop", "U" + std::to_string(i), bytes("raw " + std::to_string(i)), &d, &row,
                                   100 + i));
  }
  std::string rows;
  // In SQL, joining text with NULL gives NULL, so each column that may be empty goes through
  // COALESCE to keep the rest of its row visible. The ORDER BY clauses fix the row order the
  // digest depends on; uidl sorts as text, so U10 comes before U2.
  for (const char* sql :
       {"SELECT id || ' ' || uid || ' ' || COALESCE(message_id, '-') || ' ' || COALESCE(kind, '-') || ' ' || "
        "COALESCE(subject, '-') || ' ' || COALESCE(body_text, '-') FROM emails_cache ORDER BY id",
        "SELECT uid || ' ' || COALESCE(message_id, '-') || ' ' || COALESCE(method, '-') || ' ' || "
        "COALESCE(event_uid, '-') || ' ' || COALESCE(reaction, '-') || ' ' || COALESCE(target_id, '-') || ' ' || "
        "COALESCE(kind, '-') FROM mail_extras ORDER BY uid",
        "SELECT uidl || ' ' || uid || ' ' || fetched_at FROM pop3_uidl ORDER BY uidl",
        "SELECT uid || ' ' || hex(raw) FROM local_messages ORDER BY uid"}) {
    // The statement is declared after the guard and is therefore destroyed first, while the lock
    // is still held. Both end with each query of the loop.
    auto g = db->lock();
    auto st = g->prepare(sql);
    ASSERT_TRUE(st) << sql;
    while (*st->step()) rows += *st->text(0) + "\n";
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(rows.data()), rows.size(), digest);
  std::string hex;
  // Each byte becomes two digits, high half first, so 0x0c is written as "0c" and keeps its
  // leading zero.
  for (unsigned char b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  // The digest covers the exact text built above. A change to the sample messages, the queries or
  // their separators changes it just as a change in the stored rows does. The rows are printed on
  // failure because the digest alone cannot show which one differs.
  EXPECT_EQ(hex, "12f7fe7e7e03dc1e6ceb2b4406250e32130fbe27f7b3838c77dba1efe3dc32b1") << rows;

  exec("CREATE TRIGGER no_extras BEFORE INSERT ON mail_extras BEGIN SELECT RAISE(ABORT, 'full'); END");
  // 13 leaves remainder 1, a calendar reply, which is a shape that has extras to write. A plain
  // message might never reach the trigger and would prove nothing.
  const auto [d, row] = shaped(13);
  auto uid = pop3_message_store(*db, "pop", "U13", bytes("raw 13"), &d, &row, 113);
  ASSERT_TRUE(uid);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE id = 'pop:INBOX:" + std::to_string(*uid) + "'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM pop3_uidl WHERE uidl = 'U13'"), 1);
  // The message and its UIDL row are committed, and only the extras row is absent.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_extras WHERE uid = " + std::to_string(*uid)), 0);
}

// A fetched message's row is written by one insert where the summary
// agrees with the message, and by the message's store and the summary's
// upsert after it where they differ (an image the text shows, a mark the
// message carries): either way every column is the one those two
// statements leave, which each case checks against a row they wrote.
TEST_F(CacheStores, Pop3MessageRowIsTheOneTheTwoStatementsLeave) {
  struct Case {
    const char* what;
    // The lambdas in the table capture nothing, which is what lets them convert to this plain
    // function pointer. Each one changes the message, the summary or both, starting from a pair
    // that agrees.
    void (*shape)(MailDetail&, MailListItem&);
  };
  const Case cases[] = {
      {"plain", [](MailDetail&, MailListItem&) {}},
      {"summary columns",
       [](MailDetail&, MailListItem& r) {
         r.snippet = "first words";
         r.category = "newsletter";
         r.priority = "1";
         r.expires = 1800000000;
         r.inReplyTo = "<parent@x.test>";
         r.references = {"<root@x.test>", "<parent@x.test>"};
       }},
      {"file attached",
       [](MailDetail& d, MailListItem& r) {
         d.attachments.push_back({"report.pdf", "application/pdf", 1234, std::nullopt, std::nullopt, std::nullopt});
         r.hasAttachments = true;
       }},
      {"image the text shows",
       [](MailDetail& d, MailListItem& r) {
         // The message lists an attachment while the summary says there is none, so the two
         // sources disagree about the same column and the order of the writes decides.
         d.attachments.push_back({"logo.png", "image/png", 99, "<logo@x>", "aGk=", std::nullopt});
         r.hasAttachments = false;
       }},
      {"answered and forwarded marks",
       [](MailDetail& d, MailListItem&) {
         d.meta.answered = true;
         d.meta.forwarded = true;
       }},
      {"reaction",
       [](MailDetail& d, MailListItem& r) {
         d.reaction = core::records::MessageReaction{{"👍"}, "<t@x>"};
         r.kind = "reaction";
       }},
      {"kind the content denies", [](MailDetail&, MailListItem& r) { r.kind = "calendar-reply"; }},
      {"summary of another subject", [](MailDetail&, MailListItem& r) { r.subject = "Re: something else"; }},
      {"no sender", [](MailDetail& d, MailListItem& r) {
         // The sender is removed on both sides, so the comparison also covers columns that are
         // NULL.
         d.from.reset();
         r.fromAddr.reset();
         r.fromName.reset();
       }},
  };
  // Every column but the row's key and the time of its store; the rows the
  // two statements write lie in a folder of their own, which leaves the
  // numbering of INBOX alone.
  std::string columns;
  {
    // The column list is read from the table itself, so a column added to the schema is compared
    // without touching this test. quote() turns NULL into the word NULL and puts text in quotes,
    // which keeps NULL apart from '' and stops one empty column from making the whole joined line
    // NULL.
    auto g = db->lock();
    auto st = g->prepare("SELECT name FROM pragma_table_info('emails_cache') WHERE name NOT IN "
                         "('id', 'folder', 'uid', 'body_cached_at') ORDER BY cid");
    ASSERT_TRUE(st);
    while (*st->step()) columns += (columns.empty() ? "" : " || '|' || ") + ("quote(" + *st->text(0) + ")");
  }
  // The checks in here are EXPECT and not ASSERT because the lambda returns a string, and a failed
  // ASSERT can only return from a void function.
  auto row_text = [&](const char* folder, std::uint32_t uid) {
    auto g = db->lock();
    auto st = g->prepare("SELECT " + columns + " FROM emails_cache WHERE account_id = 'pop' AND folder = ?1 AND uid = ?2");
    EXPECT_TRUE(st);
    EXPECT_TRUE(st->bind_all(std::string_view(folder), static_cast<std::int64_t>(uid)));
    EXPECT_TRUE(*st->step());
    return *st->text(0);
  };
  std::uint32_t reference = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailDetail d = detail(0, std::string("body of ") + c.what);
    // The summary takes its id, subject, date and recipients from the message, so that any
    // difference between them comes from the case's own shape function.
    MailListItem row = envelope(0, *d.messageId, *d.subject);
    row.receivedAt = d.date;
    row.to = d.to;
    c.shape(d, row);
    auto uid = pop3_message_store(*db, "pop", std::string("U-") + c.what, bytes("raw"), &d, &row, 7);
    ASSERT_TRUE(uid);
    // The pop3 store was given uid 0 and chose a number itself; the reference row is written by
    // hand and needs one set. The two numbers need not match, as uid is left out of the
    // comparison.
    d.uid = row.uid = ++reference;
    row.folder = "Ref";
    {
      auto g = db->lock();
      // The order matters: the message's row is stored first, then the summary is laid over it,
      // then the extras are saved. Swapping the first two would let the message overwrite the
      // summary's columns, and the reference would no longer be the state under test. The
      // enclosing block gives up the lock before row_text asks for it.
      ASSERT_TRUE(with_immediate_transaction(g.conn(), [&](core::storage::Connection& conn) -> core::Result<void> {
        KELV_TRY(message_cache_row_store(conn, "pop", "Ref", d, unix_now()));
        KELV_TRY(envelope_row_upsert(conn, "pop", "Ref", row, std::nullopt, OverWholeMessage::Complete));
        return mail_extra_row_save(conn, "pop", "Ref", d);
      }));
    }
    EXPECT_EQ(row_text("INBOX", *uid), row_text("Ref", reference));
  }
}

// The work of giving a local number, counted in SQLite's own steps, is
// the same with 5,000 messages in the folder as with 5 (it once read every
// POP3 number of the account, which made a POP3 download quadratic).
TEST_F(CacheStores, LocalNumberCostDoesNotGrowWithTheMailbox) {
  // Runs the numbering once, then walks the connection's prepared statements to find the one whose
  // SQL contains MAX(last_uid) and reads its step counter. This works only while that statement
  // stays prepared after the call and keeps that piece of text; otherwise the test fails instead
  // of passing on a zero.
  auto steps_of_next_number = [&] {
    EXPECT_TRUE(next_local_uid(*db, "pop", "INBOX"));
    auto g = db->lock();
    for (sqlite3_stmt* st = sqlite3_next_stmt(g->raw(), nullptr); st; st = sqlite3_next_stmt(g->raw(), st)) {
      const std::string sql = sqlite3_sql(st);
      // The final 1 sets the counter back to zero after reading, so the next reading covers only
      // what ran in between.
      if (sql.find("MAX(last_uid)") != std::string::npos) return sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
    }
    ADD_FAILURE() << "the numbering statement was not kept";
    return 0;
  };
  // The recursive query produces the numbers 1 to n. OR IGNORE skips rows that are already there,
  // so fill(5000) after fill(5) can repeat the first five without an error.
  auto fill = [&](int n) {
    exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
         ") INSERT OR IGNORE INTO pop3_uidl (account_id, uidl, uid, fetched_at) SELECT 'pop', 'U' || i, i, 0 FROM k");
    exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
         ") INSERT OR IGNORE INTO emails_cache (id, account_id, folder, uid) SELECT 'pop:INBOX:' || i, 'pop', 'INBOX', i "
         "FROM k");
  };
  fill(5);
  (void)steps_of_next_number();
  // The reading before this one was discarded but reset the counter, so this value is the cost of
  // a single call.
  const int small = steps_of_next_number();
  fill(5000);
  const int large = steps_of_next_number();
  EXPECT_GT(small, 0);
  // Ten steps of slack allow for small differences in path. Reading the folder's rows one by one
  // would add thousands.
  EXPECT_LE(large, small + 10);
}

TEST_F(CacheStores, UidlPruning) {
  // The set holds the UIDLs the server still lists, which are the ones to keep, not the ones to
  // delete.
  struct Case {
    std::set<std::string> listed;
    std::uint64_t removed;
  };
  // With a and b listed only c goes, so 1 is removed; an empty list removes all 3. The table is
  // refilled for each case, and the three rows share uid 1, so only the UIDL can tell them apart.
  for (auto c : {Case{{"a", "b"}, 1}, Case{{}, 3}}) {
    exec("DELETE FROM pop3_uidl");
    for (const char* u : {"a", "b", "c"}) ASSERT_TRUE(pop3_uidl_put(*db, "pop", u, 1, 0));
    auto n = pop3_uidl_delete(*db, "pop", c.listed);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, c.removed);
  }
}

TEST_F(CacheStores, ClearingKeepsEveryMessageWithoutAnotherCopy) {
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1, "imap words")));
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(2, "kept words")));
  // This raw copy is what sets message 2 apart from message 1: both came in through the same
  // store, but only 2 now has a local copy and has to survive.
  exec("INSERT INTO local_messages (account_id, folder, uid, raw) VALUES ('acc', 'INBOX', 2, x'00')");
  ASSERT_TRUE(pop3_message_store(*db, "pop", "U1", bytes("raw"), detail(0, "pop words"), 1));
  // Vectors share their rowid with emails_search_meta, so this gives each of the three messages
  // one, and clearing must bring both tables down to the same two rows.
  exec("INSERT INTO emails_vec (rowid, embedding) SELECT rowid, zeroblob(1024) FROM emails_search_meta");
  ASSERT_TRUE(folders_cache_put(*db, "acc", {{"INBOX", "Inbox", 1, 2, core::records::FolderRole::Inbox, true}}));

  // The second round clears an already cleared cache and must change nothing.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(cache_clear_keep_pop3(*db)) << round;
    EXPECT_EQ(text("SELECT group_concat(id, ' ') FROM (SELECT id FROM emails_cache ORDER BY id)"),
              "acc:INBOX:2 pop:INBOX:1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_vec"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'imap'"), 0);
    // The two matches are "kept words" and "pop words"; the index entry of the cleared "imap
    // words" has gone with its row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'words'"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM folders_cache"), 0);
  }

  // A failure in the middle leaves everything as it was.
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(3)));
  // A row trigger fires only when a row is really deleted, and the earlier clearing emptied this
  // table. Storing an empty list puts a row back for the trigger to stop.
  ASSERT_TRUE(folders_cache_put(*db, "acc", {}));
  exec("CREATE TRIGGER keep_folders BEFORE DELETE ON folders_cache BEGIN SELECT RAISE(ABORT, 'no'); END");
  ASSERT_FALSE(cache_clear_keep_pop3(*db));
  // Three are the two kept messages and message 3, which has no raw copy and would have been
  // cleared had the transaction gone through.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache"), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), 3);
}

TEST_F(CacheStores, Statistics) {
  auto empty = cache_stats(*db);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->messages + empty->bodies + empty->images + empty->image_bytes, 0);
  // The reported size is the main file plus its -wal and -shm companions. Either may be absent, so
  // the overload with an error code is used and a failed lookup adds nothing.
  std::uint64_t expected = std::filesystem::file_size(db_path);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ec;
    auto n = std::filesystem::file_size(db_path.string() + suffix, ec);
    if (!ec) expected += n;
  }
  EXPECT_EQ(empty->database_bytes, expected);

  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(1)));
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(2)));
  // The blob is one byte long but the size column says 300, which shows that the total is taken
  // from the column and not from the stored bytes.
  exec("INSERT INTO image_cache (url_hash, url, mime, bytes, size, fetched_at) VALUES ('h', 'u', 'image/png', x'00', 300, 0)");
  auto s = cache_stats(*db);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->messages, 2);
  // Both messages are counted, but the first was stored as an envelope only and has no body.
  EXPECT_EQ(s->bodies, 1);
  EXPECT_EQ(s->images, 1);
  EXPECT_EQ(s->image_bytes, 300);
}

TEST_F(CacheStores, FolderListCache) {
  const std::vector<core::records::Folder> folders = {
      {"INBOX", "Inbox", 3, 10, core::records::FolderRole::Inbox, true},
      {"Archive", "Archive", 0, 5, core::records::FolderRole::Archive, false}};
  auto none = folders_cache_get(*db, "acc");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  ASSERT_TRUE(folders_cache_put(*db, "acc", folders));
  EXPECT_EQ(*folders_cache_get(*db, "acc"), folders);
  struct Case {
    const char* json;
    bool usable;
  };
  // "[]" is a valid list that happens to be empty and is returned as such. Trailing text, an
  // object in place of the array or a name of the wrong type make the entry unusable; it then
  // reads as if nothing were cached, not as an error.
  for (auto c : {Case{"[]", true}, Case{"[]x", false}, Case{"{}", false}, Case{"[{\"name\":1}]", false}}) {
    exec(std::string("UPDATE folders_cache SET json = '") + c.json + "'");
    auto got = folders_cache_get(*db, "acc");
    ASSERT_TRUE(got) << c.json;
    EXPECT_EQ(got->has_value(), c.usable) << c.json;
  }
}

TEST_F(CacheStores, AccountEdits) {
  ServerSettings s{"imap.new.test", 143, core::records::Security::Starttls, "smtp.new.test", 587,
                   core::records::Security::Starttls, true};
  ASSERT_TRUE(account_servers_update(*db, "acc", s));
  auto a = account_get(*db, "acc");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->imapHost, "imap.new.test");
  EXPECT_EQ(a->smtpPort, 587);
  EXPECT_EQ(a->imapSecurity, core::records::Security::Starttls);
  EXPECT_TRUE(a->allowInvalidCerts);
  ASSERT_TRUE(account_display_name_update(*db, "acc", "Work"));
  ASSERT_TRUE(account_pop3_update(*db, "pop", {false, 30u}));
  EXPECT_EQ(account_get(*db, "acc")->displayName, "Work");
  EXPECT_EQ(account_get(*db, "pop")->pop3, (core::records::Pop3Options{false, 30u}));
  // A name cleared in the address editor is stored as none, not as "".
  ASSERT_TRUE(account_display_name_update(*db, "acc", std::nullopt));
  EXPECT_EQ(account_get(*db, "acc")->displayName, std::nullopt);

  core::lang::set_ui_lang(1);
  auto missing = account_display_name_update(*db, "nobody", "X");
  // The language is global state, so it is put back before the first ASSERT, which would leave the
  // test early on failure and pass the changed setting on to later tests.
  core::lang::set_ui_lang(0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(1), "not found: account nobody");
  // These settings were accepted for "acc" above, so the unknown account is the only reason for
  // the refusal.
  EXPECT_FALSE(account_servers_update(*db, "nobody", s));
  EXPECT_FALSE(account_pop3_update(*db, "nobody", {}));
}

TEST_F(CacheStores, UnreadMailOutsideTheCache) {
  auto empty = uncached_unseen_load(*db, "acc");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  ASSERT_TRUE(uncached_unseen_save(*db, "acc", {}));
  EXPECT_EQ(text("SELECT value FROM kvpf_settings WHERE key = 'uncached_unseen:acc'"), "{}");

  UncachedUnseenMap map;
  map["INBOX"] = {{1, false, "<a@x>", std::nullopt, {}}, {2, true, std::nullopt, std::nullopt, {}}};
  map["Old"] = {{9, false, std::nullopt, std::nullopt, {}}};
  ASSERT_TRUE(uncached_unseen_save(*db, "acc", map));
  // The exact text is pinned: absent ids are written as null and an empty reference list as [], so
  // every entry has the same five keys.
  EXPECT_EQ(text("SELECT value FROM kvpf_settings WHERE key = 'uncached_unseen:acc'"),
            "{\"INBOX\":[{\"uid\":1,\"hidden\":false,\"message_id\":\"<a@x>\",\"in_reply_to\":null,\"references\":[]},"
            "{\"uid\":2,\"hidden\":true,\"message_id\":null,\"in_reply_to\":null,\"references\":[]}],"
            "\"Old\":[{\"uid\":9,\"hidden\":false,\"message_id\":null,\"in_reply_to\":null,\"references\":[]}]}");
  // Only hidden entries count. INBOX has one, uid 2, and Old has none, so Old is missing from the
  // map instead of appearing with 0.
  EXPECT_EQ(*hidden_uncached_unread_counts(*db, "acc"), (std::map<std::string, std::uint32_t>{{"INBOX", 1}}));

  // Entries fetched meanwhile are dropped, and a folder emptied so goes.
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(2)));
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Old", envelope(9)));
  auto loaded = uncached_unseen_load(*db, "acc");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ(loaded->at("INBOX").size(), 1u);
  // The one hidden entry was uid 2, which is now in the cache, so the count leaves it out just as
  // the load does.
  EXPECT_TRUE(hidden_uncached_unread_counts(*db, "acc")->empty());

  // Each of these is a record that cannot be used: wrong outer type, no JSON at all, and a
  // negative uid. All of them load as an empty map and not as a failure.
  for (const char* bad : {"[1,2]", "not json", "{\"INBOX\":[{\"uid\":-1}]}"}) {
    exec(std::string("UPDATE kvpf_settings SET value = '") + bad + "' WHERE key = 'uncached_unseen:acc'");
    auto got = uncached_unseen_load(*db, "acc");
    ASSERT_TRUE(got) << bad;
    EXPECT_TRUE(got->empty()) << bad;
  }
}

// The server unread check rewrites the record through the update: entries
// whose message was fetched since are gone from what it is shown and from
// what is stored, not carried along from run to run.
TEST_F(CacheStores, UnseenRecordUpdateDropsWhatTheCacheNowHolds) {
  UncachedUnseenMap map;
  map["INBOX"] = {{1, false, std::nullopt, std::nullopt, {}}, {2, true, std::nullopt, std::nullopt, {}}};
  map["Old"] = {{9, true, std::nullopt, std::nullopt, {}}};
  ASSERT_TRUE(uncached_unseen_save(*db, "acc", map));
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(2)));
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Old", envelope(9)));
  UncachedUnseenMap seen;
  // The callback only copies what it is given and changes nothing, so the shorter record read back
  // below comes from the update's own dropping of fetched entries.
  ASSERT_TRUE(uncached_unseen_update(*db, "acc", [&](UncachedUnseenMap& m) { seen = m; }));
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen.at("INBOX").size(), 1u);
  EXPECT_EQ(seen.at("INBOX").front().uid, 1u);
  EXPECT_EQ(text("SELECT value FROM kvpf_settings WHERE key = 'uncached_unseen:acc'"),
            "{\"INBOX\":[{\"uid\":1,\"hidden\":false,\"message_id\":null,\"in_reply_to\":null,\"references\":[]}]}");
}

TEST_F(CacheStores, UnseenRecordUpdatesDoNotLoseEachOther) {
  // Many writers each add one entry; every entry survives.
  std::vector<std::thread> writers;
  // Writer w adds the uids w * 1000 to w * 1000 + 24, for example 3000 to 3024 for writer 3, so no
  // two entries are alike. The lambda copies w because the loop goes on changing it while the
  // threads run.
  for (std::uint32_t w = 0; w < 8; ++w)
    writers.emplace_back([&, w] {
      for (std::uint32_t i = 0; i < 25; ++i) {
        // Reading the record, changing it and saving it must happen as one step. If two writers
        // started from the same stored record, the later save would erase the entry of the earlier
        // one.
        auto r = uncached_unseen_update(*db, "acc", [&](UncachedUnseenMap& m) {
          m["INBOX"].push_back({w * 1000 + i, false, std::nullopt, std::nullopt, {}});
        });
        ASSERT_TRUE(r) << r.error().text();
      }
    });
  // The threads use the test's database through a reference, so all of them must have ended before
  // the result is read and the test returns.
  for (auto& t : writers) t.join();
  auto loaded = uncached_unseen_load(*db, "acc");
  ASSERT_TRUE(loaded);
  // 8 writers with 25 entries each make 200. No message is cached in this test, so the load has no
  // fetched entries to drop and a lower count means a lost update.
  EXPECT_EQ(loaded->at("INBOX").size(), 200u);
}

}  // namespace
}  // namespace kelv::test::cache
