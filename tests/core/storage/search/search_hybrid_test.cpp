// Search: limits, the query expression, the two passes' scores and marks,
// filters that never let other messages crowd a pool, a text without words,
// and the full-text pass checked against the sqlcipher command-line tool on
// the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "core/storage/search/search_hybrid.h"
#include "core/storage/db/vec0.h"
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
  // Stores the toy vector of `text` as the message's vector.
  void vector(const std::string& id, std::string_view text) {
    auto r = search_vector_store(*db, id, vector_blob(text));
    ASSERT_TRUE(r) << id << ": " << r.error().text();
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

TEST_F(HybridSearchTest, ScoresFuseBothPassesAndMarkWhichFoundAHit) {
  cache({.uid = 1, .subject = "budget", .body_text = "budget budget budget"});
  cache({.uid = 2, .subject = "divers", .body_text = "un mot sur le budget parmi beaucoup d'autres mots ici"});
  cache({.uid = 3, .subject = "vacances", .body_text = "la plage"});
  // Full text only: the best rank scores 0.7, the worst 0.7 × 0.5.
  auto hits = run({.query = "budget"});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].item.uid, 1u);
  EXPECT_FLOAT_EQ(hits[0].score, 0.7f);
  EXPECT_FLOAT_EQ(hits[1].score, 0.35f);
  for (const auto& h : hits) EXPECT_EQ(h.matched_by, MatchKind::Fts);
  // A single full-text row scores 0.7.
  hits = run({.query = "plage"});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits[0].score, 0.7f);

  // With vectors: the best rank at distance 0 scores 1 and is found by
  // both; a message found by its vector alone scores 0.3 × its similarity.
  vector("acc:INBOX:1", "budget");
  vector("acc:INBOX:2", "divers");
  vector("acc:INBOX:3", "vacances plage");
  const auto q = toy_embed("budget"), far = toy_embed("vacances plage");
  float d = 0;
  for (std::size_t i = 0; i < q.size(); ++i) d += (q[i] - far[i]) * (q[i] - far[i]);
  const float similarity = std::clamp(1.0f - std::sqrt(d) / 2.0f, 0.0f, 1.0f);
  hits = run({.query = "budget"});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].item.uid, 1u);
  EXPECT_FLOAT_EQ(hits[0].score, 1.0f);
  EXPECT_EQ(hits[0].matched_by, MatchKind::Both);
  const auto& only_vec = hits[1].item.uid == 3 ? hits[1] : hits[2];
  EXPECT_EQ(only_vec.item.uid, 3u);
  EXPECT_EQ(only_vec.matched_by, MatchKind::Vec);
  EXPECT_NEAR(only_vec.score, 0.3f * similarity, 1e-5f);
  EXPECT_EQ(search_hit_to_json(only_vec).at("matchedBy"), "vec");
  EXPECT_EQ(search_hit_to_json(hits[0]).at("matchedBy"), "both");
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i - 1].score, hits[i].score);
  // The limit cuts the ranked list.
  hits = run({.query = "budget", .limit = 1});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].item.uid, 1u);
}

// The vector pass gives the nearest stored vectors, nearest first, each
// with 1 − its Euclidean distance ÷ 2, at most the pool: 40 for a limit of 10.
TEST_F(HybridSearchTest, VectorPassTakesTheNearestPoolOfVectors) {
  const auto q = toy_embed("zebra");
  std::map<std::uint32_t, float> similarity;
  for (std::uint32_t u = 1; u <= 60; ++u) {
    // Each message's text shares the query word with more other words.
    std::string text = "zebra";
    for (std::uint32_t k = 0; k < u; ++k) text += " w" + std::to_string(k);
    cache({.uid = u, .subject = "sujet", .body_text = "corps"});
    vector("acc:INBOX:" + std::to_string(u), text);
    const auto v = toy_embed(text);
    float d = 0;
    for (std::size_t i = 0; i < q.size(); ++i) d += (q[i] - v[i]) * (q[i] - v[i]);
    similarity[u] = std::clamp(1.0f - std::sqrt(d) / 2.0f, 0.0f, 1.0f);
  }
  auto hits = run({.query = "zebra", .limit = 200});
  EXPECT_EQ(hits.size(), 60u);  // a pool of 800
  std::vector<float> nearest;
  for (const auto& [u, sim] : similarity) nearest.push_back(sim);
  std::sort(nearest.begin(), nearest.end(), std::greater<>());
  hits = run({.query = "zebra", .limit = 10});
  ASSERT_EQ(hits.size(), 10u);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].matched_by, MatchKind::Vec);
    EXPECT_NEAR(hits[i].score, 0.3f * similarity[hits[i].item.uid], 1e-5f) << i;
    EXPECT_NEAR(hits[i].score, 0.3f * nearest[i], 1e-5f) << i;
  }
}

