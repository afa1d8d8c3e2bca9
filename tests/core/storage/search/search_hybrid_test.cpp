// Search: limits, the query expression, scores and marks, filters, and the
// exact half checked against the sqlcipher command-line tool on the same
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "core/storage/search/search_hybrid.h"
#include "core/storage/db/search_rank.h"
#include "core/storage/search/search_queue.h"
#include "core/storage/search/search_fixture.h"

namespace kelv::core::storage {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;
using test::search::toy_embed;

class HybridSearchTest : public SearchStoreTest {
 protected:
  std::vector<SearchHit> run(SearchQuery q) {
    auto r = messages_search(*db, q, toy_embed);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : std::vector<SearchHit>{};
  }
  static std::vector<std::uint32_t> uids(const std::vector<SearchHit>& hits) {
    std::vector<std::uint32_t> out;
    for (const auto& h : hits) out.push_back(h.item.uid);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(SearchLimits, LimitAndPool) {
  struct Case {
    std::optional<std::uint32_t> limit;
    std::uint32_t effective;
    std::uint32_t pool;
  };
  const Case cases[] = {{std::nullopt, 50, 200}, {0, 1, 40}, {10, 10, 40}, {11, 11, 44}, {200, 200, 800},
                        {1000, 200, 800}};
  for (const auto& c : cases) {
    const auto e = search_effective_limit(c.limit);
    EXPECT_EQ(e, c.effective) << c.limit.value_or(9999);
    EXPECT_EQ(search_pool_size(e), c.pool) << c.limit.value_or(9999);
  }
}

TEST(SearchExpression, QuotedPrefixTermsInOrder) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"budget", "\"budget\"*"},
      {"budget OR report", "\"budget\"* \"OR\"* \"report\"*"},
      {"NOT  near, AND", "\"NOT\"* \"near\"* \"AND\"*"},
      {"x x", "\"x\"* \"x\"*"},
      {"\"quoted\" (paren)*", "\"quoted\"* \"paren\"*"},
      {"crème-brûlée 12€", "\"crème\"* \"brûlée\"* \"12\"*"},
      {"?!.,;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(search_fts_expression(c.in), c.out) << c.in;
}

TEST_F(HybridSearchTest, BlankTextNeverTakesTheLock) {
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    auto g = db->lock();
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto f = std::async(std::launch::async, [&] { return messages_search(*db, {.query = " \t\n\xE3\x80\x80 "}, toy_embed); });
  const bool done = f.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  release.set_value();
  holder.join();
  ASSERT_TRUE(done);
  auto r = f.get();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST_F(HybridSearchTest, ExactHitsScoreFromThreeQuartersToOne) {
  cache({.uid = 1, .subject = "budget", .body_text = "budget budget budget"});
  cache({.uid = 2, .subject = "divers", .body_text = "un mot sur le budget parmi beaucoup d'autres mots ici"});
  cache({.uid = 3, .subject = "budget", .body_text = "budget"});
  cache({.uid = 4, .subject = "vacances", .body_text = "la plage"});
  // Message 4 has a vector, which the search never reads.
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:4", vector_blob("budget")));
  auto hits = run({.query = "budget"});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_FLOAT_EQ(hits.front().score, 1.0f);
  EXPECT_FLOAT_EQ(hits.back().score, 0.75f);
  EXPECT_EQ(hits.back().item.uid, 2u);
  // A word's beginning ranks below whole words: 0.5 to 0.75.
  cache({.uid = 5, .subject = "budgets", .body_text = "x"});
  hits = run({.query = "budget"});
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits.back().item.uid, 5u);
  EXPECT_FLOAT_EQ(hits.back().score, 0.75f);
  EXPECT_EQ(hits.back().matched_by, MatchKind::Fts);
  for (const auto& h : hits) EXPECT_EQ(h.matched_by, MatchKind::Fts);
  // A single hit scores 1; a text without a word finds nothing.
  hits = run({.query = "plage"});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits[0].score, 1.0f);
  EXPECT_TRUE(run({.query = "?!"}).empty());
}

TEST_F(HybridSearchTest, WordsAreRequiredAsPrefixesAndOperatorsAreWords) {
  cache({.uid = 1, .subject = "Budget", .body_text = "report of the organisation"});
  cache({.uid = 2, .subject = "Budget", .body_text = "report"});
  cache({.uid = 3, .subject = "Budget", .body_text = "nothing else"});
  cache({.uid = 4, .subject = "Crème brûlée", .body_text = "recette"});
  struct Case {
    std::string query;
    std::vector<std::uint32_t> uids;
  };
  const Case cases[] = {
      {"budget OR report", {1}},  // OR is a word: "organisation" starts with it
      {"budget report", {1, 2}},
      {"budg rep", {1, 2}},
      {"budget budget", {1, 2, 3}},
      {"budget NOT", {3}},  // NOT is a word: "nothing" starts with it
      {"creme brulee", {4}},
      {"CRÈME", {4}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> got;
    for (const auto& h : run({.query = c.query}))
      if (h.matched_by != MatchKind::Vec) got.push_back(h.item.uid);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.uids) << c.query;
  }
}

TEST_F(HybridSearchTest, FiltersApplyBeforeTheCut) {
  for (std::int64_t u = 1; u <= 50; ++u) cache({.account = "other", .uid = u, .subject = "facture", .body_text = "x"});
  cache({.uid = 1, .subject = "facture", .body_text = "x"});
  cache({.folder = "Archive", .uid = 2, .subject = "facture", .body_text = "x"});
  auto all = run({.query = "facture", .limit = 1});
  EXPECT_EQ(all.size(), 1u);
  // The other account's 50 newer matches do not crowd this account's out.
  auto first = run({.query = "facture", .account_id = "acc", .limit = 1});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].account_id, "acc");
  EXPECT_EQ(run({.query = "facture", .account_id = "", .limit = 200}).size(), 52u);
  auto mine = run({.query = "facture", .account_id = "acc", .limit = 200});
  EXPECT_EQ(uids(mine), (std::vector<std::uint32_t>{1, 2}));
  for (const auto& h : mine) EXPECT_EQ(h.account_id, "acc");
  auto inbox = run({.query = "facture", .account_id = "acc", .folder = "INBOX", .limit = 200});
  EXPECT_EQ(uids(inbox), (std::vector<std::uint32_t>{1}));
  auto none = run({.query = "facture", .account_id = "nobody"});
  EXPECT_TRUE(none.empty());
}

