#include "net/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"

namespace kelv::net {
namespace {

using test::HttpStandIn;
using test::StandInReply;
using test::StandInRequest;

const IpAddress kLoopback = IpAddress::v4_of(0x7f000001);

// The tests' address policy: 127.0.0.1 and the stand-in's port, nothing else.
FetchConfig loopback_config(const HttpStandIn& server) {
  FetchConfig c;
  c.allowed_ports = std::vector<std::uint16_t>{server.port()};
  c.address_filter = std::make_shared<const std::function<bool(const IpAddress&)>>(
      [](const IpAddress& a) { return a == kLoopback; });
  c.lookup = [](const std::string& host) -> std::expected<std::vector<IpAddress>, std::string> {
    if (host == "images.test") return std::vector<IpAddress>{kLoopback};
    if (host == "mixed.test") return std::vector<IpAddress>{kLoopback, IpAddress::v4_of(0x0a000001)};
    return std::unexpected("unknown host " + host);
  };
  return c;
}

// Two results are nested here: the outer one says whether the task ran to its end, the inner one
// is the outcome of the fetch, which the tests examine.
std::expected<Fetched, FetchError> run_fetch(const FetchClient& client, std::string url) {
  auto r = shim::block_on([&client, url]() { return client.fetch(url); });
  EXPECT_TRUE(r);
  return *r;
}

// The server must stay declared before the client: members are initialised in declaration order,
// and the client's configuration reads the server's port.
class GuardedFetch : public ::testing::Test {
 protected:
  HttpStandIn server;
  FetchClient client = *FetchClient::create(loopback_config(server));
  // Builds a URL whose host has to go through the configured lookup, unlike a literal address.
  std::string named(std::string_view path) const {
    return "http://images.test:" + std::to_string(server.port()) + std::string(path);
  }
};

TEST_F(GuardedFetch, ImageThroughANamedHost) {
  server.route("/img.png", test::reply(200, {{"Content-Type", "Image/PNG; charset=binary"}}, "PNGDATA"));
  auto r = run_fetch(client, named("/img.png"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->body, "PNGDATA");
  // The type is lower-cased and its parameters are dropped: "Image/PNG; charset=binary" becomes
  // "image/png".
  EXPECT_EQ(r->content_type, "image/png");
  EXPECT_EQ(r->final_url, named("/img.png"));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("User-Agent"), "Mozilla/5.0");
  EXPECT_EQ(reqs[0].header("Referer"), "");
}

TEST_F(GuardedFetch, StatusesAndContentTypes) {
  server.route("/missing", test::reply(404, {}, "no"));
  server.route("/empty", test::reply(204, {}, ""));
  // The value holds bytes outside ASCII. Such a type is reported as absent, but the fetch itself
  // still succeeds.
  server.route("/odd-type", test::reply(200, {{"Content-Type", "image/\xC3\xA9"}}, "x"));
  server.route("/no-location", test::reply(302, {}, ""));
  server.route("/bad-location", test::reply(302, {{"Location", "/caf\xC3\xA9"}}, ""));
  auto missing = run_fetch(client, server.url("/missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "réponse HTTP 404");
  auto empty = run_fetch(client, server.url("/empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->body, "");
  EXPECT_FALSE(empty->content_type);
  auto odd = run_fetch(client, server.url("/odd-type"));
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->content_type);
  // A redirect without a usable Location cannot be followed, so the 302 itself becomes the error.
  for (const char* p : {"/no-location", "/bad-location"}) {
    auto r = run_fetch(client, server.url(p));
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), (FetchError{FetchErrorKind::HttpStatus, {}, 302})) << p;
  }
}

TEST_F(GuardedFetch, RedirectChainIsBounded) {
  // Counts down through the query: n=2 redirects to n=1, then to n=0, which answers 200. A request
  // for n therefore needs exactly n redirects.
  server.route("/hop", [](const StandInRequest& req) {
    const int n = std::stoi(req.target.substr(req.target.find('=') + 1));
    if (n == 0) return test::reply(200, {}, "end");
    return test::reply(302, {{"Location", "/hop?n=" + std::to_string(n - 1)}}, "");
  });
  auto five = run_fetch(client, server.url("/hop?n=5"));
  ASSERT_TRUE(five) << five.error().text();
  EXPECT_EQ(five->body, "end");
  EXPECT_EQ(five->final_url, server.url("/hop?n=0"));
  // Five redirects were followed above; the sixth exceeds the default limit, although the next
  // answer would have been the final one.
  auto six = run_fetch(client, server.url("/hop?n=6"));
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().text(), "trop de redirections");
}

// Each path starts at an accepted URL, so the refusal can come only from the redirect target. The
// texts are the same as for a refused first URL.
TEST_F(GuardedFetch, EveryHopIsCheckedLikeTheFirst) {
  server.route("/to-file", test::reply(302, {{"Location", "file:///etc/passwd"}}, ""));
  // On the allowed port, so that the address is what gets refused.
  const std::string port = std::to_string(server.port());
  server.route("/to-private", test::reply(301, {{"Location", "http://10.0.0.1:" + port + "/"}}));
  server.route("/to-mapped", test::reply(307, {{"Location", "http://[::ffff:127.0.0.1]:" + port + "/"}}));
  server.route("/to-other-port", test::reply(302, {{"Location", "http://images.test:8080/"}}, ""));
  struct Case {
    const char* path;
    std::string error;
  };
  const Case cases[] = {
      {"/to-file", "schéma non autorisé : file"},
      {"/to-private", "adresse non publique refusée : 10.0.0.1"},
      {"/to-mapped", "adresse non publique refusée : ::ffff:127.0.0.1"},
      {"/to-other-port", "port non autorisé : 8080"},
  };
  for (const auto& c : cases) {
    auto r = run_fetch(client, server.url(c.path));
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().text(), c.error) << c.path;
  }
}

TEST_F(GuardedFetch, RefusedNamesNeverConnect) {
  server.route("/x", test::reply(200, {}, "x"));
  // The accepted loopback address comes first in the answer, yet the name is refused as a whole.
  // Trying addresses one by one would have reached the server.
  auto mixed = run_fetch(client, "http://mixed.test:" + std::to_string(server.port()) + "/x");
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().text(), "adresse non publique refusée : mixed.test → 10.0.0.1");
  auto unknown = run_fetch(client, "http://nowhere.test:" + std::to_string(server.port()) + "/x");
  ASSERT_FALSE(unknown);
  // A failed lookup counts as a network error, which keeps it distinct from a policy refusal.
  EXPECT_EQ(unknown.error().kind, FetchErrorKind::Network);
  EXPECT_EQ(server.hits("/x"), 0u);
}

