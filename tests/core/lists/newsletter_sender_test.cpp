// The newsletter send loop against a loopback lists service and a recording
// sender: one copy per subscriber with its headers and footer, pause and
// resume without duplicates, a refused recipient against a refusing server,
// the user's cancel, and lists the loop cannot send to.
#include "core/lists/newsletter_sender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/lists/newsletter_action.h"
#include "core/lists/newsletter_copy.h"
#include "core/lists/newsletter_delivery.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/features/newsletter_copies.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;

nlohmann::json subscriber(int n) {
  return {{"id", "s" + std::to_string(n)},
          {"email", "user" + std::to_string(n) + "@example.net"},
          {"name", "User " + std::to_string(n)},
          {"unsubscribeUrl", "https://lists.example/u/" + std::to_string(n)}};
}

class NewsletterRun : public test::features::FeaturesTest {
 protected:
  test::HttpStandIn server;
  records::Account account;
  // The replyTo is the account's address in other letter case, so the default list also covers the
  // rule that drops such a Reply-To.
  nlohmann::json list = {{"id", "l1"},
                         {"name", "Nouvelles"},
                         {"listId", "<nouvelles.l1.lists.example>"},
                         {"commandAddress", "cmd@lists.example"},
                         {"replyTo", "ME@Example.org"}};
  std::vector<nlohmann::json> subscribers;
  std::vector<std::string> delivered;  // the bytes of each copy
  // The bytes of each message given to keep_sent_copy, the sender's own record of the job.
  std::vector<std::string> kept;
  std::vector<std::string> progress;   // status/sent/failed at each event
  // The answer for the n-th send (1-based); success when absent.
  std::map<int, std::string> refusals;
  // Called with the number of the send, from inside the sender and before its result returns to
  // the loop. Tests use it to act as the user in the middle of a run.
  std::function<void(int)> after_send;
  // Counts attempts, refused ones included, and is not reset between two runs of a test. After a
  // run that stopped at send 5 the next run begins at 6, so refusals[5] does not strike again.
  int sends = 0;

  void SetUp() override {
    FeaturesTest::SetUp();
    account.id = "a1";
    account.email = "me@example.org";
    for (int i = 1; i <= 25; ++i) subscribers.push_back(subscriber(i));
    server.route("/v1/lists/l1", [this](const test::StandInRequest&) { return test::reply(200, {}, list.dump()); });
    // Pages hold at most 500 items: with 1201 subscribers the offsets 0, 500 and 1000 give 500,
    // 500 and 201. The offset is read up to the first character that is not a digit.
    server.route("/v1/lists/l1/subscribers", [this](const test::StandInRequest& req) {
      const auto at = req.target.find("offset=");
      const std::size_t offset = std::stoul(req.target.substr(at + 7));
      nlohmann::json items = nlohmann::json::array();
      for (std::size_t i = offset; i < subscribers.size() && i < offset + 500; ++i) items.push_back(subscribers[i]);
      // The total is the size of the whole list, whatever the page holds.
      return test::reply(200, {}, nlohmann::json{{"items", items}, {"total", subscribers.size()}}.dump());
    });
  }

  // The id is fixed, so a test calls this once and inserts further jobs itself. The stored list
  // name differs from the served one, which shows which of the two a message uses, and the body
  // ends in white space that the footer has to absorb.
  std::string add_job() {
    records::NewsletterJob job;
    job.id = "job-1";
    job.accountId = "a1";
    job.listId = "l1";
    job.listName = "Old name";
    job.subject = "Bulletin";
    job.body_text = "Bonjour à tous.\n\n  ";
    job.status = "running";
    EXPECT_TRUE(storage::newsletter_job_insert(*db, job));
    return job.id;
  }