// A text made only of punctuation has no word and a zero vector, as near
// to every stored vector as to any other: it finds nothing, rather than
// every message at one same score.
TEST_F(HybridSearchTest, TextWithoutWordsFindsNothing) {
  for (std::uint32_t u = 1; u <= 5; ++u) {
    cache({.uid = u, .subject = "sujet", .body_text = "corps " + std::to_string(u)});
    vector("acc:INBOX:" + std::to_string(u), "corps " + std::to_string(u));
  }
  ASSERT_EQ(run({.query = "corps"}).size(), 5u);
  for (const char* text : {"?!", "...", "— « » ;", "%$#@"}) EXPECT_TRUE(run({.query = text}).empty()) << text;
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
      got.push_back(h.item.uid);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.uids) << c.query;
  }
}

// The filters choose the rows each pass reads: other accounts' messages
// that rank or lie nearer never fill a pool and push out the filtered
// account's own, in either pass.
TEST_F(HybridSearchTest, FiltersNeverLetOtherMessagesCrowdThePools) {
  // Better ranked: the word twice, in a shorter text.
  for (std::int64_t u = 1; u <= 50; ++u) cache({.account = "other", .uid = u, .subject = "facture facture"});
  cache({.uid = 1, .subject = "facture", .body_text = "de ce mois pour le compte"});
  cache({.folder = "Archive", .uid = 2, .subject = "facture", .body_text = "du mois dernier pour le compte"});
  auto all = run({.query = "facture", .limit = 1});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].account_id, "other");
  auto first = run({.query = "facture", .account_id = "acc", .limit = 1});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].account_id, "acc");
  EXPECT_EQ(run({.query = "facture", .account_id = "", .limit = 200}).size(), 52u);
  auto mine = run({.query = "facture", .account_id = "acc", .limit = 200});
  EXPECT_EQ(uids(mine), (std::vector<std::uint32_t>{1, 2}));
  for (const auto& h : mine) EXPECT_EQ(h.account_id, "acc");
  auto inbox = run({.query = "facture", .account_id = "acc", .folder = "INBOX", .limit = 1});
  EXPECT_EQ(uids(inbox), (std::vector<std::uint32_t>{1}));
  auto archive = run({.query = "facture", .folder = "Archive", .limit = 1});
  EXPECT_EQ(uids(archive), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(run({.query = "facture", .account_id = "nobody"}).empty());
}

TEST_F(HybridSearchTest, FiltersNeverLetOtherVectorsCrowdThePool) {
  // Past the table's largest k, so that every way of reading the nearest
  // filtered vectors is taken: the other account's vectors all lie at
  // distance 0, this account's farther.
  const int others = kVecMaxK + 100;
  {
    auto g = db->lock();
    const std::string blob = vector_blob("zebra");
    ASSERT_TRUE(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      KELV_TRY_ASSIGN(auto row, c.prepare(
          "INSERT INTO emails_cache(id, account_id, folder, uid, subject, body_cached_at) "
          "VALUES ('other:INBOX:' || ?1, 'other', 'INBOX', ?1, 'rayures', 1)"));
      KELV_TRY_ASSIGN(auto meta, c.prepare(
          "INSERT INTO emails_search_meta(cache_id, rowid, indexed_at, queued_at) "
          "VALUES ('other:INBOX:' || ?1, 1000000 + ?1, 1, 1)"));
      KELV_TRY_ASSIGN(auto vec, c.prepare("INSERT INTO emails_vec(rowid, embedding) VALUES (?1, ?2)"));
      for (std::int64_t u = 1; u <= others; ++u) {
        for (Stmt* st : {&row, &meta}) {
          (void)st->reset();
          KELV_TRY(st->bind(1, u));
          KELV_TRY(st->run());
        }
        (void)vec.reset();
        KELV_TRY(vec.bind(1, 1000000 + u));
        KELV_TRY(vec.bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())));
        KELV_TRY(vec.run());
      }
      return {};
    }));
  }
  cache({.uid = 1, .subject = "sujet", .body_text = "corps"});
  vector("acc:INBOX:1", "zebra stripes");
  cache({.uid = 2, .subject = "sujet", .body_text = "corps"});
  vector("acc:INBOX:2", "zebra stripes horses savanna");
  cache({.folder = "Archive", .uid = 3, .subject = "sujet", .body_text = "corps"});
  vector("acc:Archive:3", "zebra");
  // A message of another account that left the cache keeps its vector
  // among the nearest: it is counted, never shown.
  exec("DELETE FROM emails_cache WHERE id = 'other:INBOX:7'");
  struct Case {
    std::optional<std::string> account, folder;
    std::uint32_t limit;
    std::vector<std::uint32_t> uids;  // in order
  };
  const Case cases[] = {
      {"acc", std::nullopt, 10, {3, 1, 2}},
      {"acc", std::nullopt, 1, {3}},
      {"acc", "INBOX", 10, {1, 2}},
      {std::nullopt, "Archive", 10, {3}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> got;
    for (const auto& h : run({.query = "zebra", .account_id = c.account, .folder = c.folder, .limit = c.limit})) {
      EXPECT_EQ(h.account_id, "acc");
      EXPECT_EQ(h.matched_by, MatchKind::Vec);
      got.push_back(h.item.uid);
    }
    EXPECT_EQ(got, c.uids) << c.account.value_or("-") << " " << c.folder.value_or("-") << " " << c.limit;
  }
  // Without a filter the nearer vectors crowd the account's farther ones out.
  for (const auto& h : run({.query = "zebra", .limit = 10})) EXPECT_FLOAT_EQ(h.score, 0.3f);
}

