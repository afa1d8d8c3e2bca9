// Conversation ids of real list mail stored page by page, as the list's
// "load more" stores a folder: the threading headers of
// tests/data/threads/headers.tsv, replicated the way the benchmarks
// replicate their corpus (each copy keeps its subjects and dates, its ids
// get a suffix of their own), so that replies without references join
// across the copies by subject into conversations of hundreds of messages.
// After every page the whole assignment (each row's cache id and
// conversation id) must be the one recorded in
// tests/data/threads/paged_ids.tsv, taken from the assignment that read
// every member of each conversation a page touched.
// KELV_RECORD_PAGED_IDS=<file> writes the table afresh instead.
//
// Each scenario below is stored step by step with an assignment after each
// step: no message is left waiting, a second run writes nothing, and while
// messages have only been added the ids are those the grouping of all rows
// at once gives.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;
using core::records::MailListItem;

// Every <id> of a header's text given the copy's suffix.
std::string with_suffix(const std::string& ids, int copy) {
  if (copy == 0) return ids;
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == '>') out += ".r" + std::to_string(copy);
    out += ids[i];
  }
  return out;
}

std::vector<MailListItem> replicated_headers(int copies) {
  struct Row {
    std::string mid, irt, refs, subject;
    std::int64_t at = 0;
  };
  std::vector<Row> seeds;
  std::ifstream in(test_data("threads/headers.tsv"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
    f.resize(6);
    seeds.push_back({f[1], f[2], f[3], f[4], std::stoll(f[5])});
  }
  std::vector<MailListItem> out;
  for (int k = 0; k < copies; ++k)
    for (const auto& s : seeds) {
      auto m = envelope(static_cast<std::uint32_t>(out.size() + 1), with_suffix(s.mid, k), s.subject);
      if (!s.irt.empty()) m.inReplyTo = with_suffix(s.irt, k);
      std::stringstream refs(with_suffix(s.refs, k));
      for (std::string r; refs >> r;) m.references.push_back(r);
      m.receivedAt = s.at;
      out.push_back(std::move(m));
    }
  return out;
}

class PagedConversations : public CacheTest {
 protected:
  // Each row's stored conversation and the one the grouping of all rows at
  // once gives it.
  std::map<std::string, std::pair<std::optional<std::string>, std::string>> whole_grouping() {
    std::vector<ThreadCandidate> rows;
    auto g = db->lock();
    auto st = g->prepare("SELECT " + std::string(kThreadCandidateColumns) + " FROM emails_cache");
    EXPECT_TRUE(st);
    while (st && *st->step()) rows.push_back(*thread_candidate_row(*st));
    std::map<std::string, std::pair<std::optional<std::string>, std::string>> out;
    const auto ids = group_conversations(rows);
    for (const auto& r : rows) out[r.cache_id] = {r.thread_id, ids.at(r.cache_id)};
    return out;
  }
  std::string assignment() {
    std::string rows;
    auto g = db->lock();
    auto st = g->prepare("SELECT id || ' ' || COALESCE(thread_id, '-') FROM emails_cache ORDER BY id");
    EXPECT_TRUE(st);
    while (*st->step()) rows += *st->text(0) + "\n";
    return rows;
  }
};

std::string hex_sha256(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::string hex;
  for (unsigned char b : d) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

TEST_F(PagedConversations, EveryPageLeavesTheRecordedIds) {
  constexpr std::size_t kPage = 50;
  struct Order {
    const char* name;
    int copies;
    int order;  // 0 newest first (the list's pages), 1 oldest first, 2 shuffled
  };
  const Order orders[] = {
      {"newest first, 8 copies", 8, 0},
      {"oldest first, 8 copies", 8, 1},
      {"shuffled, 8 copies", 8, 2},
      {"newest first, 1 copy", 1, 0},
  };
  std::map<std::string, std::string> got;
  for (const auto& o : orders) {
    exec("DELETE FROM emails_cache");
    auto mail = replicated_headers(o.copies);
    if (o.order == 2) {
      std::mt19937_64 rng(20270103);
      std::shuffle(mail.begin(), mail.end(), rng);
    } else {
      std::stable_sort(mail.begin(), mail.end(), [&](const MailListItem& a, const MailListItem& b) {
        return o.order == 0 ? a.receivedAt > b.receivedAt : a.receivedAt < b.receivedAt;
      });
    }
    for (std::size_t at = 0, page = 0; at < mail.size(); at += kPage, ++page) {
      const auto part = std::span(mail).subspan(at, std::min(kPage, mail.size() - at));
      ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", part,
                                                    std::vector<std::optional<std::string>>(part.size())));
      auto r = assign_conversations(*db, "acc");
      ASSERT_TRUE(r) << r.error().text();
      got[std::string(o.name) + ", page " + std::to_string(page)] = hex_sha256(assignment());
    }
  }
  if (const char* record = std::getenv("KELV_RECORD_PAGED_IDS")) {
    std::ofstream out(record);
    for (const auto& [name, digest] : got) out << name << '\t' << digest << '\n';
    GTEST_SKIP() << "recorded the ids";
  }
  std::map<std::string, std::string> expected;
  std::ifstream in(test_data("threads/paged_ids.tsv"));
  ASSERT_TRUE(in) << "no recorded ids";
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  EXPECT_EQ(expected.size(), got.size());
  for (const auto& [name, digest] : got) EXPECT_EQ(digest, expected[name]) << name;
}