  // The callbacks capture the fixture, so the result must not outlive it. A test may replace
  // single callbacks before it starts the loop.
  NewsletterEnv env() {
    NewsletterEnv e;
    e.db = db.get();
    e.account = [this](std::string_view) -> Result<records::Account> { return account; };
    e.lists = [this]() -> Result<ListsSession> {
      return ListsSession{{server.url(""), "tok"}, api::build_lists_http_client(), 1};
    };
    e.open_sender = [this](const records::Account&) -> asio::awaitable<Result<CopySender>> {
      // A coroutine lambda keeps its captures in the closure, not in the coroutine's frame, so
      // whoever receives this sender must keep it alive until the send has finished.
      CopySender s = [this](const mail::mime::BuiltMessage& m) -> asio::awaitable<std::expected<void, std::string>> {
        const int n = ++sends;
        std::expected<void, std::string> out;
        // A refused copy is not added to delivered, which therefore holds only what the server
        // would have accepted.
        if (auto it = refusals.find(n); it != refusals.end()) out = std::unexpected(it->second);
        else delivered.push_back(m.bytes);
        // Runs before the outcome is returned: a cancel made here is already stored when the loop
        // learns that the same send failed.
        if (after_send) after_send(n);
        co_return out;
      };
      co_return s;
    };
    e.progress = [this](const records::NewsletterJob& j) {
      progress.push_back(j.status + "/" + std::to_string(j.sent) + "/" + std::to_string(j.failed));
    };
    e.keep_sent_copy = [this](const records::Account&, mail::mime::BuiltMessage m) -> asio::awaitable<void> {
      kept.push_back(m.bytes);
      co_return;
    };
    // No wait between copies, or 25 sends would take as long as the real pacing.
    e.pause_between = std::chrono::milliseconds(0);
    // English for the job's errors and the Sent copy. The footer in each subscriber's copy stays
    // French in these tests.
    e.lang = 1;
    return e;
  }

  // Takes the job through the loop once, until it is done, paused or cancelled. The claim has to
  // succeed, so a second run of the same id also shows that the first one gave its claim back.
  records::NewsletterJob run(const std::string& id) {
    auto e = env();
    EXPECT_TRUE(newsletter_task_claim(id));
    EXPECT_TRUE(shim::block_on([&]() -> asio::awaitable<void> { co_await newsletter_task(e, id); }));
    // Read from the database, since the stored row is what a later resume starts from.
    return *storage::newsletter_job_get(*db, id);
  }

  std::size_t copies_to(int n) const {
    const std::string to = "user" + std::to_string(n) + "@example.net";
    std::size_t c = 0;
    for (const auto& d : delivered) c += d.find(to) != std::string::npos;
    return c;
  }
};

