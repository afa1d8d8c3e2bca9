// Unsubscribing from a message: the permission rule, the order of methods,
// the one-click POST against a loopback stand-in (its redirect and address
// rules), the fall-back to the mailto message, and when the commands need
// the account's secret.
#include "core/lists/unsubscribe.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/keyring/keyring.h"
#include "core/lists/unsubscribe_command.h"
#include "core/state/app_state.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/http_stand_in.h"
#include "support/temp_dir.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;
using kelv::net::IpAddress;
using records::FolderRole;

const IpAddress kLoopback = IpAddress::v4_of(0x7f000001);

// The tests' address policy: the stand-in's loopback port only, named
// "lists.test". The stand-in speaks plain HTTP, so "http" takes the place
// of "https" in the allowed schemes.
kelv::net::FetchConfig loopback_policy(const test::HttpStandIn& server) {
  auto c = one_click_fetch_config();
  c.allowed_schemes = {"http"};
  c.allowed_ports = std::vector<std::uint16_t>{server.port()};
  // The reverse of the real rule, which refuses loopback: here it is the only address let through.
  c.address_filter = std::make_shared<const std::function<bool(const IpAddress&)>>(
      [](const IpAddress& a) { return a == kLoopback; });
  // Answers for one name without using DNS; any other name fails as an unknown host.
  c.lookup = [](const std::string& host) -> std::expected<std::vector<IpAddress>, std::string> {
    if (host == "lists.test") return std::vector<IpAddress>{kLoopback};
    return std::unexpected("unknown host " + host);
  };
  return c;
}

// Leaves the offer without its signed mark, which signed_offer adds.
records::Unsubscribe offer(std::optional<std::string> https, std::optional<std::string> mailto = {},
                           bool one_click = false) {
  records::Unsubscribe u;
  u.https = std::move(https);
  u.mailto = std::move(mailto);
  u.oneClick = one_click;
  return u;
}

// Builds a target that meets the whole permission rule: a signed offer, authentication results
// with a DKIM pass, and a message in the inbox. Tests of the rule take one of these away at a
// time.
UnsubscribeTarget signed_offer(records::Unsubscribe u) {
  u.signed_ = true;
  UnsubscribeTarget t;
  t.message.meta.unsubscribe = std::move(u);
  records::AuthResults auth;
  auth.authservId = "mx.example.org";
  auth.dkim = "pass";
  t.message.meta.auth = auth;
  t.folder_role = FolderRole::Inbox;
  return t;
}

class Unsubscribing : public ::testing::Test {
 protected:
  test::HttpStandIn server;
  std::vector<records::NewEmail> mails;
  // What the recording sender answers, success by default. The mail is recorded either way.
  Result<void> mail_answer{};

  // Uses the name that the lookup of loopback_policy knows, so requests pass through the lookup
  // and the address filter.
  std::string url(std::string_view path) const {
    return "http://lists.test:" + std::to_string(server.port()) + std::string(path);
  }

  // Without a config the loopback policy applies; tests of the real rules pass their own.
  Result<UnsubscribeOutcome> run(const UnsubscribeTarget& target, std::optional<kelv::net::FetchConfig> config = {}) {
    const auto policy = config.value_or(loopback_policy(server));
    MailtoSender sender = [this](const records::NewEmail& m) -> asio::awaitable<Result<void>> {
      mails.push_back(m);
      co_return mail_answer;
    };
    auto r = shim::block_on([&]() -> asio::awaitable<Result<UnsubscribeOutcome>> {
      co_return co_await unsubscribe_target(target, policy, sender);
    });
    EXPECT_TRUE(r.has_value());
    // Folds a task that did not finish into an ordinary error, so callers have a single result to
    // check.
    return r.value_or(fail(CoreError::message("task failed")));
  }
};

TEST_F(Unsubscribing, OneClickPostsTheFixedForm) {
  server.route("/u", test::reply(204));
  // The offer has a mailto too: once the POST has succeeded, no mail may follow.
  auto r = run(signed_offer(offer(url("/u?id=42"), "leave@lists.test", true)));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(*r);
  EXPECT_TRUE(mails.empty());
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/u?id=42");
  EXPECT_EQ(reqs[0].body, "List-Unsubscribe=One-Click");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Kelvaran");
}

