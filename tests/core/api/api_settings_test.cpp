#include "core/api/api_settings.h"

#include <gtest/gtest.h>

#include "core/api/api_config.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/settings.h"
#include "service_fixture.h"

namespace kelv::core::api {
namespace {

using test::api::ServiceTest;

// What a status's error says, in French.
std::optional<std::string> shown(const std::optional<CoreError>& e) {
  if (!e) return std::nullopt;
  return e->detail(0);
}

class ApiSettings : public ServiceTest {
 protected:
  // A failed call is recorded as a test failure and gives back a default ApiStatus, so the caller
  // can go on reading fields without dereferencing an error.
  ApiStatus status() {
    auto r = run([this]() { return api_service_status(db); });
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : ApiStatus{};
  }
};

TEST_F(ApiSettings, SettingsView) {
  auto view = get_api_settings(*db);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->baseUrl, maker.base_url());
  EXPECT_EQ(view->defaultBaseUrl, kDefaultApiBaseUrl);
  EXPECT_TRUE(view->hasKey);
  // Blank address, no key: the built-in address, the key untouched.
  ASSERT_TRUE(set_api_settings(*db, std::string("   "), std::nullopt));
  EXPECT_EQ(get_api_settings(*db)->baseUrl, kDefaultApiBaseUrl);
  EXPECT_TRUE(get_api_settings(*db)->hasKey);
  // A refused address changes nothing, the key included.
  EXPECT_FALSE(set_api_settings(*db, std::string("http://api.example.com/"), std::string("")));
  EXPECT_TRUE(get_api_settings(*db)->hasKey);
  // The trailing slash is dropped before storing. Plain http is accepted for localhost, though it
  // was refused for another host just above. For the key, nullopt means "leave it" and a blank
  // string means "delete it".
  ASSERT_TRUE(set_api_settings(*db, std::string("http://localhost:9000/"), std::string("  ")));
  EXPECT_EQ(*storage::kv_setting_get(*db, kApiBaseUrlSetting), "http://localhost:9000");
  EXPECT_FALSE(get_api_settings(*db)->hasKey) << "a blank key deletes the stored one";
}

TEST_F(ApiSettings, ServiceStatus) {
  auto s = status();
  EXPECT_TRUE(s.reachable);
  EXPECT_EQ(s.version, "1.4.2");
  ASSERT_TRUE(s.usage);
  EXPECT_EQ(s.usage->images.used, 3);
  EXPECT_TRUE(s.usage->linkResolves.unlimited);
  EXPECT_FALSE(s.error);

  maker.api.route("/health", test::reply(200));
  // The server now expects another key than the stored one. /health still answers, so the service
  // counts as reachable and only the usage is refused; its empty body leaves the version unknown.
  maker.set_api_key("another-key");
  auto refused = status();
  EXPECT_TRUE(refused.reachable);
  EXPECT_FALSE(refused.version);
  EXPECT_EQ(shown(refused.error), "invalid_api_key");

  // No key, but a maker-account session: its token asks for the usage.
  ASSERT_TRUE(keyring::api_key_delete());
  // The token equals the key the server now accepts, which is why the usage comes back. The
  // settings view's `hasKey` looks at the API key alone, while the status's `hasKey` counts the
  // session too.
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", "another-key"));
  EXPECT_FALSE(get_api_settings(*db)->hasKey);
  auto session = status();
  EXPECT_TRUE(session.hasKey);
  EXPECT_TRUE(session.usage);

  maker.api.route("/health", test::reply(503, {}, R"({"error":"maintenance"})"));
  auto down = status();
  EXPECT_FALSE(down.reachable);
  EXPECT_EQ(shown(down.error), "maintenance");
  {
    // The server lives only in this block, so the address stored here outlives it and the next
    // status call finds nobody there.
    test::HttpStandIn gone;
    ASSERT_TRUE(set_api_base_url(*db, gone.url("")));
  }
  auto gone = status();
  EXPECT_FALSE(gone.reachable);
  ASSERT_TRUE(gone.error);
  EXPECT_TRUE(gone.error->detail(0).starts_with("injoignable : ")) << gone.error->detail(0);
}

TEST_F(ApiSettings, AnUnreadableUsageAnswerIsReportedAndAnUnreadableHealthIsNot) {
  maker.api.route("/health", test::reply(200, {}, R"({"version": 14})"));
  // `images` has `used` and `limit` but no `resetAt`, the field the error names. One unreadable
  // part leaves the whole usage empty.
  maker.api.route("/v1/usage", test::reply(200, {}, R"({"images": {"used": 1, "limit": 5}, "linkResolves": {}})"));
  auto s = status();
  EXPECT_TRUE(s.reachable);
  EXPECT_FALSE(s.version) << "a version that does not read stays unknown, without a message";
  EXPECT_FALSE(s.usage);
  ASSERT_TRUE(s.error);
  EXPECT_TRUE(s.error->detail(0).starts_with("réponse illisible : missing field `resetAt` at line 1 column "))
      << s.error->detail(0);
}

}  // namespace
}  // namespace kelv::core::api