// Header lines unfolded.
bool has_line(std::string bytes, const std::string& line) {
  // Erases the line break and keeps the space that follows it: "a,\r\n b" becomes "a, b".
  for (auto at = bytes.find("\r\n "); at != std::string::npos; at = bytes.find("\r\n ", at)) bytes.erase(at, 2);
  // A line break is required on both sides, so only a whole line matches, in the headers or in the
  // body.
  return bytes.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The plain full run. The counts come from the stored job, the headers and the footer from the
// first copy, and the end of the test checks that a finished job cannot be sent twice.
TEST_F(NewsletterRun, EverySubscriberGetsOneCopyWithHeadersAndFooter) {
  const auto job = run(add_job());
  EXPECT_EQ(job.status, "done");
  EXPECT_EQ(job.total, 25);
  EXPECT_EQ(job.sent, 25);
  EXPECT_EQ(job.failed, 0);
  ASSERT_EQ(delivered.size(), 25u);
  // The total of 25 alone would not exclude one subscriber served twice and another left out.
  for (int n = 1; n <= 25; ++n) EXPECT_EQ(copies_to(n), 1u) << n;
  const auto& first = delivered[0];
  EXPECT_TRUE(has_line(first, "List-Id: <nouvelles.l1.lists.example>")) << first;
  // The personal link comes first, then a mailto built from the list's commandAddress.
  EXPECT_TRUE(has_line(first, "List-Unsubscribe: <https://lists.example/u/1>, "
                              "<mailto:cmd@lists.example?subject=desinscription>"))
      << first;
  EXPECT_TRUE(has_line(first, "List-Unsubscribe-Post: List-Unsubscribe=One-Click")) << first;
  EXPECT_TRUE(has_line(first, "Precedence: bulk")) << first;
  EXPECT_TRUE(has_line(first, "Pour ne plus le recevoir : https://lists.example/u/1")) << first;
  // The Reply-To is the account's own address in another case: dropped.
  EXPECT_EQ(first.find("Reply-To:"), std::string::npos);
  // A copy must not show one subscriber the address of another.
  EXPECT_EQ(first.find("user2@"), std::string::npos);
  // Each copy is kept by its Message-ID for its subscriber.
  const auto at = first.find("Message-ID: <") + 13;
  // The 13 skips "Message-ID: <", so the key passed to the lookup is the id without its angle
  // brackets.
  const auto copy = storage::newsletter_copy_find(*db, "a1", first.substr(at, first.find('>', at) - at));
  // Two things to check: that the lookup worked, and that it found a row.
  ASSERT_TRUE(copy && *copy);
  EXPECT_EQ(**copy, (storage::NewsletterCopyRow{"l1", "s1", "user1@example.net"}));
  // One message for the whole job, however many subscribers it had.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("Subscribers of Nouvelles"), std::string::npos) << kept[0];
  // The first event comes before any copy has gone out, the last one carries the final status and
  // counts.
  EXPECT_EQ(progress.front(), "running/0/0");
  EXPECT_EQ(progress.back(), "done/25/0");
  // A second run of a finished job sends nothing more.
  ASSERT_TRUE(newsletter_action(*db, job.id, NewsletterAction::Cancel, {}));
  // The cancel left the job done, so this run finds nothing to do.
  EXPECT_EQ(run(job.id).status, "done");
  EXPECT_EQ(delivered.size(), 25u);
}

// Every subscriber already served (a run cut short after its last copy):
// nothing is sent again, the job ends "done" and the Sent copy reports the
// recorded count (its body is quoted-printable).
TEST_F(NewsletterRun, AListAlreadyServedEndsDoneWithItsSentCopy) {
  const auto id = add_job();
  ASSERT_EQ(run(id).sent, 25);
  // Written in SQL because newsletter_action refuses to resume a done job. The record of the
  // served subscribers stays, as it would after a run cut short.
  sql("UPDATE newsletter_jobs SET status = 'running' WHERE id = ?1", id);
  delivered.clear();
  kept.clear();
  const auto job = run(id);
  EXPECT_EQ(job.status, "done");
  EXPECT_EQ(job.total, 25);
  EXPECT_TRUE(delivered.empty());
  ASSERT_EQ(kept.size(), 1u);
  // The =E2=80=9C and =E2=80=9D are the UTF-8 bytes of the curly quotes around the list's name.
  EXPECT_NE(kept[0].find("Newsletter sent to 25 subscriber(s) of =E2=80=9CNouvelles=E2=80=9D"), std::string::npos)
      << kept[0];
}

// Without a command address the unsubscribe header holds the personal link
// alone; without replyTo the sender address answers.
TEST_F(NewsletterRun, ListWithoutCommandAddressOrReplyTo) {
  list.erase("commandAddress");
  list.erase("replyTo");
  list["senderAddress"] = "lettre@lists.example";
  run(add_job());
  ASSERT_FALSE(delivered.empty());
  // Since a whole line has to match, this also proves that no mailto follows the link.
  EXPECT_TRUE(has_line(delivered[0], "List-Unsubscribe: <https://lists.example/u/1>")) << delivered[0];
  EXPECT_TRUE(has_line(delivered[0], "Reply-To: lettre@lists.example")) << delivered[0];
}

TEST_F(NewsletterRun, FooterAndPersonalBody) {
  // The second argument is the name used when the service gives none; here the list has one, so
  // "x" does not appear.
  NewsletterList l = newsletter_list_of(list, "x");
  // Whatever white space ends the body (form feed, no-break space), exactly
  // one empty line comes before the footer's dash.
  for (const char* ending : {"\n \n", "\f\n", "\u00A0\r\n\u3000", ""}) {
    // The no-break space and U+3000 take several bytes in UTF-8, so the trimming has to recognise
    // characters, not single bytes.
    const auto body = newsletter_subscriber_text(std::string("Bonjour.") + ending, l.name, "https://lists.example/u/7");
    EXPECT_EQ(body,
              "Bonjour.\n\n\u2014\nVous recevez « Nouvelles » parce que vous y êtes inscrit.\n"
              "Pour ne plus le recevoir : https://lists.example/u/7\n")
        << ending;
  }
  // A body of white space alone is trimmed to nothing, but the empty line before the dash stays.
  EXPECT_EQ(newsletter_subscriber_text(" \n", "L", "u"),
            "\n\n\u2014\nVous recevez « L » parce que vous y êtes inscrit.\nPour ne plus le recevoir : u\n");
  // Without a name the job's stored one is used; without replyTo the senderAddress takes its
  // place.
  list.erase("name");
  list.erase("replyTo");
  list["senderAddress"] = "news@example.org";
  l = newsletter_list_of(list, "Old name");
  EXPECT_EQ(l.name, "Old name");
  EXPECT_EQ(l.reply_to, "news@example.org");
}

// Each copy is addressed "Name <address>" with the subscriber's name cleaned
// (quotes and separators gone, white space collapsed), the bare address when
// the name says nothing more.
TEST_F(NewsletterRun, RecipientNamesAreCleanedNotQuoted) {
  // The name can end in three ways. Quotes, commas and angle brackets are removed and the rest is
  // kept; a name equal to the address but for letter case is dropped; and a name with a control
  // character is dropped whole, so "bell\x07" does not become "bell".
  const NewsletterList l = newsletter_list_of(list, "x");
  struct Case {
    std::optional<std::string> name;
    const char* to;
  } cases[] = {
      {std::string("  \"Dupont,   Jean\"  "), "Dupont Jean <j@example.org>"},
      {std::string("Say \"hi\" <now>"), "Say hi now <j@example.org>"},
      {std::string("J@Example.org"), "j@example.org"},
      {std::string("bell\x07"), "j@example.org"},
      {std::nullopt, "j@example.org"},
  };
  for (const auto& c : cases) {
    const Subscriber s{"s1", "j@example.org", "https://lists.example/u/1", c.name};
    const auto copy = newsletter_copy(account, l, s, "Sujet", "Corps");
    EXPECT_EQ(copy.mail.to, std::vector<std::string>{c.to}) << c.name.value_or("<none>");
    // The cleaned text also has to be accepted when the message is built, since that step reads it
    // as an address again.
    EXPECT_TRUE(build_newsletter_message(account, copy)) << c.to;
  }
}

// A copy goes to the subscriber's address exactly as the lists service
// gives it, from the account's address; a text that is not a bare address
// refuses that copy instead of being read as some address inside it.
TEST_F(NewsletterRun, EachCopyGoesToTheSubscribersAddressAsGiven) {
  // First checks the envelope of single messages, then the same rule inside the loop, where a bad
  // address must cost one copy and not the job.
  const NewsletterList l = newsletter_list_of(list, "x");
  struct Case {
    const char* email;
    std::optional<std::string> name;
    std::vector<std::string> to;  // none: the copy is refused
    ErrorKind refusal = ErrorKind::Invalid;
  } cases[] = {
      {"j@example.org", std::string("Jean"), {"j@example.org"}},
      {"J.Dupont@Example.org", std::nullopt, {"J.Dupont@Example.org"}},
      // A whole mailbox reads, but is no envelope address.
      {"Eve <e@example.org>", std::nullopt, {}, ErrorKind::Invalid},
      // No mailbox at all: the address reader's own words.
      {"e@example.org>", std::nullopt, {}, ErrorKind::Message},
  };
  for (const auto& c : cases) {
    const Subscriber s{"s1", c.email, "https://lists.example/u/1", c.name};
    const auto built = build_newsletter_message(account, newsletter_copy(account, l, s, "Sujet", "Corps"));
    if (c.to.empty()) {
      ASSERT_FALSE(built) << c.email;
      // The kind tells the two refusals apart: a text that reads as a mailbox but is not a bare
      // address, and one the address reader rejects.
      EXPECT_EQ(built.error().kind, c.refusal) << c.email << ": " << built.error().text();
      continue;
    }
    ASSERT_TRUE(built) << c.email << ": " << built.error().text();
    EXPECT_EQ(built->envelope.to, c.to) << c.email;
    EXPECT_EQ(built->envelope.from, std::optional<std::string>("me@example.org")) << c.email;
  }

  // Index 2 is subscriber 3. Its copy is refused when built, counts as failed, and the other 24
  // still go out.
  subscribers[2]["email"] = "User 3 <user3@example.net>";
  const auto job = run(add_job());
  EXPECT_EQ(job.status, "done");
  EXPECT_EQ(job.sent, 24);
  EXPECT_EQ(job.failed, 1);
  EXPECT_EQ(copies_to(3), 0u);
}

TEST_F(NewsletterRun, PauseThenResumeSendsNoDuplicate) {
  const auto id = add_job();
  // The pause arrives once copy 10 is recorded as delivered, and the loop has to notice it before
  // copy 11.
  after_send = [&](int n) {
    if (n == 10) {
      EXPECT_TRUE(newsletter_action(*db, id, NewsletterAction::Pause, {}));
    }
  };
  auto paused = run(id);
  EXPECT_EQ(paused.status, "paused");
  // A pause by the user leaves no error, unlike a pause caused by the server.
  EXPECT_FALSE(paused.error);
  EXPECT_EQ(paused.sent, 10);
  // The Sent copy waits for the end of the job; a paused one keeps none.
  EXPECT_TRUE(kept.empty());
  after_send = nullptr;
  ASSERT_TRUE(newsletter_action(*db, id, NewsletterAction::Resume, {}));
  auto done = run(id);
  EXPECT_EQ(done.status, "done");
  EXPECT_EQ(done.sent, 25);
  EXPECT_EQ(done.total, 25);
  // The first run served 1 to 10 and the second 11 to 25. A resume that began again from the start
  // would give the first ten a second copy.
  for (int n = 1; n <= 25; ++n) EXPECT_EQ(copies_to(n), 1u) << n;
}

// Shows both outcomes of a refusal in one run: send 3 fails for its recipient and the loop goes
// on, send 5 fails because of the server and the job pauses with the server's words.
TEST_F(NewsletterRun, RefusedRecipientGoesOnRefusingServerPauses) {
  const auto id = add_job();
  refusals[3] = "550 5.1.1 <user3@example.net>: user unknown";
  refusals[5] = "421 4.7.0 try again later";
  auto job = run(id);
  EXPECT_EQ(job.status, "paused");
  EXPECT_EQ(job.error, "SMTP: sending interrupted by the server: 421 4.7.0 try again later");
  // Sends 1, 2 and 4 were accepted and 3 was refused for good. Send 5 is in neither count, because
  // that subscriber is still to be served.
  EXPECT_EQ(job.sent, 3);
  EXPECT_EQ(job.failed, 1);
  // The done ids include the failed recipient, or each resume would try an unknown user again.
  auto done = storage::newsletter_done_ids(*db, id);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->contains("s3"));
  EXPECT_FALSE(done->contains("s5"));  // tried again on resume
  ASSERT_TRUE(newsletter_action(*db, id, NewsletterAction::Resume, {}));
  job = run(id);
  EXPECT_EQ(job.status, "done");
  // The 3 copies of the first run plus subscribers 5 to 25, 21 more, make 24; the failure of
  // subscriber 3 is carried over.
  EXPECT_EQ(job.sent, 24);
  EXPECT_EQ(job.failed, 1);
  EXPECT_EQ(copies_to(5), 1u);
}

