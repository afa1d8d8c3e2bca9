// The full-text row writer: first index, re-index under the same row
// number, empty texts, a failing row lookup, and the prefix indexes a table
// made before them gets at open.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include <sqlite3.h>

#include "core/storage/db/search_index.h"
#include "core/storage/search/search_fixture.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::core::storage {
namespace {

using test::search::SearchStoreTest;
using test::store::StoreTest;

class SearchIndexTest : public StoreTest {
 protected:
  Result<void> upsert(std::string_view id, std::optional<std::string> subject, std::optional<std::string> body,
                      std::string_view from, std::int64_t at) {
    auto g = db->lock();
    return with_immediate_transaction(g.conn(), [&](Connection& c) {
      return search_index_upsert(
          c, id, SearchRowText{search_subject_text(subject), body.value_or(std::string()), std::string(from)}, at);
    });
  }
  std::int64_t rowid_of(const std::string& id) {
    return scalar("SELECT rowid FROM emails_search_meta WHERE cache_id = '" + id + "'");
  }
  std::int64_t hits(const std::string& match) {
    return scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH '" + match + "'");
  }
};

TEST(SearchSubjectText, SearchFormOfTheSubject) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"[team] Re: Budget", "[team] Budget"},
      {"RE: Fwd: Budget", "Budget"},
      {"Budget", "Budget"},
  };
  for (const auto& c : cases) EXPECT_EQ(search_subject_text(c.in), c.out) << c.in.value_or("<none>");
}

TEST_F(SearchIndexTest, FirstIndexThenReindexKeepsTheRowNumber) {
  ASSERT_TRUE(upsert("a:INBOX:1", "Re: Budget 2027", "premier texte", "Alice alice@example.org", 100));
  ASSERT_TRUE(upsert("a:INBOX:2", "Autre", "rien", "Bob", 101));
  const auto r1 = rowid_of("a:INBOX:1");
  exec("UPDATE emails_search_meta SET indexed_at = 150");

  ASSERT_TRUE(upsert("a:INBOX:1", "Re: Budget 2028", "second texte", "Alice alice@example.org", 200));
  EXPECT_EQ(rowid_of("a:INBOX:1"), r1);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 2);
  EXPECT_EQ(scalar("SELECT indexed_at IS NULL FROM emails_search_meta WHERE cache_id = 'a:INBOX:1'"), 1);
  EXPECT_EQ(scalar("SELECT queued_at FROM emails_search_meta WHERE cache_id = 'a:INBOX:1'"), 200);
  EXPECT_EQ(scalar("SELECT indexed_at FROM emails_search_meta WHERE cache_id = 'a:INBOX:2'"), 150);
  // The old words are gone, the new ones answer under the same row number.
  EXPECT_EQ(hits("premier"), 0);
  EXPECT_EQ(hits("2027"), 0);
  EXPECT_EQ(scalar("SELECT rowid FROM emails_fts WHERE emails_fts MATCH 'second'"), r1);
  EXPECT_EQ(hits("subject:budget"), 1);
  EXPECT_EQ(hits("subject:re"), 0);  // the reply prefix is not indexed
  EXPECT_EQ(hits("from_text:alice"), 1);
}

TEST_F(SearchIndexTest, MessageWithoutSubjectOrBodyStillGetsARow) {
  ASSERT_TRUE(upsert("a:INBOX:3", std::nullopt, std::nullopt, "carol@example.org", 5));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta WHERE cache_id = 'a:INBOX:3' AND indexed_at IS NULL"), 1);
  EXPECT_EQ(hits("from_text:carol"), 1);
  EXPECT_EQ(hits("subject:carol OR body:carol"), 0);
}

TEST_F(SearchIndexTest, AccentsAreFoldedByTheTokenizer) {
  ASSERT_TRUE(upsert("a:INBOX:4", "Crème brûlée", "Café", "Émile", 5));
  EXPECT_EQ(hits("creme"), 1);
  EXPECT_EQ(hits("cafe"), 1);
  EXPECT_EQ(hits("emile"), 1);
}

