// Conversation keys, the name index, grouping, incremental assignment and
// rebuild, Gmail ids, and the conversation queries.
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversation_keys.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"
#include "support/cache_corpus.h"
#include "core/storage/cache/uncached_unseen.h"
#include "core/storage/db/schema.h"
#include "core/storage/features/reply_drafts.h"
#include "support/temp_dir.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;

ThreadCandidate cand(std::string id, std::optional<std::string> mid, std::optional<std::string> subject = std::nullopt,
                     std::optional<std::int64_t> at = std::nullopt) {
  ThreadCandidate c;
  c.cache_id = std::move(id);
  c.message_id = std::move(mid);
  c.subject = std::move(subject);
  c.received_at = at;
  return c;
}

// The partition of a grouping: candidates with the same conversation id.
bool same(const ConversationMap& m, const std::string& a, const std::string& b) { return m.at(a) == m.at(b); }

TEST(ConversationKeys, KeysSubjectsAndHashes) {
  auto c = cand("acc:INBOX:1", " <m1@x> ");
  c.in_reply_to = "<p@x>";
  c.references = {"<p@x>", "<m1@x>", "<r@x>", " "};
  c.gm_thrid = " 42 ";
  EXPECT_EQ(thread_keys(c), (std::vector<std::string>{"m1@x", "p@x", "r@x", "\x01gm:42"}));
  c.message_id = "<>";
  c.gm_thrid = "  ";
  EXPECT_EQ(thread_keys(c)[0], std::string("\0acc:INBOX:1", 12));
  EXPECT_EQ(thread_keys(c).size(), 4u);  // m1@x is no longer the own key

  struct Case {
    const char* subject;
    bool with_refs;
    std::optional<ThreadSubject> expected;
  };
  const Case cases[] = {
      {"Re: Budget", false, ThreadSubject{"budget", true}},
      {"Re: Budget", true, ThreadSubject{"budget", false}},
      {"Fwd: Budget", false, ThreadSubject{"budget", true}},
      {"Budget", false, ThreadSubject{"budget", false}},
      {"Re:", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& k : cases) {
    auto m = cand("i", "a@x", std::string(k.subject));
    if (k.with_refs) m.references = {"<b@x>"};
    EXPECT_EQ(thread_subject_of(m), k.expected) << k.subject;
  }
  EXPECT_EQ(conversation_id("m1@x").size(), 16u);
  EXPECT_NE(name_hash("a", "k"), name_hash("b", "k"));
  EXPECT_EQ(name_hash("a", "k"), name_hash("a", "k"));
}

TEST(ConversationGrouping, Cases) {
  const std::int64_t t = 1700000000;
  // Linking by headers, broken References and Gmail threads.
  std::vector<ThreadCandidate> v;
  v.push_back(cand("a:1", "root@x", "Plan", t));
  auto reply = cand("a:2", "r1@x", "Re: Plan", t + 10);
  reply.in_reply_to = "<root@x>";
  v.push_back(reply);
  auto broken = cand("a:3", "r2@x", "Re: Plan", t + 20);
  broken.references = {"<missing@x>", "<r1@x>"};  // unknown first entry, parent last
  v.push_back(broken);
  auto lost1 = cand("a:4", "l1@x", "Lost", t);
  lost1.references = {"<never-arrived@x>"};
  auto lost2 = cand("a:5", "l2@x", "Re: Lost", t + 5);
  lost2.references = {"<never-arrived@x>"};
  v.push_back(lost1);
  v.push_back(lost2);
  auto g1 = cand("a:6", "g1@x");
  g1.gm_thrid = "77";
  auto g2 = cand("a:7", "g2@x");
  g2.gm_thrid = "77";
  v.push_back(g1);
  v.push_back(g2);
  v.push_back(cand("a:8", std::nullopt));
  v.push_back(cand("a:9", std::nullopt));
  auto ids = group_conversations(v);
  EXPECT_TRUE(same(ids, "a:1", "a:2"));
  EXPECT_TRUE(same(ids, "a:1", "a:3"));
  EXPECT_TRUE(same(ids, "a:4", "a:5"));  // joined by the root that never came
  EXPECT_FALSE(same(ids, "a:1", "a:4"));
  EXPECT_TRUE(same(ids, "a:6", "a:7"));
  EXPECT_EQ(ids.at("a:6"), conversation_id("\x01gm:77"));
  EXPECT_FALSE(same(ids, "a:8", "a:9"));  // no id, no links: alone
  EXPECT_EQ(ids.at("a:8"), conversation_id(std::string("\0a:8", 4)));
  EXPECT_EQ(ids.at("a:1"), conversation_id("missing@x"));  // smallest key names it

  // The subject rule, as (anchor offset, orphan offset, joined?).
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::int64_t>> messages;  // subject, offset
    std::vector<std::pair<int, int>> joined, apart;
  };
  const std::vector<Case> cases = {
      {"within four days", {{"Plan", 0}, {"Re: Plan", 345600}}, {{0, 1}}, {}},
      {"one second late", {{"Plan", 0}, {"Re: Plan", 345601}}, {}, {{0, 1}}},
      {"two orphans without anchor", {{"Re: Plan", 0}, {"Re: Plan", 10}}, {}, {{0, 1}}},
      {"latest anchor wins", {{"Plan", 0}, {"Plan", 100}, {"Re: Plan", 200}}, {{1, 2}}, {{0, 2}}},
      {"other subject", {{"Plan", 0}, {"Re: Other", 10}}, {}, {{0, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<ThreadCandidate> w;
    for (std::size_t i = 0; i < c.messages.size(); ++i)
      w.push_back(cand("s:" + std::to_string(i), "s" + std::to_string(i) + "@x", c.messages[i].first,
                       t + c.messages[i].second));
    auto g = group_conversations(w);
    for (auto [a, b] : c.joined) EXPECT_TRUE(same(g, "s:" + std::to_string(a), "s:" + std::to_string(b))) << c.name;
    for (auto [a, b] : c.apart) EXPECT_FALSE(same(g, "s:" + std::to_string(a), "s:" + std::to_string(b))) << c.name;
    // The grouping does not depend on the order of the candidates.
    std::reverse(w.begin(), w.end());
    EXPECT_EQ(group_conversations(w), g) << c.name;
  }
  // Same time as the anchor but a smaller cache id: sorts first, stays apart.
  std::vector<ThreadCandidate> tie = {cand("z:2", "a@x", "Plan", t), cand("z:1", "b@x", "Re: Plan", t)};
  auto g = group_conversations(tie);
  EXPECT_FALSE(same(g, "z:1", "z:2"));
}

class Conversations : public CacheTest {
 protected:
  void put(std::uint32_t uid, const std::string& mid, const std::string& subject, std::int64_t at,
           std::optional<std::string> in_reply_to = std::nullopt, std::string folder = "INBOX") {
    auto m = envelope(uid, mid, subject);
    m.receivedAt = at;
    m.inReplyTo = std::move(in_reply_to);
    ASSERT_TRUE(envelopes_upsert(*db, "acc", folder, m));
  }
  std::optional<std::string> tid(std::uint32_t uid, const std::string& folder = "INBOX") {
    return text("SELECT thread_id FROM emails_cache WHERE id = '" + cache_id("acc", folder, uid) + "'");
  }
  // Every stored row as the grouping reads it.
  std::vector<ThreadCandidate> stored_rows() {
    std::vector<ThreadCandidate> rows;
    auto g = db->lock();
    auto st = g->prepare("SELECT " + std::string(kThreadCandidateColumns) + " FROM emails_cache");
    EXPECT_TRUE(st);
    while (st && *st->step()) rows.push_back(*thread_candidate_row(*st));
    return rows;
  }
};

// The threading headers of real mailing-list messages, one summary each.
std::vector<core::records::MailListItem> real_thread_headers() {
  std::vector<core::records::MailListItem> out;
  std::ifstream in(test_data("threads/headers.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
    f.resize(6);
    auto m = envelope(static_cast<std::uint32_t>(out.size() + 1), f[1], f[4]);
    if (!f[2].empty()) m.inReplyTo = f[2];
    std::stringstream refs(f[3]);
    for (std::string r; refs >> r;) m.references.push_back(r);
    m.receivedAt = std::stoll(f[5]);
    out.push_back(std::move(m));
  }
  return out;
}

// The summaries of a generated corpus of `n` messages, made when called.
std::function<std::vector<core::records::MailListItem>()> generated(std::size_t n, std::uint64_t seed) {
  return [n, seed] {
    std::vector<core::records::MailListItem> out;
    for (const auto& m : make_corpus(n, seed).messages) out.push_back(m.item);
    return out;
  };
}

// However rows reach their conversation (one incremental run, a rebuild from
// nothing, a rebuild over wiped or damaged state, mail arriving in two
// halves), every row ends in the conversation the grouping of the whole set
// gives it, and its name rows are the ones its headers call for.
TEST_F(Conversations, RealThreadsReachTheSameConversationsWhicheverWay) {
  const auto mail = real_thread_headers();
  ASSERT_GT(mail.size(), 200u);
  auto store = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", mail[i]));
  };
  auto rebuild = [&] {
    std::unique_lock run(db->thread_assign_lock());
    ASSERT_TRUE(rebuild_conversations(*db, "acc", {}));
  };
  auto assign = [&] { ASSERT_TRUE(assign_conversations(*db, "acc")); };
  struct Way {
    const char* name;
    std::function<void()> run;
  };
  const std::size_t half = mail.size() / 2;
  const Way ways[] = {
      {"incremental", [&] { store(0, mail.size()); assign(); }},
      {"rebuild", [&] { store(0, mail.size()); rebuild(); }},
      {"rebuild over wiped ids",
       [&] {
         store(0, mail.size());
         assign();
         exec("UPDATE emails_cache SET thread_id = NULL");
         rebuild();
       }},
      {"rebuild over a wiped name index",
       [&] {
         store(0, mail.size());
         assign();
         exec("DELETE FROM thread_names");
         rebuild();
       }},
      {"rebuild over damaged names, ids kept",
       [&] {
         store(0, mail.size());
         assign();
         exec("UPDATE thread_names SET h = h + 1 WHERE h % 3 = 0");
         exec("UPDATE thread_names SET at = at + 1 WHERE at IS NOT NULL");
         rebuild();
       }},
      {"two halves",
       [&] {
         store(0, half);
         assign();
         store(half, mail.size());
         assign();
       }},
      {"two halves, rebuilt",
       [&] {
         store(half, mail.size());
         rebuild();
         store(0, half);
         rebuild();
       }},
  };
  for (const auto& way : ways) {
    exec("DELETE FROM emails_cache");
    way.run();
    std::vector<ThreadCandidate> rows;
    {
      auto g = db->lock();
      auto st = g->prepare("SELECT " + std::string(kThreadCandidateColumns) + " FROM emails_cache");
      ASSERT_TRUE(st);
      while (*st->step()) rows.push_back(*thread_candidate_row(*st));
      ASSERT_EQ(rows.size(), mail.size()) << way.name;
      for (const auto& r : rows) {
        EXPECT_EQ(*thread_names_stored(g.conn(), r.cache_id), thread_names_of("acc", r)) << way.name << " " << r.cache_id;
      }
    }
    const auto expected = group_conversations(rows);
    std::set<std::string> conversations;
    for (const auto& r : rows) {
      EXPECT_EQ(r.thread_id, expected.at(r.cache_id)) << way.name << " " << r.cache_id;
      conversations.insert(expected.at(r.cache_id));
    }
    // The lists hold long threads: far fewer conversations than messages.
    EXPECT_LT(conversations.size(), mail.size() / 2) << way.name;
  }
}

// What assignment leaves (every row's conversation and every name row) is
// the same as the one this cache has always left: each case's digest was
// taken from the assignment as it stood before it was made faster, over
// the real list threads and the generated corpus, through the incremental
// path and through the rebuild.
TEST_F(Conversations, AssignmentLeavesTheRowsItAlwaysLeft) {
  struct Case {
    const char* name;
    std::function<std::vector<core::records::MailListItem>()> mail;
    bool rebuild;
    const char* digest;
  };
  const Case cases[] = {
      {"list threads, incremental", real_thread_headers, false, "cdc7c2f97a5d664e20e6d74afa7b93139a70c0ccee5c9cfbd487e341daed5536"},
      {"list threads, rebuild", real_thread_headers, true, "cdc7c2f97a5d664e20e6d74afa7b93139a70c0ccee5c9cfbd487e341daed5536"},
      {"generated 3000, incremental", generated(3000, 5), false, "9926f18268d95f107a2aa6e1e471b812363a8be7549c876ba6a2781493f652cb"},
      {"generated 7000, past the incremental limit", generated(7000, 9), false, "13c9db80fefbafa21e6e542cf25401c18482ef3c455d6cbfca2b81c85397cd4d"},
      {"generated 7000, rebuild", generated(7000, 9), true, "13c9db80fefbafa21e6e542cf25401c18482ef3c455d6cbfca2b81c85397cd4d"},
      {"generated 24000, rebuild in twelve batches", generated(24000, 13), true, "66e96cef4109926775424829b2b483ca7c18dd82d8158f376e1e4ace8aa480fd"},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    const auto mail = c.mail();
    {
      std::vector<core::records::MailListItem> folder;
      for (const auto& m : mail) folder.push_back(m);
      for (std::size_t i = 0; i < folder.size(); i += 500) {
        const auto part = std::span(folder).subspan(i, std::min<std::size_t>(500, folder.size() - i));
        ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", part,
                                                      std::vector<std::optional<std::string>>(part.size())));
      }
    }
    if (c.rebuild) {
      std::unique_lock run(db->thread_assign_lock());
      ASSERT_TRUE(rebuild_conversations(*db, "acc", {}));
    } else {
      ASSERT_TRUE(assign_conversations(*db, "acc"));
    }
    std::string rows;
    {
      auto g = db->lock();
      auto st = g->prepare(
          "SELECT id || ' ' || COALESCE(thread_id, '-') FROM emails_cache UNION ALL "
          "SELECT cache_id || ' ' || h || ' ' || COALESCE(at, '-') FROM thread_names ORDER BY 1");
      ASSERT_TRUE(st);
      while (*st->step()) rows += *st->text(0) + "\n";
    }
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(rows.data()), rows.size(), d);
    std::string hex;
    for (unsigned char b : d) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_EQ(hex, c.digest) << c.name;
  }
}

