// The generated corpus through conversation assignment: a rebuild of most
// of it, then an incremental run of 5,000 new messages; a second run
// writes nothing; runs that race with each other and with new mail leave
// the same grouping. The corpus size is set by the build (10,000 in the
// normal run, 100,000 under the slow label).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "support/cache_corpus.h"

#ifndef KELV_CORPUS_SIZE
#define KELV_CORPUS_SIZE 10000
#endif

namespace kelv::test::cache {
namespace {

using namespace core::storage;

constexpr std::size_t kSize = KELV_CORPUS_SIZE;
constexpr std::size_t kIncremental = 5000;
constexpr std::uint64_t kSeed = 20261217;

class CorpusRun : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    corpus = make_corpus(kSize, kSeed);
    ASSERT_EQ(corpus.messages.size(), kSize);
    // Every k-th message arrives late, spread over the whole corpus.
    const std::size_t k = kSize / kIncremental;
    for (std::size_t i = 0; i < kSize; ++i) (i % k == k - 1 ? late : early).push_back(i);
    ASSERT_EQ(late.size(), kIncremental);
  }
  void load(const std::vector<std::size_t>& which) {
    exec("BEGIN");
    for (auto i : which) {
      const auto& m = corpus.messages[i];
      auto r = envelopes_upsert_with_rule(*db, corpus.account_id, m.folder, m.item, std::nullopt);
      ASSERT_TRUE(r) << r.error().text();
    }
    exec("COMMIT");
  }
  // Same conversation number if and only if same conversation id.
  void expect_grouping() {
    std::map<std::string, std::string> by_cache_id;
    {
      auto g = db->lock();
      auto st = g->prepare("SELECT id, thread_id FROM emails_cache");
      ASSERT_TRUE(st);
      while (*st->step()) {
        ASSERT_FALSE(st->is_null(1)) << *st->text(0) << " has no conversation";
        by_cache_id[*st->text(0)] = *st->text(1);
      }
    }
    ASSERT_EQ(by_cache_id.size(), kSize);
    std::map<std::uint32_t, std::string> id_of;
    std::map<std::string, std::uint32_t> number_of;
    std::size_t wrong = 0;
    for (const auto& m : corpus.messages) {
      const auto& t = by_cache_id.at(cache_id(corpus.account_id, m.folder, m.item.uid));
      auto [a, fresh_a] = id_of.try_emplace(m.conversation, t);
      auto [b, fresh_b] = number_of.try_emplace(t, m.conversation);
      if (a->second != t || b->second != m.conversation) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }

  Corpus corpus;
  std::vector<std::size_t> early, late;
};

TEST_F(CorpusRun, RebuildThenIncrementalThenNothing) {
  load(early);
  auto rebuilt = assign_conversations(*db, corpus.account_id);  // more than 5000 waiting: rebuild
  ASSERT_TRUE(rebuilt) << rebuilt.error().text();
  EXPECT_EQ(*rebuilt, early.size());
  load(late);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE thread_id IS NULL"),
            static_cast<std::int64_t>(kIncremental));
  auto incremental = assign_conversations(*db, corpus.account_id);  // exactly 5000: incremental
  ASSERT_TRUE(incremental) << incremental.error().text();
  EXPECT_GE(*incremental, kIncremental);
  expect_grouping();

  auto again = assign_conversations(*db, corpus.account_id);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
  // The incremental result is the one a full rebuild gives.
  std::unique_lock run(db->thread_assign_lock());
  auto full = rebuild_conversations(*db, corpus.account_id, [] {});
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, 0u);
}

TEST_F(CorpusRun, RacingRunsAndNewMailKeepTheGrouping) {
  load(early);
  std::atomic<bool> done{false};
  auto runner = [&] {
    while (!done.load()) {
      auto r = assign_conversations(*db, corpus.account_id);
      ASSERT_TRUE(r) << r.error().text();
      std::this_thread::yield();
    }
  };
  std::thread a(runner), b(runner);
  // New mail arrives in small pieces while both runners work.
  for (std::size_t start = 0; start < late.size(); start += 250) {
    std::vector<std::size_t> piece(late.begin() + static_cast<std::ptrdiff_t>(start),
                                   late.begin() + static_cast<std::ptrdiff_t>(std::min(late.size(), start + 250)));
    for (auto i : piece) {
      const auto& m = corpus.messages[i];
      ASSERT_TRUE(envelopes_upsert_with_rule(*db, corpus.account_id, m.folder, m.item, std::nullopt));
    }
  }
  done = true;
  a.join();
  b.join();
  // Whatever was left waiting is taken up by one more run.
  while (scalar("SELECT COUNT(*) FROM emails_cache WHERE thread_id IS NULL") > 0)
    ASSERT_TRUE(assign_conversations(*db, corpus.account_id));
  expect_grouping();
  EXPECT_EQ(*assign_conversations(*db, corpus.account_id), 0u);
}

}  // namespace
}  // namespace kelv::test::cache
