// Storage operations on settings, accounts, signatures, transfer
// identities, images and image-proxy tokens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/identities.h"
#include "core/storage/features/images.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/signatures.h"
#include "core/storage/db/journal_report.h"
#include "core/storage/db/upkeep.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::store {
namespace {

using namespace core::storage;
using core::Result;
using core::fail;
using ::testing::ElementsAre;

// Runs the storage operations against a keyed database that the fixture opens in its own temporary
// folder, so no test sees another's rows. The operations write and read through their public
// calls, while exec and scalar go around them with plain SQL to plant rows the operations would
// not write, or to count what is really stored. Results come wrapped: the outer layer tells
// whether the operation worked, and an optional inside it tells whether there was a value. Tests
// that hold a guard work through that guard instead of the helpers, which lock again for every
// statement.
class TablesTest : public StoreTest {};

TEST_F(TablesTest, SettingsRoundTripByteForByte) {
  // The star opens only the outer result, so this asserts two things: the look-up succeeded, and
  // it found no value. A missing key is not an error.
  EXPECT_EQ(*kv_setting_get(*db, "diagnostics"), std::nullopt);
  ASSERT_TRUE(kv_setting_set(*db, "diagnostics", "on"));
  ASSERT_TRUE(kv_setting_set(*db, "diagnostics", "off"));
  EXPECT_EQ(*kv_setting_get(*db, "diagnostics"), "off");
  EXPECT_EQ(scalar("SELECT count(*) FROM kvpf_settings WHERE key = 'diagnostics'"), 1);
  // An empty value has to stay distinct from a missing key: it reads back as "" and not as
  // nullopt.
  ASSERT_TRUE(kv_setting_set(*db, "empty", ""));
  EXPECT_EQ(*kv_setting_get(*db, "empty"), "");
  // Keys are compared with case, so "Diagnostics" is a second row and leaves "diagnostics" at
  // "off". The leading space and the newline show that values are not trimmed.
  ASSERT_TRUE(kv_setting_set(*db, "Diagnostics", " x\n"));
  EXPECT_EQ(*kv_setting_get(*db, "Diagnostics"), " x\n");
  EXPECT_EQ(*kv_setting_get(*db, "diagnostics"), "off");
  // Keys and values that look like SQL stay data.
  ASSERT_TRUE(kv_setting_set(*db, "k'); DROP TABLE accounts; --", "v' OR 1=1"));
  EXPECT_EQ(*kv_setting_get(*db, "k'); DROP TABLE accounts; --"), "v' OR 1=1");
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), 0);
  // Reads and writes finalize their statements: none of them is left
  // prepared on the connection (in its statement cache or elsewhere).
  ASSERT_TRUE(kv_setting_set(*db, "diagnostics", "on"));
  ASSERT_TRUE(kv_setting_get(*db, "diagnostics"));
  auto g = db->lock();
  // Passing nullptr starts at the connection's first prepared statement, and each later call moves
  // on from the one given. The guard keeps other holders off the connection during the walk. The
  // earlier count made through scalar names the table too, so it must be gone as well.
  for (sqlite3_stmt* st = sqlite3_next_stmt(g->raw(), nullptr); st != nullptr; st = sqlite3_next_stmt(g->raw(), st))
    EXPECT_EQ(std::string_view(sqlite3_sql(st)).find("kvpf_settings"), std::string_view::npos) << sqlite3_sql(st);
}

