#include <gtest/gtest.h>

#include <functional>

#include "core/lang/ui_lang.h"
#include "core/storage/features/newsletter_jobs.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;
using core::records::ReplyDraft;

class DraftsTest : public FeaturesTest {
 protected:
  ReplyDraft draft(const std::string& key, std::int64_t at, const std::string& body) {
    ReplyDraft d;
    d.key = key;
    d.messageId = "copy-" + key;
    d.body = body;
    d.updatedAt = at;
    return d;
  }
};

TEST_F(DraftsTest, SaveListTake) {
  ASSERT_TRUE(reply_draft_save(*db, "a1", draft("k1", 10, "first")));
  ASSERT_TRUE(reply_draft_save(*db, "a1", draft("k1", 30, "second")));
  ASSERT_TRUE(reply_draft_save(*db, "a1", draft("k2", 20, "other")));
  ASSERT_TRUE(reply_draft_save(*db, "a2", draft("k1", 5, "other account")));
  sql("INSERT INTO reply_drafts VALUES ('a1', 'broken', '{\"key\":', 99)");

  auto list = reply_drafts_list(*db, "a1");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].body, "second");
  EXPECT_EQ((*list)[1].key, "k2");
  EXPECT_EQ(reply_draft_get(*db, "a2", "k1")->body, "other account");
  EXPECT_FALSE(reply_draft_get(*db, "a1", "broken"));

  EXPECT_EQ(*reply_draft_take(*db, "a1", "broken"), std::nullopt);
  EXPECT_EQ(*reply_draft_take(*db, "a1", "k1"), "copy-k1");
  EXPECT_EQ(scalar("SELECT count(*) FROM reply_drafts"), 2);
}

// Unreadable drafts are left out, but a statement that fails while it runs
// fails the list rather than passing off the drafts read before it as all.
TEST_F(DraftsTest, AListThatFailsWhileItRunsIsAnError) {
  ASSERT_TRUE(reply_draft_save(*db, "a1", draft("k1", 30, "kept")));
  ASSERT_TRUE(reply_draft_save(*db, "a1", draft("bad", 20, "unread")));
  ASSERT_TRUE(reply_draft_save(*db, "a1", draft("k2", 10, "after")));
  sql("ALTER TABLE reply_drafts RENAME TO reply_drafts_stored");
  // Read in index order, the rows come one by one: the failing row fails
  // the step after the first draft, not the sort before any.
  sql("CREATE INDEX drafts_by_time ON reply_drafts_stored (account_id, updated_at)");
  sql("CREATE VIEW reply_drafts AS SELECT account_id, key, updated_at, CASE WHEN key = 'bad' "
      "THEN abs(-9223372036854775807 - 1) ELSE data END AS data FROM reply_drafts_stored");
  auto list = reply_drafts_list(*db, "a1");
  ASSERT_FALSE(list) << list->size() << " drafts given as the whole list";
  EXPECT_EQ(list.error().kind, core::ErrorKind::Database) << list.error().text();
  auto other = reply_drafts_list(*db, "a2");
  ASSERT_TRUE(other) << "no row of a2 fails: " << other.error().text();
  EXPECT_TRUE(other->empty());
}

TEST_F(DraftsTest, HiddenUnread) {
  add({.uid = 1, .kind = "reaction"});
  add({.uid = 2, .kind = "receipt", .seen = 1});
  add({.uid = 3});
  add({.folder = "Other", .uid = 4, .kind = "dsn"});
  auto list = hidden_unread_list(*db, "a1");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::map<std::string, std::vector<UidSeen>>{{"INBOX", {{1, false}}}, {"Other", {{4, false}}}}));
  ASSERT_TRUE(hidden_unread_set_seen(*db, "a1", "INBOX", {{1, true}, {77, true}}));
  EXPECT_EQ(*hidden_unread_counts(*db, "a1"), (std::map<std::string, std::int64_t>{{"Other", 1}}));
  EXPECT_TRUE(hidden_unread_list(*db, "a2")->empty());
}

