/*
 * Checks how the online service is set up and how its answers are read. The TEST cases call
 * functions on fixed input: URL rules, failure classes, retry times, token claims and the start of
 * the token week. The ApiTest cases work on a temporary database with an in-memory key store,
 * writing settings, keys and accounts and then reading them back through the code under test.
 * Error texts follow a global language, so the test that compares them sets it first. The refresh
 * task runs in the background on a manual clock, and its test polls in real time for the task to
 * catch up.
 */
#include "core/api/api_config.h"

#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/api/api_credentials.h"
#include "core/api/api_failure.h"
#include "core/api/token_week.h"
#include "base/text/base64.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"

#include <thread>

namespace kelv::core::api {
namespace {

using test::api::ApiTest;

// The language is global. The destructor sets 0 and not the earlier value, so scopes do not nest:
// in the test below each new one replaces the last, and all of them leave 0 behind. The expected
// texts show 0 as French, 1 as English and 2 as German.
struct LangScope {
  explicit LangScope(std::uint8_t l) { lang::set_ui_lang(l); }
  ~LangScope() { lang::set_ui_lang(0); }
};

TEST(ServiceUrls, Validation) {
  LangScope fr(0);
  struct Case {
    const char* in;
    const char* out;    // accepted text, or nullptr
    const char* error;  // error detail when refused (prefix is enough for parser texts)
  };
  const Case cases[] = {
      {"https://api.example.com///", "https://api.example.com", nullptr},
      {"http://LocalHost:8080/", "http://LocalHost:8080", nullptr},
      {"http://127.0.0.5", "http://127.0.0.5", nullptr},
      {"http://[::1]:9000", "http://[::1]:9000", nullptr},
      {"http://10.0.0.1", nullptr, "l'URL de l'API doit être en https:// (connexion chiffrée)"},
      {"http://localhost.example", nullptr, "l'URL de l'API doit être en https:// (connexion chiffrée)"},
      {"ftp://api.example.com", nullptr, "l'URL de l'API doit être en https://hôte"},
      {"no url at all", nullptr, "URL de l'API invalide : "},
  };
  for (const auto& c : cases) {
    auto r = validate_service_url(c.in, ServiceKind::Api);
    if (c.out) {
      ASSERT_TRUE(r) << c.in << ": " << r.error().text();
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
      // Only the start is compared, because the text for "no url at all" goes on with the parser's
      // own words.
      EXPECT_TRUE(r.error().detail().starts_with(c.error)) << r.error().detail();
    }
  }
  LangScope de(2);
  // The kind changes the name used in the message: here the directory, above the API.
  EXPECT_EQ(validate_service_url("ftp://x.example", ServiceKind::Directory).error().detail(),
            "Die Verzeichnis-URL muss die Form https://host haben");
  LangScope en(1);
  EXPECT_EQ(validate_service_url("http://x.example", ServiceKind::Directory).error().detail(),
            "the directory URL must use https:// (encrypted connection)");
}

TEST(ServiceUrls, EffectiveBase) {
  const std::string def = "https://default.example";
  // A base that is missing, blank or refused gives the default. An accepted one comes back as it
  // was stored: the "/" at the end stays, though validate_service_url would remove it.
  EXPECT_EQ(effective_base_url(std::nullopt, def), def);
  EXPECT_EQ(effective_base_url(std::string("   "), def), def);
  EXPECT_EQ(effective_base_url(std::string("http://api.example.com"), def), def);
  EXPECT_EQ(effective_base_url(std::string("https://api.example.com/"), def), "https://api.example.com/");
  EXPECT_EQ(effective_base_url(std::string("http://127.0.0.1:5/"), def), "http://127.0.0.1:5/");
}

TEST_F(ApiTest, BaseUrlSettingAndKey) {
  // The setter stores the cleaned text, not the input, so the three slashes are gone when it is
  // read back.
  ASSERT_TRUE(set_api_base_url(*db, std::string("https://api.example.com///")));
  EXPECT_EQ(*core::storage::kv_setting_get(*db, kApiBaseUrlSetting), "https://api.example.com");
  EXPECT_FALSE(set_api_base_url(*db, std::string("http://api.example.com")));
  EXPECT_EQ(*core::storage::kv_setting_get(*db, kApiBaseUrlSetting), "https://api.example.com") << "nothing stored";
  // Blank text is no error like the http URL above; it puts the default back in force.
  ASSERT_TRUE(set_api_base_url(*db, std::string("   ")));
  auto config = load_api_config(*db);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->api_base_url, kDefaultApiBaseUrl);
  EXPECT_FALSE(config->api_key);
  ASSERT_TRUE(keyring::api_key_store(""));
  EXPECT_FALSE(load_api_config(*db)->api_key) << "an empty key is no key";
  ASSERT_TRUE(keyring::api_key_store("k-123"));
  EXPECT_EQ(load_api_config(*db)->api_key, "k-123");
  EXPECT_EQ(bearer_for(*load_api_config(*db)), "Bearer k-123");
  // A plain-http base to another host is never used, so the key cannot go out in clear.
  ASSERT_TRUE(core::storage::kv_setting_set(*db, kApiBaseUrlSetting, "http://api.example.com"));
  EXPECT_EQ(load_api_config(*db)->api_base_url, kDefaultApiBaseUrl);
  // A key store that cannot be read fails the whole load. It must not look like "no key", which is
  // a normal result with a config.
  secrets->fail_with(CoreError::keyring(KeyringFailure("locked")));
  EXPECT_FALSE(load_api_config(*db));
  secrets->fail_with(std::nullopt);
}

// Accounts connected through Google keep their links and images away from
// the maker's service; so does an id whose account cannot be read, since
// nothing then shows that it is not one.
TEST_F(ApiTest, GoogleAccountsAndUnknownIdsStayPrivate) {
  // Sign-in method and provider must both match: a Google account with a password does not count,
  // nor does OAuth with another provider.
  struct Case {
    const char* id;
    records::AuthMethod method;
    std::optional<std::string> provider;
    bool google;
  } cases[] = {
      {"gmail-oauth", records::AuthMethod::Oauth, "google", true},
      {"gmail-password", records::AuthMethod::Password, "google", false},
      {"outlook-oauth", records::AuthMethod::Oauth, "microsoft", false},
      {"plain", records::AuthMethod::Password, std::nullopt, false},
  };
  for (const auto& c : cases) {
    records::Account a;
    a.id = c.id;
    a.email = std::string(c.id) + "@example.com";
    a.imapHost = "imap.example.com";
    a.imapPort = 993;
    a.smtpHost = "smtp.example.com";
    a.smtpPort = 465;
    a.authMethod = c.method;
    a.provider = c.provider;
    ASSERT_TRUE(core::storage::account_insert(*db, a)) << c.id;
    auto google = account_uses_google(*db, c.id);
    ASSERT_TRUE(google) << c.id;
    EXPECT_EQ(*google, c.google) << c.id;
  }
  // Neither true nor false: the caller gets an error and has to decide for itself, on the private
  // side.
  EXPECT_FALSE(account_uses_google(*db, "no-such-account").has_value()) << "an account that cannot be loaded is an error";
}

TEST(ApiAnswers, FailureClasses) {
  using K = ApiFailureClass::Kind;
  struct Case {
    int status;
    const char* code;
    K kind;
  };
  // Status and code decide together. "quota_exceeded" counts only with 429, and under 404 it is
  // just another failure; 429 with another code is a service failure. 401 and 403 are service
  // failures here with arbitrary codes.
  const Case cases[] = {
      {401, "x", K::ServiceFailure},         {403, "y", K::ServiceFailure},
      {429, "quota_exceeded", K::QuotaExceeded}, {429, "rate_limited", K::ServiceFailure},
      {503, "internal_error", K::ServiceFailure}, {502, "upstream_error", K::OtherFailure},
      {404, "quota_exceeded", K::OtherFailure},   {500, "other", K::OtherFailure},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_api_failure(c.status, c.code).kind, c.kind) << c.status << c.code;
  EXPECT_EQ(classify_api_failure(429, "rate_limited").code, "rate_limited");
}

TEST(ApiAnswers, RetryAfterAndClaims) {
  using nlohmann::json;
  // Only a whole JSON number counts; text, fractions and a body that is no object give nothing. A
  // negative value passes unchanged, so callers must be ready for -5.
  EXPECT_EQ(retry_after_seconds(json::parse(R"({"retryAfter":30})")), 30);
  EXPECT_EQ(retry_after_seconds(json::parse(R"({"retryAfter":-5})")), -5);
  EXPECT_EQ(retry_after_seconds(json::parse(R"({"retryAfter":"30"})")), std::nullopt);
  EXPECT_EQ(retry_after_seconds(json::parse(R"({"retryAfter":1.5})")), std::nullopt);
  // This is 2^64 - 1, too large for a signed 64-bit number; a plain conversion would turn it into
  // -1, so it has to be refused.
  EXPECT_EQ(retry_after_seconds(json::parse(R"({"retryAfter":18446744073709551615})")), std::nullopt);
  EXPECT_EQ(retry_after_seconds(json::parse(R"([30])")), std::nullopt);

  auto b64 = [](std::string_view s) {
    return base::text::base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  const std::string payload = b64(R"({"email":"a@b.example","n":5})");
  // The claim comes from the second part alone. The signature is not checked here: "sig" or no
  // third part at all gives the same address.
  EXPECT_EQ(decode_jwt_claims("h." + payload + ".sig", "email"), "a@b.example");
  EXPECT_EQ(decode_jwt_claims("h." + payload, "email"), "a@b.example");
  // The claim exists but is the number 5, and only text is returned.
  EXPECT_EQ(decode_jwt_claims("h." + payload + ".sig", "n"), std::nullopt);
  EXPECT_EQ(decode_jwt_claims("no-dot", "email"), std::nullopt);
  // Fourteen bytes take exactly one "=" of padding, so the length is right; the "!" after the
  // object still makes it invalid JSON.
  EXPECT_EQ(decode_jwt_claims("h." + b64("{\"email\":\"a\"}!") + "=", "email"), std::nullopt);
  EXPECT_EQ(decode_jwt_claims("h." + b64("not json"), "email"), std::nullopt);
}

TEST(TokenWeek, MondayMidnightUtc) {
  using namespace std::chrono;
  auto at = [](int y, unsigned m, unsigned d, int h, int mi, int s) {
    return sys_days(year{y} / month{m} / day{d}) + hours(h) + minutes(mi) + seconds(s);
  };
  // 1 January 2024 was a Monday. Sunday the 7th at 23:59:59 still belongs to its week, and one
  // second later the start moves on by 7 * 86400 = 604800 seconds.
  const auto monday = duration_cast<seconds>(sys_days(year{2024} / January / day{1}).time_since_epoch()).count();
  EXPECT_EQ(token_week_start(at(2024, 1, 7, 23, 59, 59)), monday);  // Sunday
  EXPECT_EQ(token_week_start(at(2024, 1, 1, 0, 0, 0)), monday);
  EXPECT_EQ(token_week_start(at(2024, 1, 8, 0, 0, 0)), monday + 7 * 86400);
  EXPECT_EQ(token_week_start(at(2024, 1, 3, 12, 0, 0)), monday);
  std::array<std::uint8_t, 32> nonce{};
  nonce[0] = 7;
  const auto msg = image_token_message(monday, nonce);
  // 21 bytes of fixed text, 8 for the week start and 32 of nonce make 61, so the nonce begins at
  // index 29.
  ASSERT_EQ(msg.size(), 61u);
  EXPECT_EQ(std::string(msg.begin(), msg.begin() + 21), "kelvaran-img-token-v1");
  EXPECT_EQ(msg[29], 7);
}

TEST_F(ApiTest, OneTokenTaskAtATime) {
  // Delays run on this clock and pass only when the test advances it.
  shim::ScopedManualClock clock;
  // Polls up to 500 times at 10 ms, about five seconds of real time, because the task reaches its
  // timer on its own schedule.
  auto wait_until = [](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  // The first call takes the only place. The next two are refused, whatever delays they ask for,
  // and must not change the one-second wait checked below.
  EXPECT_TRUE(spawn_token_refresh_once(db, 1, 1));
  EXPECT_FALSE(spawn_token_refresh_once(db, 1, 1));
  EXPECT_FALSE(spawn_token_refresh_once(db, 5, 30));
  ASSERT_TRUE(wait_until([&] { return clock->pending() > 0; }));
  EXPECT_EQ(clock->next_due_in(), std::chrono::seconds(1));
  clock->advance(std::chrono::seconds(2));
  // With no credential the task ends at once; then a sign-in or an empty
  // stock starts the next one, with its own delay, and only one.
  bool again = false;
  // The moment the first task gives up its place is not known, so the call is repeated until it
  // succeeds. A refused call starts nothing, so the loop starts exactly one task.
  for (int i = 0; i < 500 && !again; ++i) {
    again = spawn_token_refresh_once(db, 60, 60);
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(again) << "the first task's end left no way to start another";
  EXPECT_FALSE(spawn_token_refresh_once(db, 5, 30));
  ASSERT_TRUE(wait_until([&] { return clock->pending() > 0; }));
  EXPECT_EQ(clock->next_due_in(), std::chrono::seconds(60));
  clock->advance(std::chrono::seconds(61));
  // Waits until no timer is left on the clock before the test ends and takes the clock away.
  ASSERT_TRUE(wait_until([&] { return clock->pending() == 0; }));
}

}  // namespace
}  // namespace kelv::core::api
