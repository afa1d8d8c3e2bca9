/*
 * Checks the audit that compares an account's stored conversations with a fresh grouping and
 * reports the differences as counts and hashed samples. The in-memory tests build AuditMessage
 * rows with row() and pass them, with simple_grouping as the grouping function, to
 * audit_conversations; the fixture tests have conversation_audit_run read the rows from a database
 * instead. The later tables cover the text rules behind the counts, such as receipt subjects, mail
 * server senders and thread headers. Results must be repeatable, so two tests run the same input
 * twice.
 */
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "core/commands/analysis/conversation_audit.h"
#include "core/mail/mime/kinds.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::analysis {
namespace {

using namespace core::commands::analysis;

// A small stand-in for the program's threading: candidates join when they
// share a Gmail thread id, when one names another by In-Reply-To or
// References, or when their subjects are equal once "Re: " is removed.
std::vector<std::size_t> simple_grouping(const std::vector<ThreadCandidate>& cs) {
  // Union-find over indexes: each candidate starts as its own root, and an entry that points at
  // itself marks a root.
  std::vector<std::size_t> parent(cs.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto join = [&](std::size_t a, std::size_t b) { parent[find(a)] = find(b); };
  // Prefixes are removed repeatedly, forwards as well as replies: "Re: Fwd: Plan" becomes "Plan".
  // The match is case-sensitive and needs the space after the colon.
  auto base = [](const std::optional<std::string>& s) {
    std::string t = s.value_or("");
    while (t.rfind("Re: ", 0) == 0 || t.rfind("Fwd: ", 0) == 0) t = t.substr(t.find(' ') + 1);
    return t;
  };
  for (std::size_t i = 0; i < cs.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const auto &a = cs[i], &b = cs[j];
      // Two absent optionals compare equal, so the presence test is needed; without it all
      // candidates lacking a Gmail id would join.
      bool same = (a.gm_thrid && a.gm_thrid == b.gm_thrid) ||
                  (a.message_id && b.message_id && *a.message_id == *b.message_id);
      // Runs twice, with x as the reply and y as the parent and then the other way round, since a
      // reply may stand before or after its parent in the list.
      for (const auto* x : {&a, &b}) {
        const auto* y = x == &a ? &b : &a;
        if (y->message_id && ((x->in_reply_to && *x->in_reply_to == *y->message_id) ||
                              std::find(x->references.begin(), x->references.end(), *y->message_id) !=
                                  x->references.end()))
          same = true;
      }
      // An empty base subject never matches, or messages without a real subject would end up in
      // one group.
      if (a.subject && b.subject && !base(a.subject).empty() && base(a.subject) == base(b.subject)) same = true;
      if (same) join(i, j);
    }
  std::vector<std::size_t> out;
  // Equal numbers mean the same group. Three "Plan" candidates followed by one "Lunch", without
  // other links, give 0, 0, 0, 3.
  for (std::size_t i = 0; i < cs.size(); ++i) out.push_back(find(i));
  return out;
}

AuditMessage row(std::string id, std::optional<std::string> mid, std::optional<std::string> subject,
             std::optional<std::string> thread_id = std::nullopt) {
  AuditMessage r;
  r.id = std::move(id);
  r.message_id = std::move(mid);
  r.subject = std::move(subject);
  r.thread_id = std::move(thread_id);
  // The key is fixed here from the message id, or from the row id when there is none; a Gmail id
  // set on the row afterwards does not change it. Brackets are removed, so "m1" and "<m1>" get the
  // same key and count as copies of one message.
  r.thread_key = message_key(r.message_id, std::nullopt, r.id);
  return r;
}

TEST(ConversationAudit, EmptyAccount) {
  auto rep = audit_conversations("a1", {}, simple_grouping);
  EXPECT_EQ(rep.copies, 0u);
  EXPECT_TRUE(rep.kinds.empty());
  EXPECT_TRUE(rep.samples.empty());
  EXPECT_EQ(audit_report_to_json(rep)["sizes"], nlohmann::json::array({0, 0, 0, 0, 0, 0}));
}

// The JSON form gives one count per size class, smallest class first, which
// is how the settings report reads it.
TEST(ConversationAudit, SizesAreWrittenByPosition) {
  std::vector<AuditMessage> rows;
  for (const char* n : {"1", "2", "3"}) rows.push_back(row(std::string("a1:INBOX:") + n, std::string("m") + n, "Plan", "t1"));
  rows.push_back(row("a1:INBOX:4", "m4", "Lunch", "t2"));
  const auto rep = audit_conversations("a1", rows, simple_grouping);
  // The lone "Lunch" thread counts in the first position and the thread of three in the third.
  EXPECT_EQ(audit_report_to_json(rep)["sizes"], nlohmann::json::array({1, 0, 1, 0, 0, 0}));
}

TEST(ConversationAudit, FindingsTable) {
  std::vector<AuditMessage> rows;
  rows.push_back(row("a1:INBOX:1", "m1", "Budget", "t1"));
  rows.push_back(row("a1:Archive:1", "<m1>", "Budget", "t1"));  // a copy of m1
  // The parent named here is in no row, which makes this the single parentMissing finding. The
  // forward below also names an absent parent but is left out of that count.
  auto lone = row("a1:INBOX:2", "m2", "Re: Budget plan", "t2");
  lone.in_reply_to = "<not-cached>";
  rows.push_back(lone);
  rows.push_back(row("a1:INBOX:3", "m3", "Re: Lunch", "t3"));       // reply without headers
  auto fwd = row("a1:INBOX:4", "m4", "Fwd: x", "t4");
  fwd.in_reply_to = "<elsewhere>";
  fwd.body_cached = true;
  rows.push_back(fwd);                                               // lone forward: in neither
  auto g1 = row("a1:INBOX:5", "m5", "Alpha", "t5");
  g1.gm_thrid = "g";
  auto g2 = row("a1:INBOX:6", "m6", "Beta", "t5");
  g2.gm_thrid = "g";
  rows.push_back(g1);
  rows.push_back(g2);                                                // two starts joined by Gmail
  // Same subject twice: without a kind it counts as receiptLike, with the kind already set it goes
  // into kinds instead.
  rows.push_back(row("a1:INBOX:7", "m7", "Lu : Réunion", "t7"));
  auto receipt = row("a1:INBOX:8", "m8", "Lu : Réunion", "t8");
  receipt.kind = "receipt";
  rows.push_back(receipt);
  auto daemon = row("a1:INBOX:9", "m9", "Undelivered", "t9");
  daemon.from_addr = "MAILER-DAEMON@x.org";
  rows.push_back(daemon);
  rows.push_back(row("a1:INBOX:10", "m10", "Alone"));                 // unthreaded

  const auto rep = audit_conversations("a1", rows, simple_grouping);
  EXPECT_EQ(rep.copies, 11u);
  EXPECT_EQ(rep.messages, 10u);
  EXPECT_EQ(rep.kinds, (std::map<std::string, std::uint64_t>{{"receipt", 1}}));
  EXPECT_EQ(rep.unthreaded, 1u);
  EXPECT_EQ(rep.parentMissing, 1u);
  EXPECT_EQ(rep.headerless, 1u);
  EXPECT_EQ(rep.mergesTotal, 1u);
  EXPECT_EQ(rep.byGmail, 1u);
  EXPECT_EQ(rep.receiptLike, 1u);
  EXPECT_EQ(rep.daemonUnrecognized, 1u);
  EXPECT_EQ(rep.forwardSubjects, 1u);
  EXPECT_EQ(rep.forwardToCheck, 1u);
  EXPECT_EQ(rep.largest, 2u);
  EXPECT_EQ(rep.samples.at("mergeGmail"), (std::vector<std::string>{tagged_sha256_pair("a1", "m5")}));
  EXPECT_EQ(rep.samples.at("loneParentMissing").size(), 1u);

  // The analysis gives the same report twice.
  EXPECT_EQ(audit_conversations("a1", rows, simple_grouping), rep);
  EXPECT_EQ(audit_report_to_json(audit_conversations("a1", rows, simple_grouping)).dump(),
            audit_report_to_json(rep).dump());
}

// Each kind keeps the first 10 distinct messages met, whatever comes after,
// and a message met twice counts once.
TEST(ConversationAudit, AddingSamplesKeepsTheFirstTenDistinctPerKind) {
  std::map<std::string, std::vector<std::string>> samples;
  std::vector<std::string> want;
  for (int i = 0; i < 12; ++i) {
    const std::string key = "m" + std::to_string(i);
    add_audit_sample(samples, "stale", "a1", key);
    // If repeats took up places, the list would hold m0 to m4 twice each instead of m0 to m9.
    add_audit_sample(samples, "stale", "a1", key);
    if (i < 10) want.push_back(tagged_sha256_pair("a1", key));
  }
  add_audit_sample(samples, "mergeGmail", "a2", "m0");
  EXPECT_EQ(samples.at("stale"), want);
  EXPECT_EQ(samples.at("mergeGmail"), (std::vector<std::string>{tagged_sha256_pair("a2", "m0")}));
  EXPECT_EQ(samples.size(), 2u);
}

TEST(ConversationAudit, SamplesAreCappedAndAccountBound) {
  std::vector<AuditMessage> rows;
  for (int i = 0; i < 11; ++i) {
    // Subject, thread and missing parent differ per row, so nothing is joined and each row is a
    // finding of its own.
    auto r = row("a1:INBOX:" + std::to_string(i), "m" + std::to_string(i), "Re: q" + std::to_string(i), "t" + std::to_string(i));
    r.in_reply_to = "<gone" + std::to_string(i) + ">";
    rows.push_back(r);
  }
  auto rep = audit_conversations("a1", rows, simple_grouping);
  EXPECT_EQ(rep.parentMissing, 11u);
  EXPECT_EQ(rep.samples.at("loneParentMissing").size(), 10u);
  EXPECT_NE(tagged_sha256_pair("a1", "m1"), tagged_sha256_pair("a2", "m1"));
  // This 10 is the length of the hashed text, unrelated to the cap of 10 samples.
  EXPECT_EQ(tagged_sha256_pair("a1", "m1").size(), 10u);
  EXPECT_EQ(message_key(std::string(" <m1> "), std::nullopt, "c"), "m1");
  // Empty brackets count as no id, so the Gmail id is used; with neither, the row id is. The
  // leading control bytes keep both substitutes apart from ordinary message ids.
  EXPECT_EQ(message_key(std::string("<>"), std::string("1789"), "c"), std::string("\x01gm:1789"));
  EXPECT_EQ(message_key(std::nullopt, std::nullopt, "c"), std::string(1, '\0') + "c");
}

class AuditRunTest : public features::FeaturesTest {};

TEST_F(AuditRunTest, RunTwiceGivesTheSameResult) {
  add({.uid = 1, .message_id = "m1", .subject = "Fwd: report", .received_at = 5});
  add({.uid = 2, .message_id = "m2", .subject = "Fwd: other", .received_at = 9});
  add({.folder = "Archive", .uid = 2, .message_id = "m2", .subject = "Fwd: other", .received_at = 9});
  add({.uid = 3, .message_id = "m3", .subject = "Hello"});
  sql("UPDATE emails_cache SET body_cached_at = 1, body_text = 'text of ' || uid");
  // Both copies of m2 have uid 2, so they get the same thread and the same body text, and the
  // expected text does not depend on which copy the run picks.
  sql("UPDATE emails_cache SET thread_id = 't' || uid");
  auto first = conversation_audit_run(*db, "a1", simple_grouping);
  ASSERT_TRUE(first) << first.error().text();
  auto second = conversation_audit_run(*db, "a1", simple_grouping);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->first, second->first);
  // The second value holds the cached bodies of the forwards: m2, received at 9, comes before m1
  // at 5, and "Hello" is not included.
  ASSERT_EQ(first->second.size(), 2u);  // one per message, newest first
  EXPECT_EQ(first->second[0].id, tagged_sha256_pair("a1", "m2"));
  EXPECT_EQ(first->second[0].text, "text of 2");
  EXPECT_EQ(first->first.copies, 4u);
  EXPECT_EQ(first->first.messages, 3u);
}

TEST_F(AuditRunTest, AnUnreadableRowFailsTheRunNamingItsColumn) {
  add({.uid = 1, .message_id = "m1", .subject = "Hello"});
  // SQLite keeps a blob as a blob even in a text column, so reading the subject as text fails. The
  // whole run must then fail instead of skipping the row.
  sql("UPDATE emails_cache SET subject = x'00'");
  auto run = conversation_audit_run(*db, "a1", simple_grouping);
  ASSERT_FALSE(run);
  EXPECT_NE(run.error().text().find("Invalid column type"), std::string::npos) << run.error().text();
  EXPECT_NE(run.error().text().find("subject"), std::string::npos) << run.error().text();
}

TEST(AuditText, ReceiptSubjectsAndDaemons) {
  for (const char* s : {"Lu : Réunion", "READ: x", "Gelesen\u00a0: y", "Accusé de lecture", "Lesebestätigung"})
    EXPECT_TRUE(receipt_like_subject(std::string(s))) << s;
  for (const char* s : {"Lunch", "Re: read: x"}) EXPECT_FALSE(receipt_like_subject(std::string(s))) << s;
  EXPECT_FALSE(receipt_like_subject(std::nullopt));
  EXPECT_TRUE(is_mailer_daemon(" PostMaster@x.org"));
  EXPECT_TRUE(is_mailer_daemon("MicrosoftExchange329e71ec88ae4615bbc36ab6ce41109e@x.org"));
  EXPECT_FALSE(is_mailer_daemon("daemon@x.org"));
}

// The audit counts as unrecognised server mail exactly the senders that the
// message-kind classifier takes for a mail server, padding included.
TEST(AuditText, DaemonSendersAreTheClassifiersOnes) {
  const std::vector<std::string> senders = {"postmaster\u00a0@x.org", "\u2003MAILER-DAEMON@x.org", "mail.daemon@x.org",
                                            "daemon@x.org", "postmasters@x.org"};
  std::vector<AuditMessage> rows;
  for (std::size_t i = 0; i < senders.size(); ++i) {
    rows.push_back(row("r" + std::to_string(i), "m" + std::to_string(i) + "@x", "Undelivered"));
    rows.back().from_addr = senders[i];
  }
  const auto rep = audit_conversations("a1", rows, simple_grouping);
  // The expected number comes from the classifier itself; the fixed 3 makes sure the two sides do
  // not agree merely by finding nothing.
  std::uint64_t want = 0;
  for (const auto& s : senders) want += core::mail::mime::is_mailer_daemon(s) ? 1 : 0;
  EXPECT_EQ(want, 3u);
  EXPECT_EQ(rep.daemonUnrecognized, want);
  EXPECT_EQ(rep.samples.at("daemon").size(), want);
}

TEST(AuditText, ReceiptLikeSubjectTable) {
  // Short words such as "lu" need a colon. One space, ordinary or no-break, may stand before it,
  // while "lu  :" does not match. Phrases such as "read receipts" need no colon. Case is ignored,
  // for Ä as well, but accents are not: "Leido" and "Accuse" fail, and so does an é written as a
  // letter plus a combining mark.
  const struct {
    const char* subject;
    bool receipt;
  } cases[] = {
      {"  Lu : bonjour", true},
      {"Lu\u00a0: bonjour", true},
      {"Lu\u202f: bonjour", true},
      {"Gelesen: x", true},
      {"LESEBESTÄTIGUNG", true},
      {"Read-Receipt", false},
      {"Re: lu: x", false},
      {"lu", false},
      {"", false},
      {"Accusé de lecture", true},
      {"Accuse de lecture", false},
      {"Acc\u0065\u0301s\u00e9 de lecture", false},  // decomposed é
      {"Leído: x", true},
      {"Leido: x", false},
      {"lu  :", false},
      {"\tread: x", true},
      {"\r\nread: x", true},
      {"\u3000letto: x", true},
      {"read receipts", true},
      {"lu:x", true},
      {"read: x \t ", true},
      {"Return receipt", true},
  };
  for (const auto& c : cases) EXPECT_EQ(receipt_like_subject(std::string(c.subject)), c.receipt) << c.subject;
}

TEST(AuditText, ThreadHeadersTable) {
  // An id counts when something is left after removing spaces and angle brackets, and one usable
  // id in either header is enough.
  const struct {
    const char* what;
    std::optional<std::string> in_reply_to;
    std::vector<std::string> references;
    bool has;
  } cases[] = {
      {"brackets only", "<>", {"< >", "<<>>"}, false},
      {"nothing", std::nullopt, {}, false},
      {"empty entry then a reference", std::nullopt, {"", "<abc>"}, true},
      {"in-reply-to", " <p@x> ", {}, true},
      {"empty in-reply-to, usable reference", "", {"<q@x>"}, true},
  };
  for (const auto& c : cases) {
    AuditMessage r = row("id", std::nullopt, std::nullopt);
    r.in_reply_to = c.in_reply_to;
    r.thread_refs = c.references;
    EXPECT_EQ(has_thread_headers(r), c.has) << c.what;
  }
}

TEST(AuditText, GroupByLookupInBothDirections) {
  std::vector<AuditMessage> rows{row("a", "ma", "x", "t1"), row("b", "mb", "x", "t1"), row("c", "mc", "x", "t2"),
                             row("d", "md", "x"), row("e", "me", "x", "t3")};
  const std::unordered_map<std::string, std::string> lookup{{"a", "K"}, {"b", "K"}, {"c", "K"}, {"d", "L"}};
  // With false the looked-up text is the key and the stored threads are its values; with true the
  // direction is reversed.
  const auto forward = group_by_lookup(rows, lookup, false);
  EXPECT_EQ(forward, (Grouping{{"K", {"t1", "t2"}}})) << "no key for d (no stored id) nor e (not looked up)";
  // Nothing is copied: the key is the looked-up text itself.
  const std::string_view key = forward.begin()->first;
  // Compares addresses, not contents. Three entries hold an equal "K" and the test does not fix
  // which one serves as the key. Because keys are views, rows and lookup must outlive the
  // grouping.
  EXPECT_TRUE(key.data() == lookup.at("a").data() || key.data() == lookup.at("b").data() ||
              key.data() == lookup.at("c").data());
  const auto backward = group_by_lookup(rows, lookup, true);
  EXPECT_EQ(backward, (Grouping{{"t1", {"K"}}, {"t2", {"K"}}}));
  EXPECT_EQ(backward.find("t2")->first.data(), rows[2].thread_id->data());
  EXPECT_TRUE(group_by_lookup({}, lookup, false).empty());
  EXPECT_TRUE(group_by_lookup(rows, {}, true).empty());
}

}  // namespace
}  // namespace kelv::test::analysis