TEST_F(NewsletterRun, CancelDuringAFailingSendStaysCancelled) {
  const auto id = add_job();
  refusals[2] = "421 closing";
  // The cancel is stored before the loop receives the 421. The loop then wants to pause the job,
  // and that must not replace the user's choice.
  after_send = [&](int n) {
    if (n == 2) {
      EXPECT_TRUE(newsletter_action(*db, id, NewsletterAction::Cancel, {}));
    }
  };
  auto job = run(id);
  EXPECT_EQ(job.status, "cancelled");
  // The server's error is not written either, since the job did not stop because of it.
  EXPECT_FALSE(job.error);
  EXPECT_FALSE(newsletter_action(*db, id, NewsletterAction::Resume, {}));
}

// First come subscribers with unusable data, which the loop gets past, then lists with an unusable
// identifier, which stop the job before the first copy.
TEST_F(NewsletterRun, SubscribersAndListsTheLoopCannotUse) {
  subscribers[0].erase("id");
  subscribers[1].erase("unsubscribeUrl");
  // A line break inside the link would begin a header line of its own, here a Bcc, if it reached
  // the List-Unsubscribe header.
  subscribers[2]["unsubscribeUrl"] = "https://lists.example/u/3\r\nBcc: all@example.net";
  auto job = run(add_job());
  EXPECT_EQ(job.status, "done");
  EXPECT_EQ(job.total, 24);   // without the one that has no id
  // Sent and failed need not add up to the total: 22 and 1 leave one of the 24 in neither count,
  // and the job still ends as done.
  EXPECT_EQ(job.sent, 22);
  EXPECT_EQ(job.failed, 1);   // the copy that could not be built
  EXPECT_EQ(copies_to(3), 0u);

  list.erase("listId");
  delivered.clear();
  // Reuses the finished job's fields. The id must be new, and the status and counts go back to
  // those of a job that has not begun.
  records::NewsletterJob other = job;
  other.id = "job-2";
  other.status = "running";
  other.sent = other.failed = 0;
  ASSERT_TRUE(storage::newsletter_job_insert(*db, other));
  auto no_id = run("job-2");
  EXPECT_EQ(no_id.status, "paused");
  // A missing identifier is the list's fault, so the whole job pauses with the reason.
  EXPECT_EQ(no_id.error, "list without a List-Id identifier");
  // The same line break in the list's identifier would spoil the headers of every copy, so it too
  // is refused for the job as a whole.
  list["listId"] = "<n.example>\r\nBcc: all@example.net";
  other.id = "job-3";
  ASSERT_TRUE(storage::newsletter_job_insert(*db, other));
  auto broken_id = run("job-3");
  EXPECT_EQ(broken_id.status, "paused");
  EXPECT_EQ(broken_id.error, "invalid List-Id identifier");
  // No subscriber is marked as failed for a fault of the list, so all of them can still be served
  // later.
  EXPECT_EQ(broken_id.failed, 0);
  EXPECT_TRUE(delivered.empty());
}