// A folder stored page by page, each page assigned as the list assigns it:
// after every page each row is in the conversation a grouping of all the
// rows stored so far gives it, and its name rows are the ones its headers
// call for.
TEST_F(Conversations, PageByPageMatchesTheWholeGroupingAfterEveryPage) {
  struct Msg {
    std::string mid;
    std::string subject;
    std::int64_t at;
    std::string in_reply_to;
    std::vector<std::string> refs;
  };
  using Page = std::vector<Msg>;
  struct Case {
    const char* name;
    std::vector<Page> pages;
  };
  constexpr std::int64_t W = kSubjectWindow;
  const Case cases[] = {
      {"reply before its parent", {{{"r@x", "Re: Plan", 200, "<p@x>", {}}}, {{"p@x", "Plan", 100, "", {}}}}},
      {"replies over three pages, the root last",
       {{{"r2@x", "Re: Plan", 300, "<r1@x>", {"<p@x>", "<r1@x>"}}},
        {{"r1@x", "Re: Plan", 200, "<p@x>", {"<p@x>"}}, {"other@x", "Other", 250, "", {}}},
        {{"p@x", "Plan", 100, "", {}}}}},
      {"a message joining two conversations",
       {{{"a@x", "Alpha", 100, "", {}}, {"a1@x", "Re: Alpha", 110, "<a@x>", {}}, {"b@x", "Beta", 120, "", {}}},
        {{"c@x", "Re: Alpha", 130, "<b@x>", {"<a@x>", "<b@x>"}}},
        {{"d@x", "Re: Beta", 140, "<c@x>", {}}}}},
      {"a reply to a message that never comes joins its sibling",
       {{{"s1@x", "Re: Gone", 100, "<gone@x>", {}}}, {{"s2@x", "Re: Gone", 200, "", {"<gone@x>"}}}}},
      {"orphan reply before the message of its name",
       {{{"o@x", "Re: Plan", 200, "", {}}}, {{"p@x", "Plan", 100, "", {}}}}},
      {"orphan reply after the message of its name",
       {{{"p@x", "Plan", 100, "", {}}}, {{"o@x", "Re: Plan", 100 + W, "", {}}}}},
      {"orphan reply with an empty In-Reply-To, before the message of its name",
       {{{"o@x", "Re: Plan", 200, " <> ", {}}, {"o2@x", "Re: Plan", 210, "", {"<>"}}}, {{"p@x", "Plan", 100, "", {}}}}},
      {"orphan reply one second too late",
       {{{"o@x", "Re: Plan", 101 + W, "", {}}}, {{"p@x", "Plan", 100, "", {}}}}},
      {"orphan reply exactly at the window",
       {{{"o@x", "Re: Plan", 100 + W, "", {}}, {"z@x", "Unrelated", 5, "", {}}}, {{"p@x", "Plan", 100, "", {}}}}},
      {"a later message of the name takes the orphan over",
       {{{"p1@x", "Plan", 100, "", {}},
         {"r1@x", "Re: Plan", 150, "<p1@x>", {}},
         {"o@x", "Re: Plan", 300, "", {}},
         {"o2@x", "AW: Plan", 320, "", {"<o@x>"}}},
        {{"p2@x", "Plan", 200, "", {}}},
        {{"p3@x", "Plan", 250, "", {}}, {"p0@x", "Plan", 50, "", {}}}}},
      {"a message of the name after the orphan changes nothing",
       {{{"p1@x", "Plan", 100, "", {}}, {"o@x", "Re: Plan", 200, "", {}}}, {{"p2@x", "Plan", 300, "", {}}}}},
      {"a list subject in many conversations",
       {{{"t1@x", "[list] Topic", 100, "", {}},
         {"t1r@x", "Re: [list] Topic", 110, "<t1@x>", {"<t1@x>"}},
         {"t2@x", "[list] Topic", 100, "", {}},
         {"t2r@x", "Re: [list] Topic", 110, "<t2@x>", {"<t2@x>"}}},
        {{"t3@x", "[list] Topic", 105, "", {}}, {"t3r@x", "Re: [list] Topic", 115, "<t3@x>", {}}},
        {{"o@x", "Re: [list] Topic", 120, "", {}}},
        {{"t4@x", "[list] Topic", 118, "", {}}, {"far@x", "Re: [list] Topic", 118 + 2 * W, "", {}}}}},
      {"an orphan's conversation merged with another by a later reply",
       {{{"p@x", "Plan", 100, "", {}}, {"o@x", "Re: Plan", 200, "", {}}, {"q@x", "Quarter", 150, "", {}}},
        {{"x@x", "Re: Quarter", 250, "<q@x>", {"<q@x>", "<o@x>"}}},
        {{"p2@x", "Plan", 190, "", {}}}}},
      {"orphans with a full-width colon or a (fwd) trailer, before the message of their name",
       {{{"o@x", "Re\xEF\xBC\x9APlan", 200, "", {}}, {"f@x", "Plan (FWD)", 210, "", {}}}, {{"p@x", "Plan", 100, "", {}}}}},
      {"orphan replies in two stretches of dates far apart",
       {{{"oa@x", "Re: Alpha", 100 + W, "", {}}, {"ob@x", "Re: Beta", 100 + 6 * W, "", {}}},
        {{"a@x", "Alpha", 100, "", {}}, {"b@x", "Beta", 100 + 5 * W, "", {}}}}},
      {"orphan replies of many other names on the dates of one",
       {{{"o@x", "Re: Plan", 200, "", {}},
         {"x1@x", "Re: One", 200, "", {}},
         {"x2@x", "Re: Two", 201, "", {}},
         {"x3@x", "Re: Three", 202, "", {}}},
        {{"p@x", "Plan", 100, "", {}}}}},
      {"messages without a Message-ID",
       {{{"", "Re: Plan", 200, "", {}}, {"", "Plan", 100, "", {}}}, {{"", "Plan", 150, "", {}}}}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    std::uint32_t uid = 0;
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      std::vector<core::records::MailListItem> page;
      for (const auto& m : c.pages[p]) {
        auto item = envelope(++uid, m.mid.empty() ? "" : "<" + m.mid + ">", m.subject);
        item.receivedAt = 1700000000 + m.at;
        if (!m.in_reply_to.empty()) item.inReplyTo = m.in_reply_to;
        item.references = m.refs;
        page.push_back(std::move(item));
      }
      ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", page,
                                                    std::vector<std::optional<std::string>>(page.size())));
      ASSERT_TRUE(assign_conversations(*db, "acc")) << c.name;
      std::vector<ThreadCandidate> rows;
      {
        auto g = db->lock();
        auto st = g->prepare("SELECT " + std::string(kThreadCandidateColumns) + " FROM emails_cache");
        ASSERT_TRUE(st);
        while (*st->step()) rows.push_back(*thread_candidate_row(*st));
        for (const auto& r : rows)
          EXPECT_EQ(*thread_names_stored(g.conn(), r.cache_id), thread_names_of("acc", r))
              << c.name << ", page " << p << " " << r.cache_id;
      }
      ASSERT_EQ(rows.size(), uid) << c.name;
      const auto expected = group_conversations(rows);
      for (const auto& r : rows)
        EXPECT_EQ(r.thread_id, expected.at(r.cache_id)) << c.name << ", page " << p << " " << r.cache_id;
    }
  }
}

