/*
 * Checks how the remote images of a message are loaded, straight from their origin or through the
 * proxy with stored tokens, then cached and returned as data URLs. The fixture supplies a known
 * account, the current token week and a fetch configuration that reaches only the local origin.
 * Successive load() calls in a test share one database, so cached images and the token count carry
 * over from step to step. The table test at the end covers the text helpers and the sorting of
 * proxy errors, without a database.
 */
#include "core/api/remote_images.h"

#include <gtest/gtest.h>

#include "core/api/image_tokens.h"
#include "core/api/token_week.h"
#include "base/text/values.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/images.h"
#include "service_fixture.h"
#include "shim/clock.h"

namespace kelv::core::api {
namespace {

using test::api::ServiceTest;

// Only the eight signature bytes are genuine PNG. The rest is not image data, so these tests pass
// only as long as a PNG is handed on without being fully decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "fake image";

class RemoteImages : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    records::Account a;
    a.id = "acc";
    a.email = "me@example.test";
    a.imapHost = "imap.example.test";
    a.imapPort = 993;
    a.smtpHost = "smtp.example.test";
    a.smtpPort = 465;
    ASSERT_TRUE(storage::account_insert(*db, a));
    week = token_week_start(shim::clock().wall_now());
    maker.set_token_week(week);
  }

  // The guarded fetch admits the origin stand-in and nothing else.
  net::FetchConfig loopback() const {
    // Starts from the configuration used for real fetches, so its other settings stay in force;
    // just the ports and the address filter are replaced.
    net::FetchConfig c = remote_image_fetch_config();
    c.allowed_ports = std::vector<std::uint16_t>{maker.origin.port()};
    const auto loop = *base::text::parse_ip_literal("127.0.0.1");
    // The address is captured by value because the filter is used after this function has
    // returned.
    c.address_filter =
        std::make_shared<const std::function<bool(const net::IpAddress&)>>([loop](const net::IpAddress& a) { return a == loop; });
    return c;
  }

  RemoteImagesResult load(std::string account, std::vector<std::string> urls, bool direct, std::uint64_t budget = 64) {
    // The request's fields are filled by position, and budget comes before direct there, unlike in
    // this function's parameters.
    RemoteImagesRequest req{std::move(account), std::move(urls), budget, direct};
    auto r = run([this, req]() { return load_remote_images(db, req, loopback()); });
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : RemoteImagesResult{};
  }

  std::int64_t tokens() { return *storage::image_token_count(*db, week); }

  std::int64_t week = 0;
};

TEST_F(RemoteImages, DirectFetchesEachDistinctUrlOnceAtMostFourAtATime) {
  std::vector<std::string> urls;
  for (int i = 0; i < 10; ++i) {
    const std::string path = "/img" + std::to_string(i) + ".png";
    test::StandInReply slow = test::reply(200, {{"Content-Type", "image/png; q=1"}}, kPng);
    // The delay keeps requests open long enough to overlap. Without it the in-flight maximum could
    // stay at 1 and the lower bound below would fail.
    slow.delay = std::chrono::milliseconds(60);
    maker.origin.route(path, slow);
    urls.push_back(maker.origin.url(path));
  }
  urls.push_back(urls[0]);                              // exact duplicate: once
  urls.push_back(" " + urls[1]);                        // not the same text: fetched again
  urls.push_back("data:image/png;base64,AAAA");         // skipped
  urls.push_back("ftp://127.0.0.1/x.png");              // skipped
  urls.push_back(maker.origin.url("/missing.png"));     // 404: failed
  auto r = load("unknown-account", urls, false);
  EXPECT_TRUE(r.direct) << "an account that cannot be read never uses the proxy";
  // Ten distinct addresses plus the one with a leading space make 11 images. The 404 is the single
  // failure, and the skipped data: and ftp: entries appear in neither count.
  EXPECT_EQ(r.images.size(), 11u);
  EXPECT_EQ(r.failed, 1u);
  EXPECT_EQ(maker.origin.hits("/img0.png"), 1u);
  EXPECT_EQ(maker.origin.hits("/img1.png"), 2u);
  EXPECT_LE(maker.origin.max_in_flight(), kMaxImagesInFlight);
  EXPECT_GE(maker.origin.max_in_flight(), 2u);
  // The origin sent "image/png; q=1", so this also shows that the parameter is removed from the
  // type.
  for (const auto& img : r.images) {
    EXPECT_TRUE(img.dataUrl.starts_with("data:image/png;base64,")) << img.dataUrl.substr(0, 40);
  }
  EXPECT_EQ(maker.proxy_requests(), 0u);

  // Cached now: a second call does not reach the origin.
  auto again = load("unknown-account", {urls[0]}, false);
  EXPECT_EQ(again.images.size(), 1u);
  EXPECT_EQ(maker.origin.hits("/img0.png"), 1u);
  // A budget of 0 empties the cache.
  load("unknown-account", {urls[0]}, false, 0);
  // Cache entries are keyed by the SHA-256 of the address text, which lets a test inspect the
  // cache without another load.
  EXPECT_FALSE(storage::image_cache_get(*db, base::text::sha256_hex(urls[0])));
}

