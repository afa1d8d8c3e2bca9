/*
 * Checks how settings stored in the database become configuration for the directory and list
 * clients: which base addresses are accepted, which accounts lose plain password sign-in, and when
 * a session token may be used. The database tests write raw key/value settings and read them back
 * through the loaders, so within a test a later step relies on the settings left by earlier ones.
 * The last test needs no database and looks only at the HTTP clients as built.
 */
#include "core/api/directory_config.h"

#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api {
namespace {

using test::api::ApiTest;

TEST_F(ApiTest, DirectoryBaseUrl) {
  struct Case {
    const char* stored;
    std::string want;
  };
  // Spaces around the value are trimmed but its final slash stays. Plain http passes for localhost
  // and not for dir.example, and an unusable value gives the default address instead of a failed
  // load.
  const Case cases[] = {
      {"http://localhost:8080/", "http://localhost:8080/"},
      {"  https://dir.example/  ", "https://dir.example/"},
      {"http://dir.example/", std::string(kDefaultDirectoryBaseUrl)},
      {"ftp://dir.example/", std::string(kDefaultDirectoryBaseUrl)},
      {"   ", std::string(kDefaultDirectoryBaseUrl)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(storage::kv_setting_set(*db, "directory_base_url", c.stored));
    auto config = load_directory_config(*db);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->base_url, c.want) << c.stored;
  }
  DirectoryConfig c;
  c.base_url = "https://d.example///";
  c.api_base_url = "https://api.example/";
  EXPECT_EQ(directory_base_url_trimmed(c), "https://d.example");
  // The scheme follows the API address, https to wss and http to ws, and a final slash is dropped
  // before the path is joined on.
  EXPECT_EQ(bridge_relay_url(c), "wss://api.example/v1/bridge");
  c.api_base_url = "http://127.0.0.1:9";
  EXPECT_EQ(bridge_relay_url(c), "ws://127.0.0.1:9/v1/bridge");
  EXPECT_FALSE(directory_session_token_or_error(c));
}

TEST_F(ApiTest, ProtectedAccountsAndLists) {
  // Four entries become two stored lines: addresses are trimmed and lower-cased, the empty one is
  // dropped, and the two spellings of alice merge.
  ASSERT_TRUE(mark_directory_auth_protected(*db, {" Alice@Example.COM ", "", "bob@example.com", "alice@example.com"}));
  EXPECT_EQ(*storage::kv_setting_get(*db, "directory_auth_protected"), "alice@example.com\nbob@example.com");
  EXPECT_TRUE(*is_directory_auth_protected(*db, "ALICE@example.com"));
  EXPECT_FALSE(*is_directory_auth_protected(*db, "carol@example.com"));
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_account_id", "bob@example.com"));
  // The account id now stored is on the protected list, and that is what turns the plain password
  // off.
  EXPECT_FALSE(load_directory_config(*db)->plain_password_allowed);

  // Lists: a session is needed, and the token only goes to https or loopback.
  lang::set_ui_lang(1);
  // The language is put back before the first ASSERT, since a failing ASSERT leaves the test at
  // once and would carry language 1 into later tests.
  const auto no_session = load_lists_client_config(*db);
  lang::set_ui_lang(0);
  ASSERT_FALSE(no_session);
  EXPECT_EQ(no_session.error().kind, ErrorKind::Message);
  EXPECT_EQ(no_session.error().text(1), "sign in to your Kelvaran account to manage your lists");
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", "sess"));
  ASSERT_TRUE(storage::kv_setting_set(*db, "listes_base_url", "https://lists.example///"));
  auto lists = load_lists_client_config(*db);
  ASSERT_TRUE(lists) << lists.error().text();
  EXPECT_EQ(lists->base_url, "https://lists.example");
  EXPECT_EQ(lists->session_token, "sess");
  // The session token is still stored, so the address alone causes this refusal.
  ASSERT_TRUE(storage::kv_setting_set(*db, "listes_base_url", "http://lists.example"));
  EXPECT_FALSE(load_lists_client_config(*db)) << "no bearer token over plain http";
  ASSERT_TRUE(storage::kv_setting_set(*db, "listes_base_url", "http://127.0.0.1:8/"));
  EXPECT_TRUE(load_lists_client_config(*db));

  for (const char* ok : {"team-a_1", "X"}) EXPECT_TRUE(validate_list_slug(ok)) << ok;
  for (const char* bad : {"", "a/b", "a b", "é", "../x"}) EXPECT_FALSE(validate_list_slug(bad)) << bad;
}

// One time limit for each request as a whole: connecting is not cut
// sooner on its own, so a slow network still gets the full limit.
TEST(ServiceClients, OneLimitForTheWholeRequest) {
  const std::pair<const char*, std::pair<::kelv::net::HttpClient, std::chrono::milliseconds>> cases[] = {
      {"directory", {build_directory_http_client(), std::chrono::seconds(15)}},
      {"lists", {build_lists_http_client(), std::chrono::seconds(20)}},
  };
  for (const auto& [name, client_limit] : cases) {
    const auto& [client, limit] = client_limit;
    EXPECT_EQ(client.config().timeout, limit) << name;
    EXPECT_GE(client.config().connect_timeout, limit) << name;
    EXPECT_TRUE(client.config().user_agent.empty()) << name;
  }
}

}  // namespace
}  // namespace kelv::core::api
