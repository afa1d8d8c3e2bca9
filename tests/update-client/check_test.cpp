// The update check against a scripted update server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "shim/runtime.h"
#include "support/http_stand_in.h"
#include "update-client/client.h"
#include "update-client/tls_front.h"
#include "updater/fixtures.h"

namespace kelv::update_client {
namespace {

namespace fs = std::filesystem;
using test::HttpStandIn;
using test::StandInReply;
using test::StandInRequest;
using test::write_file;

// An absent header and an empty one both come back as "", so the checks against "" below accept
// either.
std::string find_header_value(const net::HeaderList& h, std::string_view name) {
  const std::string* v = net::find_header(h, name);
  return v ? *v : "";
}

constexpr std::string_view kPath = "/v1/kelvaran/stable/update/linux/x86_64/appimage/0.3.3";

UpdaterDefaults config_for(const fs::path& data, std::vector<std::string> endpoints) {
  UpdaterDefaults c;
  c.data_dir = data;
  c.base_urls = std::move(endpoints);
  c.version = "0.3.3";
  // Set by hand so that the request path does not depend on how the test binary itself was
  // installed.
  c.install_kind_override = InstallKind::appimage("/opt/Kelvaran.AppImage");
  return c;
}

// Two results are nested: the outer one tells whether block_on could run the task, the inner one
// is the check's own, which is an error, an empty optional for no update, or an offer.
std::expected<std::optional<UpdateInfo>, UpdaterError> check(UpdateClient& client) {
  auto r = shim::block_on([&client]() { return check_for_update(client); });
  EXPECT_TRUE(r);
  return *r;
}

// An offer that is complete apart from its version. AnswersOfTheServer checks the size, notes,
// minimum version and mandatory flag against the values written here, and the null delta is why it
// expects delta_usable to be false.
std::string offer_json(const std::string& version) {
  return R"({"version":")" + version + R"(","notes":"Des corrections","pub_date":null,"url":"https://cdn.example/k.AppImage",
  "signature":"c2ln","nolv":{"schema":"1","mandatory":true,"min_version":"0.3.0","sha256":"00",
  "full_zst":{"url":"https://cdn.example/k.zst","size":1234},"delta":null}})";
}

StandInReply oversized_answer(int status = 200) {
  StandInReply r = test::reply(status);
  // 4 << 20 is 4194304 bytes, so this is one byte over the 4 MiB limit.
  r.generated_size = (4u << 20) + 1;
  return r;
}

// An answer whose body stops before the length its head announced.
StandInReply cut_answer(int status, std::string body) {
  StandInReply r = test::reply(status, {}, std::move(body));
  // Measured on r.body, since the parameter has been moved from. "panne" has 5 bytes and is
  // announced as 105.
  r.announced_length = r.body.size() + 100;
  return r;
}

TEST(UpdateCheck, UrlHeadersAndBucket) {
  HttpStandIn server;
  test::TempDir data;
  server.route(std::string(kPath), test::reply(204));
  // The base address ends in a slash, and the path requested must still equal kPath, without a
  // doubled slash.
  UpdateClient client(config_for(data.path(), {server.url("/v1/")}));
  auto r = check(client);
  ASSERT_TRUE(r) << format_updater_error(r.error());
  EXPECT_FALSE(r->has_value());
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, kPath);
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].header("User-Agent"), "kelvaran-updater/0.3.3");
  EXPECT_EQ(reqs[0].header("Authorization"), "");
  const int bucket = std::stoi(reqs[0].header("x-nolv-bucket"));
  EXPECT_TRUE(bucket >= 0 && bucket < 100);
  // The number sent is also the number stored, which lets later checks send the same one.
  EXPECT_EQ(test::read_file(data / "nolv/palier"), std::to_string(bucket));
  struct stat st {};
  ::stat((data / "nolv").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A stored bucket is read back leniently; anything else is drawn again.
  struct Case {
    std::string stored;
    std::optional<int> sent;
  };
  // Spaces, a line end and a plus sign are accepted, so " +7 \n" is sent as 7. The range is 0 to
  // 99, which makes 100 the first value too large. For a rejected value the file must afterwards
  // hold the newly drawn number.
  for (const auto& c : {Case{"42", 42}, Case{" +7 \n", 7}, Case{"100", std::nullopt}, Case{"-1", std::nullopt},
                        Case{"abc", std::nullopt}, Case{"300", std::nullopt}}) {
    write_file(data / "nolv/palier", c.stored);
    ASSERT_TRUE(check(client));
    const int sent = std::stoi(server.requests().back().header("x-nolv-bucket"));
    if (c.sent) {
      EXPECT_EQ(sent, *c.sent) << c.stored;
    } else {
      EXPECT_LT(sent, 100) << c.stored;
      EXPECT_EQ(test::read_file(data / "nolv/palier"), std::to_string(sent)) << c.stored;
    }
  }
}