TEST_F(RemoteImages, AmpersandsAndRefusedAddresses) {
  // The origin sends the request target back as the body, so the cached bytes reveal exactly which
  // address was requested.
  maker.origin.route("/q", [](const test::StandInRequest& req) { return test::reply(200, {{"Content-Type", "image/gif"}}, req.target); });
  const std::string written = maker.origin.url("/q?a=1&amp;b=2");
  auto r = load("unknown-account", {written, "http://10.0.0.1/x.png"}, true);
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(r.images[0].url, written);
  EXPECT_EQ(r.failed, 1u);
  // The key is the hash of the address as written, with "&amp;", although the request went out
  // with "&". The result carries the written form as well, so it can be matched to the message.
  auto cached = storage::image_cache_get(*db, base::text::sha256_hex(written));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->bytes, "/q?a=1&b=2");
  EXPECT_EQ(cached->mime, "image/gif");
}

// An SVG is drawn before it is stored and shown; one that cannot be drawn
// is a failed image, and nothing of it is cached.
TEST_F(RemoteImages, SvgIsStoredAndShownAsPng) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>";
  maker.origin.route("/logo.svg", test::reply(200, {{"Content-Type", "image/svg+xml"}}, svg));
  // The answer has status 200 and the right type, so the drawing step is the only one left to
  // fail.
  maker.origin.route("/broken.svg", test::reply(200, {{"Content-Type", "image/svg+xml"}}, "<svg xmlns="));
  const std::string good = maker.origin.url("/logo.svg");
  const std::string bad = maker.origin.url("/broken.svg");
  auto r = load("unknown-account", {good, bad}, true);
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(r.failed, 1u);
  EXPECT_EQ(r.images[0].url, good);
  EXPECT_TRUE(r.images[0].dataUrl.starts_with("data:image/png;base64,")) << r.images[0].dataUrl.substr(0, 40);
  auto cached = storage::image_cache_get(*db, base::text::sha256_hex(good));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->mime, "image/png");
  EXPECT_TRUE(cached->bytes.starts_with("\x89PNG"));
  EXPECT_FALSE(storage::image_cache_get(*db, base::text::sha256_hex(bad)));
}

