#include "core/api/directory/account_endpoints.h"

#include <gtest/gtest.h>

#include "core/api/directory/identity_token.h"
#include "directory_fixture.h"
#include "shim/clock.h"

namespace kelv::core::api::directory {
namespace {

using test::DirectoryFault;
using test::api::DirectoryTest;

// Parsing is told not to throw: a body that is not JSON gives a discarded value, and the
// expectation on it fails instead of the test ending in an exception.
Json put_body(const test::StandInRequest& r) { return Json::parse(r.body, nullptr, false); }

// Returns copies in order of arrival, so index 0 is the first attempt and index 1 its retry.
std::vector<test::StandInRequest> requests_to(const test::HttpStandIn& server, std::string_view method,
                                              std::string_view path) {
  std::vector<test::StandInRequest> out;
  for (auto& r : server.requests()) {
    if (r.method == method && r.target == path) out.push_back(r);
  }
  return out;
}

TEST_F(DirectoryTest, AccountViewMergesTheApiAccountId) {
  clear_identity_token_cache();
  // The directory's view is set without an account id. The id found in the result must therefore
  // come from the account API.
  stand_in.set_directory_view(account_id, Json{{"addresses", Json::array({Json{{"email", kEmail}, {"verified", true},
                                                                              {"devices", Json::array()}}})}});
  const auto c = config();
  auto view = run([&c] { return fetch_account_view(c); });
  ASSERT_TRUE(view) << view.error().text();
  EXPECT_EQ(view->accountId, account_id);
  ASSERT_EQ(view->addresses.size(), 1u);
  EXPECT_TRUE(view->addresses[0].verified);
  // The directory saw the identity token, never the session token.
  auto dir = requests_to(stand_in.directory, "GET", "/v1/account/me");
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_TRUE(dir[0].header("Authorization").starts_with("Bearer identity-"));
  EXPECT_EQ(dir[0].header("Accept-Language"), "en");
}

TEST_F(DirectoryTest, RefusalsAndFaultsBecomeTexts) {
  struct Case {
    DirectoryFault fault;
    std::string want_prefix;
  };
  // Four kinds of failure: a delay taken from the answer, a bare status with a known reason, an
  // HTML page quoted behind its status, and a success whose JSON breaks off. The last has no
  // status in its text, because the request itself did succeed.
  const Case cases[] = {
      {DirectoryFault::TooMany, "wait 42 s before requesting a new code"},
      {DirectoryFault::Unavailable, "directory (503): service unavailable"},
      {DirectoryFault::Html500, "directory (500): <html><head><title>500</title></head> <body>"},
      {DirectoryFault::TruncatedJson, "unreadable directory response: "},
  };
  const auto c = config();
  for (const auto& k : cases) {
    stand_in.set_fault("/v1/account/me", k.fault);
    auto view = run([&c] { return fetch_account_view(c); });
    ASSERT_FALSE(view);
    EXPECT_TRUE(view.error().detail(1).starts_with(k.want_prefix)) << view.error().text();
    EXPECT_LT(view.error().detail(1).size(), 260u) << "error bodies are cut";
  }
  // Without a session nothing is sent.
  sign_in_as("");
  const auto before = stand_in.api.requests().size();
  // Taken again after signing out; the earlier value still carries the old session and would let
  // the request go out.
  const auto signed_out = config();
  auto none = run([&signed_out] { return fetch_account_view(signed_out); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().detail(1), "not signed in to the Kelvaran directory");
  EXPECT_EQ(stand_in.api.requests().size(), before);
}

TEST_F(DirectoryTest, StalledServiceTimesOutAtFifteenSeconds) {
  // The time limit runs on this clock, so fifteen seconds pass without a real wait.
  shim::ScopedManualClock clock;
  stand_in.set_fault("/v1/account/auth-params", DirectoryFault::Stall);
  const auto c = config();
  auto task = shim::spawn([&c] { return fetch_auth_params(c); });
  // Waits in real time, at most 500 times 10 ms or five seconds, until the request has arrived and
  // a timer is pending on the manual clock. Moving the clock before the timer is set would not
  // count towards the limit.
  for (int i = 0; i < 500 && (stand_in.api.hits("/v1/account/auth-params") == 0 || clock->pending() == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  clock->advance(std::chrono::seconds(14));
  // A short real pause, so that a call giving up too early at 14 s would have time to finish and
  // be caught by the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(task.is_finished());
  // Brings the total to 16 s, past the limit of 15.
  clock->advance(std::chrono::seconds(2));
  auto r = task.wait();
  ASSERT_TRUE(r);
  // Two layers: the outer result says that the task ran to its end, the inner one is what the
  // endpoint returned.
  ASSERT_FALSE(*r);
  EXPECT_TRUE(r->error().detail(1).starts_with("connection to the directory: ")) << r->error().detail(1);
}

// The time limit ending while an answer's body is read: the answer came,
// so a success that cannot be read is an unreadable answer and a refusal
// keeps its status; only no answer at all is a connection failure.
TEST_F(DirectoryTest, TimeLimitWhileTheBodyIsReadIsNotAConnectionFailure) {
  struct Case {
    const char* name;
    test::StandInReply reply;
    std::string want;  // prefix of the text
  };
  const auto stalled = [](int status) {
    auto r = test::reply(status, {{"Content-Type", "application/json"}},
                         R"({"salt":"0123456789abcdef0123456789abcdef"})");
    // The server sends the full head but just three bytes of the body, {"s, and then goes quiet.
    r.stall_after = 3;
    return r;
  };
  const Case cases[] = {
      {"success, body cut", stalled(200), "unreadable directory response: "},
      {"refusal, body cut", stalled(503), "directory (503): "},
      {"no answer", test::silent_reply(), "connection to the directory: "},
  };
  const auto c = config();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new manual clock for each case, so the 16 s advanced in one case are not already spent in
    // the next.
    shim::ScopedManualClock clock;
    stand_in.api.route("/v1/account/auth-params", k.reply);
    // Both counters keep growing from case to case, so the waits below compare with values taken
    // before this call starts.
    const auto hits = stand_in.api.hits("/v1/account/auth-params");
    const auto sent_before = stand_in.api.body_bytes_sent();
    auto task = shim::spawn([&c] { return fetch_auth_params(c); });
    for (int i = 0; i < 500 && (stand_in.api.hits("/v1/account/auth-params") == hits || clock->pending() == 0); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server has written the head and the first body bytes; then a
    // moment for the client to read them.
    const std::uint64_t written = sent_before + k.reply.stall_after.value_or(0);
    for (int i = 0; i < 500 && stand_in.api.body_bytes_sent() < written; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock->advance(std::chrono::seconds(16));
    auto r = task.wait();
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r);
    EXPECT_TRUE(r->error().detail(1).starts_with(k.want)) << r->error().detail(1);
    if (k.reply.status == 503) {
      // The text must end right after the colon and space: the three bytes that did arrive are not
      // quoted.
      EXPECT_EQ(r->error().detail(1), k.want) << "nothing of the cut body";
    }
  }
}

TEST_F(DirectoryTest, KeyBackupDownload) {
  const auto c = config();
  // The result holds an optional: failure means the backup could not be asked for, success with an
  // empty optional means there is none. Hence the double dereference further down.
  auto none = run([&c] { return fetch_key_backup(c); });
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(*none) << "404 is no backup";
  stand_in.set_backup(account_id, "sealed-copy");
  auto some = run([&c] { return fetch_key_backup(c); });
  ASSERT_TRUE(some) << some.error().text();
  EXPECT_EQ(**some, "sealed-copy");
}

// One retry with the password after the upgrade request, and only for an
// account whose password may still be sent.
TEST_F(DirectoryTest, KeyBackupUploadAndPasswordUpgrade) {
  const std::string path = "/v1/account/key-backup";
  {
    stand_in.require_password_upgrade_once();
    const auto c = config();
    auto r = run([&c] { return store_key_backup(c, kPassword, "copy-1"); });
    ASSERT_TRUE(r) << r.error().text();
    auto puts = requests_to(stand_in.api, "PUT", path);
    ASSERT_EQ(puts.size(), 2u);
    // The first upload carries the proof alone. The retry repeats that same proof and adds the
    // password, unlike account deletion, where the password replaces it.
    EXPECT_FALSE(put_body(puts[0]).contains("password"));
    EXPECT_EQ(put_body(puts[1])["password"], kPassword);
    EXPECT_EQ(put_body(puts[1])["auth"], put_body(puts[0])["auth"]);
    EXPECT_EQ(put_body(puts[0])["auth"].get<std::string>().size(), 64u);
    EXPECT_EQ(stand_in.backup(account_id), "copy-1");
  }
  {
    // The mark has to be stored before config() is called, since plain_password_allowed is settled
    // there.
    ASSERT_TRUE(mark_directory_auth_protected(*db, {account_id}));
    stand_in.require_password_upgrade_once();
    const auto c = config();
    ASSERT_FALSE(c.plain_password_allowed);
    auto r = run([&c] { return store_key_backup(c, kPassword, "copy-2"); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail(1), protected_account_password_text().render(1));
    // Two uploads from the block above plus one here make 3; a retry with the password would make
    // 4. The stored copy is still the first one.
    EXPECT_EQ(requests_to(stand_in.api, "PUT", path).size(), 3u) << "the password is not sent";
    EXPECT_EQ(stand_in.backup(account_id), "copy-1");
  }
  {
    const auto c = config();
    // No upgrade is pending now, so this refusal comes from the wrong password itself and reads
    // differently from the one above.
    auto r = run([&c] { return store_key_backup(c, "wrong password", "copy-3"); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail(1), "incorrect password");
    EXPECT_EQ(stand_in.backup(account_id), "copy-1");
  }
}

TEST_F(DirectoryTest, IdentityTokenReuseWindow) {
  shim::ScopedManualClock clock;  // wall time 2023-11-14T22:13:20Z
  struct Case {
    const char* expires_at;
    bool reused;
  };
  // A token is reused while more than 300 s remain. From 22:13:20 to 22:18:21 is 301 s, so it is
  // kept; one second less and it is fetched anew. The third row is the same instant as the first,
  // written with an offset of two hours. A date that cannot be read counts as 600 s.
  const Case cases[] = {
      {"2023-11-14T22:18:21Z", true},    // 301 s left
      {"2023-11-14T22:18:20Z", false},   // 300 s left
      {"2023-11-15T00:18:21+02:00", true},
      {"not a date", true},              // 600 s from now
  };
  for (const auto& k : cases) {
    clear_identity_token_cache();
    stand_in.set_identity_token_expiry(k.expires_at);
    const auto c = config();
    const auto before = stand_in.identity_tokens_issued();
    auto first = run([&c] { return directory_identity_token(c); });
    auto second = run([&c] { return directory_identity_token(c); });
    ASSERT_TRUE(first && second) << k.expires_at;
    // Two calls are made per row: one token issued means that the second call was served from the
    // cache, two mean that it was not.
    EXPECT_EQ(stand_in.identity_tokens_issued() - before, k.reused ? 1u : 2u) << k.expires_at;
    EXPECT_EQ(*first == *second, k.reused) << k.expires_at;
  }
  // Without an expiry the token lives 600 s: reused at 299 s, not at 300 s.
  clear_identity_token_cache();
  stand_in.set_identity_token_expiry(std::nullopt);
  const auto c = config();
  const auto before = stand_in.identity_tokens_issued();
  (void)run([&c] { return directory_identity_token(c); });
  // 600 less 299 leaves 301 s, just inside the window. The further second below leaves 300 and
  // forces a new token.
  clock->advance(std::chrono::seconds(299));
  (void)run([&c] { return directory_identity_token(c); });
  EXPECT_EQ(stand_in.identity_tokens_issued() - before, 1u);
  clock->advance(std::chrono::seconds(1));
  (void)run([&c] { return directory_identity_token(c); });
  EXPECT_EQ(stand_in.identity_tokens_issued() - before, 2u);
  // Another session never gets the previous account's token.
  sign_in_as(stand_in.open_session(account_id));
  const auto other = config();
  (void)run([&other] { return directory_identity_token(other); });
  // The token issued just before still had its full life ahead, and the account is the same. A
  // third one is issued all the same, so the cache goes by session and not by account.
  EXPECT_EQ(stand_in.identity_tokens_issued() - before, 3u);
}

TEST_F(DirectoryTest, VerificationAndLinkStatus) {
  stand_in.set_verification_code(kEmail, "123456");
  // Ends in two slashes on purpose: the verification must still reach its path with such a base.
  const std::string base = stand_in.directory_url() + "//";
  auto ok = run([&base] { return verify_address_at(base, kEmail, "123456"); });
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_TRUE(ok->verified);
  auto bad = run([&base] { return verify_address_at(base, kEmail, "000000"); });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().detail(1), "incorrect code: check it and try again");

  stand_in.set_link_status("lnk_1", Json{{"status", "waiting"}});
  // This answer has no "status" member. It must come back as unreadable and not as a link with an
  // empty status.
  stand_in.set_link_status("lnk_2", Json{{"ephPub", nullptr}});
  const auto c = config();
  auto waiting = run([&c] { return fetch_link_status(c, "lnk_1"); });
  ASSERT_TRUE(waiting) << waiting.error().text();
  EXPECT_EQ(waiting->status, "waiting");
  auto unreadable = run([&c] { return fetch_link_status(c, "lnk_2"); });
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().detail(1).starts_with("unreadable directory response: "));
  const auto before = stand_in.api.requests().size();
  // An identifier with dots and slashes could lead a path elsewhere, so it is turned down before
  // anything is sent, and the request count does not move.
  auto refused = run([&c] { return fetch_link_status(c, "../account/me"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(1), "invalid identifier");
  EXPECT_EQ(stand_in.api.requests().size(), before);
}

}  // namespace
}  // namespace kelv::core::api::directory
