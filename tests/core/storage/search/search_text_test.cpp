// What the search finds in the texts of stored messages: plain bodies, the
// visible text of HTML bodies (never their hidden text), recipients and
// attachment names; misspelt words found through the message vectors, after
// what the words find. Also the visible-text reader of HTML and
// the start-up rewrite of rows written by an older form of the row text.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text/index_text.h"
#include "core/search/hashed.h"
#include "core/search/indexer.h"
#include "core/storage/cache/search_backfill.h"
#include "core/storage/search/search_fixture.h"
#include "core/storage/search/search_hybrid.h"
#include "core/storage/search/search_queue.h"
#include "core/storage/db/search_index.h"

namespace kelv::core::storage {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;

TEST(HtmlVisibleText, DropsWhatTheReaderDoesNotShow) {
  struct Case {
    std::string html;
    std::string text;
  };
  const Case cases[] = {
      {"<p>Bonjour <b>le</b> monde</p>", "Bonjour le monde"},
      {"<p>ordon<b>nanceur</b></p><p>suite</p>", "ordonnanceur suite"},
      {"<html><head><title>Titre</title><style>p{}</style></head><body>Corps</body></html>", "Corps"},
      {"<head><meta charset=utf-8>jamais<body>vu", "vu"},
      {"a<script>var x = '</p>';</script>b", "a b"},
      {"<div style=\"display: none\">cache</div>vu", "vu"},
      {"<div style='DISPLAY:NONE !important'>cache</div>vu", "vu"},
      {"<span style=\"visibility:hidden\">cache</span>vu", "vu"},
      {"<div hidden>cache</div>vu", "vu"},
      {"<div style=\"font-size:0px;line-height:0\">cache</div>vu", "vu"},
      {"<div style=\"max-height:0;overflow:hidden\">cache</div>vu", "vu"},
      {"<div style=\"line-height:0\">vu</div>", "vu"},
      {"<div style=\"height:0\">vu</div>", "vu"},
      {"<div style=\"opacity:0.5\">vu</div>", "vu"},
      {"<div style=\"display:none\"><div><p>cache</p></div>encore</div>vu", "vu"},
      {"<p style=\"display:none\">cache<p>vu", "vu"},
      {"<!-- note --><!DOCTYPE html>vu", "vu"},
      {"1 &lt; 2 &amp; <i>caf&eacute;</i> &#233;t&#xE9;", "1 < 2 & café été"},
      {"x < y et z>", "x < y et z>"},
      {"<img alt=\"image\" src=x>texte<br/>ligne", "texte ligne"},
      {"<div title=\"a>b\">vu</div>", "vu"},
      {"<div style=\"display:none", ""},
      // Rules of the style sheets.
      {"<style>.pre{display:none}</style><div class=\"pre\">cache</div>vu", "vu"},
      {"<style>.a { color: red } .b, .pre { DISPLAY : NONE }</style><p class='x PRE'>cache</p><p class=a>vu</p>",
       "vu"},
      {"<style>/* .pre{display:none} */ .x{}</style><div class=pre>vu</div>", "vu"},
      {"<style>div.pre{visibility:hidden}</style><span class=pre>vu</span><div class=pre>cache</div>", "vu"},
      {"<style>.a.b{display:none}</style><i class=a>vu</i><i class='b a'>cache</i>", "vu"},
      {"<style>#bait{font-size:0}</style><p id=bait>cache</p><p id=other>vu</p>", "vu"},
      {"<style>.pre{max-height:0;overflow:hidden}</style><div class=pre>cache</div>vu", "vu"},
      {"<style>.pre{display:none}.pre{display:block}</style><div class=pre>vu</div>", "vu"},
      {"<style>.pre{display:none}</style><div class=pre style=\"display:block\">vu</div>", "vu"},
      {"<style>@media (max-width:600px){.m{display:none}} .d{display:none}</style><p class=m>vu</p><p class=d>cache</p>",
       "vu"},
      {"<style>.box .pre{display:none} .pre:hover{display:none} [hidden]{display:none}</style><p class=pre>vu</p>", "vu"},
      {"<div class=pre>cache</div>vu<style>.pre{display:none}</style>", "vu"},
      {"<style>.pre{display:none}</style><div class=pre><p>cache <b>encore</b></p></div>vu", "vu"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::text::html_visible_text(c.html), c.text) << c.html;
}

// A style sheet past the bound of its reading counts as absent from there
// on; the rules read before it still hold.
TEST(HtmlVisibleText, LongStyleSheetsAreReadToTheirBound) {
  std::string filler;
  while (filler.size() < 300 * 1024) filler += ".f{color:red}";
  const std::string html = "<style>.early{display:none}" + filler + ".late{display:none}</style>"
                           "<p class=early>cache</p><p class=late>vu</p>";
  EXPECT_EQ(base::text::html_visible_text(html), "vu");
}

TEST(HtmlVisibleText, DeepNestingStaysBounded) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div>";
  html += "fond";
  EXPECT_EQ(base::text::html_visible_text(html), "fond");
  std::string hidden = "<div style=\"display:none\">" + html + "</div>vu";
  EXPECT_EQ(base::text::html_visible_text(hidden), "");  // the outer element never closes
}

class SearchTextTest : public SearchStoreTest {
 protected:
  std::vector<SearchHit> run(const std::string& query) {
    auto r = messages_search(*db, {.query = query, .limit = 50}, search::embed_text_hashed);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : std::vector<SearchHit>{};
  }
  // Gives every queued message its vector, as the indexer does.
  void index_vectors() {
    for (;;) {
      auto batch = search_pending_batch(*db, 64);
      ASSERT_TRUE(batch) << batch.error().text();
      if (batch->empty()) return;
      for (const auto& row : *batch) ASSERT_TRUE(search::index_message(*db, row)) << row.cache_id;
    }
  }
  static std::vector<std::uint32_t> uids_of(const std::vector<SearchHit>& hits, MatchKind kind) {
    std::vector<std::uint32_t> out;
    for (const auto& h : hits)
      if (h.matched_by == kind) out.push_back(h.item.uid);
    std::sort(out.begin(), out.end());
    return out;
  }
  void cache_table() {
    cache({.uid = 1, .subject = "Compte rendu", .body_text = "Le noyau planifie les processus.",
           .from_name = "Ana Lopez", .from_addr = "ana@example.org"});
    cache({.uid = 2, .subject = "Lettre d'information", .body_html = "<p>Le nouvel <b>ordonnanceur</b> arrive.</p>",
           .from_addr = "news@example.net"});
    cache({.uid = 3, .subject = "Nouveautés", .body_text = "Voir la version en ligne.",
           .body_html = "<p>Version en ligne : le <i>Clavier</i> mécanique.</p>", .from_addr = "shop@example.net"});
    cache({.uid = 4, .subject = "Promotion",
           .body_html = "<div style=\"display:none;max-height:0\">prixcache secret</div><p>Offre visible</p>"
                        "<script>scriptmot()</script><span hidden>attributcache</span>",
           .from_addr = "promo@example.net"});
    cache({.uid = 5, .subject = "Documents", .body_text = "Voici les pièces.", .from_addr = "bob@example.org",
           .to_json = R"([{"name":"Chloé Martin","addr":"chloe@example.com"}])",
           .attachments_json = R"([{"name":"facture-2027.pdf","mime":"application/pdf","size":10}])"});
    cache({.uid = 6, .subject = "Planification", .body_text = "Réunion sur l'ordonnancement des tâches.",
           .from_addr = "ana@example.org"});
    cache({.uid = 7, .subject = "Enquête", .body_text = "Un suspect est parti.", .from_addr = "police@example.org"});
    cache({.uid = 8, .subject = "Soldes",
           .body_html = "<style>.preheader{display:none!important}</style><div class=preheader>appatclasse</div>"
                        "<p>Rabais partout</p>",
           .from_addr = "promo@example.net"});
    cache({.uid = 9, .subject = "Concert", .body_text = "Symphonie de Dvořák ce soir."});
    cache({.uid = 10, .subject = "Lecture", .body_text = "Le livre de Dvorkin."});
    cache({.uid = 11, .subject = "Crash report", .body_text = "The daemon segfaulted twice: a remarkable bug."});
  }
};

TEST_F(SearchTextTest, EachQueryFindsExactlyItsMessages) {
  cache_table();
  index_vectors();
  struct Case {
    std::string query;
    std::vector<std::uint32_t> by_words;  // found by the full-text pass
    std::optional<std::uint32_t> first = std::nullopt;
  };
  const Case cases[] = {
      {"ordonnanceur", {2}, 2},          // a word of the HTML-only body
      {"Clavier", {3}, 3},               // HTML part differs from the plain one
      {"clavier mecanique", {3}, 3},     // case and accents folded
      {"version ligne", {3}, 3},         // in both parts
      {"offre visible", {4}, 4},
      {"prixcache", {}},                 // hidden by an inline style
      {"secret", {}},
      {"attributcache", {}},             // hidden attribute
      {"scriptmot", {}},                 // script
      {"appatclasse", {}},               // hidden by a class rule of a style sheet
      {"rabais", {8}, 8},
      {"facture", {5}, 5},               // attachment name
      {"2027", {5}, 5},
      {"chloe", {5}, 5},                 // recipient name, accent folded
      {"chloe@example.com", {5}, 5},     // recipient address
      {"ana", {1, 6}},                   // sender
      {"ordonnan", {2, 6}},              // a word's beginning
      {"dvor", {9, 10}},                 // every script's accents folded, as the index folds them
      {"dvora", {9}, 9},
      {"dvořák", {9}, 9},
      {"zorglub", {}},                   // no message holds it
      {"noyau zorglub", {}},             // every word is required by the full-text pass
      {"segfault", {11}, 11},            // a word's beginning: segfaulted
      {"symphonie dvorak", {9}, 9},
  };
  for (const auto& c : cases) {
    const auto hits = run(c.query);
    std::vector<std::uint32_t> by_words;
    for (const auto& h : hits)
      if (h.matched_by != MatchKind::Vec) by_words.push_back(h.item.uid);
    std::sort(by_words.begin(), by_words.end());
    EXPECT_EQ(by_words, c.by_words) << c.query;
    if (c.first) {
      ASSERT_FALSE(hits.empty()) << c.query;
      EXPECT_EQ(hits[0].item.uid, *c.first) << c.query;
    }
  }
}

// A beginning shared by many words finds every message holding one.
TEST_F(SearchTextTest, ABeginningOfManyWordsFindsThemAll) {
  const int n = 70;
  for (int u = 1; u <= n; ++u) cache({.uid = u, .subject = "s", .body_text = "zeta" + std::to_string(u) + "x"});
  cache({.uid = n + 1, .subject = "s", .body_text = "zetb"});
  auto hits = messages_search(*db, {.query = "zeta", .limit = 200}, search::embed_text_hashed);
  ASSERT_TRUE(hits) << hits.error().text();
  EXPECT_EQ(uids_of(*hits, MatchKind::Fts).size(), static_cast<std::size_t>(n));
  hits = messages_search(*db, {.query = "zeta1", .limit = 200}, search::embed_text_hashed);
  ASSERT_TRUE(hits);
  EXPECT_EQ(uids_of(*hits, MatchKind::Fts),
            (std::vector<std::uint32_t>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

// A misspelt or inflected word reaches the messages of the word it stands
// for through their vectors, ahead of unrelated mail, with or without the
// account filter; the message that holds the typed spelling itself is
// found by both passes and comes first.
TEST_F(SearchTextTest, MisspeltWordsReachTheirMessagesThroughTheVectors) {
  cache({.uid = 1, .subject = "ordonnanceur", .body_text = "x"});
  cache({.uid = 2, .subject = "ordonnanceurs", .body_text = "x"});
  cache({.uid = 3, .subject = "ordonanceur", .body_text = "x"});  // the misspelling itself
  cache({.uid = 4, .subject = "Quarterly budget forecast", .body_text = "x"});
  cache({.uid = 5, .subject = "Vacances", .body_text = "la plage"});
  cache({.uid = 6, .subject = "Réunion", .body_text = "ordre du jour"});
  index_vectors();
  for (const auto& account : {std::optional<std::string>{}, std::optional<std::string>{"acc"}}) {
    auto hits = messages_search(*db, {.query = "ordonanceur", .account_id = account}, search::embed_text_hashed);
    ASSERT_TRUE(hits) << hits.error().text();
    ASSERT_GE(hits->size(), 3u);
    EXPECT_EQ((*hits)[0].item.uid, 3u);
    EXPECT_EQ((*hits)[0].matched_by, MatchKind::Both);
    EXPECT_GT((*hits)[0].score, 0.7f);
    std::vector<std::uint32_t> next = {(*hits)[1].item.uid, (*hits)[2].item.uid};
    std::sort(next.begin(), next.end());
    EXPECT_EQ(next, (std::vector<std::uint32_t>{1, 2}));
    for (std::size_t i = 1; i < hits->size(); ++i) {
      EXPECT_EQ((*hits)[i].matched_by, MatchKind::Vec);
      EXPECT_LT((*hits)[i].score, 0.3f);
    }
    hits = messages_search(*db, {.query = "forecasts budgets", .account_id = account}, search::embed_text_hashed);
    ASSERT_TRUE(hits);
    ASSERT_FALSE(hits->empty());
    EXPECT_EQ((*hits)[0].item.uid, 4u);
    EXPECT_EQ((*hits)[0].matched_by, MatchKind::Vec);
  }
}

TEST_F(SearchTextTest, RowsOfTheOlderTextAreRewrittenOnce) {
  cache({.uid = 1, .subject = "Lettre", .body_text = "Résumé", .body_html = "<p>Résumé du <b>ordonnanceur</b></p>"},
        false);
  cache({.uid = 2, .subject = "Autre", .body_text = "rien"}, false);
  // Rows as the older text made them: the plain body only, no version kept.
  {
    auto g = db->lock();
    ASSERT_TRUE(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      if (auto r = search_index_upsert(c, "acc:INBOX:1", SearchRowText{"Lettre", "Résumé", ""}, 5); !r) return r;
      return search_index_upsert(c, "acc:INBOX:2", SearchRowText{"Autre", "rien", ""}, 5);
    }));
  }
  exec("UPDATE emails_search_meta SET indexed_at = 9");
  EXPECT_TRUE(run("ordonnanceur").empty());
  // The start-up backfill leaves them to the rewrite, which walks them in
  // batches and counts its progress.
  db_set_index_signal(*db, std::make_shared<shim::WakeSignal>());
  register_index_counter(*db, std::make_shared<IndexCounter>());
  auto counter = db->index_counter();
  ASSERT_TRUE(counter);
  EXPECT_EQ(*search_index_backfill(*db), 0u);
  auto more = search_rewrite_step(*db);
  ASSERT_TRUE(more) << more.error().text();
  EXPECT_TRUE(*more);
  EXPECT_EQ(counter->rewrite_total.load(), 2u);
  EXPECT_EQ(counter->rewrite_done.load(), 2u);
  EXPECT_EQ(uids_of(run("ordonnanceur"), MatchKind::Fts), (std::vector<std::uint32_t>{1}));
  EXPECT_FALSE(*search_rewrite_step(*db));
  EXPECT_EQ(counter->rewrite_total.load(), 0u);
  // Vectors and queue state stay; a later start rewrites nothing.
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta WHERE indexed_at = 9"), 2);
  EXPECT_FALSE(*search_rewrite_step(*db));
  // A message cached without a row gets one, with the new text.
  cache({.uid = 3, .subject = "Neuf", .body_html = "<p>clavier</p>"}, false);
  EXPECT_EQ(*search_index_backfill(*db), 1u);
  EXPECT_FALSE(*search_rewrite_step(*db));
  EXPECT_EQ(uids_of(run("clavier"), MatchKind::Fts), (std::vector<std::uint32_t>{3}));
}

// The plans of the passes under a filter: the full-text pass walks the
// full-text index's matches and reaches each one's link row and message by
// their keys; the measuring of every filtered vector walks the link rows,
// never the message table with its bodies, and reads each vector by its row.
TEST_F(SearchTextTest, FilteredPassesReadThroughTheirKeys) {
  cache_table();
  for (const char* sql : {kSearchFtsSql, kSearchFtsFilteredSql, kSearchVecFilteredSql}) {
    auto g = db->lock();
    auto st = g->prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
    ASSERT_TRUE(st) << st.error().text();
    std::string plan;
    for (;;) {
      auto has = st->step();
      ASSERT_TRUE(has);
      if (!*has) break;
      plan += *st->text(3) + "\n";
    }
    EXPECT_EQ(plan.find("SCAN c"), std::string::npos) << plan;
    EXPECT_NE(plan.find("SEARCH c USING INDEX"), std::string::npos) << plan;
    if (sql == kSearchVecFilteredSql) {
      EXPECT_NE(plan.find("SCAN v VIRTUAL TABLE INDEX 2:"), std::string::npos) << plan;
    } else {
      EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << plan;
      EXPECT_EQ(plan.find("SCAN m"), std::string::npos) << plan;
    }
  }
}

}  // namespace
}  // namespace kelv::core::storage
