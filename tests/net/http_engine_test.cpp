/*
 * Tests single HTTP exchanges at the engine level, below the clients that deal with redirects and
 * display texts. An Exchange goes in, and either an Answer or an ExchangeError with a failure kind
 * comes out. The tests cover parallel use of one engine, an abort from outside, oversized answers,
 * and a connection refused by the caller's address check.
 */
#include "net/http_engine.h"

#include <gtest/gtest.h>

#include <boost/asio/this_coro.hpp>

#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::net {
namespace {

using test::HttpStandIn;
using test::StandInReply;
using test::StandInRequest;

// The abort token is optional; without one the exchange runs until it completes or fails by
// itself.
std::expected<Answer, ExchangeError> run(HttpEngine& engine, Exchange x, std::shared_ptr<AbortToken> abort = nullptr) {
  auto r = shim::block_on([&engine, x, abort]() { return engine.run(x, abort); });
  EXPECT_TRUE(r);
  return *r;
}

TEST(HttpEngine, RequestAndAnswer) {
  HttpStandIn server;
  server.route("/echo", [](const StandInRequest& req) {
    return test::reply(201, {{"X-Method", req.method}, {"X-Token", req.header("Authorization")}}, req.body);
  });
  auto engine = HttpEngine::create();
  Exchange x;
  x.method = "POST";
  x.url = server.url("/echo");
  x.headers = {{"Authorization", "Bearer t0k"}, {"Content-Type", "application/json"}};
  x.body = "{\"a\":1}";
  auto r = run(*engine, x);
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, "{\"a\":1}");
  // Header names are looked up without regard to case: both spellings find the X-Method header
  // that the handler set.
  ASSERT_TRUE(find_header(r->headers, "x-method"));
  EXPECT_EQ(*find_header(r->headers, "X-METHOD"), "POST");
  EXPECT_EQ(*find_header(r->headers, "X-Token"), "Bearer t0k");
}

TEST(HttpEngine, ManyExchangesAtOnce) {
  HttpStandIn server;
  server.route("/n", [](const StandInRequest& req) { return test::reply(200, {}, req.target); });
  auto engine = HttpEngine::create();
  std::vector<shim::JoinHandle<std::expected<Answer, ExchangeError>>> tasks;
  for (int i = 0; i < 16; ++i) {
    Exchange x;
    x.url = server.url("/n?i=" + std::to_string(i));
    // The exchange is local to the loop body, so the task needs its own copy. All tasks share the
    // one engine.
    tasks.push_back(shim::spawn([engine, x]() { return engine->run(x); }));
  }
  for (int i = 0; i < 16; ++i) {
    auto r = tasks[static_cast<std::size_t>(i)].wait();
    ASSERT_TRUE(r && *r);
    // Each target carries its own index, so an answer delivered to the wrong exchange would show
    // here.
    EXPECT_EQ((*r)->body, "/n?i=" + std::to_string(i));
  }
}

TEST(HttpEngine, AbortStopsAStalledExchange) {
  HttpStandIn server;
  server.route("/silent", test::silent_reply());
  auto engine = HttpEngine::create();
  auto abort = AbortToken::make();
  Exchange x;
  x.url = server.url("/silent");
  auto task = shim::spawn([engine, x, abort]() { return engine->run(x, abort); });
  while (server.hits("/silent") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Fired only after the server has seen the request, so the abort meets an exchange that is
  // waiting for its answer and not one that has yet to start.
  abort->fire();
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().kind, ExchangeFailure::Aborted);
}

TEST(HttpEngine, HostileAnswersAreBounded) {
  HttpStandIn server;
  // One header of 307200 bytes makes the whole exchange fail.
  server.route("/huge-header", test::reply(200, {{"X-Pad", std::string(300 * 1024, 'a')}}, "x"));
  std::vector<std::pair<std::string, std::string>> many;
  // A thousand short headers come to roughly 11 KB, far below the header above, so it is their
  // number that is tested. Here the exchange succeeds: the list is cut to at most 256 entries and
  // the body is still read.
  for (int i = 0; i < 1000; ++i) many.emplace_back("X-H" + std::to_string(i), "v");
  server.route("/many-headers", test::reply(200, many, "x"));
  auto engine = HttpEngine::create();
  Exchange huge;
  huge.url = server.url("/huge-header");
  auto h = run(*engine, huge);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().kind, ExchangeFailure::Network);
  Exchange lots;
  lots.url = server.url("/many-headers");
  auto m = run(*engine, lots);
  ASSERT_TRUE(m) << m.error().detail;
  EXPECT_LE(m->headers.size(), 256u) << "the header list is capped";
  EXPECT_EQ(m->body, "x");
}

TEST(HttpEngine, ConnectionFailureAndVetting) {
  auto engine = HttpEngine::create();
  HttpStandIn server;
  server.route("/", test::reply(200, {}, "x"));
  Exchange refused;
  refused.url = server.url("/");
  // The callback sees the socket address before the connection is made. Returning false ends the
  // exchange as Refused, with the address as detail, and the server gets no request.
  refused.vet_address = [](const sockaddr*, socklen_t) { return false; };
  auto r = run(*engine, refused);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ExchangeFailure::Refused);
  EXPECT_EQ(r.error().detail, "127.0.0.1");
  EXPECT_EQ(server.hits("/"), 0u);
  // A port nobody listens on (the stand-in's, once it is gone).
  std::string dead_url;
  {
    HttpStandIn gone;
    dead_url = gone.url("/");
  }
  Exchange dead;
  dead.url = dead_url;
  auto d = run(*engine, dead);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().kind, ExchangeFailure::Network);
}

}  // namespace
}  // namespace kelv::net