TEST_F(GuardedFetch, TheAddressIsCheckedAgainWhenTheSocketOpens) {
  // The name passes the lookup, then its address is refused at connection
  // time (a rebinding answer): nothing reaches the server.
  auto config = loopback_config(server);
  // Shared, so that copies of the filter still count together, and atomic, so that calls from
  // different threads are counted correctly.
  auto calls = std::make_shared<std::atomic<int>>(0);
  config.address_filter = std::make_shared<const std::function<bool(const IpAddress&)>>(
      [calls](const IpAddress& a) { return calls->fetch_add(1) == 0 && a == kLoopback; });
  auto rebinding = *FetchClient::create(config);
  server.route("/x", test::reply(200, {}, "x"));
  auto r = run_fetch(rebinding, named("/x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "adresse non publique refusée : images.test → 127.0.0.1");
  EXPECT_EQ(server.hits("/x"), 0u);
}

TEST_F(GuardedFetch, SizeLimit) {
  StandInReply exact = test::reply(200);
  exact.generated_size = 12582912;
  // The end of the body is marked by closing the connection, so the client has no length to go by
  // and must count the bytes as they arrive.
  exact.close_delimited = true;
  // The copy keeps close_delimited; only the size changes, to one byte above the limit.
  StandInReply over = exact;
  over.generated_size = 12582913;
  StandInReply announced = test::reply(200);
  announced.generated_size = 12582913;
  announced.stall_after = 1000;
  server.route("/exact", exact);
  server.route("/over", over);
  server.route("/announced", announced);
  auto ok = run_fetch(client, server.url("/exact"));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->body.size(), 12582912u);
  // The number in the error is the limit, not the size received, so a body cut off while reading
  // and one refused by its announced length compare equal.
  const FetchError too_large{FetchErrorKind::BodyTooLarge, {}, 12582912};
  auto one_more = run_fetch(client, server.url("/over"));
  ASSERT_FALSE(one_more);
  EXPECT_EQ(one_more.error(), too_large);
  EXPECT_EQ(one_more.error().text(), "réponse trop volumineuse (> 12582912 octets)");
  // The server stalls after 1000 bytes: only the announced length can end
  // this fetch before the deadline.
  auto early = run_fetch(client, server.url("/announced"));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), too_large);
}