TEST_F(RemoteImages, ProxyWithTokens) {
  ASSERT_EQ(run([this]() { return refill_image_tokens(db, week); }).stored, 40);
  const std::string plain = maker.add_image("/a.png", "image/png", kPng);
  const std::string tracker = maker.add_image("/pixel.gif", "image/gif", "GIF89a", true);

  auto r = load("acc", {plain, tracker}, false);
  EXPECT_FALSE(r.direct);
  EXPECT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.trackers, 1u);
  // 40 tokens were stored, two were taken and one was returned, which leaves 39.
  EXPECT_EQ(tokens(), 39) << "the tracker's token went back";
  EXPECT_EQ(maker.origin.hits("/a.png"), 0u) << "the origin only sees the proxy";

  // A spent token: retried once with the bearer credential, token dropped.
  maker.refuse_tokens(401, "token_spent");
  const std::string second = maker.add_image("/b.png", "image/png", kPng);
  auto spent = load("acc", {second}, false);
  EXPECT_EQ(spent.images.size(), 1u);
  EXPECT_EQ(tokens(), 38);
  const auto reqs = maker.api.requests();
  ASSERT_GE(reqs.size(), 2u);
  // The request before the last is the attempt with a token and the last is the bearer retry. The
  // spent token is not returned, so the stock goes from 39 to 38.
  EXPECT_TRUE(reqs[reqs.size() - 2].header("Authorization").starts_with("PrivateToken token="));
  EXPECT_EQ(reqs.back().header("Authorization"), "Bearer test-api-key");
  // Status 0 lifts the refusal. Otherwise the next load would have its token refused as well, and
  // the 404 case would not be tested.
  maker.refuse_tokens(0, "");

  // A 404 after a token puts the token back and counts as failed.
  auto missing = load("acc", {maker.origin.url("/nowhere.png")}, false);
  EXPECT_EQ(missing.failed, 1u);
  EXPECT_EQ(tokens(), 38);

  // Quota and service failures.
  maker.refuse_images(429, "quota_exceeded");
  // Each step uses a new path, because an image loaded earlier could come from the cache and never
  // reach the proxy.
  auto quota = load("acc", {maker.add_image("/c.png", "image/png", kPng)}, false);
  EXPECT_TRUE(quota.quotaReached);
  maker.refuse_images(500, "internal_error");
  auto broken = load("acc", {maker.add_image("/d.png", "image/png", kPng)}, false);
  EXPECT_EQ(broken.error, "internal_error");
  // The 404, the 429 and the 500 have cost no token between them.
  EXPECT_EQ(tokens(), 38);
}

TEST(RemoteImageHelpers, Tables) {
  // A pass does not rescan what it has just written: "&amp;amp;" becomes "&amp;" and not "&".
  EXPECT_EQ(unescape_ampersand_entities("a?x=1&amp;y=2&amp;amp;z"), "a?x=1&y=2&amp;z");
  // "&amp;" is replaced before the numeric forms. So "&amp;#38;" turns into "&#38;" and then "&",
  // while "&#x26;amp;" becomes "&amp;" after that first pass is over and stays so.
  const std::pair<const char*, const char*> ampersands[] = {
      {"a?x=1&#38;y=2&#x26;z=3", "a?x=1&y=2&z=3"},
      {"a?x=1&amp;#38;y", "a?x=1&y"},            // escaped twice
      {"a?x=&AMP;&#X26;&lt;&#38", "a?x=&AMP;&#X26;&lt;&#38"},  // other forms stay
      {"&#x26;amp;", "&amp;"},                  // the passes run in order
  };
  for (auto [in, want] : ampersands) EXPECT_EQ(unescape_ampersand_entities(in), want) << in;
  EXPECT_EQ(data_url("image/png", "abc"), "data:image/png;base64,YWJj");
  struct Case {
    int status;
    const char* code;
    const char* verdict;
  };
  // The status alone does not decide: 429 means quota only with the code "quota_exceeded". Nor are
  // server errors all alike, as 503 gives "unavailable" and 502 gives "failed".
  const Case cases[] = {{429, "quota_exceeded", "quota"}, {429, "slow_down", "unavailable"},
                        {401, "x", "unavailable"},        {503, "internal_error", "unavailable"},
                        {404, "not_found", "failed"},      {502, "bad_gateway", "failed"}};
  for (const auto& c : cases) EXPECT_EQ(classify_proxy_error(c.status, c.code), c.verdict) << c.status;
}

}  // namespace
}  // namespace kelv::core::api