// One step of a scenario: a page of new or changed summaries, or a message
// deleted; each followed by an assignment run.
struct Step {
  struct Msg {
    std::uint32_t uid;
    std::string mid;
    std::string subject;
    std::int64_t at;
    std::string in_reply_to;
    std::vector<std::string> refs;
  };
  std::vector<Msg> page;
  std::uint32_t deleted = 0;
  // The run is a rebuild of the account; the message deleted, if any, goes
  // while the rebuild works, after it read the rows.
  bool rebuild = false;
};

std::vector<Step> random_scenario(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const char* subjects[] = {"Plan", "Re: Plan", "AW: Plan", "Beta", "Re: Beta", "[list] Topic", "Re: [list] Topic"};
  const std::int64_t days[] = {0, 1, 2, 3, 4, 5, 9};
  std::vector<Step> steps;
  std::uint32_t uid = 0;
  std::vector<std::uint32_t> alive;
  for (int s = 0; s < 40; ++s) {
    Step step;
    step.rebuild = pick(10) == 0;
    if (!alive.empty() && pick(8) == 0) {
      const auto at = pick(alive.size());
      step.deleted = alive[at];
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
      steps.push_back(std::move(step));
      continue;
    }
    const std::size_t n = 1 + pick(6);
    for (std::size_t i = 0; i < n; ++i) {
      Step::Msg m;
      // Now and then a message already stored comes again with other
      // headers.
      const bool again = !alive.empty() && pick(6) == 0;
      m.uid = again ? alive[pick(alive.size())] : ++uid;
      if (!again) alive.push_back(m.uid);
      m.mid = pick(10) == 0 ? "" : "<m" + std::to_string(m.uid) + (again ? "b" : "") + "@x>";
      m.subject = subjects[pick(std::size(subjects))];
      // Days apart by more and less than the window, with ties.
      m.at = 1700000000 + days[pick(std::size(days))] * 86400 + static_cast<std::int64_t>(pick(3)) * 60;
      if (uid > 1 && pick(3) == 0) m.in_reply_to = "<m" + std::to_string(1 + pick(uid + 2)) + "@x>";
      if (uid > 1 && pick(4) == 0) m.refs = {"<m" + std::to_string(1 + pick(uid)) + "@x>", "<m" + std::to_string(1 + pick(uid + 2)) + "@x>"};
      step.page.push_back(std::move(m));
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

TEST_F(PagedConversations, ScenariosLeaveNothingWaiting) {
  constexpr std::int64_t D = 86400;
  constexpr std::int64_t W = kSubjectWindow;
  using M = Step::Msg;
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  std::vector<Case> cases = {
      {"an orphan reply at the same second as its name's message, sorted by cache id",
       {{{{2, "<p@x>", "Plan", 100, "", {}}}}, {{{1, "<o@x>", "Re: Plan", 100, "", {}}}},
        {{{3, "<o2@x>", "Re: Plan", 100, "", {}}}}}},
      {"a page joining two conversations, the smaller key in the second",
       {{{{1, "<b@x>", "Beta", 100, "", {}}, {2, "<b1@x>", "Re: Beta", 110, "<b@x>", {}}}},
        {{{3, "<a@x>", "Alpha", 120, "", {}}, {4, "<a1@x>", "Re: Alpha", 130, "<a@x>", {}}}},
        {{{5, "<c@x>", "Re: Alpha", 140, "<b1@x>", {"<a1@x>"}}}}}},
      {"the root arriving last with the smallest key renames its conversation",
       {{{{1, "<z3@x>", "Re: Plan", 300, "<z2@x>", {"<z1@x>", "<z2@x>"}}}},
        {{{2, "<z2@x>", "Re: Plan", 200, "<z1@x>", {}}}},
        {{{3, "<z1@x>", "Plan", 100, "", {}}}}}},
      {"a later message of the name takes an orphan from its conversation",
       {{{{1, "<p1@x>", "Plan", 100, "", {}}, {2, "<o@x>", "Re: Plan", 300, "", {}}}},
        {{{3, "<p2@x>", "Plan", 200, "", {}}}},
        {{{4, "<p3@x>", "Plan", 250, "", {}}}}}},
      {"an orphan and its name's message out of order across pages and windows",
       {{{{1, "<o@x>", "Re: Plan", 100 + W, "", {}}}}, {{{2, "<o2@x>", "Re: Plan", 101 + W, "", {}}}},
        {{{3, "<p@x>", "Plan", 100, "", {}}}}, {{{4, "<p0@x>", "Plan", 100 - D, "", {}}}}}},
      {"a deleted message leaves its conversation in two parts",
       {{{{1, "<a@x>", "Alpha", 100, "", {}}, {2, "<b@x>", "Re: Alpha", 110, "<a@x>", {}},
          {3, "<c@x>", "Re: Alpha", 120, "<b@x>", {}}}},
        {{}, 2},
        {{{4, "<d@x>", "Re: Alpha", 130, "<c@x>", {}}}},
        {{{5, "<e@x>", "Re: Alpha", 140, "<a@x>", {}}}}}},
      {"a rebuild, then pages that join and rename its conversations",
       {{{{1, "<m5@x>", "Plan", 100, "", {}}, {2, "<m6@x>", "Re: Plan", 110, "<m5@x>", {}},
          {3, "<m7@x>", "Beta", 120, "", {}}, {4, "<o@x>", "Re: Beta", 130, "", {}}},
         0,
         true},
        {{{5, "<m1@x>", "Re: Plan", 90, "", {"<m5@x>", "<m7@x>"}}}},
        {{{6, "<m8@x>", "Beta", 125, "", {}}}}}},
      {"a message deleted while a rebuild works leaves its conversation in two parts",
       {{{{1, "<a@x>", "Alpha", 100, "", {}}, {2, "<b@x>", "Re: Alpha", 110, "<a@x>", {}},
          {3, "<c@x>", "Re: Alpha", 120, "<b@x>", {}}}},
        {{}, 2, true},
        {{{4, "<d@x>", "Re: Alpha", 130, "<c@x>", {}}}},
        {{{5, "<e@x>", "Re: Alpha", 140, "<a@x>", {}}}}}},
      {"a stored message comes again with another subject and date",
       {{{{1, "<p@x>", "Plan", 100, "", {}}, {2, "<o@x>", "Re: Plan", 200, "", {}}}},
        {{{1, "<p@x>", "Other", 100 + 3 * D, "", {}}}},
        {{{3, "<q@x>", "Plan", 150, "", {}}}}}},
  };
  for (std::uint64_t seed = 1; seed <= 12; ++seed)
    cases.push_back({"random scenario " + std::to_string(seed), random_scenario(seed)});

  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    // Only added so far: no deletion, no stored message changed, no rebuild.
    bool added_only = true;
    std::set<std::uint32_t> stored;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& step = c.steps[i];
      const auto remove = [&] {
        exec("DELETE FROM emails_cache WHERE id = '" + cache_id("acc", "INBOX", step.deleted) + "'");
      };
      if (step.deleted || step.rebuild) added_only = false;
      if (step.deleted && !step.rebuild) remove();
      std::vector<MailListItem> page;
      for (const M& m : step.page) {
        if (!stored.insert(m.uid).second) added_only = false;
        auto item = envelope(m.uid, m.mid, m.subject);
        item.receivedAt = m.at;
        if (!m.in_reply_to.empty()) item.inReplyTo = m.in_reply_to;
        item.references = m.refs;
        page.push_back(std::move(item));
      }
      if (!page.empty()) {
        EXPECT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", page,
                                                      std::vector<std::optional<std::string>>(page.size())));
      }
      if (step.rebuild) {
        std::unique_lock lock(db->thread_assign_lock());
        bool removed = !step.deleted;
        EXPECT_TRUE(rebuild_conversations(*db, "acc", [&] {
          if (!removed) remove();
          removed = true;
        })) << c.name;
      }
      // After a rebuild, the message it left waiting (the one deleted
      // meanwhile has none) is taken up by the next run.
      auto r = assign_conversations(*db, "acc");
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE thread_id IS NULL"), 0) << c.name << ", step " << i;
      EXPECT_EQ(*assign_conversations(*db, "acc"), 0u) << c.name << ", step " << i;
      if (!added_only) continue;
      for (const auto& [id, got] : whole_grouping())
        EXPECT_EQ(got.first, got.second) << c.name << ", step " << i << ": " << id;
    }
  }
}