TEST_F(GuardedFetch, EnvironmentProxyIsIgnored) {
  HttpStandIn proxy;
  proxy.route("/", test::reply(200, {}, "from the proxy"));
  test::EnvGuard env;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    env.set(name, proxy.url("/"));
  }
  // Clears the exemption lists as well; an entry covering the test host would bypass the proxy and
  // let the test pass for the wrong reason.
  env.set("no_proxy", std::nullopt);
  env.set("NO_PROXY", std::nullopt);
  server.route("/direct", test::reply(200, {}, "direct"));
  auto r = run_fetch(client, named("/direct"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->body, "direct");
  EXPECT_EQ(proxy.requests().size(), 0u);
}

TEST_F(GuardedFetch, SilentServerTimesOutOnTheProcessClock) {
  shim::ScopedManualClock clock;
  server.route("/silent", test::silent_reply());
  auto task = shim::spawn([this]() { return client.fetch(server.url("/silent")); });
  // Wait (in real time) until the request is at the server and the deadline
  // is set on the manual clock.
  for (int i = 0; i < 500 && (server.hits("/silent") == 0 || clock->pending() == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.hits("/silent"), 1u);
  // The two steps bracket the default limit: still running at 14.5 s, timed out by 15.5 s. The
  // real pause in between gives a premature timeout the chance to show up.
  clock->advance(std::chrono::milliseconds(14500));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(task.is_finished());
  clock->advance(std::chrono::seconds(1));
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "délai dépassé");
}

// Counterpart of run_fetch for requests with their own method, headers and body. The request is
// captured by value, so the caller can reuse its own.
std::expected<Fetched, FetchError> run_send(const FetchClient& client, FetchRequest request) {
  auto r = shim::block_on([&client, request]() { return client.send(request); });
  EXPECT_TRUE(r);
  return *r;
}

FetchRequest form_post(std::string url) {
  return {"POST", std::move(url), {{"Content-Type", "application/x-www-form-urlencoded"}}, "a=1"};
}

TEST_F(GuardedFetch, PostCarriesItsBodyAndRedirectsFollowTheirKind) {
  server.route("/form", test::reply(200, {}, "ok"));
  server.route("/keep", test::reply(307, {{"Location", "/form"}}, ""));
  server.route("/see", test::reply(303, {{"Location", "/form"}}, ""));
  struct Case {
    const char* path;
    const char* method_after;
    const char* body_after;
    const char* type_after;
  };
  // The last three columns describe the request that finally reaches /form. A 307 repeats method,
  // body and type; a 303 turns the POST into a GET and drops the body together with its
  // Content-Type.
  const Case cases[] = {
      {"/form", "POST", "a=1", "application/x-www-form-urlencoded"},
      {"/keep", "POST", "a=1", "application/x-www-form-urlencoded"},
      {"/see", "GET", "", ""},
  };
  for (const auto& c : cases) {
    auto r = run_send(client, form_post(named(c.path)));
    ASSERT_TRUE(r) << c.path << ": " << r.error().text();
    EXPECT_EQ(r->body, "ok");
    const auto reqs = server.requests();
    const auto& last = reqs.back();
    EXPECT_EQ(last.method, c.method_after) << c.path;
    EXPECT_EQ(last.body, c.body_after) << c.path;
    EXPECT_EQ(last.header("Content-Type"), c.type_after) << c.path;
  }
}