TEST(UpdateCheck, ChannelsEndpointsAndVersionText) {
  HttpStandIn a, b;
  test::TempDir data;
  std::mutex m;
  std::vector<std::string> order;
  // Makes a handler that notes its server's letter and the path, then answers 500 so that the
  // client goes on to the next address. The lock lets both servers add to the same list from
  // different threads.
  auto log_as = [&](std::string name) {
    return [&, name](const StandInRequest& req) {
      std::lock_guard lock(m);
      // Cuts off "/v1/kelvaran", 12 characters, so an entry reads "A/beta/update/...".
      order.push_back(name + req.target.substr(std::string("/v1/kelvaran").size()));
      return test::reply(500, {}, "panne");
    };
  };
  for (const char* ch : {"beta", "stable"}) {
    // The plus sign of 1.2.0+git.5 has to arrive percent-encoded as %2B.
    const std::string p = std::string("/v1/kelvaran/") + ch + "/update/linux/x86_64/appimage/1.2.0%2Bgit.5";
    a.route(p, log_as("A"));
    b.route(p, log_as("B"));
  }
  auto c = config_for(data.path(), {a.url("/v1"), b.url("/v1")});
  c.version = "1.2.0+git.5";
  fs::create_directories(data / "nolv");
  // The stored channel has a space before it and a line end after it, and must still be read as
  // beta.
  write_file(data / "nolv/canal", " beta\n");
  UpdateClient client(c);
  auto r = check(client);
  ASSERT_FALSE(r);
  EXPECT_EQ(format_updater_error(r.error()), "serveur de mises à jour : HTTP 500 panne");
  const std::string tail = "/update/linux/x86_64/appimage/1.2.0%2Bgit.5";
  // Both servers are asked for the chosen channel before either is asked for stable.
  EXPECT_EQ(order, (std::vector<std::string>{"A/beta" + tail, "B/beta" + tail, "A/stable" + tail, "B/stable" + tail}));

  // A channel choice that is not accepted falls back to the configured one.
  write_file(data / "nolv/canal", "nightly");
  // The same client is used again, so the channel file must be read at each check. Two requests
  // instead of four show that stable is not asked a second time as its own fallback.
  order.clear();
  EXPECT_FALSE(check(client));
  EXPECT_EQ(order.size(), 2u);
  EXPECT_TRUE(order[0].starts_with("A/stable"));
}