TEST_F(HybridSearchTest, HitCarriesTheListSummary) {
  cache({.uid = 7, .subject = "Réunion", .body_text = "ordre du jour", .from_name = "Ana", .from_addr = "ana@x",
         .received_at = 1700000000});
  exec("UPDATE emails_cache SET thread_refs = '[\"<a@x>\", \"<b@x>\"]', thread_id = 't1'");
  exec("UPDATE emails_cache SET seen = 1, has_attachments = 2, kind = 'notice', uid = 4294967303");
  auto hits = run({.query = "ordre"});
  ASSERT_EQ(hits.size(), 1u);
  const auto& it = hits[0].item;
  EXPECT_EQ(it.uid, 7u);
  EXPECT_EQ(it.folder, "INBOX");
  EXPECT_EQ(it.subject, "Réunion");
  EXPECT_EQ(it.fromName, "Ana");
  EXPECT_EQ(it.receivedAt, 1700000000);
  EXPECT_TRUE(it.seen);
  EXPECT_FALSE(it.flagged);
  EXPECT_TRUE(it.hasAttachments);
  EXPECT_EQ(it.category, "primary");
  EXPECT_EQ(it.kind, "notice");
  EXPECT_EQ(it.references, (std::vector<std::string>{"<a@x>", "<b@x>"}));
  EXPECT_EQ(it.threadId, "t1");
  EXPECT_TRUE(it.labels.empty());
  EXPECT_EQ(it.threadSize, 0u);

  const auto j = search_hit_to_json(hits[0]);
  EXPECT_EQ(j.at("uid"), 7);
  EXPECT_EQ(j.at("subject"), "Réunion");
  EXPECT_EQ(j.at("accountId"), "acc");
  EXPECT_EQ(j.at("matchedBy"), "fts");
  EXPECT_TRUE(j.at("score").is_number());

  // The category follows the precedence of the effective category.
  exec("INSERT INTO category_senders(sender, category, updated_at) VALUES ('ana@x', 'promotions', 0)");
  exec("UPDATE emails_cache SET category_model = 'social'");
  EXPECT_EQ(run({.query = "ordre"})[0].item.category, "promotions");
  exec("UPDATE emails_cache SET category_user = 'updates'");
  EXPECT_EQ(run({.query = "ordre"})[0].item.category, "updates");
}