class NewsletterTest : public FeaturesTest {
 protected:
  void TearDown() override { core::lang::set_ui_lang(0); }
  void job(const std::string& id, const std::string& account, std::int64_t created) {
    core::records::NewsletterJob j;
    j.id = id;
    j.accountId = account;
    j.status = "running";
    j.createdAt = created;
    j.updatedAt = created;
    ASSERT_TRUE(newsletter_job_insert(*db, j));
  }
};

TEST_F(NewsletterTest, ResultsCountOnce) {
  job("j1", "a1", 1);
  ASSERT_TRUE(newsletter_record_result(*db, "j1", "s1", true));
  ASSERT_TRUE(newsletter_record_result(*db, "j1", "s1", false));
  ASSERT_TRUE(newsletter_record_result(*db, "j1", "s2", false));
  auto j = newsletter_job_get(*db, "j1");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->sent, 1);
  EXPECT_EQ(j->failed, 1);
  EXPECT_EQ(*newsletter_done_ids(*db, "j1"), (std::set<std::string>{"s1", "s2"}));
  ASSERT_TRUE(newsletter_job_set_status(*db, "j1", "paused", "boom"));
  ASSERT_TRUE(newsletter_job_set_status(*db, "j1", "running", std::nullopt));
  EXPECT_EQ(newsletter_job_get(*db, "j1")->error, std::nullopt);
}