// The second server's hit count shows whether the check went on: a refusal such as 503 passes to
// the next address, while a 2xx answer ends the check, even when its body can't be used.
TEST(UpdateCheck, AnswersOfTheServer) {
  HttpStandIn first, second;
  test::TempDir data;
  UpdateClient client(config_for(data.path(), {first.url("/v1"), second.url("/v1")}));
  struct Case {
    std::string what;
    StandInReply one, two;
    std::string outcome;  // "none", "offer 0.3.4", or the error text
    std::size_t second_hits;
  };
  // Versions compare by semantic versioning, where a pre-release comes before its release:
  // 0.3.3-rc.1 is older than the running 0.3.3 and gives no offer, while 0.3.4-beta.1 is newer and
  // does.
  const Case cases[] = {
      {"503 then 204", test::reply(503, {}, "maintenance"), test::reply(204), "none", 1},
      {"invalid JSON stops", test::reply(200, {}, "{pas du json"), test::reply(204), "error", 0},
      {"an offer", test::reply(200, {}, offer_json("0.3.4")), test::reply(204), "offer 0.3.4", 0},
      {"same version", test::reply(200, {}, offer_json("v0.3.3")), test::reply(204), "none", 0},
      {"release candidate of ours", test::reply(200, {}, offer_json("0.3.3-rc.1")), test::reply(204), "none", 0},
      {"beta of the next", test::reply(200, {}, offer_json("0.3.4-beta.1")), test::reply(204), "offer 0.3.4-beta.1", 0},
      {"size as a string", test::reply(200, {}, R"({"version":"0.3.4","url":"u","signature":"s","nolv":{"schema":"1",
        "mandatory":false,"sha256":"00","full_zst":{"url":"u","size":"12"}}})"), test::reply(204), "error", 0},
      {"no nolv", test::reply(200, {}, R"({"version":"0.3.4","url":"u","signature":"s"})"), test::reply(204), "error", 0},
      {"bad version", test::reply(200, {}, offer_json("0.3")), test::reply(204), "error", 0},
      // An answer is read up to 4 MiB: a longer one ends the check as a
      // network failure, and the next server is not asked either.
      {"answer past 4 MiB", oversized_answer(), test::reply(204), "network", 0},
      // A 2xx whose body breaks off ends the check too; a refusal whose body
      // breaks off is still that refusal, and the next server is asked.
      {"offer cut short", cut_answer(200, offer_json("0.3.4").substr(0, 40)), test::reply(204), "network", 0},
      {"refusal cut short then 204", cut_answer(503, "maintenance"), test::reply(204), "none", 1},
      {"refusals cut short", cut_answer(500, "panne"), cut_answer(502, "panne"), "status 502", 1},
      {"refusal past 4 MiB", oversized_answer(500), oversized_answer(503), "status 503", 1},
  };
  for (const auto& c : cases) {
    first.route(std::string(kPath), c.one);
    second.route(std::string(kPath), c.two);
    // Hits add up over the whole table, so each case looks at the difference.
    const std::size_t before = second.hits(kPath);
    auto r = check(client);
    EXPECT_EQ(second.hits(kPath) - before, c.second_hits) << c.what;
    if (c.outcome == "none") {
      ASSERT_TRUE(r) << c.what;
      EXPECT_FALSE(r->has_value()) << c.what;
      // The same client serves every case, so an offer left by an earlier one would show here: a
      // check that finds nothing has to clear it.
      EXPECT_FALSE(client.pending) << c.what;
    } else if (c.outcome == "network") {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().kind, UpdaterError::Kind::Network) << c.what;
      EXPECT_FALSE(client.pending) << c.what;
    } else if (c.outcome.starts_with("status ")) {
      // The unreadable body of a refusal counts as empty.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().kind, UpdaterError::Kind::ServerStatus) << c.what;
      EXPECT_EQ("status " + std::to_string(r.error().status), c.outcome) << c.what;
      EXPECT_EQ(r.error().text, "") << c.what;
      EXPECT_FALSE(client.pending) << c.what;
    } else if (c.outcome == "error") {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().kind, UpdaterError::Kind::UnreadableResponse) << c.what;
      EXPECT_FALSE(client.pending) << c.what;
    } else {
      ASSERT_TRUE(r && r->has_value()) << c.what;
      EXPECT_EQ("offer " + (*r)->version, c.outcome);
      // This size is the one given for the .zst file in the nolv block, while the pending url
      // checked below is the top-level one.
      EXPECT_EQ((*r)->size, 1234u);
      EXPECT_EQ((*r)->notes, "Des corrections");
      EXPECT_EQ((*r)->min_version, "0.3.0");
      EXPECT_TRUE((*r)->mandatory);
      EXPECT_FALSE((*r)->delta_usable);
      EXPECT_FALSE((*r)->apt_installed);
      ASSERT_TRUE(client.pending);
      EXPECT_EQ(client.pending->url, "https://cdn.example/k.AppImage");
    }
  }
  // Only the start of the message is compared; what follows the last colon is the reason the
  // version was rejected.
  first.route(std::string(kPath), test::reply(200, {}, offer_json("0.3")));
  EXPECT_TRUE(format_updater_error(check(client).error()).starts_with("réponse du serveur illisible : version \"0.3\" : "));
}