TEST_F(TablesTest, SettingsSetManyIsAllOrNothing) {
  ASSERT_TRUE(kv_settings_set_many(*db, {}));
  // An empty list is a success, and a key given twice is no conflict: the pairs apply in order, so
  // the second "prefs" wins over "{}".
  ASSERT_TRUE(kv_settings_set_many(*db, {{"prefs", "{}"}, {"prefs_local", "1"}, {"prefs", "{\"a\":1}"}}));
  EXPECT_EQ(*kv_setting_get(*db, "prefs"), "{\"a\":1}");
  // RAISE(ABORT) undoes only the statement that fired the trigger and leaves an open transaction
  // open. The changes made before it therefore disappear only if kv_settings_set_many rolls back
  // itself.
  exec("CREATE TRIGGER no_bad BEFORE INSERT ON kvpf_settings WHEN NEW.key = 'bad' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The refused pair stands in the middle on purpose: "prefs" is written before it and must return
  // to its old value, and "later" comes after it and must not be written.
  auto r = kv_settings_set_many(*db, {{"prefs", "changed"}, {"bad", "x"}, {"later", "y"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(*kv_setting_get(*db, "prefs"), "{\"a\":1}");
  EXPECT_EQ(*kv_setting_get(*db, "later"), std::nullopt);
  EXPECT_FALSE(db->lock()->in_transaction());
}

// Builds an account with only the fields a test needs; the rest keep the defaults of Account. The
// caller picks an address not yet stored, since a second account with the same one is refused.
Account account(std::string id, std::string email, std::int64_t created) {
  Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  a.imapHost = "imap.example.org";
  a.imapPort = 993;
  a.smtpHost = "smtp.example.org";
  a.smtpPort = 587;
  a.smtpSecurity = Security::Starttls;
  a.createdAt = created;
  return a;
}

TEST_F(TablesTest, AccountsInsertUpdateListDelete) {
  EXPECT_TRUE(account_list(*db)->empty());
  auto missing = account_get(*db, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail(), "Query returned no rows");
  // Deleting an unknown id succeeds, while getting one is an error.
  EXPECT_TRUE(account_delete(*db, "nope"));

  Account a = account("a", "a@example.org", 200);
  a.displayName = "Ann";
  a.provider = "google";
  a.authMethod = AuthMethod::Oauth;
  // The largest 32-bit unsigned value: it must come back whole, neither turned negative nor cut,
  // for the comparison of the full account below to hold.
  a.pop3.deleteAfterDays = 4294967295u;
  ASSERT_TRUE(account_insert(*db, a));
  EXPECT_EQ(*account_get(*db, "a"), a);

  // Insert over an existing id keeps the first creation time.
  Account changed = a;
  changed.email = "ann@example.org";
  changed.createdAt = 999;
  changed.protocol = IncomingProtocol::Pop3;
  // Clearing the optional must clear the stored column as well; if the update skipped absent
  // values, the old number would still be read back.
  changed.pop3.deleteAfterDays.reset();
  ASSERT_TRUE(account_insert(*db, changed));
  auto got = *account_get(*db, "a");
  EXPECT_EQ(got.createdAt, 200);
  EXPECT_EQ(got.email, "ann@example.org");
  EXPECT_EQ(got.protocol, IncomingProtocol::Pop3);
  EXPECT_EQ(got.pop3.deleteAfterDays, std::nullopt);

  // Update of an unknown id creates it with its own creation time.
  ASSERT_TRUE(account_update(*db, account("b", "b@example.org", 100)));
  // The list runs by creation time: "b" with 100 comes before "a" with 200, although it was stored
  // later and its id sorts after.
  auto list = *account_list(*db);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");
  // The address is unique.
  EXPECT_FALSE(account_insert(*db, account("c", "b@example.org", 300)));

  // Deleting an account cascades to its signatures and cached messages.
  ASSERT_TRUE(signature_save(*db, {"s1", "a", "Main", "--", true, 1}));
  exec("INSERT INTO emails_cache (id, account_id, folder, uid) VALUES ('a:INBOX:1', 'a', 'INBOX', 1)");
  ASSERT_TRUE(account_delete(*db, "a"));
  EXPECT_EQ(scalar("SELECT count(*) FROM signatures"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache"), 0);
}

TEST_F(TablesTest, AccountsAreReadLenientlyButCheckedForRange) {
  // Security texts in other spellings of TLS still read; plaintext only from
  // the exact stored word, and a text naming nothing fails the account
  // instead of reading as plaintext.
  struct Case {
    const char* imap_security;
    const char* smtp_security;
    const char* auth;
    const char* protocol;
    // No value here means that the row must fail to read; the two fields after it are then not
    // looked at. Otherwise it is compared with the incoming side only, and the outgoing text is
    // checked just by the row being readable.
    std::optional<Security> want_sec;
    AuthMethod want_auth;
    IncomingProtocol want_proto;
  } cases[] = {
      {"STARTTLS", "starttls", "OAuth", "POP3", Security::Starttls, AuthMethod::Oauth, IncomingProtocol::Pop3},
      {"TLS", "ssl", "password", "imap", Security::Ssl, AuthMethod::Password, IncomingProtocol::Imap},
      {"none", "none", "weird", "", Security::None, AuthMethod::Password, IncomingProtocol::Imap},
      {"plain", "ssl", "password", "imap", std::nullopt, AuthMethod::Password, IncomingProtocol::Imap},
      {"", "ssl", "password", "imap", std::nullopt, AuthMethod::Password, IncomingProtocol::Imap},
      {"NONE", "ssl", "password", "imap", std::nullopt, AuthMethod::Password, IncomingProtocol::Imap},
      {"ssl", "starttls ", "password", "imap", std::nullopt, AuthMethod::Password, IncomingProtocol::Imap},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "x" + std::to_string(n++);
    // Declared before the statements of this round, so it is destroyed after them: they are
    // finalized while the connection is still held.
    auto g = db->lock();
    // The first parameter serves as both id and address, which keeps the addresses unique from one
    // case to the next.
    auto st = g->prepare(
        "INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security,"
        " created_at, auth_method, protocol) VALUES (?1, ?1, 'h', 1, ?2, 'h', 2, ?3, 0, ?4, ?5)");
    ASSERT_TRUE(st->bind_all(id, c.imap_security, c.smtp_security, c.auth, c.protocol));
    ASSERT_TRUE(st->run());
    *st = Stmt();
    // account_from_row is given a row selected with kAccountColumns, the column list it belongs
    // with. Calling it directly tests the conversion without going through account_get.
    auto row = g->prepare("SELECT " + std::string(kAccountColumns) + " FROM accounts WHERE id = ?1");
    ASSERT_TRUE(row->bind(1, id));
    ASSERT_TRUE(*row->step());
    auto a = account_from_row(*row);
    if (!c.want_sec) {
      ASSERT_FALSE(a) << c.imap_security << " / " << c.smtp_security;
      EXPECT_EQ(a.error().kind, core::ErrorKind::Invalid);
      EXPECT_NE(a.error().text().find(id), std::string::npos) << a.error().text();
      // In English the colon takes no space before it.
      core::lang::set_ui_lang(1);
      // The error was created before the language was switched, and the English words must come
      // out of it all the same.
      EXPECT_NE(a.error().text().find("incomplete configuration of account " + id + " ("), std::string::npos)
          << a.error().text();
      // The fragment begins at "_security)" so that it fits both columns: most failing cases break
      // imap_security, the last one breaks smtp_security with a trailing space.
      EXPECT_NE(a.error().text().find("_security): unknown connection security"), std::string::npos)
          << a.error().text();
      core::lang::set_ui_lang(0);
      *row = Stmt();
      // The unreadable row has to go, because one such row makes the whole list fail. The
      // account_list check after the loop is meant to fail because of x0 alone.
      auto del = g->prepare("DELETE FROM accounts WHERE id = ?1");
      ASSERT_TRUE(del->bind(1, id));
      ASSERT_TRUE(del->run());
      continue;
    }
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->imapSecurity, c.want_sec) << c.imap_security;
    EXPECT_EQ(a->authMethod, c.want_auth) << c.auth;
    EXPECT_EQ(a->protocol, c.want_proto) << c.protocol;
  }
  // Ports end at 65535, so 70000 is refused instead of being cut to 16 bits. The list fails
  // together with the single account; it does not leave the bad one out.
  exec("UPDATE accounts SET imap_port = 70000 WHERE id = 'x0'");
  EXPECT_FALSE(account_get(*db, "x0"));
  EXPECT_FALSE(account_list(*db));
  // The port is made valid again so that the negative day count is the only thing left to refuse.
  exec("UPDATE accounts SET imap_port = 1, pop3_delete_after_days = -1 WHERE id = 'x0'");
  EXPECT_FALSE(account_get(*db, "x0"));
  // NULL is a valid day count, so what fails here is the host. SQLite does not turn a blob into
  // text on storing it, so the column now holds a one-byte blob.
  exec("UPDATE accounts SET pop3_delete_after_days = NULL, imap_host = x'00' WHERE id = 'x0'");
  EXPECT_FALSE(account_get(*db, "x0"));
}

// The schema's own clean-up, without the storage operations: an account's
// row takes with it the rows of the seven tables keyed to it, and nothing
// else; a message's row takes its conversation keys, not its search rows.
TEST_F(TablesTest, SchemaCascadesReachOnlyTheKeyedTables) {
  for (const char* id : {"a", "b"}) {
    exec(std::string("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, "
                     "smtp_security, created_at) VALUES ('") + id + "', '" + id +
         "@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 1)");
    const std::string a = id;
    // Parents come before the rows that refer to them: the account first, and emails_cache ahead
    // of thread_names. Both accounts use the same h of 7, so only cache_id tells their
    // thread_names rows apart.
    for (const std::string& sql : {
             "INSERT INTO folders_cache VALUES ('" + a + "', '[]', 1)",
             "INSERT INTO emails_cache (id, account_id, folder, uid) VALUES ('" + a + ":INBOX:1', '" + a + "', 'INBOX', 1)",
             "INSERT INTO send_queue (id, account_id, payload, created_at) VALUES ('q" + a + "', '" + a + "', '{}', 1)",
             "INSERT INTO signatures (id, account_id, name, body, created_at) VALUES ('s" + a + "', '" + a + "', 'n', 'b', 1)",
             "INSERT INTO pop3_uidl VALUES ('" + a + "', 'u1', 1, 1)",
             "INSERT INTO local_messages VALUES ('" + a + "', 'INBOX', 1, x'00')",
             "INSERT INTO local_uid_seq VALUES ('" + a + "', 'INBOX', 1)",
             "INSERT INTO contacts (email) VALUES ('" + a + "@example.org')",
             "INSERT INTO mail_extras (account_id, folder, uid) VALUES ('" + a + "', 'INBOX', 1)",
             "INSERT INTO emails_search_meta (cache_id, rowid, queued_at) VALUES ('" + a + ":INBOX:1', " +
                 (a == "a" ? "1" : "2") + ", 1)",
             "INSERT INTO thread_names (h, cache_id, at) VALUES (7, '" + a + ":INBOX:1', 1)",
         })
      exec(sql);
  }
  exec("DELETE FROM accounts WHERE id = 'a'");
  // Each table started with two rows, one for each account. A 1 means the deletion reached it and
  // a 2 means it did not. thread_names has no account column in the insert above; it loses its row
  // in a second step, when the row in emails_cache goes.
  const std::pair<const char*, std::int64_t> left[] = {
      {"folders_cache", 1},  {"emails_cache", 1}, {"send_queue", 1},         {"signatures", 1},
      {"pop3_uidl", 1},      {"local_messages", 1}, {"local_uid_seq", 1},    {"contacts", 2},
      {"mail_extras", 2},    {"emails_search_meta", 2}, {"thread_names", 1},
  };
  for (const auto& [table, rows] : left)
    EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + table), rows) << table;
  // The remaining account's rows are its own.
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache WHERE account_id = 'b'"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM thread_names WHERE cache_id = 'b:INBOX:1'"), 1);

  // Deletes the message alone, with its account still present, to show that thread_names hangs on
  // the message row while emails_search_meta does not.
  exec("DELETE FROM emails_cache WHERE id = 'b:INBOX:1'");
  EXPECT_EQ(scalar("SELECT count(*) FROM thread_names"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta WHERE cache_id = 'b:INBOX:1'"), 1);
}

TEST_F(TablesTest, SignaturesKeepOneDefaultPerAccount) {
  ASSERT_TRUE(account_insert(*db, account("a", "a@x", 1)));
  ASSERT_TRUE(account_insert(*db, account("b", "b@x", 2)));
  EXPECT_TRUE(signatures_list(*db, "a")->empty());
  EXPECT_EQ(*signature_default_get(*db, "a"), std::nullopt);
  ASSERT_TRUE(signature_save(*db, {"s1", "a", "One", "1", true, 10}));
  ASSERT_TRUE(signature_save(*db, {"s2", "a", "Two", "2", false, 5}));
  ASSERT_TRUE(signature_save(*db, {"t1", "b", "B", "b", true, 1}));
  // Saving a new default takes the mark from "s1" in the same account. "t1" in the other account
  // keeps its own.
  ASSERT_TRUE(signature_save(*db, {"s3", "a", "Three", "3", true, 20}));
  auto list = *signatures_list(*db, "a");
  std::vector<std::string> ids;
  for (auto& s : list) ids.push_back(s.id + (s.isDefault ? "*" : ""));
  // The default comes first and the others follow by creation time: "s2" with 5 before "s1" with
  // 10, although "s3" with 20 is the newest.
  EXPECT_THAT(ids, ElementsAre("s3*", "s2", "s1"));
  EXPECT_EQ(signature_default_get(*db, "b")->value().id, "t1");
  // Re-saving keeps account and creation time.
  ASSERT_TRUE(signature_save(*db, {"s3", "b", "Renamed", "x", false, 99}));
  // Having lost the default mark, "s3" moves to the end by its creation time of 20. Finding it in
  // this list at all shows that the account "b" given in the save was ignored.
  auto s3 = (*signatures_list(*db, "a"))[2];
  EXPECT_EQ(s3.name, "Renamed");
  EXPECT_EQ(s3.createdAt, 20);
  EXPECT_EQ(*signature_default_get(*db, "a"), std::nullopt);
  ASSERT_TRUE(signature_set_default(*db, "a", "t1"));  // another account's id: no default
  EXPECT_EQ(*signature_default_get(*db, "a"), std::nullopt);
  ASSERT_TRUE(signature_set_default(*db, "a", "s2"));
  EXPECT_EQ(signature_default_get(*db, "a")->value().id, "s2");
  EXPECT_EQ(signature_default_get(*db, "b")->value().id, "t1");
  // Removing the default leaves the account without one; no other signature is promoted. An
  // unknown id is accepted silently.
  ASSERT_TRUE(signature_delete(*db, "s2"));
  ASSERT_TRUE(signature_delete(*db, "nope"));
  EXPECT_EQ(*signature_default_get(*db, "a"), std::nullopt);
  // No account row: the foreign key refuses and nothing is written.
  EXPECT_FALSE(signature_save(*db, {"z", "ghost", "Z", "z", true, 1}));
  EXPECT_EQ(scalar("SELECT count(*) FROM signatures WHERE id = 'z'"), 0);
  // A stored signature made the default under another account's id stays
  // in its own account: that account's defaults give way, the other
  // account keeps its own.
  ASSERT_TRUE(signature_save(*db, {"s1", "b", "One", "1", true, 10}));
  EXPECT_EQ(signature_default_get(*db, "a")->value().id, "s1");
  EXPECT_EQ(signature_default_get(*db, "b")->value().id, "t1");
}

// The dates oppose the order of saving: "fp-b" from 2029 is saved second and must load first.
TEST_F(TablesTest, TransferIdentitiesLoadInCreationOrderWithFixedWidths) {
  EXPECT_TRUE(transfer_identities_load(*db)->empty());
  StoredIdentity a{"fp-a", "a@x", "2031-01-01T00:00:00Z", {}, {}, {}, {}};
  StoredIdentity b{"fp-b", "b@x", "2029-01-01T00:00:00Z", {}, {}, {}, {}};
  // Different fill bytes in different fields make a mix-up of columns show in the comparison of
  // whole identities; the fields left alone stay zero.
  a.x25519_secret.fill(1);
  a.mlkem_seed.fill(2);
  b.mldsa_seed.fill(3);
  ASSERT_TRUE(transfer_identity_save(*db, a));
  ASSERT_TRUE(transfer_identity_save(*db, b));
  auto all = *transfer_identities_load(*db);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], b);
  EXPECT_EQ(all[1], a);
  // Short and long blobs load zero-padded and cut.
  exec("UPDATE kvpf_identities SET mlkem_seed = zeroblob(63) || x'', x25519_secret = randomblob(40) "
       "WHERE fingerprint = 'fp-a'");
  // 126 hex digits are 63 bytes of 0xff, one short of the field's 64. Index 62 is then the last
  // stored byte and index 63 the padding. This replaces the seed set by the statement before,
  // while the 40-byte x25519_secret stays and must not make the load fail.
  exec("UPDATE kvpf_identities SET mlkem_seed = x'" + std::string(126, 'f') + "' WHERE fingerprint = 'fp-a'");
  all = *transfer_identities_load(*db);
  EXPECT_EQ(all[1].mlkem_seed[62], 0xff);
  EXPECT_EQ(all[1].mlkem_seed[63], 0x00);
  b.email = "new@x";
  // Saving under a known fingerprint replaces that identity, so the count stays at two.
  ASSERT_TRUE(transfer_identity_save(*db, b));
  EXPECT_EQ(scalar("SELECT count(*) FROM kvpf_identities"), 2);
  ASSERT_TRUE(transfer_identity_delete(*db, "fp-a"));
  ASSERT_TRUE(transfer_identity_delete(*db, "missing"));
  all = *transfer_identities_load(*db);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].email, "new@x");
  exec("UPDATE kvpf_identities SET email = NULL WHERE 0");  // schema keeps NOT NULL
}