// Each hit carries its own message's summary and account, whatever the
// order of the message rows against their full-text rows, and a message
// row written again under the same id is read as it is now.
TEST_F(HybridSearchTest, EachHitCarriesItsOwnMessage) {
  const Msg msgs[] = {{.uid = 1, .subject = "devis un"},
                      {.account = "other", .uid = 1, .subject = "devis deux"},
                      {.folder = "Archive", .uid = 3, .subject = "devis trois"},
                      {.account = "other", .uid = 4, .subject = "devis quatre"},
                      {.uid = 5, .subject = "devis cinq"}};
  for (const auto& m : msgs) cache(m, false);
  // The full-text rows in the other order.
  for (auto m = std::rbegin(msgs); m != std::rend(msgs); ++m) {
    auto g = db->lock();
    const auto text = search_row_text(index_source_from_columns(m->subject, std::nullopt, std::nullopt,
                                                                std::nullopt, std::nullopt, std::nullopt,
                                                                std::nullopt, std::nullopt));
    ASSERT_TRUE(search_index_upsert(g.conn(), m->id(), text, 1));
  }
  // The first message's row again, newer than all the others.
  exec("DELETE FROM emails_cache WHERE id = 'acc:INBOX:1'");
  cache({.uid = 1, .subject = "devis un bis"}, false);
  struct Case {
    std::optional<std::string> account;
    std::optional<std::string> folder;
    std::set<std::string> hits;  // account, uid and subject of each
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt,
       {"acc 1 devis un bis", "other 1 devis deux", "acc 3 devis trois", "other 4 devis quatre", "acc 5 devis cinq"}},
      {"acc", std::nullopt, {"acc 1 devis un bis", "acc 3 devis trois", "acc 5 devis cinq"}},
      {"other", std::nullopt, {"other 1 devis deux", "other 4 devis quatre"}},
      {"acc", "Archive", {"acc 3 devis trois"}},
  };
  for (const auto& c : cases) {
    std::set<std::string> got;
    for (const auto& h : run({.query = "devis", .account_id = c.account, .folder = c.folder}))
      got.insert(h.account_id + " " + std::to_string(h.item.uid) + " " + h.item.subject.value_or(""));
    EXPECT_EQ(got, c.hits) << c.account.value_or("-") << " " << c.folder.value_or("-");
  }
}

TEST_F(HybridSearchTest, MessageGoneFromTheCacheIsDropped) {
  cache({.uid = 1, .subject = "budget", .body_text = "x"});
  cache({.uid = 2, .subject = "budget", .body_text = "y"});
  exec("DELETE FROM emails_cache WHERE uid = 2");
  EXPECT_EQ(uids(run({.query = "budget"})), (std::vector<std::uint32_t>{1}));
}