// Calls the fetch directly, without a job: 1201 subscribers are two full pages and one of 201.
TEST_F(NewsletterRun, SubscribersComeInPagesOf500) {
  subscribers.clear();
  for (int i = 1; i <= 1201; ++i) subscribers.push_back(subscriber(i));
  auto got = shim::block_on([&]() -> asio::awaitable<Result<ListWithSubscribers>> {
    // The session is a temporary of this expression and lives until the co_await has finished.
    co_return co_await fetch_list_subscribers(*env().lists(), "l1");
  });
  // The outer check is for the task, the inner one for the fetch.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->subscribers.size(), 1201u);
  EXPECT_EQ(server.hits("/v1/lists/l1/subscribers"), 3u);
  const auto reqs = server.requests();
  // The last request begins at 1000 and asks for active subscribers only.
  EXPECT_EQ(reqs.back().target, "/v1/lists/l1/subscribers?status=active&limit=500&offset=1000");
  // A later page that comes back empty below the announced total ends it.
  server.route("/v1/lists/l1/subscribers", test::reply(200, {}, R"({"items":[],"total":40})"));
  // If the total were the only way to stop, 0 of 40 would have the same page requested without
  // end.
  auto empty = shim::block_on([&]() -> asio::awaitable<Result<ListWithSubscribers>> {
    co_return co_await fetch_list_subscribers(*env().lists(), "l1");
  });
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->subscribers.empty());
}

