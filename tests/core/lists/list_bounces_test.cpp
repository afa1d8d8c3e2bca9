// Returned newsletters against a loopback lists service: only a report that
// returns one of the account's own copies suppresses, and only the
// subscriber that copy went to; who may start a run at all.
#include "core/lists/list_bounces.h"

#include <gtest/gtest.h>

#include "core/storage/features/features_fixture.h"
#include "core/storage/features/newsletter_copies.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;

// A delivery report failing `address` for good (or for now with a 4.x.x
// status), returning the headers of the copy `message_id` of a list.
std::string bounce(const std::string& address, const std::string& message_id, const std::string& status = "5.1.1",
                   const std::string& list_id = "Nouvelles <nouvelles.l1.lists.example>") {
  // The failed address goes only into Final-Recipient, while the message id and list id go only
  // into the returned headers, so a test can make the two disagree. Angle brackets are put around
  // message_id here, so callers pass it bare; list_id goes in as given. "Action: failed" stays
  // even with a 4.x.x status, which leaves the status alone to tell a lasting failure from a
  // passing one.
  return "From: MAILER-DAEMON@mx.example.net\r\nTo: me@example.org\r\nSubject: Undelivered Mail\r\n"
         "Date: Tue, 01 Jul 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain\r\n\r\nFailed.\r\n\r\n"
         "--B\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx\r\n\r\n"
         "Final-Recipient: rfc822; " + address + "\r\nAction: failed\r\nStatus: " + status + "\r\n\r\n"
         "--B\r\nContent-Type: text/rfc822-headers\r\n\r\nFrom: me@example.org\r\nMessage-ID: <" + message_id +
         ">\r\nList-Id: " + list_id + "\r\nSubject: Bulletin\r\n\r\n--B--\r\n";
}

class ListBounces : public test::features::FeaturesTest {
 protected:
  test::HttpStandIn server;
  records::Account account;
  std::vector<std::string> raws;
  std::vector<ListBounceEvent> events;

  void SetUp() override {
    FeaturesTest::SetUp();
    account.id = "a1";
    account.email = "me@example.org";
    // The two listId values are written differently, one in angle brackets and one bare, while the
    // reports carry a display name as well. Matching "Nouvelles <nouvelles.l1.lists.example>" to
    // l1 therefore has to compare the identifier alone. l0 comes first, so simply taking the first
    // list would fail the tests.
    server.route("/v1/lists", test::reply(200, {}, R"({"lists":[
        {"id":"l0","name":"Autre","listId":"<autre.lists.example>"},
        {"id":"l1","name":"Nouvelles","listId":"nouvelles.l1.lists.example"}]})"));
    server.route("/v1/lists/l1/subscribers/s7/suppress", test::reply(204));
    // A recorded copy ties a message id to a list, a subscriber and an address. This id is stored
    // with its angle brackets and the next one without.
    ASSERT_TRUE(storage::newsletter_copy_record(*db, "a1", "<copy-7@example.org>",
                                                {"l1", "s7", "bob@example.net"}, 1751364000));
    // This copy belongs to account "other" but names the same list l1. A report on it is turned
    // down only if the lookup takes the account into account.
    ASSERT_TRUE(storage::newsletter_copy_record(*db, "other", "copy-9@example.org",
                                                {"l1", "s9", "carol@example.net"}, 1751364000));
  }

  // A new environment is built for each call, so changes to account, raws or the routes made
  // before the call take effect. The ASSERT inside returns from this helper only; the calling test
  // goes on.
  void run() {
    ListBounceEnv env;
    env.db = db.get();
    env.account = account;
    // The uids asked for are ignored and the whole of raws is returned. One uid is thus enough to
    // start a run, even when a test supplies two reports.
    env.fetch_raw = [this](std::vector<std::uint32_t>) -> asio::awaitable<Result<std::vector<std::string>>> {
      co_return raws;
    };
    env.lists = [this]() -> Result<ListsSession> {
      return ListsSession{{server.url(""), "tok"}, api::build_lists_http_client(), 1};
    };
    env.emit = [this](const ListBounceEvent& e) { events.push_back(e); };
    const std::vector<std::uint32_t> uids{1};
    ASSERT_TRUE(shim::block_on([&]() -> asio::awaitable<void> { co_await process_list_bounces(env, uids); }));
  }

  // Requests are counted by the end of their target, whatever the service answered, so a refused
  // suppression counts too. The total covers the whole test, not just the last run.
  std::size_t suppressions() const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.target.ends_with("/suppress");
    return n;
  }
};

