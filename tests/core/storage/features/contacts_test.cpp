/*
 * Checks the contacts table from both ends: the functions that fill it (recorded sends, address
 * books, a full rebuild from cached mail) and the searches and lists that read it. Addresses are
 * stored trimmed and in lower case, so the different writers meet in one row per person. Two views
 * of that row run through the tests: the user's own, and a shareable one limited to what open
 * accounts have seen. The rebuild tests need cached folder roles, which their SetUp stores before
 * any message is added.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/storage/features/contacts.h"
#include "core/storage/features/contacts_rebuild.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;
using core::records::EmailAddress;

class ContactsTest : public FeaturesTest {
 protected:
  // Keeps the order of the result, so comparing with a list of addresses also checks the ranking.
  std::vector<std::string> emails(const std::vector<Contact>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.email);
    return out;
  }
  // Inserts the row with plain SQL to set counters no single call would give, then has the module
  // fill in the searchable text from the address. A nullopt for shareable stores NULL, which marks
  // a private contact. A failed ASSERT in here ends only this helper, not the test that called it.
  void contact(const std::string& email, const std::string& name, std::int64_t sent, std::int64_t received,
               std::int64_t last_at, const std::string& books = "", std::optional<std::int64_t> shareable = 1) {
    sql("INSERT INTO contacts (email, name, sent, received, last_at, books, shareable) VALUES (?1, ?2, ?3, ?4, ?5, "
        "?6, ?7)",
        email, name, sent, received, last_at, books, shareable);
    auto g = db->lock();
    ASSERT_TRUE(contact_search_refresh(g.conn(), email));
  }
};

// The address keeps its case; only quotes and outer spaces go. Angle brackets count only as a
// closed pair in the right order, so "odd> text <x" is returned whole as the address, without a
// name.
TEST(ContactText, ParseAddressText) {
  struct Case {
    const char* in;
    const char* addr;
    std::optional<std::string> name;
  } cases[] = {
      {"Ann Lee <Ann@X.org>", "Ann@X.org", "Ann Lee"},
      {"  \"Ann Lee\"  < ann@x.org > ", "ann@x.org", "Ann Lee"},
      {"ann@x.org", "ann@x.org", std::nullopt},
      {"<ann@x.org>", "ann@x.org", std::nullopt},
      {"odd> text <x", "odd> text <x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto a = parse_address_text(c.in);
    EXPECT_EQ(a.addr, c.addr) << c.in;
    EXPECT_EQ(a.name, c.name) << c.in;
  }
  // Accents are dropped along with case, and "Œ" becomes a single "o", so a search text has to go
  // through the same folding to match.
  EXPECT_EQ(fold_search_text("Émile ZOLA Œuvre"), "emile zola ouvre");
}

TEST_F(ContactsTest, RankingAndSearch) {
  // rank = sent * 3 + received + 2 with a book; ties by the later exchange.
  contact("zed@x.org", "Joanne Smith", 0, 5, 10);         // word start "jo", rank 5
  contact("bjorn@x.org", "Bjorn Jo", 1, 0, 20);           // word start, rank 3
  contact("kjoe@x.org", "Kjoe", 4, 0, 30);                // inside a word, rank 12
  contact("jo.book@x.org", "", 0, 0, 5, "carddav:1");     // start of the search text, rank 2
  contact("tie@x.org", "Jo Tie", 1, 0, 40);               // word start, rank 3, later than bjorn
  auto found = contacts_search(*db, "  JO ", 10);
  ASSERT_TRUE(found);
  // Where the match sits comes before rank: "kjoe" has 4 * 3 = 12 but matches inside a word, so it
  // falls behind "jo.book", which has just the 2 for its book. Both contacts with rank 3 are
  // ordered by last_at, 40 before 20.
  EXPECT_EQ(emails(*found),
            (std::vector<std::string>{"zed@x.org", "tie@x.org", "bjorn@x.org", "jo.book@x.org", "kjoe@x.org"}));

  // The list: ranked, without received-only contacts missing; hidden left out.
  ASSERT_TRUE(contact_hide(*db, " KJOE@x.org"));
  auto list = contacts_list(*db);
  ASSERT_TRUE(list);
  // "zed" has only written to the user (sent 0, received 5), yet the list keeps it.
  EXPECT_EQ(emails(*list), (std::vector<std::string>{"zed@x.org", "tie@x.org", "bjorn@x.org", "jo.book@x.org"}));
  // An empty search leaves out contacts that only wrote to the user.
  EXPECT_EQ(emails(*contacts_search(*db, "", 10)),
            (std::vector<std::string>{"tie@x.org", "bjorn@x.org", "jo.book@x.org"}));
}

// Searches reuse the searchable columns kept in memory; every write to the
// table, through this module or plain SQL, is seen by the next search.
TEST_F(ContactsTest, SearchSeesEveryWrite) {
  contact("ann@x.org", "Ann", 1, 0, 1);
  EXPECT_EQ(contacts_search(*db, "ann", 8)->size(), 1u);
  ASSERT_TRUE(contact_hide(*db, "ann@x.org"));
  EXPECT_TRUE(contacts_search(*db, "ann", 8)->empty());
  ASSERT_TRUE(contact_unhide(*db, "ann@x.org"));
  // This write goes around the module, so a cache refreshed only by the module's own calls would
  // miss it. The address still contains "ann", which shows that the match is made on the search
  // column alone.
  sql("UPDATE contacts SET search = 'renamed' WHERE email = 'ann@x.org'");
  EXPECT_TRUE(contacts_search(*db, "ann", 8)->empty());
  EXPECT_EQ(contacts_search(*db, "renamed", 8)->size(), 1u);
  ASSERT_TRUE(contacts_record_sent(*db, {{"Anna", "anna@x.org"}}, 2, true));
  EXPECT_EQ(emails(*contacts_search(*db, "anna", 8)), (std::vector<std::string>{"anna@x.org"}));
  // A rolled-back change leaves the table, and the search, as they were.
  exec("BEGIN; DELETE FROM contacts; ROLLBACK;");
  // Both contacts are still there, and a limit of -1 cuts neither off.
  EXPECT_EQ(contacts_search(*db, "", -1)->size(), 2u);
}

TEST_F(ContactsTest, WildcardsAreLiteral) {
  contact("a_b@x.org", "", 1, 0, 1);
  contact("axb@x.org", "", 1, 0, 1);
  contact("p%q@x.org", "", 1, 0, 1);
  // As a LIKE pattern, "a_b" would also find "axb", and "%" would find all three.
  EXPECT_EQ(emails(*contacts_search(*db, "a_b", 10)), (std::vector<std::string>{"a_b@x.org"}));
  EXPECT_EQ(emails(*contacts_search(*db, "%", 10)), (std::vector<std::string>{"p%q@x.org"}));
}

TEST_F(ContactsTest, ShareableRule) {
  // The private contact has the higher rank, 15 against 3, so it would lead the shareable result
  // if it were not filtered out.
  contact("open@x.org", "History Name", 1, 0, 1, "", 1);
  contact("private@x.org", "Private", 5, 0, 1, "", std::nullopt);
  sql("UPDATE contacts SET open_name = 'Open Name' WHERE email = 'open@x.org'");
  auto shared = contacts_search_shareable(*db, "", 10);
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->size(), 1u);
  // The shareable search gives open_name, never the name from the full history, which may come
  // from a private account.
  EXPECT_EQ((*shared)[0].name, "Open Name");
  EXPECT_EQ(contacts_search(*db, "", 10)->size(), 2u);

  // Sent from a non-open account: counted, still not shareable.
  ASSERT_TRUE(contacts_record_sent(*db, {{"New One", " NEW@x.org "}}, 50, false));
  EXPECT_EQ(text_of("SELECT coalesce(shareable, 'null') || '|' || coalesce(open_name, 'null') || '|' || name FROM "
                    "contacts WHERE email = 'new@x.org'"),
            "null|null|New One");
  // The same person again, now from an open account: sent goes on from 1 to 2, and only now are
  // shareable and open_name filled in.
  ASSERT_TRUE(contacts_record_sent(*db, {{"New One", "new@x.org"}}, 60, true));
  EXPECT_EQ(text_of("SELECT shareable || '|' || open_name || '|' || sent FROM contacts WHERE email = 'new@x.org'"),
            "1|New One|2");
}

TEST_F(ContactsTest, RecordSentSkipsImplausibleAndUnhides) {
  // Addresses without "@", with two of them, or with a space or comma are skipped without failing
  // the call. A name that merely repeats the address in another case is stored as NULL.
  ASSERT_TRUE(contacts_record_sent(*db,
                                   {{std::nullopt, "no-at-sign"}, {std::nullopt, "a@b@x.org"},
                                    {std::nullopt, "a b@x.org"}, {std::nullopt, "a,b@x.org"},
                                    {"SAME@x.org", "same@x.org"}},
                                   10, true));
  EXPECT_EQ(text_of("SELECT group_concat(email || ':' || coalesce(name, '-')) FROM contacts"), "same@x.org:-");
  ASSERT_TRUE(contact_hide(*db, "same@x.org"));
  // Time 5 is earlier than the stored 10, so last_at stays at 10 while the count still rises and
  // the contact is shown again.
  ASSERT_TRUE(contacts_record_sent(*db, {{std::nullopt, "same@x.org"}}, 5, true));
  EXPECT_EQ(text_of("SELECT hidden || '|' || sent || '|' || last_at FROM contacts"), "0|2|10");
}

TEST_F(ContactsTest, BooksMembership) {
  ASSERT_EQ(*contact_books_set(*db, "carddav:1", {{"Ann Book", "ann@x.org"}, {"Bob", "bob@x.org"}}), 2);
  // An entry without a name adds the book but does not wipe the name given by the first one.
  ASSERT_EQ(*contact_books_set(*db, "carddav:2", {{std::nullopt, "ann@x.org"}}), 1);
  EXPECT_EQ(text_of("SELECT books || '|' || book_name FROM contacts WHERE email = 'ann@x.org'"),
            "carddav:1,carddav:2|Ann Book");
  // This one sent message is what keeps Bob's row once his only book is gone.
  ASSERT_TRUE(contacts_record_sent(*db, {{std::nullopt, "bob@x.org"}}, 1, true));
  // An empty list takes the book away from every contact that had it.
  ASSERT_EQ(*contact_books_set(*db, "carddav:1", {}), 0);
  EXPECT_EQ(text_of("SELECT books || '|' || book_name FROM contacts WHERE email = 'ann@x.org'"),
            "carddav:2|Ann Book");
  // Bob stays (he has mail) but without a book name.
  EXPECT_EQ(text_of("SELECT books || '|' || coalesce(book_name, 'null') FROM contacts WHERE email = 'bob@x.org'"),
            "|null");
  // Ann has neither mail nor a book left, so her row is deleted and only Bob remains.
  ASSERT_EQ(*contact_books_set(*db, "carddav:2", {}), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM contacts"), 1);
}

// Dropping a book from a contact leaves the rest of its books text as it
// was, empty pieces and order included, and only that exact id goes.
TEST_F(ContactsTest, BookRemovalKeepsTheOtherPiecesInTheirOrder) {
  // Removing "b_1" drops its two exact pieces and leaves "", "b2" and "B_1", joined as ",b2,B_1".
  // The second contact's "bX1" would be hit if the id were used as a LIKE pattern.
  sql("INSERT INTO contacts (email, books, book_name, sent) VALUES ('ann@x.org', 'b_1,,b2,b_1,B_1', 'Ann', 1), "
      "('cy@x.org', 'bX1', 'Cy', 1)");
  ASSERT_EQ(*contact_books_set(*db, "b_1", {}), 0);
  EXPECT_EQ(text_of("SELECT books || '|' || book_name FROM contacts WHERE email = 'ann@x.org'"), ",b2,B_1|Ann");
  // An id is matched literally: "_" is no wildcard.
  EXPECT_EQ(text_of("SELECT books || '|' || book_name FROM contacts WHERE email = 'cy@x.org'"), "bX1|Cy");
}

class RebuildTest : public FeaturesTest {
 protected:
  // The base SetUp has to run first, since sql() needs its database. The roles stored here tell
  // the rebuild which folder holds sent mail and which one is spam.
  void SetUp() override {
    FeaturesTest::SetUp();
    sql("INSERT INTO folders_cache (account_id, json, updated_at) VALUES ('a1', ?1, 0)",
        std::string(R"([{"name":"INBOX","role":"inbox"},{"name":"Sent","role":"sent"},)"
                    R"({"name":"Junk","role":"spam"},{"name":"Old","role":"archive"}])"));
  }
};

TEST_F(RebuildTest, CountsBothSidesAndIsStable) {
  add({.folder = "Sent", .uid = 1, .received_at = 100,
       .to_json = R"([{"addr":"Friend@X.org","name":"Friend"}])", .cc_json = R"([{"addr":"colleague@x.org"}])"});
  add({.folder = "Sent", .uid = 2, .received_at = 50, .to_json = R"([{"addr":"Ünal@X.org","name":"Ü"}])",
       .cc_json = R"([{"addr":"ünal@x.org","name":"u"}, {"addr":"ME@example.org"}, {"addr":"no-reply@x.org"}])"});
  add({.uid = 3, .from_addr = "friend@x.org", .from_name = "F", .received_at = 200});
  // Archived mail counts as received like the inbox, so the friend reaches 2; the junk sender
  // below is left out.
  add({.folder = "Old", .uid = 4, .from_addr = "FRIEND@x.org", .received_at = 150});
  add({.folder = "Junk", .uid = 5, .from_addr = "spammer@x.org"});
  // An automatic address is ignored as a sender but kept as a recipient, hence 1/0 for it in the
  // result.
  add({.uid = 6, .from_addr = "No-Reply@x.org"});
  auto n = contacts_rebuild(*db);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 4);
  const std::string q =
      "SELECT group_concat(email || ':' || sent || '/' || received || '/' || coalesce(shareable, 'null'), ' ') "
      "FROM (SELECT * FROM contacts ORDER BY email)";
  const auto first = text_of(q);
  EXPECT_EQ(first, "colleague@x.org:1/0/1 friend@x.org:1/2/1 no-reply@x.org:1/0/1 ünal@x.org:2/0/1");
  EXPECT_EQ(text_of("SELECT last_at FROM contacts WHERE email = 'friend@x.org'"), "200");
  // A second run must give the same figures, so the counts are worked out anew and not added to
  // the stored ones.
  ASSERT_TRUE(contacts_rebuild(*db));
  EXPECT_EQ(text_of(q), first);
}

// The rebuild reads every message row; the pages it read do not stay in the
// connection's page cache after it.
TEST_F(RebuildTest, GivesBackThePagesItRead) {
  const std::string filler(2000, 'x');
  {
    // One transaction around all the inserts spares 2000 separate commits. It belongs to the
    // connection, so it stays open after this guard releases the lock.
    auto g = db->lock();
    ASSERT_TRUE(g->exec("BEGIN"));
  }
  for (int uid = 1; uid <= 2000; ++uid) {
    // The remainder gives 200 different senders for 2000 messages. The filler adds about 4 MB of
    // text, far more than the limit checked at the end.
    add({.uid = uid, .from_addr = "sender" + std::to_string(uid % 200) + "@x.org", .snippet = filler});
  }
  {
    auto g = db->lock();
    ASSERT_TRUE(g->exec("COMMIT"));
  }
  auto cache_bytes = [&] {
    auto g = db->lock();
    int used = 0, high = 0;
    sqlite3_db_status(g->raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0);
    return used;
  };
  auto n = contacts_rebuild(*db);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 200);
  // The earlier rebuild left about 9 MB of pages here.
  EXPECT_LT(cache_bytes(), 512 * 1024);
}

TEST_F(RebuildTest, GoogleOnlyAccountsStayPrivate) {
  // With the fixture's accounts gone, the Google account is the only source of contacts.
  exec("DELETE FROM accounts");
  add_account("g", "me@gmail.com", "oauth", "google");
  add({.account = "g", .uid = 1, .from_addr = "pal@x.org", .from_name = "Pal"});
  ASSERT_TRUE(contacts_rebuild(*db));
  EXPECT_EQ(text_of("SELECT coalesce(shareable, 'null') || '|' || coalesce(open_name, 'null') FROM contacts"),
            "null|null");
  add_account("p", "me@plain.org");
  add({.account = "p", .uid = 2, .from_addr = "pal@x.org", .from_name = "Pal Open"});
  // The same sender has now also written to a plain account, which makes the contact shareable.
  // Its open name comes from that account's message, not from the "Pal" seen by Google.
  ASSERT_TRUE(contacts_rebuild(*db));
  EXPECT_EQ(text_of("SELECT shareable || '|' || open_name FROM contacts"), "1|Pal Open");
}

}  // namespace
}  // namespace kelv::test::features
