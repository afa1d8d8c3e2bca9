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

// The terms table gets every kept token of the rows once, whatever the
// rows repeat: words of four to forty characters in the table's own form,
// digits only and shorter or longer words left out. Thousands of words that
// differ by one letter, spread over many rows and repeated, make the
// remembered terms grow several times on the way.
TEST_F(SearchIndexTest, TermsTableHoldsEveryKeptWordOnce) {
  struct Case {
    std::string word;
    std::optional<std::string> term;  // as the table holds it, none when left out
  };
  const Case cases[] = {
      {"abc", std::nullopt},
      {"abcd", "abcd"},
      {"1234", std::nullopt},
      {"2027x", "2027x"},
      {"Éléphant", "elephant"},
      {"été", std::nullopt},
      {"ÉTÉS", "etes"},
      {std::string(40, 'q'), std::string(40, 'q')},
      {std::string(41, 'r'), std::nullopt},
  };
  std::set<std::string> expected;
  std::string odd_words;
  for (const auto& c : cases) {
    odd_words += c.word + " ";
    if (c.term) expected.insert(*c.term);
  }
  // Words "moaaa", "moaab", ...: 5,000 of them, 250 per row, each row
  // repeating the 50 words before its own.
  auto word = [](int i) {
    std::string w = "mo";
    for (int d = 0; d < 3; ++d, i /= 26) w += static_cast<char>('a' + i % 26);
    return w;
  };
  constexpr int kRows = 20, kPerRow = 250;
  for (int r = 0; r < kRows; ++r) {
    std::string body;
    for (int i = std::max(0, r * kPerRow - 50); i < (r + 1) * kPerRow; ++i) {
      body += word(i) + " ";
      expected.insert(word(i));
    }
    const std::string id = "a:INBOX:" + std::to_string(100 + r);
    ASSERT_TRUE(upsert(id, r == 0 ? std::optional<std::string>(odd_words) : std::nullopt, body, "", r));
  }
  std::set<std::string> held;
  {
    auto g = db->lock();
    auto st = g->prepare("SELECT term FROM emails_search_terms");
    ASSERT_TRUE(st);
    for (;;) {
      auto more = st->step();
      ASSERT_TRUE(more);
      if (!*more) break;
      held.insert(*st->text(0));
    }
  }
  EXPECT_EQ(held, expected);
}

std::set<std::string> terms_held(CacheDb& db) {
  std::set<std::string> held;
  auto g = db.lock();
  auto st = g->prepare("SELECT term FROM emails_search_terms");
  EXPECT_TRUE(st);
  while (st && *st->step()) held.insert(*st->text(0));
  return held;
}

// The words of a write that is rolled back leave the terms table with it;
// the next message holding them writes them again, whether the row's own
// write failed or the caller gave up the transaction after it.
TEST_F(SearchIndexTest, WordsOfARolledBackWriteAreWrittenAgain) {
  struct Case {
    const char* word;
    bool row_fails;  // else the transaction fails after the row was written
  };
  const Case cases[] = {{"premiermot", true}, {"secondmot", false}};
  int uid = 10;
  for (const auto& c : cases) {
    if (c.row_fails) exec("CREATE TRIGGER no_meta BEFORE INSERT ON emails_search_meta BEGIN SELECT RAISE(ABORT, 'refus'); END");
    {
      auto g = db->lock();
      auto r = with_immediate_transaction(g.conn(), [&](Connection& conn) -> Result<void> {
        auto w = search_index_upsert(conn, "a:INBOX:" + std::to_string(uid++), SearchRowText{"", c.word, ""}, 1);
        if (!w) return w;
        return fail(CoreError::invalid("abandon"));
      });
      ASSERT_FALSE(r) << c.word;
    }
    if (c.row_fails) exec("DROP TRIGGER no_meta");
    EXPECT_FALSE(terms_held(*db).contains(c.word)) << c.word;
    ASSERT_TRUE(upsert("a:INBOX:" + std::to_string(uid++), std::nullopt, c.word, "", 2)) << c.word;
    EXPECT_TRUE(terms_held(*db).contains(c.word)) << c.word;
  }
}

// A connection opened without the tokenizer layer (another program's, or
// one made by hand) still fills the terms table: the row's texts are then
// tokenized apart, into the same words the layer hears.
TEST_F(SearchIndexTest, ConnectionWithoutTheLayerStillKeepsTheWords) {
  auto plain = Connection::open(db_path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(plain) << plain.error().text();
  ASSERT_TRUE(db_apply_key(*plain, test::store::kKey));
  ASSERT_TRUE(with_immediate_transaction(*plain, [](Connection& c) {
    return search_index_upsert(c, "a:INBOX:30", SearchRowText{"Réunion", "Trimestre budgétaire", "Zoé zoe@example.org"},
                               1);
  }));
  EXPECT_EQ(terms_held(*db), (std::set<std::string>{"reunion", "trimestre", "budgetaire", "example"}));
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