// A conversation that a deleted message left in two unlinked parts comes
// apart at the delete, and a new message of its name, before, after or
// among the parts, out of the window or under another name, then groups
// with the parts as the subject rule says. A new ordinary message takes
// over an orphan reply after it from the message it had joined.
TEST_F(Conversations, ANewMessageRegroupsTheConversationsOfItsNameAroundIt) {
  struct Msg {
    std::string mid;
    std::string subject;
    std::int64_t at;
    std::string in_reply_to;
  };
  struct Case {
    const char* name;
    std::vector<Msg> stored;
    std::vector<std::string> gone;
    std::vector<Msg> page;
    // Each message with the key its conversation is named after.
    std::vector<std::pair<std::string, std::string>> named;
  };
  constexpr std::int64_t W = kSubjectWindow;
  const std::vector<Msg> chain = {
      {"a@x", "Plan", 100, ""}, {"b@x", "Re: Plan", 110, "<a@x>"}, {"c@x", "Re: Plan", 120, "<b@x>"}};
  const Case cases[] = {
      {"an ordinary message of the name after the parts", chain, {"b@x"}, {{"m@x", "Plan", 200, ""}},
       {{"a@x", "a@x"}, {"c@x", "b@x"}, {"m@x", "m@x"}}},
      {"an ordinary message of the name before the parts", chain, {"b@x"}, {{"m@x", "Plan", 50, ""}},
       {{"a@x", "a@x"}, {"c@x", "b@x"}, {"m@x", "m@x"}}},
      {"an orphan reply of the name", chain, {"b@x"}, {{"o@x", "Re: Plan", 130, ""}},
       {{"a@x", "a@x"}, {"c@x", "b@x"}, {"o@x", "b@x"}}},
      {"a message of the name past the window", chain, {"b@x"}, {{"m@x", "Plan", 121 + W, ""}},
       {{"a@x", "a@x"}, {"c@x", "b@x"}, {"m@x", "m@x"}}},
      {"a message of another name", chain, {"b@x"}, {{"m@x", "Other", 115, ""}},
       {{"a@x", "a@x"}, {"c@x", "b@x"}, {"m@x", "m@x"}}},
      {"an orphan reply after the new message moves to it",
       {{"p@x", "Plan", 100, ""}, {"o@x", "Re: Plan", 300, ""}}, {}, {{"m@x", "Plan", 200, ""}},
       {{"p@x", "p@x"}, {"o@x", "m@x"}, {"m@x", "m@x"}}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    std::uint32_t uid = 0;
    std::map<std::string, std::uint32_t> uids;
    auto store = [&](const std::vector<Msg>& msgs) {
      std::vector<core::records::MailListItem> page;
      for (const auto& m : msgs) {
        auto item = envelope(++uid, "<" + m.mid + ">", m.subject);
        uids[m.mid] = uid;
        item.receivedAt = 1700000000 + m.at;
        if (!m.in_reply_to.empty()) item.inReplyTo = m.in_reply_to;
        page.push_back(std::move(item));
      }
      ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", page,
                                                    std::vector<std::optional<std::string>>(page.size())));
      ASSERT_TRUE(assign_conversations(*db, "acc")) << c.name;
    };
    store(c.stored);
    for (const auto& mid : c.gone) ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", uids[mid])) << c.name;
    store(c.page);
    for (const auto& [mid, key] : c.named) EXPECT_EQ(tid(uids[mid]), conversation_id(key)) << c.name << ": " << mid;
  }
}