TEST_F(GuardedFetch, RefusedRedirectCanBeTheFinalAnswer) {
  auto config = loopback_config(server);
  config.max_redirects = 2;
  // With this flag, a redirect that goes past the limit or to a refused scheme ends the fetch with
  // that redirect's own status, instead of the redirect or scheme error seen in the tests above.
  config.stop_at_refused_redirect = true;
  auto strict = *FetchClient::create(config);
  server.route("/hop", [](const StandInRequest& req) {
    const int n = std::stoi(req.target.substr(req.target.find('=') + 1));
    if (n == 0) return test::reply(200, {}, "end");
    return test::reply(302, {{"Location", "/hop?n=" + std::to_string(n - 1)}}, "");
  });
  server.route("/to-ftp", test::reply(301, {{"Location", "ftp://images.test/x"}}, ""));
  auto two = run_send(strict, form_post(named("/hop?n=2")));
  ASSERT_TRUE(two) << two.error().text();
  auto three = run_send(strict, form_post(named("/hop?n=3")));
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error(), (FetchError{FetchErrorKind::HttpStatus, {}, 302}));
  // n=2 sends requests for 2, 1 and 0. n=3 sends 3, 2 and 1 and stops at the third 302, because
  // following it would be a third redirect. Both runs make three requests.
  EXPECT_EQ(server.hits("/hop"), 3u + 3u);
  auto ftp = run_send(strict, form_post(named("/to-ftp")));
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error(), (FetchError{FetchErrorKind::HttpStatus, {}, 301}));
  // A refused address is never a final answer.
  server.route("/to-private", test::reply(302, {{"Location", "http://10.0.0.1:" + std::to_string(server.port())}}));
  auto priv = run_send(strict, form_post(named("/to-private")));
  ASSERT_FALSE(priv);
  EXPECT_EQ(priv.error().kind, FetchErrorKind::AddressRefused);
}

TEST_F(GuardedFetch, RequestHeadersAndSchemesAreCheckedBeforeAnyConnection) {
  server.route("/form", test::reply(200, {}, "ok"));
  auto bad_value = form_post(named("/form"));
  // The line break would end the header and start a second one on the wire. A space in a header
  // name or in the method is just as malformed; all three are reported as InvalidUrl.
  bad_value.headers.emplace_back("X-Note", "a\r\nInjected: 1");
  auto bad_name = form_post(named("/form"));
  bad_name.headers.emplace_back("X Note", "a");
  auto bad_method = form_post(named("/form"));
  bad_method.method = "PO ST";
  for (const auto& req : {bad_value, bad_name, bad_method}) {
    auto r = run_send(client, req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FetchErrorKind::InvalidUrl);
  }
  auto config = loopback_config(server);
  // The list is replaced, not extended, so plain http is refused even though host, address and
  // port would pass.
  config.allowed_schemes = {"https"};
  auto https_only = *FetchClient::create(config);
  auto plain = run_send(https_only, form_post(named("/form")));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().text(), "schéma non autorisé : http");
  EXPECT_EQ(server.hits("/form"), 0u);
}

TEST_F(GuardedFetch, BadInputs) {
  auto r = run_fetch(client, "   not a url  ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FetchErrorKind::InvalidUrl);
  EXPECT_TRUE(r.error().text().starts_with("URL invalide : ")) << r.error().text();
  // With the default filter the stand-in itself is out of reach, written
  // as a plain number or otherwise.
  FetchConfig defaults;
  // The port must be allowed here, otherwise the port check would refuse the URL and the address
  // filter would not be what is tested.
  defaults.allowed_ports = std::vector<std::uint16_t>{server.port()};
  auto guarded = *FetchClient::create(defaults);
  server.route("/", test::reply(200, {}, "x"));
  // The first three hosts are spellings of the loopback address itself, while localhost has to be
  // resolved before it can be refused.
  for (const std::string host : {"2130706433", "127.0.0.1", "[::ffff:127.0.0.1]", "localhost"}) {
    auto loop = run_fetch(guarded, "http://" + host + ":" + std::to_string(server.port()) + "/");
    ASSERT_FALSE(loop) << host;
    EXPECT_EQ(loop.error().kind, FetchErrorKind::AddressRefused) << host;
  }
  EXPECT_EQ(server.hits("/"), 0u);
}

}  // namespace
}  // namespace kelv::net