TEST(UpdateCheck, TokenGoesOnlyToTheServersOwnOrigin) {
  HttpStandIn server, elsewhere;
  test::TempDir data;
  server.route(std::string(kPath), test::reply(204));
  auto c = config_for(data.path(), {server.url("/v1")});
  UpdateClient client(c);
  fs::create_directories(data / "nolv");
  struct Case {
    std::string stored, sent;
  };
  // Surrounding spaces and line ends are trimmed from the token. A line break inside it would end
  // the header line early, so such a token must not be sent at all.
  for (const auto& t : {Case{" secret-1 \n", "Bearer secret-1"}, Case{"", ""}, Case{"line\nbreak", ""}}) {
    write_file(data / "nolv/jeton", t.stored);
    ASSERT_TRUE(check(client));
    EXPECT_EQ(server.requests().back().header("Authorization"), t.sent) << t.stored;
  }
  // Written with wide permissions on purpose: building the headers below reads the token, and the
  // file must be owner-only afterwards.
  write_file(data / "nolv/jeton", "secret-2");
  ::chmod((data / "nolv/jeton").c_str(), 0644);
  EXPECT_EQ(find_header_value(update_request_headers(c, server.url("/artefact")), "Authorization"), "Bearer secret-2");
  EXPECT_EQ(find_header_value(update_request_headers(c, elsewhere.url("/artefact")), "Authorization"), "");
  EXPECT_EQ(find_header_value(update_request_headers(c, "http://cdn.example/a"), "Authorization"), "");
  struct stat st {};
  ::stat((data / "nolv/jeton").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a credential: made owner-only once read
}

// The server's certificate comes from an authority the test made: trusted
// only through the configured anchors; the token travels over https.
TEST(UpdateCheck, OverHttpsWithTheTestAuthority) {
  HttpStandIn server;
  test::TempDir data;
  test::TlsFront front(data / "tls", server.port());
  server.route(std::string(kPath), test::reply(204));
  server.route("/artefact", test::reply(200, {}, "octets"));
  auto c = config_for(data.path(), {front.url("/v1")});
  fs::create_directories(data / "nolv");
  write_file(data / "nolv/jeton", "secret-tls");
  // Checked while ca_file is still unset, so the test authority is unknown to this client.
  UpdateClient untrusted(c);
  auto refused = check(untrusted);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, UpdaterError::Kind::Network);
  // No hit means that the connection failed before a request was passed on, and so the token did
  // not travel either.
  EXPECT_EQ(server.hits(kPath), 0u);

  c.ca_file = front.ca_file().string();
  UpdateClient client(c);
  auto r = check(client);
  ASSERT_TRUE(r) << format_updater_error(r.error());
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret-tls");

  // The headers are built for the front's address, the origin of the configured endpoint, so they
  // carry the token.
  DownloadContext ctx{update_request_headers(c, front.url("/artefact")), nullptr, c.ca_file, updater::kArtifactSizeLimit};
  // 6 is the length of "octets", the size the download expects.
  DownloadRequest req{front.url("/artefact"), 6, updater::DownloadKind::Raw, std::nullopt};
  auto got = shim::block_on([&]() { return download_update_artifact(ctx, req, data / "artefact", nullptr); });
  // The first test is on block_on's result, the second on the download's own.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(test::read_file(data / "artefact"), "octets");
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret-tls");
}

// A download has no overall time limit, but one whose server stops
// sending is given up instead of holding the update run for ever.
TEST(UpdateCheck, AStalledDownloadIsGivenUp) {
  HttpStandIn server;
  test::TempDir data;
  test::StandInReply stalled;
  // The server sets out to send 100000 bytes, the size the request expects, and stops after 4096.
  // The download therefore fails for the silence and not for a size that doesn't match.
  stalled.generated_size = 100000;
  stalled.stall_after = 4096;
  server.route("/artefact", stalled);
  DownloadContext ctx;
  // Two seconds keep the test short; the wait ends the download once nothing has arrived for that
  // long.
  ctx.stall_time = std::chrono::seconds(2);
  DownloadRequest req{server.url("/artefact"), 100000, updater::DownloadKind::Raw, std::nullopt};
  auto got = shim::block_on([&]() { return download_update_artifact(ctx, req, data / "artefact", nullptr); });
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().kind, ClientError::Kind::DownloadFailed) << got->error().text;
}

// Tells a faulty address from a server that can't be reached: an empty list or unreadable text
// gives an endpoint error, a well-formed address a network error.
TEST(UpdateCheck, EndpointFaults) {
  test::TempDir data;
  UpdateClient none(config_for(data.path(), {}));
  EXPECT_EQ(format_updater_error(check(none).error()), "adresse d'endpoint invalide \"aucun endpoint\"");
  UpdateClient bad(config_for(data.path(), {"pas une url"}));
  EXPECT_EQ(check(bad).error().kind, UpdaterError::Kind::InvalidEndpoint);
  // Port 1 on the loopback address normally has no listener, so the connection is refused at once,
  // without a wait or outside traffic.
  UpdateClient closed(config_for(data.path(), {"http://127.0.0.1:1/v1"}));
  auto r = check(closed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterError::Kind::Network);
}

}  // namespace
}  // namespace kelv::update_client