// A message deleted or moved has its conversation grouped again at once:
// after the delete or the move, before any further assignment, every row is
// in the conversation the grouping of the rows left gives it, and nothing
// waits. Each case also says which messages end together or apart.
TEST_F(Conversations, ADeleteOrAMoveRegroupsItsConversationAtOnce) {
  struct Msg {
    std::string mid;
    std::string subject;
    std::int64_t at;
    std::string in_reply_to;
    std::vector<std::string> refs;
  };
  struct Case {
    const char* name;
    std::vector<Msg> stored;
    std::vector<std::string> gone;   // deleted in one call
    std::vector<std::string> moved;  // each moved to the archive, in turn
    std::vector<std::pair<std::string, std::string>> together, apart;
  };
  constexpr std::int64_t W = kSubjectWindow;
  const Case cases[] = {
      {"the reply that joined its parent and its own reply",
       {{"a@x", "Plan", 100, "", {}}, {"b@x", "Re: Plan", 110, "<a@x>", {}}, {"c@x", "Re: Plan", 120, "<b@x>", {}}},
       {"b@x"}, {}, {}, {{"a@x", "c@x"}}},
      {"the reply that joined two threads",
       {{"a@x", "Alpha", 100, "", {}}, {"a1@x", "Re: Alpha", 105, "<a@x>", {}}, {"b@x", "Beta", 110, "", {}},
        {"c@x", "Re: Beta", 120, "<b@x>", {"<a@x>", "<b@x>"}}},
       {"c@x"}, {}, {{"a@x", "a1@x"}}, {{"a@x", "b@x"}}},
      {"the message an orphan reply joined: it joins the one of its name before",
       {{"p1@x", "Plan", 100, "", {}}, {"p2@x", "Plan", 200, "", {}}, {"o@x", "Re: Plan", 300, "", {}},
        {"r2@x", "Re: Plan", 310, "<p2@x>", {}}},
       {"p2@x"}, {}, {{"o@x", "p1@x"}}, {{"o@x", "r2@x"}}},
      {"the message two orphan replies joined: both join the one of their name before",
       {{"p1@x", "Plan", 100, "", {}}, {"p2@x", "Plan", 200, "", {}}, {"o1@x", "Re: Plan", 300, "", {}},
        {"o2@x", "Re: Plan", 310, "", {}}, {"r2@x", "Re: Plan", 320, "<p2@x>", {}}},
       {"p2@x"}, {}, {{"o1@x", "p1@x"}, {"o2@x", "p1@x"}}, {{"o2@x", "r2@x"}}},
      {"the message an orphan reply joined, the one before it out of the window",
       {{"p1@x", "Plan", 100, "", {}}, {"p2@x", "Plan", 100 + W, "", {}}, {"o@x", "Re: Plan", 110 + W, "", {}}},
       {"p2@x"}, {}, {}, {{"o@x", "p1@x"}}},
      {"an orphan reply between two others",
       {{"p@x", "Plan", 100, "", {}}, {"o1@x", "Re: Plan", 200, "", {}}, {"o2@x", "Re: Plan", 300, "", {}}},
       {"o1@x"}, {}, {{"p@x", "o2@x"}}, {}},
      {"several messages of several conversations in one call",
       {{"a@x", "Alpha", 100, "", {}}, {"a1@x", "Re: Alpha", 110, "<a@x>", {}},
        {"a2@x", "Re: Alpha", 120, "<a1@x>", {}}, {"b@x", "Beta", 100, "", {}},
        {"b1@x", "Re: Beta", 110, "<b@x>", {}}, {"b2@x", "Re: Beta", 120, "<b1@x>", {}}},
       {"a1@x", "b1@x"}, {}, {}, {{"a@x", "a2@x"}, {"b@x", "b2@x"}, {"a@x", "b@x"}}},
      {"a move that puts the message before another of its name and date",
       {{"p1@x", "Plan", 100, "", {}}, {"p2@x", "Plan", 100, "", {}}, {"o@x", "Re: Plan", 200, "", {}}},
       {}, {"p2@x"}, {{"o@x", "p1@x"}}, {{"o@x", "p2@x"}}},
      {"a move of a message alone on its date changes nothing",
       {{"p1@x", "Plan", 100, "", {}}, {"p2@x", "Plan", 150, "", {}}, {"o@x", "Re: Plan", 200, "", {}}},
       {}, {"p2@x"}, {{"o@x", "p2@x"}}, {{"o@x", "p1@x"}}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    std::uint32_t uid = 0;
    std::map<std::string, std::string> where;  // message to cache id
    std::vector<core::records::MailListItem> page;
    for (const auto& m : c.stored) {
      auto item = envelope(++uid, "<" + m.mid + ">", m.subject);
      where[m.mid] = cache_id("acc", "INBOX", uid);
      item.receivedAt = 1700000000 + m.at;
      if (!m.in_reply_to.empty()) item.inReplyTo = m.in_reply_to;
      item.references = m.refs;
      page.push_back(std::move(item));
    }
    ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", page,
                                                  std::vector<std::optional<std::string>>(page.size())));
    ASSERT_TRUE(assign_conversations(*db, "acc")) << c.name;
    auto uid_of = [&](const std::string& mid) {
      return static_cast<std::uint32_t>(std::stoul(where.at(mid).substr(where.at(mid).rfind(':') + 1)));
    };
    if (!c.gone.empty()) {
      std::vector<std::uint32_t> uids;
      for (const auto& mid : c.gone) uids.push_back(uid_of(mid));
      ASSERT_TRUE(messages_delete_uids(*db, "acc", "INBOX", uids)) << c.name;
    }
    for (const auto& mid : c.moved) {
      ASSERT_TRUE(message_row_move(*db, "acc", "INBOX", uid_of(mid), "Archive", uid_of(mid))) << c.name;
      where[mid] = cache_id("acc", "Archive", uid_of(mid));
    }
    const std::vector<ThreadCandidate> rows = stored_rows();
    ASSERT_EQ(rows.size(), c.stored.size() - c.gone.size()) << c.name;
    const auto expected = group_conversations(rows);
    std::map<std::string, std::optional<std::string>> got;
    for (const auto& r : rows) {
      EXPECT_EQ(r.thread_id, expected.at(r.cache_id)) << c.name << " " << r.cache_id;
      got[r.cache_id] = r.thread_id;
    }
    for (const auto& [x, y] : c.together) EXPECT_EQ(got.at(where.at(x)), got.at(where.at(y))) << c.name << ": " << x << " " << y;
    for (const auto& [x, y] : c.apart) EXPECT_NE(got.at(where.at(x)), got.at(where.at(y))) << c.name << ": " << x << " " << y;
    EXPECT_EQ(*assign_conversations(*db, "acc"), 0u) << c.name;
  }

  // The real list threads, a seventh of their messages deleted at a time,
  // in turn from each stretch of the folder: after each delete the rows left
  // are grouped as a grouping of them all says.
  const auto mail = real_thread_headers();
  exec("DELETE FROM emails_cache");
  for (const auto& m : mail) ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  for (std::uint32_t round = 0; round < 3; ++round) {
    std::vector<std::uint32_t> uids;
    for (std::uint32_t u = 1 + round; u <= mail.size(); u += 7) uids.push_back(u);
    ASSERT_TRUE(messages_delete_uids(*db, "acc", "INBOX", uids));
    const std::vector<ThreadCandidate> rows = stored_rows();
    const auto expected = group_conversations(rows);
    std::size_t wrong = 0;
    for (const auto& r : rows) wrong += r.thread_id != expected.at(r.cache_id);
    EXPECT_EQ(wrong, 0u) << "round " << round;
  }
}

// Assignment and rebuild commit at the level the connection was opened
// with: they change none of its settings around their transactions.
TEST_F(Conversations, AssignmentKeepsTheConnectionsSettings) {
  std::vector<std::string> pragmas;
  auto on_statement = [](unsigned, void* into, void*, void* text) -> int {
    const std::string sql = static_cast<const char*>(text);
    if (sql.find("PRAGMA") != std::string::npos) static_cast<std::vector<std::string>*>(into)->push_back(sql);
    return 0;
  };
  sqlite3_trace_v2(db->lock()->raw(), SQLITE_TRACE_STMT, on_statement, &pragmas);
  put(1, "<a@x>", "Plan", 100);
  put(2, "<b@x>", "Re: Plan", 200, "<a@x>");
  ASSERT_EQ(*assign_conversations(*db, "acc"), 2u);
  {
    std::unique_lock run(db->thread_assign_lock());
    ASSERT_TRUE(rebuild_conversations(*db, "acc", {}));
  }
  sqlite3_trace_v2(db->lock()->raw(), 0, nullptr, nullptr);
  EXPECT_EQ(pragmas, std::vector<std::string>());
  EXPECT_EQ(tid(1), tid(2));
}

TEST_F(Conversations, ReplyBeforeItsParent) {
  auto none = assign_conversations(*db, "acc");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  put(2, "<reply@x>", "Re: Plan", 200, "<parent@x>");
  ASSERT_EQ(*assign_conversations(*db, "acc"), 1u);
  const auto first = tid(2);
  EXPECT_EQ(first, conversation_id("parent@x"));
  put(1, "<parent@x>", "Plan", 100);
  ASSERT_EQ(*assign_conversations(*db, "acc"), 1u);
  EXPECT_EQ(tid(1), first);
  EXPECT_EQ(tid(2), first);
  // Nothing waits any more: a second run writes nothing.
  EXPECT_EQ(*assign_conversations(*db, "acc"), 0u);
  // The name index holds the keys and the subject name of both.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM thread_names WHERE at IS NOT NULL"), 2);
  auto g = db->lock();
  auto st = g->prepare(kKeyLookupSql);
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->bind_all(name_hash("acc", "parent@x"), "acc"));
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->text(0), *first);
}

TEST_F(Conversations, OrphanReplyFoundThroughTheSubjectIndex) {
  put(1, "<a@x>", "Budget", 1000);
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  put(2, "<b@x>", "Re: Budget", 1000 + 345600);
  put(3, "<c@x>", "Re: Budget", 1000 + 345601 + 345600);  // its anchor is too old
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  EXPECT_EQ(tid(2), tid(1));
  EXPECT_NE(tid(3), tid(1));
}

// A message moved to another folder after its assignment stays the one an
// orphan reply of its name joins, and one deleted stops being it.
TEST_F(Conversations, OrphanReplyFindsTheMessageOfItsNameMovedOrDeleted) {
  put(1, "<a@x>", "Budget", 1000);
  put(2, "<b@x>", "Budget", 2000);
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  ASSERT_TRUE(message_row_move(*db, "acc", "INBOX", 2, "Archive", 7));
  put(3, "<c@x>", "Re: Budget", 3000);
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  EXPECT_EQ(tid(3), tid(7, "Archive"));
  EXPECT_NE(tid(3), tid(1));
  ASSERT_TRUE(messages_delete_uids(*db, "acc", "Archive", std::vector<std::uint32_t>{7}));
  put(4, "<d@x>", "Re: Budget", 3500);
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  EXPECT_EQ(tid(4), tid(1));
}

TEST_F(Conversations, RunsDoNotOverlap) {
  put(1, "<a@x>", "One", 1);
  std::unique_lock busy(db->thread_assign_lock());
  auto r = assign_conversations(*db, "acc");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(tid(1), std::nullopt);
}

TEST_F(Conversations, LimitBetweenIncrementalAndRebuild) {
  // 5000 waiting rows go the incremental way; 5001 the rebuild, which
  // runs its hook between batches.
  for (std::size_t n : {kIncrementalLimit, kIncrementalLimit + 1}) {
    exec("DELETE FROM emails_cache");
    exec("BEGIN");
    {
      auto g = db->lock();
      auto st = g->prepare("INSERT INTO emails_cache (id, account_id, folder, uid, message_id) VALUES (?1, 'acc', 'F', ?2, ?3)");
      for (std::size_t u = 1; u <= n; ++u) {
        ASSERT_TRUE(st->bind_all(cache_id("acc", "F", static_cast<std::uint32_t>(u)), static_cast<std::int64_t>(u),
                                 "m" + std::to_string(u / 2) + "@x"));
        ASSERT_TRUE(st->run());
        st->reset();
      }
      ASSERT_TRUE(g->exec("COMMIT"));
    }
    auto w = assign_conversations(*db, "acc");
    ASSERT_TRUE(w) << n;
    EXPECT_EQ(*w, n);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT thread_id) FROM emails_cache"), static_cast<std::int64_t>(n / 2 + 1));
  }
  int hooks = 0;
  std::unique_lock run(db->thread_assign_lock());
  auto again = rebuild_conversations(*db, "acc", [&] { ++hooks; });
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
  EXPECT_EQ(hooks, 2 + 3);  // after loading, after grouping, after each of 3 batches
}