// The real transport against the SMTP sink: one message per subscriber,
// addressed to him alone.
TEST_F(NewsletterRun, ThroughTheSmtpSink) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  fs::create_directories(dir / "pki");
  fs::create_directories(dir / "sink");
  const auto pki = test::make_test_pki(dir / "pki");
  ASSERT_FALSE(pki.self_signed_cert.empty());
  // The sink speaks TLS from the first byte and is given the self-signed certificate made above;
  // its user and password match the account and credential used below.
  test::ScriptPeer sink({"/usr/bin/python3", KELV_SMTP_SINK, (dir / "sink").string(), "--user", "me@example.org",
                         "--password", "pw", "--tls", "implicit", "--cert", pki.self_signed_cert.string(), "--key",
                         pki.self_signed_key.string()});
  ASSERT_NE(sink.port(), 0);
  account.smtpHost = "localhost";
  account.smtpPort = sink.port();
  auto e = env();
  const mail::imap::SessionCredential cred{mail::imap::SessionCredential::Password{"pw"}};
  const auto pin = pki.self_signed_sha256;
  // Replaces the recording sender, so delivered and refusals play no part here and the sink's
  // files are the evidence. The certificate's fingerprint goes along because no public authority
  // vouches for it.
  e.open_sender = [&](const records::Account& a) -> asio::awaitable<Result<CopySender>> {
    co_return smtp_copy_sender(a, cred, {}, pin);
  };
  const auto id = add_job();
  // Claimed by hand because run() would build an environment of its own, with the recording
  // sender.
  ASSERT_TRUE(newsletter_task_claim(id));
  ASSERT_TRUE(shim::block_on([&]() -> asio::awaitable<void> { co_await newsletter_task(e, id); }));
  const auto job = *storage::newsletter_job_get(*db, id);
  EXPECT_EQ(job.status, "done") << job.error.value_or("");
  EXPECT_EQ(job.sent, 25);
  EXPECT_EQ(job.failed, 0);
  std::set<std::string> recipients;
  int files = 0;
  // The sink numbers its files from 1, so the loop ends at the first number that is missing.
  for (int n = 1; fs::exists(dir / "sink" / (std::to_string(n) + ".json")); ++n) {
    ++files;
    auto meta = nlohmann::json::parse(std::ifstream(dir / "sink" / (std::to_string(n) + ".json")));
    // One envelope recipient per message: a single message sent to all of them would fail here.
    ASSERT_EQ(meta["to"].size(), 1u) << meta.dump();
    recipients.insert(meta["to"][0].get<std::string>());
  }
  EXPECT_EQ(files, 25);
  // As many different addresses as files means that nobody was served twice.
  EXPECT_EQ(recipients.size(), 25u);
  EXPECT_TRUE(recipients.contains("user25@example.net"));
}

// The claim depends on the id alone; no job row has to exist. A second claim fails until the first
// is released, which keeps two loops from sending the same job.
TEST_F(NewsletterRun, OneTaskPerJob) {
  EXPECT_TRUE(newsletter_task_claim("j-x"));
  EXPECT_FALSE(newsletter_task_claim("j-x"));
  newsletter_task_release("j-x");
  EXPECT_TRUE(newsletter_task_claim("j-x"));
  // Claims are not tied to the fixture's database, so the id is left free for whatever runs next
  // in this process.
  newsletter_task_release("j-x");
}

}  // namespace
}  // namespace kelv::core::lists