TEST_F(HybridSearchTest, MissingTableIsAnError) {
  cache({.uid = 1, .subject = "budget", .body_text = "x"});
  exec("DROP TABLE emails_fts");
  auto r = messages_search(*db, {.query = "budget"}, toy_embed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
}

// The exact half answers what the same MATCH answers in the sqlcipher tool,
// on the same file: same messages, in the order of the same weighted rank.
TEST_F(HybridSearchTest, FullTextPassEqualsTheCommandLineTool) {
  const char* words[] = {"budget", "réunion", "Crème", "OR",   "and",    "NOT",     "near", "facture",
                         "plage",  "naïve",  "ÉTÉ",   "2027", "report", "rapport", "café", "organisation"};
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 16; };
  for (std::int64_t u = 1; u <= 120; ++u) {
    std::string subject, body;
    for (int i = 0; i < 3; ++i) subject += std::string(words[next()]) + " ";
    for (int i = 0; i < 12; ++i) body += std::string(words[next()]) + (i % 5 == 4 ? ", " : " ");
    cache({.uid = u, .subject = subject, .body_text = body, .from_name = words[next()], .from_addr = "x@y"});
  }
  const std::string queries[] = {"budget",        "bud",          "budget OR",      "NOT near",    "creme",
                                 "CAFÉ rapport",  "ete 2027",     "and and and",    "naive plage", "org",
                                 "facture, NEAR", "zzz",          "r",              "réunion ÉTÉ"};
  for (const auto& q : queries) {
    auto ours = run({.query = q, .limit = 200});
    std::erase_if(ours, [](const SearchHit& h) { return h.matched_by == MatchKind::Vec; });

    // The tool's matches of an expression, best rank first.
    auto tool = [&](const std::string& expr) {
      auto cli = test::store::sqlcipher_cli(
          db_path,
          "SELECT m.cache_id, f.rank FROM (SELECT rowid, bm25(emails_fts, 4.0, 1.0, 2.0) AS rank FROM emails_fts "
          "WHERE emails_fts MATCH '" + expr + "' ORDER BY rank LIMIT 800) f JOIN emails_search_meta m ON m.rowid = "
          "f.rowid ORDER BY f.rank, m.cache_id;",
          test::store::kKey);
      EXPECT_EQ(cli.rc, 0) << q << ": " << cli.err;
      std::vector<std::pair<std::string, double>> out;
      std::istringstream lines(cli.out);
      for (std::string line; std::getline(lines, line);) {
        auto bar = line.find('|');
        EXPECT_NE(bar, std::string::npos) << line;
        if (bar != std::string::npos) out.emplace_back(line.substr(0, bar), std::stod(line.substr(bar + 1)));
      }
      return out;
    };
    const std::string expr = search_fts_expression(q);
    std::string whole_expr = expr;
    std::erase(whole_expr, '*');
    const auto theirs = tool(expr);
    const auto whole = tool(whole_expr);
    std::set<std::string> a, b, w;
    for (const auto& h : ours) a.insert("acc:INBOX:" + std::to_string(h.item.uid));
    for (const auto& [id, rank] : theirs) b.insert(id);
    EXPECT_EQ(a, b) << q << " (" << expr << ")";
    // Whole words score from 0.75, words' beginnings below; within each
    // pass our scores fall as the tool's ranks of that pass rise.
    std::map<std::string, float> score;
    for (const auto& h : ours) score["acc:INBOX:" + std::to_string(h.item.uid)] = h.score;
    for (const auto& [id, rank] : whole) {
      w.insert(id);
      EXPECT_GE(score[id], 0.75f) << q << " " << id;
    }
    for (const auto& pass : {whole, theirs}) {
      const bool prefixes = pass == theirs;
      for (std::size_t i = 1; i < pass.size(); ++i) {
        if (prefixes && (w.contains(pass[i].first) || w.contains(pass[i - 1].first))) continue;
        if (pass[i].second > pass[i - 1].second + 1e-9) {
          EXPECT_LE(score[pass[i].first], score[pass[i - 1].first] + 1e-6f) << q;
        }
      }
    }
  }
}