// Every change of a counter, the status or the error stamps the job with the
// time of the change; the creation time stays, and so does the change time
// when only the total is set.
TEST_F(NewsletterTest, ChangesStampUpdatedAt) {
  const struct {
    std::function<core::Result<void>()> change;
    bool stamps;
  } changes[] = {
      {[&] { return newsletter_job_set_total(*db, "j1", 7); }, false},
      {[&] { return newsletter_record_result(*db, "j1", "s1", true); }, true},
      {[&] { return newsletter_record_result(*db, "j1", "s2", false); }, true},
      {[&] { return newsletter_job_set_status(*db, "j1", "paused", std::string("boom")); }, true},
  };
  int i = 0;
  for (const auto& c : changes) {
    SCOPED_TRACE(i++);
    sql("DELETE FROM newsletter_jobs");
    job("j1", "a1", 1);
    ASSERT_TRUE(c.change());
    const auto j = newsletter_job_get(*db, "j1");
    ASSERT_TRUE(j);
    if (c.stamps) EXPECT_GT(j->updatedAt, 1'600'000'000);
    else EXPECT_EQ(j->updatedAt, 1);
    EXPECT_EQ(j->createdAt, 1);
  }
}

// Reading a job that is not stored is NotFound in the interface language;
// updating one changes no job and succeeds.
TEST_F(NewsletterTest, MissingJobIsNotFound) {
  struct Case {
    std::uint8_t lang;
    const char* detail;
  } cases[] = {{0, "envoi nope"}, {1, "mailing nope"}, {2, "Versand nope"}, {7, "envoi nope"}};
  for (const auto& c : cases) {
    core::lang::set_ui_lang(c.lang);
    const auto e = newsletter_job_get(*db, "nope").error();
    EXPECT_EQ(e.kind, core::ErrorKind::NotFound);
    EXPECT_EQ(e.detail(c.lang), c.detail);
  }
  EXPECT_TRUE(newsletter_job_set_total(*db, "nope", 3));
  EXPECT_TRUE(newsletter_job_set_status(*db, "nope", "done", std::nullopt));
  EXPECT_EQ(scalar("SELECT count(*) FROM newsletter_jobs"), 0);
}

// The subscriber's row and its counter go together: a counter update that
// fails leaves no row behind, so the subscriber is served on the next run.
TEST_F(NewsletterTest, AFailedCountLeavesNoResultRow) {
  job("j1", "a1", 1);
  sql("CREATE TRIGGER refuse_count BEFORE UPDATE OF sent ON newsletter_jobs BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_FALSE(newsletter_record_result(*db, "j1", "s1", true));
  EXPECT_EQ(scalar("SELECT count(*) FROM newsletter_done"), 0);
  EXPECT_EQ(newsletter_job_get(*db, "j1")->sent, 0);
  sql("DROP TRIGGER refuse_count");
  EXPECT_TRUE(newsletter_record_result(*db, "j1", "s1", true));
  EXPECT_EQ(newsletter_job_get(*db, "j1")->sent, 1);
}

// A stored value that cannot be read as its field fails the read with the
// database's own error, naming the column, whichever field it is.
TEST_F(NewsletterTest, AnUnreadableFieldIsTheDatabaseError) {
  const struct {
    const char* set;
    const char* column;
  } cases[] = {
      {"error = x'00ff'", "(error)"},
      {"created_at = 'hier'", "(created_at)"},
      {"updated_at = 'demain'", "(updated_at)"},
      {"sent = 'beaucoup'", "(sent)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    sql("DELETE FROM newsletter_jobs");
    job("j1", "a1", 1);
    sql(std::string("UPDATE newsletter_jobs SET ") + c.set);
    for (const auto& read : {newsletter_job_get(*db, "j1").error(), newsletter_jobs_recent(*db).error()}) {
      EXPECT_EQ(read.kind, core::ErrorKind::Database);
      EXPECT_NE(read.text().find(c.column), std::string::npos) << read.text();
    }
  }
}

TEST_F(NewsletterTest, RecentAcrossAccounts) {
  add_account("a2", "two@example.org");
  for (int i = 0; i < 25; ++i) job("j" + std::to_string(i), i % 2 ? "a1" : "a2", i);
  auto recent = newsletter_jobs_recent(*db);
  ASSERT_TRUE(recent);
  ASSERT_EQ(recent->size(), 20u);
  EXPECT_EQ(recent->front().id, "j24");
  EXPECT_EQ(recent->back().id, "j5");
}

// A list takes a new job only while none of its jobs runs; a paused or
// finished job, or a running one of another list, does not stand in the way.
TEST_F(NewsletterTest, OneRunningJobPerList) {
  auto make = [](const std::string& id, const std::string& list) {
    core::records::NewsletterJob j;
    j.id = id;
    j.accountId = "a1";
    j.listId = list;
    j.status = "running";
    return j;
  };
  EXPECT_EQ(newsletter_job_insert_if_list_idle(*db, make("j1", "l1")), true);
  EXPECT_EQ(newsletter_job_insert_if_list_idle(*db, make("j2", "l1")), false);
  EXPECT_EQ(newsletter_job_insert_if_list_idle(*db, make("j3", "l2")), true);
  EXPECT_EQ(scalar("SELECT count(*) FROM newsletter_jobs WHERE list_id = 'l1'"), 1);
  for (const char* ended : {"paused", "done", "cancelled"}) {
    SCOPED_TRACE(ended);
    sql("UPDATE newsletter_jobs SET status = '" + std::string(ended) + "' WHERE list_id = 'l1'");
    const auto id = std::string("after-") + ended;
    EXPECT_EQ(newsletter_job_insert_if_list_idle(*db, make(id, "l1")), true);
    sql("UPDATE newsletter_jobs SET status = 'done' WHERE id = '" + id + "'");
  }
}

}  // namespace
}  // namespace kelv::test::features

#include "core/storage/features/signatures.h"

namespace kelv::test::features {
namespace {

class SignaturesTest : public FeaturesTest {};

// Saving a row under another account's id keeps the row's own account, so
// the defaults cleared must be that account's.
TEST_F(SignaturesTest, NeverTwoDefaults) {
  add_account("a2", "two@example.org");
  core::records::Signature s1{"s1", "a1", "One", "--", true, 1};
  core::records::Signature s2{"s2", "a1", "Two", "--", false, 2};
  ASSERT_TRUE(signature_save(*db, s1));
  ASSERT_TRUE(signature_save(*db, s2));
  s2.accountId = "a2";  // a caller naming the wrong account
  s2.isDefault = true;
  ASSERT_TRUE(signature_save(*db, s2));
  EXPECT_EQ(scalar("SELECT count(*) FROM signatures WHERE account_id = 'a1' AND is_default = 1"), 1);
  EXPECT_EQ(text_of("SELECT id FROM signatures WHERE is_default = 1"), "s2");
}

// One account's signatures through a life: the default comes first, then
// the oldest; a new default clears only its own account's; re-saving keeps
// the row's account and creation time; a deleted default promotes none.
TEST_F(SignaturesTest, ListOrderDefaultsAndDeletes) {
  using core::records::Signature;
  add_account("a2", "two@example.org");
  const auto ids = [&](std::string_view account) {
    std::string out;
    auto list = signatures_list(*db, account);
    EXPECT_TRUE(list);
    for (const auto& s : list.value_or(std::vector<Signature>{}))
      out += s.id + (s.isDefault ? "*" : "") + " ";
    return out;
  };
  EXPECT_EQ(ids("a1"), "");
  auto none = signature_default_get(*db, "a1");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  ASSERT_TRUE(signature_save(*db, Signature{"other", "a2", "Autre", "--", true, 1}));
  ASSERT_TRUE(signature_save(*db, Signature{"old", "a1", "Ancienne", "--", false, 10}));
  ASSERT_TRUE(signature_save(*db, Signature{"new", "a1", "Nouvelle", "--", false, 30}));
  ASSERT_TRUE(signature_save(*db, Signature{"mid", "a1", "Milieu", "--", true, 20}));
  EXPECT_EQ(ids("a1"), "mid* old new ");
  ASSERT_TRUE(signature_save(*db, Signature{"new", "a1", "Nouvelle", "--", true, 30}));
  EXPECT_EQ(ids("a1"), "new* old mid ");
  EXPECT_EQ(ids("a2"), "other* ") << "another account's default stays";

  // Re-saved under another account and time: name, body and flag change,
  // the row's account and creation time stay.
  ASSERT_TRUE(signature_save(*db, Signature{"old", "a2", "Renommée", "-- \nA", false, 99}));
  EXPECT_EQ(text_of("SELECT account_id || '/' || created_at || '/' || name FROM signatures WHERE id = 'old'"),
            "a1/10/Renommée");
  // The current default re-saved as not default leaves none.
  ASSERT_TRUE(signature_save(*db, Signature{"new", "a1", "Nouvelle", "--", false, 30}));
  EXPECT_EQ(ids("a1"), "old mid new ");
  ASSERT_TRUE(signature_set_default(*db, "a1", "mid"));
  auto chosen = signature_default_get(*db, "a1");
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ((*chosen)->id, "mid");
  // A signature of another account: the default is cleared, none is set.
  ASSERT_TRUE(signature_set_default(*db, "a1", "other"));
  EXPECT_EQ(ids("a1"), "old mid new ");
  EXPECT_EQ(ids("a2"), "other* ");

  ASSERT_TRUE(signature_set_default(*db, "a1", "mid"));
  ASSERT_TRUE(signature_delete(*db, "mid"));
  EXPECT_EQ(ids("a1"), "old new ") << "no other signature is promoted";
  EXPECT_TRUE(signature_delete(*db, "never-saved"));
  EXPECT_FALSE(signature_save(*db, Signature{"lost", "no-such-account", "X", "--", true, 1}))
      << "a signature needs its account";
  EXPECT_EQ(scalar("SELECT count(*) FROM signatures WHERE id = 'lost'"), 0);
}

}  // namespace
}  // namespace kelv::test::features