TEST_F(Conversations, RebuildCommitsAtMost2000RowsAtATime) {
  // However large the account, each batch commits at most 2000 rows and
  // frees the connection before the next: the hook, run between batches,
  // reads what the batches before it committed.
  struct Case {
    std::size_t rows;
    std::vector<std::int64_t> committed;  // rows with an id at each hook past the grouping
  };
  const Case cases[] = {
      {2000, {2000}},
      {2001, {2000, 2001}},
      {20001, {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000, 20001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    exec("DELETE FROM emails_cache");
    {
      auto g = db->lock();
      ASSERT_TRUE(g->exec("BEGIN"));
      auto st = g->prepare("INSERT INTO emails_cache (id, account_id, folder, uid, message_id) VALUES (?1, 'acc', 'F', ?2, ?3)");
      for (std::size_t u = 1; u <= c.rows; ++u) {
        ASSERT_TRUE(st->bind_all(cache_id("acc", "F", static_cast<std::uint32_t>(u)), static_cast<std::int64_t>(u),
                                 "m" + std::to_string(u) + "@x"));
        ASSERT_TRUE(st->run());
        st->reset();
      }
      ASSERT_TRUE(g->exec("COMMIT"));
    }
    std::vector<std::int64_t> seen;
    std::unique_lock run(db->thread_assign_lock());
    auto written = rebuild_conversations(
        *db, "acc", [&] { seen.push_back(scalar("SELECT COUNT(*) FROM emails_cache WHERE thread_id IS NOT NULL")); });
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, c.rows);
    // After loading and after grouping nothing is written yet.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(std::vector<std::int64_t>(seen.begin() + 2, seen.end()), c.committed);
  }
}

TEST_F(Conversations, RebuildSkipsRowsChangedMeanwhile) {
  // What changes in the second message once the rebuild has grouped, and
  // whether it then shares the first one's conversation.
  struct Case {
    const char* name;
    std::function<void()> change;
    bool joined;
  };
  const Case cases[] = {
      {"its references, by its summary", [&] { put(2, "<b@x>", "Two", 2, "<z@x>"); }, false},
      {"its subject, by its summary", [&] { put(2, "<b@x>", "Deux", 2, "<a@x>"); }, true},
      {"its date, by the store of the whole message",
       [&] {
         core::records::MailDetail d;
         d.uid = 2;
         d.messageId = "<b@x>";
         d.subject = "Two";
         d.date = 9;
         ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM emails_cache");
    put(1, "<a@x>", "One", 1);
    put(2, "<b@x>", "Two", 2, "<a@x>");
    std::unique_lock run(db->thread_assign_lock());
    int step = 0;
    auto r = rebuild_conversations(*db, "acc", [&] {
      // Its new facts must not receive the id computed from the old ones.
      if (++step == 2) c.change();
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1u);
    EXPECT_EQ(tid(2), std::nullopt);
    run.unlock();
    ASSERT_TRUE(assign_conversations(*db, "acc"));
    ASSERT_TRUE(tid(2));
    EXPECT_EQ(tid(2) == tid(1), c.joined);
  }
}

TEST_F(Conversations, RebuildLeavesAConversationChangedAfterItsBatchToTheNextRun) {
  // The chain a <- b <- c is in the first batch; after it is written, and
  // before the second, b's reply goes to another message, through this
  // connection or through another one on the same file. b and c then form a
  // conversation of their own, which the next assignment finds through b's
  // names.
  struct Case {
    const char* name;
    bool other_connection;
  };
  const Case cases[] = {{"through this connection", false}, {"through another connection", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM emails_cache");
    // Folder "A" sorts before "INBOX": the chain's cache ids come first.
    put(1, "<a@x>", "Chain", 100, std::nullopt, "A");
    put(2, "<b@x>", "Re: Chain", 200, "<a@x>", "A");
    put(3, "<c@x>", "Re: Chain", 300, "<b@x>", "A");
    std::vector<core::records::MailListItem> others;
    for (std::uint32_t uid = 1; uid <= kRebuildBatch; ++uid)
      others.push_back(envelope(uid, "<f" + std::to_string(uid) + "@x>", "Other " + std::to_string(uid)));
    ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", others,
                                                  std::vector<std::optional<std::string>>(others.size())));
    std::unique_lock run(db->thread_assign_lock());
    int hooks = 0;
    auto r = rebuild_conversations(*db, "acc", [&] {
      if (++hooks != 3) return;  // after loading, after grouping, after the first batch
      ASSERT_EQ(tid(2, "A"), conversation_id("a@x"));
      if (!c.other_connection) {
        put(2, "<b@x>", "Re: Chain", 200, "<z@x>", "A");
        return;
      }
      auto other = db_connect_keyed(db_path, store::kKey);
      ASSERT_TRUE(other) << other.error().text();
      ASSERT_TRUE(other->exec("UPDATE emails_cache SET in_reply_to = '<z@x>', thread_id = NULL WHERE id = '" +
                              cache_id("acc", "A", 2) + "'"));
    });
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(hooks, 2 + 2);
    EXPECT_EQ(tid(2, "A"), std::nullopt);
    run.unlock();
    ASSERT_TRUE(assign_conversations(*db, "acc"));
    EXPECT_EQ(tid(1, "A"), conversation_id("a@x"));
    EXPECT_EQ(tid(2, "A"), conversation_id("b@x"));
    EXPECT_EQ(tid(3, "A"), conversation_id("b@x"));
  }
}

TEST_F(Conversations, RebuildReadsItsRowsThroughIndexes) {
  // The account's rows through the folder index, each row's check and its
  // name rows through their keys: never a scan of a whole table, nor rows
  // sorted in a temporary tree.
  put(1, "<a@x>", "Plan", 100);
  put(2, "<b@x>", "Re: Plan", 200, "<a@x>");
  StatementLog log(db->lock()->raw());
  {
    std::unique_lock run(db->thread_assign_lock());
    ASSERT_TRUE(rebuild_conversations(*db, "acc", {}));
  }
  int ranges = 0;
  auto g = db->lock();
  for (const auto& statement : log.seen()) {
    if (!statement.starts_with("SELECT") && !statement.starts_with("DELETE") && !statement.starts_with("UPDATE"))
      continue;
    auto st = g->prepare("EXPLAIN QUERY PLAN " + statement);
    ASSERT_TRUE(st) << statement;
    std::string plan;
    while (*st->step()) plan += *st->text(3) + "\n";
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << statement << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << statement << "\n" << plan;
    ++ranges;
  }
  EXPECT_GE(ranges, 4);  // the rows, the check, the names' delete, the update
}

// A page's assignment and a delete's regrouping read through indexes: the
// name index's walks from a message's date, the keys' look-ups, the
// conversations read whole. Never a scan of a whole table, nor rows sorted
// in a temporary tree (the walks stop after a few rows only when they come
// in the index's order), whatever the account holds.
TEST_F(Conversations, AssignmentAndRegroupingReadThroughIndexes) {
  put(1, "<a@x>", "Plan", 100);
  put(2, "<b@x>", "Plan", 150);
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  put(3, "<c@x>", "Re: Plan", 200, "<a@x>");
  put(4, "<o@x>", "Re: Plan", 250);
  StatementLog log(db->lock()->raw());
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  EXPECT_EQ(tid(4), tid(3));
  // The reply the orphan joined goes: the orphan joins the message of its
  // name before it.
  ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 3));
  EXPECT_EQ(tid(4), tid(2));
  EXPECT_NE(tid(4), tid(1));
  std::set<std::string> kinds;
  auto g = db->lock();
  for (const auto& statement : log.seen()) {
    if (statement.find("thread_names") == std::string::npos && statement.find("thread_id") == std::string::npos)
      continue;
    if (!statement.starts_with("SELECT") && !statement.starts_with("DELETE") && !statement.starts_with("UPDATE"))
      continue;
    if (statement.find("thread_names n") != std::string::npos) kinds.insert("names");
    if (statement.find("thread_id IN") != std::string::npos) kinds.insert("conversations");
    auto st = g->prepare("EXPLAIN QUERY PLAN " + statement);
    ASSERT_TRUE(st) << statement;
    std::string plan;
    while (*st->step()) plan += *st->text(3) + "\n";
    EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << statement << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << statement << "\n" << plan;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"conversations", "names"}));
}

TEST_F(Conversations, GmailIds) {
  put(1, "<a@x>", "One", 1);
  put(2, "<b@x>", "Two", 2);
  auto n = gmail_ids_store(*db, "acc", "INBOX", {{1, 11, 500}, {2, 12, 500}, {3, 13, 500}});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  EXPECT_EQ(tid(1), tid(2));
  EXPECT_EQ(tid(1), conversation_id("\x01gm:500"));
  auto again = gmail_ids_store(*db, "acc", "INBOX", {{1, 11, 500}});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);  // the same ids: nothing written
  EXPECT_TRUE(tid(1));    // same thread id: kept
  ASSERT_TRUE(gmail_ids_store(*db, "acc", "INBOX", {{1, 11, 501}}));
  EXPECT_FALSE(tid(1));  // another one: back to assignment
  EXPECT_EQ(*gmail_ids_store(*db, "acc", "INBOX", {}), 0u);
}