TEST_F(ListBounces, OwnCopySuppressesItsSubscriber) {
  raws = {bounce("bob@example.net", "copy-7@example.org")};
  run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].listName, "Nouvelles");
  EXPECT_EQ(events[0].email, "bob@example.net");
  const auto reqs = server.requests();
  // Exactly two requests may be made, with the suppression second. A repeated lookup of the lists
  // or a second suppression would break this count, and the indexes below rely on the order.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].target, "/v1/lists/l1/subscribers/s7/suppress");
  EXPECT_EQ(reqs[1].body, R"({"reason":"bounced"})");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer tok");
}

TEST_F(ListBounces, ReportsThatSuppressNobody) {
  struct Case {
    const char* name;
    std::string raw;
  };
  // Each case changes one thing in the report that the test above accepts, or uses a copy that was
  // not recorded for this account. In the "another account" case the address does match the copy,
  // so only the owner can rule it out. In the fifth case the list is one the service returns, yet
  // the copy was sent for l1.
  const Case cases[] = {
      {"transient failure", bounce("bob@example.net", "copy-7@example.org", "4.2.2")},
      {"copy the account never sent", bounce("bob@example.net", "forged@example.org")},
      {"copy of another account", bounce("carol@example.net", "copy-9@example.org")},
      {"address other than the copy's", bounce("eve@example.net", "copy-7@example.org")},
      {"list of the user that is not the copy's",
       bounce("bob@example.net", "copy-7@example.org", "5.1.1", "<autre.lists.example>")},
      {"no list of the user", bounce("bob@example.net", "copy-7@example.org", "5.1.1", "<x.example>")},
  };
  for (const auto& c : cases) {
    // All cases share the fixture's events and request log. After a case that wrongly suppresses,
    // the following ones fail as well, so the first name reported is the one to look at.
    raws = {c.raw};
    run();
    EXPECT_TRUE(events.empty()) << c.name;
    EXPECT_EQ(suppressions(), 0u) << c.name;
  }
}

TEST_F(ListBounces, UnreachableServiceEndsTheRun) {
  raws = {bounce("bob@example.net", "copy-7@example.org")};
  // Setting a route again replaces its answer. The report is a valid one, so only the failed
  // lookup of the lists can keep the suppression from being sent.
  server.route("/v1/lists", test::reply(503, {}, R"({"error":"directory_unavailable"})"));
  run();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(suppressions(), 0u);
  // A refused suppression is logged; the next report still goes.
  server.route("/v1/lists", test::reply(200, {}, R"({"lists":[{"id":"l1","name":"N","listId":"nouvelles.l1.lists.example"}]})"));
  server.route("/v1/lists/l1/subscribers/s7/suppress", test::reply(404, {}, R"({"error":"not_found"})"));
  // The same report is given twice, and two requests are expected: a refusal must not end the
  // loop, and reports are not merged by subscriber within a run.
  raws = {bounce("bob@example.net", "copy-7@example.org"), bounce("bob@example.net", "copy-7@example.org")};
  run();
  // An event is emitted only for a suppression the service accepted, so the two 404 answers leave
  // the list empty.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(suppressions(), 2u);
}