// Many messages of one subject name at the same second, as the copies of
// a list share their subjects and dates: ordinary messages and orphan
// replies tied at one second (so ordered by cache id alone), orphan
// replies an hour later, ordinary messages and orphan replies on the next
// days, one past the window, and replies that carry references. Stored a
// page at a time in several orders, after each page every row's
// conversation must be the one the grouping of all rows at once gives.
TEST_F(PagedConversations, ManyCopiesOfOneNameAndDateGroupAsAllAtOnce) {
  constexpr std::int64_t T = 1700000000;
  constexpr std::int64_t D = 86400;
  struct Kind {
    const char* subject;
    std::int64_t at;
    bool replies;  // In-Reply-To the ordinary message of its copy
  };
  const Kind kinds[] = {
      {"Plan", T, false},         {"Re: Plan", T, false},          {"Plan", T, false},
      {"Re: Plan", T + 3600, false}, {"AW: Plan", T + 3600, false}, {"Plan", T + D, false},
      {"Re: Plan", T + 2 * D, false}, {"Re: Plan", T + 2 * D, true}, {"Re: Plan", T + 6 * D, false},
      {"Plan", T + 9 * D, false},  {"Re: Plan", T + 9 * D + 60, false},
  };
  constexpr int kCopies = 40;
  std::vector<MailListItem> mail;
  for (int copy = 0; copy < kCopies; ++copy)
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      const auto uid = static_cast<std::uint32_t>(mail.size() + 1);
      auto m = envelope(uid, "<c" + std::to_string(copy) + "k" + std::to_string(k) + "@x>", kinds[k].subject);
      m.receivedAt = kinds[k].at;
      if (kinds[k].replies) m.inReplyTo = "<c" + std::to_string(copy) + "k0@x>";
      mail.push_back(std::move(m));
    }
  struct Order {
    const char* name;
    int order;  // 0 highest UID first (the list's pages), 1 lowest first, 2 shuffled, 3 orphan replies first
  };
  const Order orders[] = {{"highest UID first", 0}, {"lowest UID first", 1}, {"shuffled", 2}, {"orphan replies first", 3}};
  for (const auto& o : orders) {
      const std::string name = o.name;
      exec("DELETE FROM emails_cache");
      auto pages = mail;
      if (o.order == 0) std::reverse(pages.begin(), pages.end());
      if (o.order == 2) std::shuffle(pages.begin(), pages.end(), std::mt19937_64(20270104));
      if (o.order == 3)
        std::stable_partition(pages.begin(), pages.end(), [](const MailListItem& m) { return m.subject != "Plan"; });
      constexpr std::size_t kPage = 25;
      for (std::size_t at = 0, page = 0; at < pages.size(); at += kPage, ++page) {
        const auto part = std::span(pages).subspan(at, std::min(kPage, pages.size() - at));
        ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", part,
                                                      std::vector<std::optional<std::string>>(part.size())));
        auto r = assign_conversations(*db, "acc");
        ASSERT_TRUE(r) << r.error().text();
        int wrong = 0;
        for (const auto& [id, got] : whole_grouping())
          if (got.first != got.second && ++wrong <= 3) ADD_FAILURE() << name << ", page " << page << ": " << id;
        ASSERT_EQ(wrong, 0) << name << ", page " << page;
      }
    }
}

}  // namespace
}  // namespace kelv::test::cache
