#include "core/api/link_check.h"

#include <gtest/gtest.h>

#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "service_fixture.h"

namespace kelv::core::api {
namespace {

using test::api::ServiceTest;

// A result code's text in French, empty for none.
std::string shown(const std::optional<base::texts::CodedText>& t) { return t ? t->render(0) : std::string(); }

class LinkResolution : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Both accounts name google as provider, so only the sign-in method can explain why one is
    // checked and the other is not.
    for (auto [id, method, provider] : {std::tuple{"acc", records::AuthMethod::Password, "google"},
                                        std::tuple{"gmail", records::AuthMethod::Oauth, "google"}}) {
      records::Account a;
      a.id = id;
      a.email = std::string(id) + "@example.test";
      a.imapHost = "imap.example.test";
      a.imapPort = 993;
      a.smtpHost = "smtp.example.test";
      a.smtpPort = 465;
      a.authMethod = method;
      a.provider = provider;
      ASSERT_TRUE(storage::account_insert(*db, a));
    }
  }
  // A refusal by the service is still a successful result, with its code in the error field.
  // EXPECT is used because ASSERT cannot return from a function that yields a value.
  LinkCheck check(std::string account, std::string link) {
    auto r = run([this, account, link]() { return check_link_phishing(db, account, link); });
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : LinkCheck{};
  }
};

TEST_F(LinkResolution, AnswersAndCodes) {
  struct Case {
    test::StandInReply reply;
    LinkCheck want;
  };
  auto lc = [](std::optional<std::string> url, std::optional<std::string> error, std::optional<std::string> phishing,
               std::optional<std::uint32_t> hops) { return LinkCheck{url, error, phishing, hops}; };
  // An answer is taken whole or not at all: text after the object, or hops given as a string,
  // loses the address too. A JSON error keeps the service's own code and verdict, while an
  // unreadable 500 becomes "http_500".
  const Case cases[] = {
      {test::reply(200, {}, R"({"url":"https://dest.example/","hops":2})"), lc("https://dest.example/", {}, {}, 2)},
      {test::reply(200, {}, R"({"url":"https://d.example/","hops":1,"phishing":null})"), lc("https://d.example/", {}, {}, 1)},
      {test::reply(200, {}, R"({"url":"https://d.example/","hops":1} {})"), lc({}, "invalid_response", {}, {})},
      {test::reply(200, {}, R"({"url":"https://d.example/","hops":"2"})"), lc({}, "invalid_response", {}, {})},
      {test::reply(404, {}, R"({"error":"not_found","phishing":"known"})"), lc({}, "not_found", "known", {})},
      {test::reply(500, {}, "<html>oops</html>"), lc({}, "http_500", {}, {})},
  };
  for (const auto& c : cases) {
    maker.api.route("/v1/links/resolve", c.reply);
    EXPECT_EQ(check("acc", " https://short.example/x "), c.want) << c.reply.body;
  }
  const auto last = maker.api.requests().back();
  EXPECT_EQ(last.body, R"({"url":" https://short.example/x "})") << "sent byte for byte";
  EXPECT_EQ(last.header("Authorization"), "Bearer test-api-key");
}

TEST_F(LinkResolution, NothingLeavesForGoogleAccounts) {
  // The route would answer with success, so a request sent by mistake would show both in the
  // result and in the hit count.
  maker.api.route("/v1/links/resolve", test::reply(200, {}, R"({"url":"https://d.example/","hops":0})"));
  EXPECT_EQ(check("gmail", "https://x.example/").error, "google_account");
  // An account that is not found is treated like a Google one, so the link stays local.
  EXPECT_EQ(check("no-such-account", "https://x.example/").error, "google_account");
  EXPECT_EQ(maker.api.hits("/v1/links/resolve"), 0u);
  // Without an API key, the maker account's session token is the credential.
  ASSERT_TRUE(keyring::api_key_store(""));
  EXPECT_EQ(check("acc", "https://x.example/").error, "no_api_key");
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", "session-1"));
  EXPECT_EQ(check("acc", "https://x.example/").url, "https://d.example/");
  EXPECT_EQ(maker.api.requests().back().header("Authorization"), "Bearer session-1");
  // A service that is gone.
  {
    test::HttpStandIn gone;
    ASSERT_TRUE(set_api_base_url(*db, gone.url("")));
  }
  EXPECT_EQ(check("acc", "https://x.example/").error, "unreachable");
  EXPECT_EQ(shown(link_check_error_text("http_502")), "Échec de la résolution.");
  EXPECT_EQ(shown(link_check_error_text("")), "");
}

}  // namespace
}  // namespace kelv::core::api