// Every row a refresh leaves in the message, conversation and name tables,
// each column as text, in key order.
std::vector<std::string> refresh_rows(CacheDb& target) {
  std::vector<std::string> out;
  auto g = target.lock();
  for (const char* sql : {"SELECT * FROM emails_cache ORDER BY id",
                          "SELECT * FROM thread_names ORDER BY cache_id, h"}) {
    auto st = g->prepare(sql);
    EXPECT_TRUE(st);
    if (!st) return out;
    while (*st->step()) {
      std::string line = sql;
      for (int i = 0; i < st->column_count(); ++i) {
        line += "|" + std::to_string(st->column_type(i)) + ":";
        if (const auto* v = sqlite3_column_text(st->raw(), i)) line += reinterpret_cast<const char*>(v);
      }
      out.push_back(std::move(line));
    }
  }
  return out;
}

// A folder refreshed page by page, newest first, leaves the same rows after
// every page whether each page's summaries, Gmail ids and conversations are written
// in one transaction (envelopes_upsert_page) or each in its own, as they
// were: over the real list threads and the generated corpus, a second pass
// over rows already stored (flags changed, some Gmail threads moved), and
// a page that finds more waiting rows than an incremental run takes.
TEST_F(Conversations, OnePageTransactionLeavesTheRowsOfSeparateWrites) {
  struct Case {
    const char* name;
    std::function<std::vector<core::records::MailListItem>()> mail;
    std::size_t stored_unassigned;  // the first rows, stored before the pages without assignment
  };
  const Case cases[] = {
      {"list threads", real_thread_headers, 0},
      {"generated 2000", generated(2000, 11), 0},
      {"generated 5200, most of it waiting", generated(5200, 12), 5100},
  };
  for (const auto& c : cases) {
    auto mail = c.mail();
    std::uint32_t uid = 0;
    for (auto& m : mail) m.uid = ++uid;  // one folder: the corpus's folders renumbered
    std::vector<core::records::MailListItem> waiting(mail.begin(), mail.begin() + c.stored_unassigned);
    std::vector<core::records::MailListItem> rest(mail.begin() + c.stored_unassigned, mail.end());
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.receivedAt > b.receivedAt; });
    // A Gmail thread id for every third message, shared by its neighbours.
    auto gmail_of = [](std::span<const core::records::MailListItem> page, std::uint64_t shift) {
      std::vector<GmailIds> ids;
      for (const auto& m : page)
        if (m.uid % 3 == 0) ids.push_back({m.uid, 1000 + m.uid, 77 + (m.uid + shift) / 7});
      return ids;
    };
    TempDir other_dir;
    auto other = store::open_db(other_dir.path() / "paged.sqlite");
    ASSERT_TRUE(other);
    add_account_to(*other, "acc", core::records::IncomingProtocol::Imap);
    exec("DELETE FROM emails_cache");
    for (auto* target : {db.get(), other.get()})
      for (std::size_t i = 0; i < waiting.size(); i += 500) {
        const auto part = std::span(waiting).subspan(i, std::min<std::size_t>(500, waiting.size() - i));
        ASSERT_TRUE(envelopes_upsert_batch(*target, "acc", "INBOX", part));
      }
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1)
        for (auto& m : rest) m.seen = !m.seen;
      for (std::size_t i = 0; i < rest.size(); i += 50) {
        const auto page = std::span(rest).subspan(i, std::min<std::size_t>(50, rest.size() - i));
        const auto ids = gmail_of(page, pass == 1 && i % 100 == 0 ? 3 : 0);
        ASSERT_TRUE(envelopes_upsert_batch(*db, "acc", "INBOX", page));
        ASSERT_TRUE(gmail_ids_store(*db, "acc", "INBOX", ids));
        ASSERT_TRUE(assign_conversations(*db, "acc"));
        auto written = envelopes_upsert_page(*other, "acc", "INBOX", page, ids);
        ASSERT_TRUE(written) << c.name << ": " << written.error().text();
        ASSERT_TRUE(written->gmail) << c.name;
        ASSERT_TRUE(written->assigned) << c.name << ": " << written->assigned.error().text();
        // After every page, as the list reads it then.
        const auto separate = refresh_rows(*db);
        const auto paged = refresh_rows(*other);
        ASSERT_EQ(separate.size(), paged.size()) << c.name << ", pass " << pass << ", page at " << i;
        for (std::size_t r = 0; r < separate.size(); ++r)
          ASSERT_EQ(separate[r], paged[r]) << c.name << ", pass " << pass << ", page at " << i << ", row " << r;
      }
    }
    ASSERT_GT(refresh_rows(*db).size(), 2 * mail.size()) << c.name;
    EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM emails_cache WHERE thread_id IS NULL"), "0") << c.name;
  }
}

// The Gmail ids and the conversations of a page are written in savepoints
// of the page's transaction: when one of them fails, its own writes are
// undone (no name row of a failed assignment stays) and the summaries are
// stored all the same, the rows waiting for the next assignment; a page
// whose summaries fail stores nothing, not even the assignment of rows
// that were waiting before it.
TEST_F(Conversations, AFailurePastTheSummariesKeepsThePage) {
  struct Case {
    const char* name;
    const char* refusal;  // a trigger that makes one step fail
    bool stored, gmail_ok, assigned_ok;
  };
  const Case cases[] = {
      {"assignment fails after its name rows",
       "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF thread_id ON emails_cache WHEN NEW.thread_id IS NOT NULL\n"
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       true, true, false},
      {"Gmail ids fail",
       "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF gm_thrid ON emails_cache\n"
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       true, false, true},
      {"a summary fails",
       "CREATE TEMP TRIGGER refuse BEFORE INSERT ON emails_cache WHEN NEW.uid = 13\n"
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       false, true, true},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    put(1, "<root@x>", "Plan", 1700000000);  // waiting before the page
    std::vector<core::records::MailListItem> page;
    for (std::uint32_t uid = 10; uid < 16; ++uid) {
      auto m = envelope(uid, "<m" + std::to_string(uid) + "@x>", "Re: Plan");
      m.inReplyTo = "<root@x>";
      page.push_back(std::move(m));
    }
    exec(c.refusal);
    auto written = envelopes_upsert_page(*db, "acc", "INBOX", page, {{10, 1, 5}, {11, 2, 5}});
    exec("DROP TRIGGER refuse");
    ASSERT_EQ(written.has_value(), c.stored) << c.name;
    const auto rows = text("SELECT CAST(count(*) AS TEXT) FROM emails_cache");
    const auto assigned = text("SELECT CAST(count(*) AS TEXT) FROM emails_cache WHERE thread_id IS NOT NULL");
    const auto names = text("SELECT CAST(count(*) AS TEXT) FROM thread_names");
    const auto gm = text("SELECT CAST(count(*) AS TEXT) FROM emails_cache WHERE gm_thrid IS NOT NULL");
    if (!c.stored) {
      EXPECT_EQ(rows, "1") << c.name;
      EXPECT_EQ(assigned, "0") << c.name;
      EXPECT_EQ(names, "0") << c.name;
      continue;
    }
    EXPECT_EQ(rows, "7") << c.name;
    EXPECT_EQ(written->gmail.has_value(), c.gmail_ok) << c.name;
    EXPECT_EQ(gm, c.gmail_ok ? "2" : "0") << c.name;
    EXPECT_EQ(written->assigned.has_value(), c.assigned_ok) << c.name;
    EXPECT_EQ(assigned, c.assigned_ok ? "7" : "0") << c.name;
    if (!c.assigned_ok) {
      EXPECT_EQ(names, "0") << c.name;
      auto again = assign_conversations(*db, "acc");
      ASSERT_TRUE(again) << c.name;
      EXPECT_EQ(*again, 7u) << c.name;
    }
    EXPECT_EQ(tid(10), tid(1)) << c.name;
  }
}

// An assignment already running elsewhere: the page is stored and its rows
// wait for that run or the next one.
TEST_F(Conversations, APageWhileAnotherAssignmentRunsLeavesItsRowsWaiting) {
  std::unique_lock busy(db->thread_assign_lock());
  auto written = envelopes_upsert_page(*db, "acc", "INBOX", std::vector{envelope(1, "<a@x>")}, {});
  busy.unlock();
  ASSERT_TRUE(written);
  ASSERT_TRUE(written->assigned);
  EXPECT_EQ(*written->assigned, 0u);
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM emails_cache"), "1");
  EXPECT_FALSE(tid(1));
  EXPECT_EQ(*assign_conversations(*db, "acc"), 1u);
}