TEST_F(ListBounces, WhoStartsARun) {
  records::MailListItem notice;
  notice.uid = 12;
  notice.fromAddr = "MAILER-DAEMON@mx.example.net";
  notice.subject = "Undelivered Mail";
  records::MailListItem plain;
  plain.uid = 13;
  plain.fromAddr = "friend@example.com";
  plain.subject = "hello";
  // The ordinary mail stands before the notice, so a result of {12} shows that items are picked by
  // what they are and not by position.
  const std::vector<records::MailListItem> items{plain, notice};
  const std::int64_t now = 1751364000;

  EXPECT_TRUE(list_bounce_candidates(*db, account, items, now).empty());  // no job yet
  records::NewsletterJob job;
  job.id = "j1";
  job.accountId = "a1";
  job.listId = "l1";
  job.listName = "N";
  job.subject = "S";
  job.status = "done";
  // Three days is 259200 s, well inside the window, so this job lets a run start at the time now.
  job.createdAt = now - 3 * 86400;
  ASSERT_TRUE(storage::newsletter_job_insert(*db, job));
  EXPECT_EQ(list_bounce_candidates(*db, account, items, now), std::vector<std::uint32_t>{12});
  // The job was already 3 days old, so moving the time on by 12 days makes it 15 days old and
  // takes it out of the window.
  EXPECT_TRUE(list_bounce_candidates(*db, account, items, now + 12 * 86400).empty());  // 15 days on
  EXPECT_TRUE(list_bounce_candidates(*db, account, {plain}, now).empty());
  // The next variants keep the id "a1", so the recent job still counts for them and only the
  // protocol or the sign-in method can empty the result. The last one changes the id instead and
  // has no job of its own.
  auto pop = account;
  pop.protocol = records::IncomingProtocol::Pop3;
  EXPECT_TRUE(list_bounce_candidates(*db, pop, items, now).empty());
  auto google = account;
  google.authMethod = records::AuthMethod::Oauth;
  google.provider = "google";
  EXPECT_TRUE(list_bounce_candidates(*db, google, items, now).empty());
  auto other = account;
  other.id = "a2";
  EXPECT_TRUE(list_bounce_candidates(*db, other, items, now).empty());
}

// Only the 20 newest jobs count, and a job counts while it is younger than
// 14 days: one exactly 1209600 s old is past the window.
TEST_F(ListBounces, TheWindowAndTheNewestJobsDecide) {
  records::MailListItem notice;
  notice.uid = 12;
  notice.fromAddr = "MAILER-DAEMON@mx.example.net";
  notice.subject = "Undelivered Mail";
  const std::int64_t now = 1751364000;
  // The counter is not reset when a case empties the table, so job ids stay distinct through the
  // whole test.
  int next_id = 0;
  auto add_job = [&](const std::string& account_id, std::int64_t created_at) {
    records::NewsletterJob job;
    job.id = "j" + std::to_string(++next_id);
    job.accountId = account_id;
    job.listId = "l1";
    job.listName = "N";
    job.subject = "S";
    job.status = "done";
    job.createdAt = created_at;
    ASSERT_TRUE(storage::newsletter_job_insert(*db, job));
  };
  struct Case {
    const char* what;
    std::int64_t own_age;
    int newer_of_others;
    bool scans;
  };
  // The limit of 20 counts the jobs of all accounts together. With 19 newer jobs of "a2" the
  // account's own job is the 20th newest and still counts; with 20 it is the 21st and drops out,
  // though it is only an hour old.
  const Case cases[] = {
      {"a job exactly at the window's edge", 1209600, 0, false},
      {"a job one second younger", 1209599, 0, true},
      {"a recent job behind 19 newer jobs of another account", 3600, 19, true},
      {"a recent job behind 20 newer jobs of another account", 3600, 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Jobs left from the previous case would push the new one back among the newest, or open the
    // window by themselves.
    sql("DELETE FROM newsletter_jobs");
    add_job("a1", now - c.own_age);
    // These jobs are between 60 and 79 seconds old, so they are all newer than the 3600-second-old
    // job they have to displace.
    for (int i = 0; i < c.newer_of_others; ++i) add_job("a2", now - 60 - i);
    EXPECT_EQ(!list_bounce_candidates(*db, account, {notice}, now).empty(), c.scans);
  }
}

}  // namespace
}  // namespace kelv::core::lists
