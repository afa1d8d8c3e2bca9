// The search measured on labelled queries: a small mailbox in three
// languages (tests/data/search/labelled_mail.tsv) with queries whose wanted
// messages are labelled by hand (labelled_queries.tsv), among them the
// first-run tour's misspelt example in its three languages. The mailbox is
// stored and indexed as the program indexes it (the full-text row, then the
// indexer's hashed vector), and searched as the message list searches
// (its account, 80 hits). For the first 10 hits of each query: precision
// (the share of them that are wanted) and recall (the share of the wanted
// messages among them), printed per kind of query with the share of
// queries whose first hit is wanted. The vector pass always fills the page
// with the nearest vectors, so precision of the first ten cannot pass the
// share of wanted messages in ten. The floors checked are what the two
// passes give on this mailbox: correct words find every wanted message and
// put one first; misspelt words still reach theirs through the vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/search/hashed.h"
#include "core/search/indexer.h"
#include "core/storage/search/search_fixture.h"
#include "core/storage/search/search_hybrid.h"
#include "core/storage/search/search_queue.h"
#include "support/temp_dir.h"

namespace kelv::core::storage {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;

std::vector<std::vector<std::string>> read_table(const std::string& name) {
  std::ifstream in(test::test_data("search/" + name));
  EXPECT_TRUE(in) << name;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, '\t');) cols.push_back(f);
    rows.push_back(std::move(cols));
  }
  return rows;
}

struct Figures {
  double precision = 0, recall = 0, first = 0;
  int queries = 0;
};

// The floors of each kind of query: recall of the first ten hits, and the
// share of queries whose first hit is wanted.
struct Floor {
  double recall, first;
};
const std::map<std::string, Floor> kFloors = {
    {"word", {1.0, 1.0}},
    {"typo", {1.0, 0.8}},
    {"tour", {0.8, 0.6}},
};

class SearchLabelledTest : public SearchStoreTest {
 protected:
  void SetUp() override {
    SearchStoreTest::SetUp();
    for (const auto& r : read_table("labelled_mail.tsv")) {
      ASSERT_EQ(r.size(), 5u);
      cache(Msg{.uid = std::stoll(r[0]), .subject = r[3], .body_text = r[4], .from_name = r[1], .from_addr = r[2]});
    }
    for (;;) {
      auto batch = search_pending_batch(*db, 64);
      ASSERT_TRUE(batch) << batch.error().text();
      if (batch->empty()) break;
      for (const auto& row : *batch) ASSERT_TRUE(search::index_message(*db, row)) << row.cache_id;
    }
  }
};

TEST_F(SearchLabelledTest, PrecisionAndRecallOfTheFirstTenHits) {
  std::map<std::string, Figures> by_kind;
  for (const auto& q : read_table("labelled_queries.tsv")) {
    ASSERT_EQ(q.size(), 3u);
    std::set<std::uint32_t> wanted;
    std::istringstream ids(q[2]);
    for (std::uint32_t id; ids >> id;) wanted.insert(id);
    auto hits = messages_search(*db, {.query = q[1], .account_id = "acc", .limit = 80}, search::embed_text_hashed);
    ASSERT_TRUE(hits) << hits.error().text();
    const std::size_t top = std::min<std::size_t>(10, hits->size());
    std::size_t found = 0;
    std::string shown;
    for (std::size_t i = 0; i < top; ++i) {
      const auto uid = (*hits)[i].item.uid;
      found += wanted.contains(uid);
      shown += " " + std::to_string(uid) + "/" + std::string(match_kind_text((*hits)[i].matched_by));
    }
    const double precision = top ? static_cast<double>(found) / static_cast<double>(top) : 0.0;
    const double recall = static_cast<double>(found) / static_cast<double>(wanted.size());
    std::printf("query %-5s %-32s precision@10 %.2f recall@10 %.2f first ten:%s\n", q[0].c_str(), q[1].c_str(),
                precision, recall, shown.c_str());
    const bool first = !hits->empty() && wanted.contains((*hits)[0].item.uid);
    for (const auto& kind : {q[0], std::string("all")}) {
      auto& f = by_kind[kind];
      f.precision += precision;
      f.recall += recall;
      f.first += first ? 1.0 : 0.0;
      ++f.queries;
    }
  }
  for (auto& [kind, f] : by_kind) {
    f.precision /= f.queries;
    f.recall /= f.queries;
    f.first /= f.queries;
    std::printf("labelled %-5s queries %d precision@10 %.3f recall@10 %.3f first hit wanted %.3f\n", kind.c_str(),
                f.queries, f.precision, f.recall, f.first);
    RecordProperty("precision_at_10_" + kind, std::to_string(f.precision));
    RecordProperty("recall_at_10_" + kind, std::to_string(f.recall));
    if (auto floor = kFloors.find(kind); floor != kFloors.end()) {
      EXPECT_GE(f.recall, floor->second.recall) << kind;
      EXPECT_GE(f.first, floor->second.first) << kind;
    }
  }
  EXPECT_EQ(by_kind.size(), kFloors.size() + 1) << "a kind of query without floors";
}

}  // namespace
}  // namespace kelv::core::storage