// The order is the one-click POST, then the mailto, then the link for the browser. A failed POST
// moves on to the mailto.
TEST_F(Unsubscribing, MethodsInTheirOrder) {
  server.route("/fails", test::reply(500));
  server.route("/page", test::reply(200));
  struct Case {
    const char* name;
    records::Unsubscribe offer;
    bool expect_mail;
    std::optional<std::string> expect_link;
    std::size_t expect_posts;
  };
  // Without the one-click mark the link is not requested at all, although /page would answer 200:
  // the expected number of posts is 0.
  const Case cases[] = {
      {"one-click answers 500, mailto follows", offer(url("/fails"), "leave@lists.test", true),
       true, std::nullopt, 1},
      {"link and mailto: mailto", offer(url("/page"), "leave@lists.test", false), true, std::nullopt, 0},
      {"link only: handed to the browser", offer(url("/page"), {}, false), false, url("/page"), 0},
  };
  for (const auto& c : cases) {
    mails.clear();
    // The server keeps the requests of earlier cases, so each case counts only what it added.
    const auto before = server.requests().size();
    auto r = run(signed_offer(c.offer));
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(*r, c.expect_link) << c.name;
    EXPECT_EQ(mails.size(), c.expect_mail ? 1u : 0u) << c.name;
    EXPECT_EQ(server.requests().size() - before, c.expect_posts) << c.name;
  }
  // The mailto without subject or body.
  mails.clear();
  ASSERT_TRUE(run(signed_offer(offer({}, "leave@lists.test", false))));
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"leave@lists.test"});
  // The mailto names neither subject nor text, so both become this word instead of staying empty.
  EXPECT_EQ(mails[0].subject, "unsubscribe");
  EXPECT_EQ(mails[0].bodyText, "unsubscribe");
  EXPECT_TRUE(mails[0].cc.empty() && mails[0].bcc.empty());
}

// Except in the last block no case has a mailto, so the failure of the POST is itself the result
// and its text can be checked.
TEST_F(Unsubscribing, FailuresAndTheirTexts) {
  server.route("/fails", test::reply(500));
  server.route("/to-ftp", test::reply(302, {{"Location", "ftp://lists.test/x"}}));
  server.route("/to-local", test::reply(302, {{"Location", "http://printer.local/x"}}));
  // A chain of n redirects: /hop?n=2 leads to n=1, then to n=0, which answers 200. From n=3 the
  // two permitted hops end at n=1, whose 302 is then taken as the site's answer.
  server.route("/hop", [this](const test::StandInRequest& req) {
    const int n = std::stoi(req.target.substr(req.target.find('=') + 1));
    if (n == 0) return test::reply(200);
    return test::reply(302, {{"Location", url("/hop?n=" + std::to_string(n - 1))}});
  });
  struct Case {
    const char* name;
    records::Unsubscribe offer;
    std::string error;
  };
  const Case cases[] = {
      {"one-click refused without mailto", offer(url("/fails"), {}, true), "the site answered 500"},
      {"redirect to another scheme is the answer", offer(url("/to-ftp"), {}, true),
       "the site answered 302"},
      {"a third redirect is not followed", offer(url("/hop?n=3"), {}, true), "the site answered 302"},
      // Stopped by the unsubscribe rule before any lookup of the name.
      {"redirect to a local name is the answer", offer(url("/to-local"), {}, true), "the site answered 302"},
      {"not a URL", offer("lists test", {}, true), ""},
      {"no way out", offer({}), "invalid: no unsubscribe method"},
  };
  for (const auto& c : cases) {
    auto r = run(signed_offer(c.offer));
    ASSERT_FALSE(r) << c.name;
    // An empty text stands for a case where only the kind of error is checked.
    if (c.error.empty()) EXPECT_EQ(r.error().kind, ErrorKind::Invalid) << c.name;
    else EXPECT_EQ(r.error().text(1), c.error) << c.name;
  }
  // Two redirects are followed.
  EXPECT_TRUE(run(signed_offer(offer(url("/hop?n=2"), {}, true))));
  EXPECT_TRUE(mails.empty());
  // The mail's own failure is the result after a failed POST.
  mail_answer = fail(CoreError::smtp("550 no"));
  // The POST is answered with 500 and the mail then fails as well: the error returned is that of
  // the mail, the last method tried.
  auto r = run(signed_offer(offer(url("/fails"), "leave@lists.test", true)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Smtp);
}

// Uses the real configuration, first unchanged, then with plain HTTP allowed, to show that the
// scheme and the address are refused independently.
TEST_F(Unsubscribing, RealPolicyRefusesPlainHttpAndPrivateAddresses) {
  server.route("/u", test::reply(200));
  auto http_only = signed_offer(offer(server.url("/u"), {}, true));
  auto r = run(http_only, one_click_fetch_config());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "invalid: insecure unsubscribe address");
  // A refused address counts as a failed POST, so the mailto still gets its turn.
  auto with_mail = http_only;
  with_mail.message.meta.unsubscribe->mailto = "leave@lists.test";
  ASSERT_TRUE(run(with_mail, one_click_fetch_config()));
  EXPECT_EQ(mails.size(), 1u);
  // Only the scheme relaxed: the loopback address is still refused.
  auto policy = one_click_fetch_config();
  policy.allowed_schemes = {"http"};
  // The port is freed as well, so the address is the only thing left to refuse.
  policy.allowed_ports.reset();
  auto loop = run(http_only, policy);
  ASSERT_FALSE(loop);
  // Only the opening words are compared; the inner reason stays French in the English text.
  EXPECT_TRUE(loop.error().text(1).starts_with("could not unsubscribe: adresse non publique refusée"))
      << loop.error().text();
  // Both refusals came before any request was made.
  EXPECT_EQ(server.hits("/u"), 0u);
}