TEST_F(SearchIndexTest, FailingLookupIsAnErrorNotANewRow) {
  ASSERT_TRUE(upsert("a:INBOX:5", "Un", "deux", "x", 1));
  // The lookup statement prepares but fails while stepping.
  exec("ALTER TABLE emails_search_meta RENAME TO meta_saved;"
       "CREATE VIEW emails_search_meta AS SELECT cache_id, rowid, indexed_at, queued_at FROM meta_saved"
       " WHERE abs(-9223372036854775807 - 1) > 0");
  auto r = upsert("a:INBOX:5", "Un", "trois", "x", 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Database) << r.error().text();
  EXPECT_EQ(hits("deux"), 1);
  EXPECT_EQ(hits("trois"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM meta_saved"), 1);
}

TEST_F(SearchIndexTest, FailingWriteIsReturnedAndRolledBack) {
  exec("CREATE TRIGGER no_meta BEFORE INSERT ON emails_search_meta BEGIN SELECT RAISE(ABORT, 'refus'); END");
  auto r = upsert("a:INBOX:6", "Sujet", "corps", "x", 1);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("refus"), std::string::npos);
  EXPECT_EQ(hits("corps"), 0);
}

// The index's leaves fit in one page of the encrypted file: a row of a
// 4096-byte page that keeps 80 bytes for the cipher holds at most 3978
// bytes, and a longer leaf would take a second (overflow) page each.
TEST_F(SearchIndexTest, FullTextLeavesFitInOnePage) {
  {
    auto g = db->lock();
    ASSERT_TRUE(with_immediate_transaction(g.conn(), [](Connection& c) -> Result<void> {
      for (int r = 0; r < 300; ++r) {
        std::string body;
        for (int w = 0; w < 200; ++w) body += "mot" + std::to_string(r * 200 + w) + "x ";
        if (auto u = search_index_upsert(c, "a:INBOX:" + std::to_string(1000 + r), SearchRowText{"", body, ""}, 1); !u)
          return u;
      }
      return {};
    }));
  }
  EXPECT_GT(scalar("SELECT count(*) FROM emails_fts_data WHERE length(block) > 3000"), 10);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts_data WHERE length(block) > 3978"), 0);
}

// A database whose full-text table predates the prefix indexes: at open the
// table is made again with them and every message answers the same queries
// under the same row number, its queue state untouched.
TEST_F(SearchStoreTest, OldFullTextTableGetsPrefixIndexesAtOpen) {
  using test::search::Msg;
  const Msg messages[] = {
      {.uid = 1, .subject = "Re: Budget 2027", .body_text = "premier texte du budget", .from_name = "Alice",
       .from_addr = "alice@example.org"},
      {.uid = 2, .subject = "Plan", .body_text = "budgétaire et bureau", .from_name = "Bob"},
      {.uid = 3, .subject = std::nullopt, .body_text = "sans objet", .from_addr = "carl@example.org"},
      {.uid = 4, .subject = "Bulletin", .body_html = "<p>Bureau <b>fermé</b></p>", .from_name = "Dora"},
  };
  exec("DROP TABLE emails_fts");
  exec("CREATE VIRTUAL TABLE emails_fts USING fts5(subject, body, from_text, "
       "tokenize = 'unicode61 remove_diacritics 2', content = '', contentless_delete = 1)");
  for (const auto& m : messages) cache(m);
  exec("UPDATE emails_search_meta SET indexed_at = 5 WHERE cache_id = 'acc:INBOX:2'");
  const std::string queries[] = {"\"bu\"*", "\"bud\"*", "\"bure\"*", "budget", "\"ali\"*", "subject:plan",
                                 "from_text:carl", "\"objet\"*", "\"ferm\"*"};
  auto answers = [&] {
    std::vector<std::vector<std::int64_t>> out;
    auto g = db->lock();
    for (const auto& q : queries) {
      auto st = g->prepare("SELECT rowid FROM emails_fts WHERE emails_fts MATCH ?1 ORDER BY rowid");
      EXPECT_TRUE(st);
      EXPECT_TRUE(st->bind(1, q));
      std::vector<std::int64_t> rows;
      while (*st->step()) rows.push_back(*st->int64(0));
      out.push_back(std::move(rows));
    }
    return out;
  };
  const auto before = answers();
  ASSERT_EQ(before[1].size(), 2u);  // budget, budgétaire

  db.reset();
  db = test::store::open_db(db_path);
  ASSERT_TRUE(db);
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'emails_fts' AND sql LIKE '%prefix%'"), 1);
  EXPECT_EQ(answers(), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 4);
  EXPECT_EQ(scalar("SELECT indexed_at FROM emails_search_meta WHERE cache_id = 'acc:INBOX:2'"), 5);
  // A second open finds nothing to do.
  db.reset();
  db = test::store::open_db(db_path);
  ASSERT_TRUE(db);
  EXPECT_EQ(answers(), before);
}

}  // namespace
}  // namespace kelv::core::storage