TEST_F(Conversations, QueriesMergeCopiesAndLeaveSpecialKindsOut) {
  put(1, "<a@x>", "Plan", 100);
  put(2, "<b@x>", "Re: Plan", 200, "<a@x>");
  put(7, "<b@x>", "Re: Plan", 200, "<a@x>", "Archive");  // the same message archived
  put(3, "<c@x>", "Re: Plan", 300, "<b@x>");
  put(4, "<d@x>", "Re: Plan", 400, "<c@x>");
  exec("UPDATE emails_cache SET seen = 1, flagged = 0 WHERE uid = 2");
  exec("UPDATE emails_cache SET seen = 1, flagged = 1, meta_json = '{\"tzOffset\":60}' WHERE uid = 7");
  exec("UPDATE emails_cache SET kind = 'reaction' WHERE uid = 3");
  exec("UPDATE emails_cache SET kind = 'autoreply' WHERE uid = 4");
  exec("INSERT INTO email_labels (cache_id, label_id, source) VALUES ('acc:INBOX:1', 'z', 'user'), "
       "('acc:INBOX:1', 'a', 'model'), ('acc:INBOX:1', 'off', 'off')");
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  const std::string t = *tid(1);

  auto msgs = thread_messages(*db, "acc", t);
  ASSERT_TRUE(msgs);
  ASSERT_EQ(msgs->size(), 3u);  // a, b (two copies), d; the reaction left out
  EXPECT_EQ((*msgs)[0].item.labels, (std::vector<std::string>{"a", "z"}));
  EXPECT_EQ((*msgs)[1].locations.size(), 2u);
  EXPECT_TRUE((*msgs)[1].item.seen);
  EXPECT_TRUE((*msgs)[1].item.flagged);
  EXPECT_EQ((*msgs)[1].tz_offset, 60);
  EXPECT_EQ((*msgs)[2].item.kind, "autoreply");
  for (const auto& m : *msgs) EXPECT_EQ(m.item.threadId, t) << m.item.uid;

  // Asked for in one go, two messages of one conversation get its size
  // each, in any order they are asked for.
  for (const std::vector<std::uint32_t>& asked : {std::vector<std::uint32_t>{1, 3, 99},
                                                  std::vector<std::uint32_t>{99, 2, 3, 1, 4}}) {
    auto sizes = thread_sizes(*db, "acc", "INBOX", asked);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->at(1), std::make_pair(t, std::int64_t{2}));  // a and b; reaction and autoreply do not count
    EXPECT_TRUE(sizes->contains(3));
    EXPECT_FALSE(sizes->contains(99));
    if (std::find(asked.begin(), asked.end(), 2u) != asked.end()) {
      EXPECT_EQ(sizes->at(2), sizes->at(1));
      EXPECT_EQ(sizes->at(4), sizes->at(1));
    }
    EXPECT_EQ(sizes->size(), asked.size() - 1);
  }
  EXPECT_TRUE(thread_sizes(*db, "acc", "INBOX", {})->empty());

  struct PageCase {
    std::optional<Anchor> anchor;
    std::uint32_t limit;
    std::size_t count, older;
  };
  for (auto c : {PageCase{std::nullopt, 2, 2, 1}, PageCase{Anchor{"INBOX", 1}, 5, 0, 0},
                 PageCase{Anchor{"Archive", 7}, 5, 1, 0}, PageCase{Anchor{"INBOX", 99}, 0, 1, 2}}) {
    auto p = thread_page(*db, "acc", t, c.anchor, c.limit);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first.size(), c.count);
    EXPECT_EQ(p->second, c.older);
  }

  auto copies = message_copies(*db, "acc", "INBOX", 2);
  ASSERT_TRUE(copies);
  EXPECT_EQ(copies->first, (std::vector<MessageLocation>{{"Archive", {}, 7}}));
  EXPECT_FALSE(copies->second);
  put(20, "", "No id", 1);
  auto alone = message_copies(*db, "acc", "INBOX", 20);
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->first.empty());

  // A stored zone offset that is no 32-bit whole number fails the whole
  // conversation rather than being dropped.
  for (const char* bad : {"1.5", "3000000000"}) {
    exec(std::string("UPDATE emails_cache SET meta_json = '{\"tzOffset\":") + bad + "}' WHERE uid = 1");
    EXPECT_FALSE(thread_messages(*db, "acc", t)) << bad;
  }
}

// Copies of one message merge into one entry whatever brackets and spaces
// its stored Message-ID carries; ids that leave nothing once the brackets
// are gone name no message, so such messages stay apart.
TEST_F(Conversations, ThreadMessagesMergeCopiesByTheirMessageKey) {
  struct Case {
    const char* first;
    const char* second;
    std::size_t entries;
  };
  const Case cases[] = {
      {"m1@x", "m1@x", 1},
      {"<<m1@x>>", "m1@x", 1},
      {"< m1@x >", "m1@x", 1},
      {"< >", "< >", 2},
      {"<>", "<>", 2},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM emails_cache");
    put(1, "<a@x>", "Plan", 100);
    put(1, "<a@x>", "Plan", 100, std::nullopt, "Archive");
    exec(std::string("UPDATE emails_cache SET message_id = '") + c.first + "' WHERE folder = 'INBOX'");
    exec(std::string("UPDATE emails_cache SET message_id = '") + c.second + "' WHERE folder = 'Archive'");
    exec("UPDATE emails_cache SET thread_id = 'T'");
    auto msgs = thread_messages(*db, "acc", "T");
    ASSERT_TRUE(msgs);
    EXPECT_EQ(msgs->size(), c.entries) << c.first << " / " << c.second;
    if (c.entries == 1 && !msgs->empty()) {
      EXPECT_EQ(msgs->front().locations.size(), 2u) << c.first;
    }
  }
}