TEST_F(HybridSearchTest, HitCarriesTheListSummary) {
  cache({.uid = 7, .subject = "Réunion", .body_text = "ordre du jour", .from_name = "Ana", .from_addr = "ana@x",
         .received_at = 1700000000});
  exec("UPDATE email_threads SET thread_refs = '[\"<a@x>\", \"<b@x>\"]', thread_id = 't1'");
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

// The full-text pass answers what the same MATCH answers in the sqlcipher
// tool, on the same file: same messages, scored in the order of the same
// rank, with or without the account filter (every message is the account's).
// Messages holding every word of the text, the worst-ranked among them
// with a vector far from the text's, against messages holding none of the
// words whose vectors are the text's own: every word-holder comes before
// every vector-only hit, whatever the page size.
TEST_F(HybridSearchTest, EveryMessageHoldingTheWordsOutranksVectorOnlyHits) {
  cache({.uid = 1, .subject = "invoice", .body_text = "invoice invoice invoice"});
  cache({.uid = 2, .subject = "divers", .body_text = "invoice in a long text about the garden, the roses, the weather"});
  vector("acc:INBOX:1", "invoice");
  vector("acc:INBOX:2", "garden roses weather long text");
  for (std::int64_t u = 3; u <= 8; ++u) {
    cache({.uid = u, .subject = "bill " + std::to_string(u), .body_text = "nothing of the word"});
    vector("acc:INBOX:" + std::to_string(u), "invoice");
  }
  for (std::uint32_t limit : {2u, 3u, 8u}) {
    const auto hits = run({.query = "invoice", .limit = limit});
    ASSERT_GE(hits.size(), 2u) << limit;
    EXPECT_EQ(hits[0].item.uid, 1u) << limit;
    EXPECT_EQ(hits[1].item.uid, 2u) << limit;
    EXPECT_NE(hits[1].matched_by, MatchKind::Vec) << limit;
    for (std::size_t i = 2; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].matched_by, MatchKind::Vec) << limit;
      EXPECT_LT(hits[i].score, hits[1].score) << limit;
    }
  }
}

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
    const std::string expr = search_fts_expression(q);
    auto cli = test::store::sqlcipher_cli(
        db_path,
        "SELECT m.cache_id, f.rank FROM (SELECT rowid, rank FROM emails_fts WHERE emails_fts MATCH '" + expr +
            "' ORDER BY rank LIMIT 800) f JOIN emails_search_meta m ON m.rowid = f.rowid ORDER BY f.rank;",
        test::store::kKey);
    ASSERT_EQ(cli.rc, 0) << q << ": " << cli.err;
    std::vector<std::pair<std::string, double>> theirs;
    std::istringstream lines(cli.out);
    for (std::string line; std::getline(lines, line);) {
      auto bar = line.find('|');
      ASSERT_NE(bar, std::string::npos) << line;
      theirs.emplace_back(line.substr(0, bar), std::stod(line.substr(bar + 1)));
    }
    for (const auto& account : {std::optional<std::string>{}, std::optional<std::string>{"acc"}}) {
      const auto ours = run({.query = q, .account_id = account, .limit = 200});
      std::set<std::string> a, b;
      std::map<std::string, float> score;
      for (const auto& h : ours) {
        EXPECT_EQ(h.matched_by, MatchKind::Fts) << q;
        const std::string id = "acc:INBOX:" + std::to_string(h.item.uid);
        a.insert(id);
        score[id] = h.score;
      }
      for (const auto& [id, rank] : theirs) b.insert(id);
      EXPECT_EQ(a, b) << q << " (" << expr << ")";
      // Scores fall as the tool's ranks rise: 0.7 for the best, 0.35 for the worst.
      for (std::size_t i = 1; i < theirs.size(); ++i)
        if (theirs[i].second > theirs[i - 1].second + 1e-9) {
          EXPECT_LE(score[theirs[i].first], score[theirs[i - 1].first] + 1e-6f) << q;
        }
      if (theirs.size() > 1 && theirs.front().second < theirs.back().second - 1e-6) {
        EXPECT_NEAR(score[theirs.front().first], 0.7f, 1e-6f) << q;
        EXPECT_NEAR(score[theirs.back().first], 0.35f, 1e-6f) << q;
      }
    }
  }
}

}  // namespace
}  // namespace kelv::core::storage