// Each target breaks one condition and keeps the others, so a refusal can be traced to that
// condition; the unbroken offer at the end is allowed.
TEST_F(Unsubscribing, OnlyASignedOfferPassedByTheOwnProviderOutsideSpam) {
  server.route("/u", test::reply(200));
  const auto base = offer(url("/u"), {}, true);
  auto unsigned_offer = signed_offer(base);
  unsigned_offer.message.meta.unsubscribe->signed_ = false;
  auto in_spam = signed_offer(base);
  in_spam.folder_role = FolderRole::Spam;
  auto no_auth = signed_offer(base);
  no_auth.message.meta.auth.reset();
  auto dkim_fail = signed_offer(base);
  dkim_fail.message.meta.auth->dkim = "fail";
  for (const auto* t : {&unsigned_offer, &in_spam, &no_auth, &dkim_fail}) {
    EXPECT_FALSE(unsubscribe_allowed(*t));
    // The action checks the rule itself and does not depend on the caller having asked
    // unsubscribe_allowed first.
    auto r = run(*t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(1), "invalid: unsubscribe unavailable for this message");
  }
  EXPECT_EQ(server.hits("/u"), 0u);
  EXPECT_TRUE(unsubscribe_allowed(signed_offer(base)));
}

// The commands on a stored account: a message the cache holds is judged
// without the account's secret, which is asked for only when the message
// has to come from the server.
class UnsubscribeCommands : public ::testing::Test {
 protected:
  // The commands find the database through the application state, so it has to be published there
  // before a test calls them. The failing secret store makes any request for a secret visible as
  // an error.
  void SetUp() override {
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    keyring::set_keyring_backend(store_);
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    handle_.state<state::AppState>().db->publish(db_);
    records::Account a;
    a.id = "acc";
    a.email = "me@example.org";
    a.imapHost = "imap.example.org";
    // Nothing listens there: a fetch from the server would fail.
    a.imapPort = 1;
    a.protocol = records::IncomingProtocol::Imap;
    ASSERT_TRUE(storage::account_insert(*db_, a));
    // The credential store cannot answer (locked, no session bus).
    store_->fail_with(CoreError::message("trousseau indisponible"));
  }
  // The backend is global: left in place, it would make later tests in the process meet this store
  // and its failure.
  void TearDown() override { keyring::set_keyring_backend(nullptr); }

  // Stores a complete message that meets the permission rule, so that only its presence in the
  // cache decides what a command has to fetch.
  void cache(std::uint32_t uid, records::Unsubscribe u) {
    records::MailDetail m = signed_offer(std::move(u)).message;
    m.uid = uid;
    m.folder = "INBOX";
    m.subject = "Lettre";
    ASSERT_TRUE(storage::messages_store_full(*db_, "acc", "INBOX", m));
  }

  // Declared first and so destroyed last: the database and the state that holds it are gone before
  // the directory is removed.
  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  std::shared_ptr<keyring::MemorySecretBackend> store_ = std::make_shared<keyring::MemorySecretBackend>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
};

// Message 7 is in the cache and 8 is not, and each is tried with both commands.
TEST_F(UnsubscribeCommands, ACachedMessageNeedsNoSecret) {
  cache(7, offer("https://lists.example.org/leave"));
  // The fallback is the wrong answer on purpose: a task that did not finish gives false and fails
  // the check. The check for message 8 falls back to true for the same reason.
  const bool offered =
      shim::block_on([&]() -> asio::awaitable<bool> { co_return co_await can_unsubscribe(handle_, "acc", "INBOX", 7); })
          .value_or(false);
  EXPECT_TRUE(offered);
  auto outcome = shim::block_on([&]() -> asio::awaitable<Result<UnsubscribeOutcome>> {
    co_return co_await unsubscribe_message(handle_, "acc", "INBOX", 7, std::nullopt);
  });
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(*outcome) << outcome->error().text();
  // The offer is a plain link without the one-click mark, so it is returned for the browser and
  // nothing is requested.
  EXPECT_EQ(**outcome, std::optional<std::string>("https://lists.example.org/leave"));

  // Not cached: the secret is asked for, and its failure is the answer.
  auto missing = shim::block_on([&]() -> asio::awaitable<Result<UnsubscribeOutcome>> {
    co_return co_await unsubscribe_message(handle_, "acc", "INBOX", 8, std::nullopt);
  });
  ASSERT_TRUE(missing.has_value());
  ASSERT_FALSE(*missing);
  // The store's own words reach the caller, which proves that the secret was asked for before any
  // attempt to connect.
  EXPECT_EQ(missing->error().text(), "trousseau indisponible");
  const bool not_offered =
      shim::block_on([&]() -> asio::awaitable<bool> { co_return co_await can_unsubscribe(handle_, "acc", "INBOX", 8); })
          .value_or(true);
  // The question whether to offer the command is answered with no, where the command itself
  // returns an error.
  EXPECT_FALSE(not_offered);
}

}  // namespace
}  // namespace kelv::core::lists