TEST_F(TablesTest, ImageCachePrunesOldestBeyondTheBudget) {
  EXPECT_EQ(image_cache_get(*db, "missing"), std::nullopt);
  ASSERT_TRUE(image_cache_put(*db, "h1", "u1", "image/png", std::string(100, 'a'), 1000));
  ASSERT_TRUE(image_cache_put(*db, "h2", "u2", "image/png", std::string(50, 'b'), 2000));
  ASSERT_TRUE(image_cache_put(*db, "h3", "u3", "image/gif", std::string(30, 'c'), 2000));
  // Putting a known hash replaces its bytes, type and time. The total falls from 180 to 90 bytes,
  // and the time of 500 makes "h1" the oldest entry.
  ASSERT_TRUE(image_cache_put(*db, "h1", "u1", "image/jpeg", std::string(10, 'd'), 500));
  auto h1 = image_cache_get(*db, "h1");
  ASSERT_TRUE(h1);
  EXPECT_EQ(h1->mime, "image/jpeg");
  EXPECT_EQ(h1->bytes, std::string(10, 'd'));
  // Pruning returns the number of bytes that remain. A budget of zero or less means no limit, and
  // a total equal to the budget is still within it.
  EXPECT_EQ(*image_cache_prune(*db, 0), 90);
  EXPECT_EQ(*image_cache_prune(*db, -5), 90);
  EXPECT_EQ(*image_cache_prune(*db, 90), 90);
  // h2 and h3 share a time: the smaller hash counts as newer.
  EXPECT_EQ(*image_cache_prune(*db, 79), 50);
  // From newest to oldest the running totals are h2 50, h3 80, h1 90. With a budget of 79
  // everything from h3 on goes, even h1, whose 10 bytes would have fitted beside h2.
  EXPECT_TRUE(image_cache_get(*db, "h2"));
  EXPECT_FALSE(image_cache_get(*db, "h3"));
  // The newest entry has no special protection: its 50 bytes exceed 49, so the cache ends up
  // empty.
  EXPECT_EQ(*image_cache_prune(*db, 49), 0);
  // Planted directly so that the clearing below has a row to remove in avatar_cache too.
  exec("INSERT INTO avatar_cache VALUES ('a@x', NULL, NULL, 1)");
  ASSERT_TRUE(image_cache_put(*db, "h9", "u9", "image/png", "x", 1));
  EXPECT_EQ(*image_cache_clear(*db), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM image_cache") + scalar("SELECT count(*) FROM avatar_cache"), 0);
}

TEST_F(TablesTest, ImageTokensByWeek) {
  ASSERT_TRUE(image_token_store(*db, 100, {"t1", "t2"}));
  // "t2" is already stored for week 100 and stays there; the repeat is skipped without an error.
  // Week 200 therefore gains only "t3".
  ASSERT_TRUE(image_token_store(*db, 200, {"t2", "t3"}));
  EXPECT_EQ(*image_token_count(*db, 100), 2);
  EXPECT_EQ(*image_token_count(*db, 200), 1);
  EXPECT_EQ(*image_token_take(*db, 300), std::nullopt);
  // Taking a token also removes it, so the next take for the same week finds none. Tokens of other
  // weeks are not handed out instead.
  EXPECT_EQ(*image_token_take(*db, 200), "t3");
  EXPECT_EQ(*image_token_take(*db, 200), std::nullopt);
  ASSERT_TRUE(image_tokens_discard_other_weeks(*db, 200));
  EXPECT_EQ(*image_token_count(*db, 100), 0);
}

TEST_F(TablesTest, ExceptionInsideALockedTransactionRollsItBack) {
  try {
    // The guard lives inside the try block, so the exception destroys it with the transaction
    // still open. Whoever locks the connection next must not inherit that transaction, or its
    // writes would join the half-done work.
    auto g = db->lock();
    ASSERT_TRUE(g->exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(g->exec("INSERT INTO kvpf_settings VALUES ('half', 'done')"));
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db->lock()->in_transaction());
  EXPECT_EQ(*kv_setting_get(*db, "half"), std::nullopt);
}

// A COMMIT that fails leaves SQLite inside the transaction (a deferred
// constraint, for one): the commit step rolls it back and returns the
// commit's own error, so that the connection is never left mid-transaction.
TEST_F(TablesTest, AFailedCommitIsRolledBackAndItsErrorReturned) {
  auto g = db->lock();
  ASSERT_TRUE(g->exec("PRAGMA foreign_keys = ON"));
  // Temporary tables belong to this connection and leave the schema in the file alone. With a
  // deferred constraint the insert of an orphan succeeds, and the violation surfaces only at
  // COMMIT, which is the failure wanted here.
  ASSERT_TRUE(g->exec("CREATE TEMP TABLE commit_parent (id INTEGER PRIMARY KEY);"
                      "CREATE TEMP TABLE commit_child (p INTEGER REFERENCES commit_parent (id) "
                      "DEFERRABLE INITIALLY DEFERRED)"));
  const struct {
    const char* what;
    const char* statements;
    bool committed;
    std::int64_t children_after;
  } cases[] = {
      {"a child without its parent", "INSERT INTO commit_child VALUES (7)", false, 0},
      {"a child with its parent", "INSERT INTO commit_parent VALUES (7); INSERT INTO commit_child VALUES (7)", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Children go first: outside a transaction each statement commits by itself, so deleting a
    // parent that still has a child would be refused.
    ASSERT_TRUE(g->exec("DELETE FROM commit_child; DELETE FROM commit_parent"));
    ASSERT_TRUE(g->exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(g->exec(c.statements));
    auto r = transaction_commit(g.conn());
    EXPECT_EQ(static_cast<bool>(r), c.committed);
    if (!r) {
      EXPECT_NE(r.error().text().find("FOREIGN KEY"), std::string::npos) << r.error().text();
    }
    EXPECT_FALSE(g->in_transaction());
    // Read after the transaction has ended: 0 shows that the orphan was undone, 1 that the valid
    // pair was kept.
    EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM commit_child"), c.children_after);
  }
}

TEST_F(TablesTest, UpkeepHelpers) {
  exec("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security,"
       " created_at) VALUES ('a', 'a@x', 'h', 1, 'ssl', 'h', 1, 'ssl', 0)");
  // Only the first message has a body_cached_at, so two messages count as one cached body.
  exec("INSERT INTO emails_cache (id, account_id, folder, uid, body_cached_at) VALUES ('a:I:1', 'a', 'I', 1, 5),"
       " ('a:I:2', 'a', 'I', 2, NULL)");
  ASSERT_TRUE(image_cache_put(*db, "h", "u", "image/png", "12345", 1));
  auto f = storage_figures(*db);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->messages, 2);
  EXPECT_EQ(f->bodies, 1);
  EXPECT_EQ(f->images, 1);
  EXPECT_EQ(f->image_bytes, 5);

  EXPECT_EQ(join_with_space("a", "b"), "a b");
  // An empty string is a present part and still gets its space; only an absent part drops the
  // separator along with itself.
  EXPECT_EQ(join_with_space("", "x"), " x");
  EXPECT_EQ(join_with_space(std::nullopt, "x"), "x");
  EXPECT_EQ(join_with_space(std::nullopt, std::nullopt), "");

  EXPECT_TRUE(db_is_readable(db->lock().conn()));
  auto wrong = db_connect(db_path);
  // Applying a wrong key succeeds, because SQLCipher does not test the key until a page is read.
  // db_is_readable is what brings the mismatch to light.
  ASSERT_TRUE(wrong && db_apply_key(*wrong, kOtherKey));
  EXPECT_FALSE(db_is_readable(*wrong));
  // The keyed connection of the readers says so in SQLite's words.
  auto keyed = db_connect_keyed(db_path, kOtherKey);
  // Unlike the two separate steps above, this call fails by itself on a wrong key, and the error
  // keeps SQLite's primary code so that callers can tell this case from others.
  ASSERT_FALSE(keyed);
  EXPECT_EQ(sqlite_primary_code(keyed.error()), SQLITE_NOTADB);
  EXPECT_EQ(keyed.error().text(), "database: file is not a database");

  int started = 0;
  journal_report_start(db, [&] { ++started; });
  auto other = open_db(dir.path() / "second.sqlite");
  journal_report_start(other, [&] { ++started; });
  // Both callbacks raise the same counter, so 1 means that only one ran over the two calls. The
  // reported database still moves on to the second one.
  EXPECT_EQ(started, 1);
  EXPECT_EQ(journal_report_db(), other);
  // Drops the test's only owning pointer to the second database. The first is still open, but the
  // report does not fall back to it.
  other.reset();
  EXPECT_EQ(journal_report_db(), nullptr);  // held weakly
}

}  // namespace
}  // namespace kelv::test::store
