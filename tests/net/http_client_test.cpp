#include "net/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::net {
namespace {

using test::HttpStandIn;
using test::StandInReply;
using test::StandInRequest;

// The outer result covers the task, the inner one the exchange, so an HTTP failure is returned to
// the test instead of failing here.
std::expected<HttpResponse, HttpError> send(const HttpClient& client, HttpRequest req) {
  auto r = shim::block_on([&client, req]() { return client.send(req); });
  EXPECT_TRUE(r);
  return *r;
}

HttpClientConfig plain() {
  HttpClientConfig c;
  c.user_agent = "Kelvaran/test";
  c.default_headers = {{"Accept-Language", "de"}};
  c.proxy_from_environment = false;
  return c;
}

TEST(HttpClient, CredentialsStayWithTheirOrigin) {
  // Two servers give two origins: a redirect within api keeps the origin, one to elsewhere changes
  // it.
  HttpStandIn api, elsewhere;
  // Puts both headers in the body, separated by a bar. A dropped Authorization leaves the part
  // before the bar empty, as in "|de", while the default Accept-Language is sent in both cases.
  auto echo = [](const StandInRequest& req) {
    return test::reply(200, {}, req.header("Authorization") + "|" + req.header("Accept-Language"));
  };
  api.route("/same", test::reply(302, {{"Location", "/final"}}));
  api.route("/final", echo);
  api.route("/away", test::reply(307, {{"Location", elsewhere.url("/final")}}));
  elsewhere.route("/final", echo);
  HttpClient client(plain());
  HttpRequest req;
  req.headers = {{"Authorization", "Bearer secret"}};
  req.url = api.url("/same");
  auto same = send(client, req);
  ASSERT_TRUE(same) << same.error().text();
  EXPECT_EQ(same->body, "Bearer secret|de");
  req.url = api.url("/away");
  auto away = send(client, req);
  ASSERT_TRUE(away) << away.error().text();
  EXPECT_EQ(away->body, "|de") << "the bearer token does not follow to another origin";
  EXPECT_EQ(away->final_url, elsewhere.url("/final"));
}

TEST(HttpClient, RedirectRules) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  // Changing host is allowed and so is moving up from http to https. Going down to http or leaving
  // the two web schemes is refused.
  const Case cases[] = {
      {"https://a.example/", "https://b.example/", true},
      {"http://a.example/", "https://a.example/", true},
      {"https://a.example/", "http://a.example/", false},
      {"http://a.example/", "file:///etc/passwd", false},
      {"https://a.example/", "ftp://a.example/", false},
  };
  for (const auto& c : cases) {
    // redirect_refusal yields a value when it refuses, hence the negation before comparing with
    // allowed.
    EXPECT_EQ(!redirect_refusal(*parse_url(c.from), *parse_url(c.to)), c.allowed) << c.from << " → " << c.to;
  }
}

TEST(HttpClient, PostSeeOtherAndLimits) {
  HttpStandIn server;
  server.route("/form", test::reply(303, {{"Location", "/done"}}));
  server.route("/done", [](const StandInRequest& req) { return test::reply(200, {}, req.method + ":" + req.body); });
  server.route("/loop", test::reply(302, {{"Location", "/loop"}}));
  StandInReply big = test::reply(200);
  big.generated_size = 2048;
  server.route("/big", big);
  auto config = plain();
  config.max_redirects = 3;
  config.max_body = 1024;
  HttpClient client(config);
  HttpRequest post;
  post.method = "POST";
  post.url = server.url("/form");
  post.body = "a=1";
  auto r = send(client, post);
  ASSERT_TRUE(r);
  // After the 303 the handler sees a GET without a body, so nothing follows the colon.
  EXPECT_EQ(r->body, "GET:");
  auto loop = send(client, HttpRequest{"GET", server.url("/loop"), {}, std::nullopt, {}});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().kind, HttpErrorKind::Redirect);
  // The first request plus the three allowed redirects; the fourth 302 is not followed.
  EXPECT_EQ(server.hits("/loop"), 4u);
  auto large = send(client, HttpRequest{"GET", server.url("/big"), {}, std::nullopt, {}});
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().kind, HttpErrorKind::BodyTooLarge);
}

TEST(HttpClient, TimeLimitOnTheProcessClock) {
  shim::ScopedManualClock clock;
  HttpStandIn server;
  server.route("/silent", test::silent_reply());
  auto config = plain();
  config.timeout = std::chrono::seconds(8);
  HttpClient client(config);
  auto task = shim::spawn([&client, &server]() { return client.send(HttpRequest{"GET", server.url("/silent"), {}, std::nullopt, {}}); });
  // The time limit has to be pending on the manual clock before it is advanced, or the eight
  // seconds would pass without reaching it.
  for (int i = 0; i < 500 && (server.hits("/silent") == 0 || clock->pending() == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Advancing by exactly the configured limit is enough to end the request.
  clock->advance(std::chrono::seconds(8));
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "délai dépassé");
}

}  // namespace
}  // namespace kelv::net