// kelv_rank is the full-text table's bm25() when it is given each phrase's
// true count of rows, and weighs every phrase alike without them.
TEST_F(HybridSearchTest, RankIsBm25GivenEachPhrasesCount) {
  const char* words[] = {"budget", "réunion", "plage", "facture", "rapport", "café", "mot"};
  std::uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 7; };
  for (std::int64_t u = 1; u <= 80; ++u) {
    std::string subject = words[next()], body;
    for (int i = 0; i < 2 + static_cast<int>(next()); ++i) body += std::string(words[next()]) + " ";
    cache({.uid = u, .subject = subject, .body_text = body, .from_name = words[next()]});
  }
  struct Case {
    std::vector<std::string> phrases;
  };
  const Case cases[] = {{{"\"budget\""}}, {{"\"plage\"", "\"cafe\""}},
                        {{"\"rapport\"", "\"mot\"", "\"facture\""}}, {{"\"budget plage\""}}};
  auto g = db->lock();
  for (const auto& c : cases) {
    std::string expr;
    std::vector<double> counts;
    for (const auto& p : c.phrases) {
      expr += (expr.empty() ? "" : " ") + p;
      auto n = g->prepare("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH ?1");
      ASSERT_TRUE(n);
      ASSERT_TRUE(n->bind(1, p));
      ASSERT_TRUE(*n->step());
      counts.push_back(static_cast<double>(*n->int64(0)));
    }
    const std::string blob = search_rank_hits_blob(counts);
    // With the counts, then without them (NULL).
    for (const bool given : {true, false}) {
      auto st = g->prepare(
          "SELECT bm25(emails_fts, 4.0, 1.0, 2.0), kelv_rank(emails_fts, 4.0, 1.0, 2.0, ?2) "
          "FROM emails_fts WHERE emails_fts MATCH ?1");
      ASSERT_TRUE(st) << st.error().text();
      ASSERT_TRUE(st->bind(1, expr));
      if (given) {
        ASSERT_TRUE(st->bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())));
      }
      for (int rows = 0;; ++rows) {
        auto has = st->step();
        ASSERT_TRUE(has) << has.error().text();
        if (!*has) {
          EXPECT_GT(rows, 0) << expr;
          break;
        }
        const double theirs = *st->real(0), ours = *st->real(1);
        if (given) {
          EXPECT_NEAR(ours, theirs, 1e-9 * std::abs(theirs)) << expr;
        } else if (c.phrases.size() == 1) {
          // One phrase weighed 1 instead of its rarity.
          const double idf = std::log((80 - counts[0] + 0.5) / (counts[0] + 0.5));
          EXPECT_NEAR(ours * (idf > 0 ? idf : 1e-6), theirs, 1e-9 * std::abs(theirs)) << expr;
        } else {
          EXPECT_LT(ours, 0.0) << expr;
        }
      }
    }
  }
}

// Past the sample of a word's newest matches, its count is their share of
// the row numbers they span: exact when the word is spread evenly, so the
// search ranks as bm25() does over more matches than the sample.
TEST_F(HybridSearchTest, CountsPastTheSampleAreEstimatedFromTheirSpread) {
  // "alpha" in every second message (so common that it weighs nearly
  // nothing), "beta" in every fourth; of the messages holding both, those
  // with "beta" twice must come before those with "alpha" twice. Counting
  // only the sample would weigh the two words alike.
  const std::int64_t n = 4 * kSearchRankSample;
  for (std::int64_t u = 1; u <= n; ++u) {
    std::string body = "x";
    if (u % 2 == 0) body += (u % 8 == 0) ? " alpha alpha" : " alpha";
    if (u % 4 == 0) body += (u % 8 == 0) ? " beta" : " beta beta";
    cache({.uid = u, .subject = "s", .body_text = body});
  }
  auto hits = run({.query = "alpha beta", .limit = 200});
  ASSERT_EQ(hits.size(), 200u);
  for (std::size_t i = 0; i < hits.size(); ++i)
    EXPECT_EQ(hits[i].item.uid % 8, i < hits.size() / 2 ? 4u : 0u) << i;
  // The order of bm25() over the same candidates (the newest 200 matches).
  std::map<std::int64_t, double> rank;
  {
    auto g = db->lock();
    auto st = g->prepare(
        "SELECT r.rank, m.cache_id FROM (SELECT rowid, bm25(emails_fts, 4.0, 1.0, 2.0) AS rank FROM emails_fts "
        "WHERE emails_fts MATCH '\"alpha\" \"beta\"' ORDER BY rowid DESC LIMIT 200) r "
        "JOIN emails_search_meta m ON m.rowid = r.rowid");
    ASSERT_TRUE(st) << st.error().text();
    for (;;) {
      auto has = st->step();
      ASSERT_TRUE(has) << has.error().text();
      if (!*has) break;
      const std::string id = *st->text(1);
      rank[std::stoll(id.substr(id.rfind(':') + 1))] = *st->real(0);
    }
  }
  ASSERT_EQ(rank.size(), hits.size());
  for (std::size_t i = 1; i < hits.size(); ++i)
    EXPECT_LE(rank[hits[i - 1].item.uid], rank[hits[i].item.uid] + 1e-9) << i;
}

}  // namespace
}  // namespace kelv::core::storage