// The navigation's unread counts, read before the first list is shown, come
// from the index of unread messages (those of a hidden kind from theirs);
// on varied mailboxes they equal the counts read from every message row
// (the indexes dropped), the unread conversations equal a count over every
// unread row and its conversation, and the plan of each statement that
// reads the messages names its index alone, and of each that reads the
// conversations the narrow index of conversations (no look-up of each
// message's row of links).
TEST_F(Conversations, UnreadCountsFromTheUnreadIndexEqualAFullRead) {
  struct Counts {
    std::map<std::string, std::uint32_t> unread;
    std::map<std::string, std::int64_t> hidden;
    std::map<std::string, std::uint32_t> threads;
    std::map<std::string, std::vector<UidSeen>> hidden_list;
    bool operator==(const Counts&) const = default;
  };
  auto counts = [&] {
    Counts c;
    auto unread = unread_counts_by_folder(*db, "acc");
    auto hidden = hidden_unread_counts(*db, "acc");
    auto threads = unread_threads_by_folder(*db, "acc");
    auto hidden_list = hidden_unread_list(*db, "acc");
    EXPECT_TRUE(unread && hidden && threads && hidden_list);
    if (unread) c.unread = *unread;
    if (hidden) c.hidden = *hidden;
    if (threads) c.threads = *threads;
    if (hidden_list) {
      c.hidden_list = *hidden_list;
      for (auto& [folder, list] : c.hidden_list) std::sort(list.begin(), list.end());
    }
    return c;
  };
  struct Case {
    const char* name;
    std::size_t messages;
    std::uint64_t seed;
    const char* seen;  // SQL condition on uid for the rows marked read
    const char* kind;  // SQL condition on uid for the rows of a hidden kind
    bool remembered;   // unread mail outside the cache, some of it hidden
    bool other_account;
    const char* unassigned = "0";  // SQL condition on uid for the rows whose conversation is not assigned yet
  };
  const Case cases[] = {
      {"conversations over three folders, a third read", 400, 3, "uid % 3 = 0", "0", false, false},
      {"hidden kinds among the unread", 400, 5, "uid % 4 = 0", "uid % 5 = 1", false, false},
      {"everything read", 200, 7, "1", "uid % 2 = 0", false, false},
      {"nothing read, every row hidden", 200, 9, "0", "1", false, false},
      {"unread mail outside the cache linked to cached conversations", 300, 11, "uid % 2 = 0", "uid % 9 = 0",
       true, false},
      {"another account's mail beside it", 300, 13, "uid % 3 = 1", "uid % 6 = 0", true, true},
      {"conversations not yet assigned to some unread rows", 400, 15, "uid % 5 = 0", "uid % 7 = 0", false, false,
       "uid % 3 = 0"},
      {"no conversation assigned yet", 300, 17, "uid % 4 = 0", "0", false, false, "1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    exec("DELETE FROM emails_cache");
    ASSERT_TRUE(uncached_unseen_save(*db, "acc", {}));
    const auto corpus = make_corpus(k.messages, k.seed);
    for (const auto& m : corpus.messages) ASSERT_TRUE(envelopes_upsert(*db, "acc", m.folder, m.item));
    if (k.other_account) {
      add_account("other", core::records::IncomingProtocol::Imap);
      for (const auto& m : make_corpus(100, k.seed + 1).messages)
        ASSERT_TRUE(envelopes_upsert(*db, "other", m.folder, m.item));
    }
    ASSERT_TRUE(assign_conversations(*db, "acc"));
    exec(std::string("UPDATE emails_cache SET seen = CASE WHEN ") + k.seen + " THEN 1 ELSE 0 END");
    exec(std::string("UPDATE emails_cache SET kind = CASE WHEN ") + k.kind + " THEN 'newsletter' ELSE NULL END");
    exec(std::string("UPDATE emails_cache SET thread_id = NULL WHERE ") + k.unassigned);
    if (k.remembered) {
      // Replies to cached messages of each folder and mail of their own,
      // one of each hidden.
      UncachedUnseenMap remembered;
      std::uint32_t uid = 100000;
      for (const auto& m : corpus.messages) {
        if (!m.item.messageId || uid % 25 != 0) {
          ++uid;
          continue;
        }
        auto& list = remembered[m.folder];
        list.push_back({uid, false, "<late" + std::to_string(uid) + "@x>", *m.item.messageId, {}});
        list.push_back({uid + 1, true, "<hidden" + std::to_string(uid) + "@x>", *m.item.messageId, {}});
        list.push_back({uid + 2, false, "<alone" + std::to_string(uid) + "@x>", std::nullopt, {}});
        uid += 3;
      }
      remembered["Elsewhere"] = {{7, false, "<e1@x>", std::nullopt, {}}, {8, false, "<e2@x>", "<e1@x>", {}}};
      ASSERT_TRUE(uncached_unseen_save(*db, "acc", remembered));
    }

    std::set<std::string> statements;
    Counts indexed;
    {
      auto g = db->lock();
      StatementLog log(g->raw());
      { auto release = std::move(g); }
      indexed = counts();
      auto g2 = db->lock();
      statements = log.seen();
    }
    {
      auto g = db->lock();
      int checked = 0;
      for (const auto& sql : statements) {
        if (!sql.starts_with("SELECT")) continue;
        // The look-up of remembered mail's conversations by name reads the
        // rows of the few names it has.
        if (sql.find("emails_cache") == std::string::npos || sql.find("thread_names") != std::string::npos) continue;
        auto st = g->prepare("EXPLAIN QUERY PLAN " + sql);
        ASSERT_TRUE(st);
        std::string plan;
        while (*st->step()) plan += *st->text(3) + "\n";
        // The unread rows, of a hidden kind or not, from their index alone.
        EXPECT_NE(plan.find("COVERING INDEX idx_emails_unread ("),
                  std::string::npos)
            << sql << "\n"
            << plan;
        ++checked;
      }
      EXPECT_EQ(checked, 4);
    }
    if (!k.remembered) {
      // Without remembered mail: per folder, the unread rows less their
      // distinct conversations, a row without one its own.
      std::map<std::string, std::uint32_t> every_row;
      auto g = db->lock();
      auto st = g->prepare(
          "SELECT folder, COUNT(*) - COUNT(DISTINCT COALESCE(thread_id, 'u:' || uid)) FROM emails_cache "
          "NOT INDEXED WHERE account_id = 'acc' AND seen = 0 AND kind IS NULL GROUP BY folder");
      ASSERT_TRUE(st);
      while (*st->step()) {
        if (const auto n = *st->int64(1); n > 0) every_row[*st->text(0)] = static_cast<std::uint32_t>(n);
      }
      EXPECT_EQ(indexed.threads, every_row);
    }
    EXPECT_FALSE(indexed.unread.empty() && indexed.hidden.empty() && indexed.threads.empty() &&
                 std::string_view(k.seen) != "1");

    exec("DROP INDEX idx_emails_unread");
    exec("DROP INDEX idx_emails_kind");
    const Counts full = counts();
    {
      auto g = db->lock();
      ASSERT_TRUE(g->exec(search_tables_batch()));
    }
    EXPECT_EQ(indexed, full);
  }
}

TEST_F(Conversations, UnreadConversationsPerFolder) {
  // Three unread messages of one conversation, three of three others.
  put(1, "<a@x>", "One", 1);
  put(2, "<b@x>", "Re: One", 2, "<a@x>");
  put(3, "<c@x>", "Re: One", 3, "<b@x>");
  put(1, "<p@x>", "P", 1, std::nullopt, "Other");
  put(2, "<q@x>", "Q", 2, std::nullopt, "Other");
  put(3, "<r@x>", "R", 3, std::nullopt, "Other");
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  auto counts = unread_counts_by_folder(*db, "acc");
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (std::map<std::string, std::uint32_t>{{"INBOX", 3}, {"Other", 3}}));

  UncachedUnseenMap remembered;
  remembered["Other"] = {{50, false, "<r2@x>", "<r@x>", {}},   // links to a cached unread conversation
                         {51, true, "<h@x>", "<r@x>", {}}};    // hidden: ignored
  remembered["Far"] = {{60, false, "<x1@x>", std::nullopt, {}}, {61, false, "<x2@x>", "<x1@x>", {}}};
  ASSERT_TRUE(uncached_unseen_save(*db, "acc", remembered));
  auto threads = unread_threads_by_folder(*db, "acc");
  ASSERT_TRUE(threads);
  EXPECT_EQ(*threads, (std::map<std::string, std::uint32_t>{{"INBOX", 2}, {"Other", 1}, {"Far", 1}}));
  EXPECT_EQ(unread_conversation_overlap({}, {{}, {}}), 0u);
}

// Unread mail outside the cache joins the folder's unread conversations
// through the names it carries, matched against the cached messages of its
// own account: a reply to a conversation counted in another folder, or to a
// read one, joins nothing there; two of them answering one conversation
// share it; a hidden entry, an entry the cache has since fetched and the
// names of a deleted row count for nothing. The cache: in INBOX, unread
// <a@x> with its reply <b@x>, unread <c@x> with its reply <d@x>; in
// Archive, read <p@x>; in another account, <o1@x> with its reply <o2@x>.
TEST_F(Conversations, RememberedUnreadMailJoinsTheConversationsItNames) {
  using Entries = std::vector<UncachedUnseen>;
  struct Case {
    const char* name;
    UncachedUnseenMap remembered;
    std::map<std::string, std::uint32_t> expected;
    const char* deleted = nullptr;  // the cached row removed, as cache id
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"nothing remembered", {}, {{"INBOX", 2}}},
      {"a reply to an unread conversation of its folder", {{"INBOX", Entries{{50, false, "<a3@x>", "<b@x>", none}}}},
       {{"INBOX", 3}}},
      {"a reply naming the conversation in its references only",
       {{"INBOX", Entries{{50, false, "<z@x>", std::nullopt, {"<y@x>", "<c@x>"}}}}},
       {{"INBOX", 3}}},
      {"a reply to a conversation whose unread mail is in another folder",
       {{"Archive", Entries{{50, false, "<r@x>", "<a@x>", none}}}},
       {{"INBOX", 2}}},
      {"two replies to a read conversation", {{"Archive", Entries{{50, false, "<r1@x>", "<p@x>", none},
                                                                  {51, false, "<r2@x>", "<p@x>", none}}}},
       {{"INBOX", 2}, {"Archive", 1}}},
      {"two replies to a conversation counted in another folder",
       {{"Far", Entries{{60, false, "<f1@x>", "<a@x>", none}, {61, false, "<f2@x>", "<b@x>", none}}}},
       {{"INBOX", 2}, {"Far", 1}}},
      {"a conversation outside the cache alone",
       {{"Far", Entries{{60, false, "<x1@x>", std::nullopt, none}, {61, false, "<x2@x>", "<x1@x>", none},
                        {62, false, "<x3@x>", std::nullopt, {"<x2@x>"}}}}},
       {{"INBOX", 2}, {"Far", 2}}},
      {"a hidden reply", {{"INBOX", Entries{{50, true, "<h@x>", "<a@x>", none}}}}, {{"INBOX", 2}}},
      {"an entry the cache has fetched since", {{"INBOX", Entries{{2, false, "<b@x>", "<a@x>", none}}}},
       {{"INBOX", 2}}},
      {"mail without Message-ID or links", {{"Far", Entries{{60, false, std::nullopt, std::nullopt, none},
                                                            {61, false, std::nullopt, std::nullopt, none}}}},
       {{"INBOX", 2}}},
      {"replies to another account's conversation",
       {{"Far", Entries{{60, false, "<g1@x>", "<o1@x>", none}, {61, false, "<g2@x>", "<o2@x>", none}}}},
       {{"INBOX", 2}}},
      {"a reply to a deleted row", {{"INBOX", Entries{{50, false, "<e@x>", "<d@x>", none}}}}, {{"INBOX", 1}},
       "acc:INBOX:4"},
  };
  add_account("other", core::records::IncomingProtocol::Imap);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    exec("DELETE FROM emails_cache");
    put(1, "<a@x>", "A", 1);
    put(2, "<b@x>", "Re: A", 2, "<a@x>");
    put(3, "<c@x>", "C", 3);
    put(4, "<d@x>", "Re: C", 4, "<c@x>");
    put(1, "<p@x>", "P", 5, std::nullopt, "Archive");
    for (auto [uid, mid, irt] : {std::tuple{1u, "<o1@x>", ""}, std::tuple{2u, "<o2@x>", "<o1@x>"}}) {
      auto m = envelope(uid, mid, "O");
      if (*irt) m.inReplyTo = irt;
      ASSERT_TRUE(envelopes_upsert(*db, "other", "INBOX", m));
    }
    ASSERT_TRUE(assign_conversations(*db, "acc"));
    ASSERT_TRUE(assign_conversations(*db, "other"));
    exec("UPDATE emails_cache SET seen = CASE WHEN folder = 'Archive' THEN 1 ELSE 0 END");
    if (k.deleted) exec(std::string("DELETE FROM emails_cache WHERE id = '") + k.deleted + "'");
    ASSERT_TRUE(uncached_unseen_save(*db, "acc", k.remembered));
    auto threads = unread_threads_by_folder(*db, "acc");
    ASSERT_TRUE(threads) << threads.error().text();
    EXPECT_EQ(*threads, k.expected);
  }
}

}  // namespace
}  // namespace kelv::test::cache
