// PKCE, the authorisation URL, the providers' refusals and claims, and the
// pure parts of the redirect listener and of the sign-in bookkeeping.
#include <gtest/gtest.h>

#include <set>

#include "core/crypto/base64.h"
#include "core/lang/ui_lang.h"
#include "core/net/mail_error.h"
#include "core/oauth/listener.h"
#include "core/oauth/pkce.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/provider_errors.h"
#include "core/oauth/sign_in.h"
#include "core/oauth/token_requests.h"
#include "shim/clock.h"

namespace kelv::core::oauth {
namespace {

using core::net::MailErrorKind;

// The base64url alphabet without the padding sign, so a value ending in = fails too.
bool base64url_only(const std::string& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

// An unsigned token with the given claims (the signature part is never read).
std::string id_token(const std::string& claims_json) {
  // The encoder takes unsigned bytes, so this views the text without copying it; the view is good
  // only while claims_json lives.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(claims_json.data()),
                                            claims_json.size());
  return "eyJhbGciOiJub25lIn0." + crypto::base64url_encode(bytes) + ".sig";
}

// Google's lifetime is a JSON integer or the whole answer is unreadable;
// Microsoft's may be any JSON value, and only an integer or a text of
// digits (with an optional sign) gives a lifetime other than 3600 - in the
// array form of the answer too.
TEST(TokenAnswers, EachProviderReadsItsOwnLifetime) {
  // Rows to note: 3599.0 and 1e3 are whole numbers but not JSON integers, so Google's answer is
  // refused. 9223372036854775808 is one more than a signed 64-bit integer holds, which Google's
  // reader refuses and Microsoft's turns into 3600. A negative lifetime such as -5 is passed on as
  // it is.
  struct Case {
    const char* provider;
    const char* body;
    std::optional<std::int64_t> lifetime;  // none: unreadable
  } cases[] = {
      {"google", R"({"access_token":"a","expires_in":120})", 120},
      {"google", R"({"access_token":"a","expires_in":null})", 3600},
      {"google", R"({"access_token":"a","scope":"x"})", 3600},
      {"google", R"({"access_token":"a","expires_in":"3599"})", std::nullopt},
      {"google", R"({"access_token":"a","expires_in":3599.0})", std::nullopt},
      {"google", R"({"access_token":"a","expires_in":1e3})", std::nullopt},
      {"google", R"({"access_token":"a","expires_in":9223372036854775808})", std::nullopt},
      {"google", "<html>", std::nullopt},
      {"microsoft", R"({"access_token":"a","expires_in":"3599","scope":"x"})", 3599},
      {"microsoft", R"({"access_token":"a","expires_in":"-5"})", -5},
      {"microsoft", R"({"access_token":"a","expires_in":-5})", -5},
      {"microsoft", R"({"access_token":"a","expires_in":"+60"})", 60},
      {"microsoft", R"({"access_token":"a","expires_in":3599.5})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":"3599 "})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":"+"})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":""})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":true})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":{"s":1}})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":9223372036854775808})", 3600},
      {"microsoft", R"({"access_token":"a","expires_in":"9223372036854775808"})", 3600},
      {"microsoft", R"({"access_token":"a"})", 3600},
      {"microsoft", R"(["a",null,"3599",null])", 3599},
  };
  for (const auto& c : cases) {
    auto r = read_token_body(c.provider, c.body);
    // A row without a lifetime expects the whole answer to fail, with one and the same text for a
    // bad number and for a body that is no JSON at all.
    if (!c.lifetime) {
      ASSERT_FALSE(r) << c.body;
      EXPECT_EQ(r.error().text(0), "réponse Google illisible : error decoding response body");
      continue;
    }
    ASSERT_TRUE(r) << c.provider << " " << c.body << ": " << r.error().text();
    EXPECT_EQ(r->lifetime, *c.lifetime) << c.provider << " " << c.body;
    EXPECT_EQ(r->access_token, std::optional<std::string>("a"));
  }
}

TEST(Pkce, PairsAreFreshS256AndStatesAre22Characters) {
  const auto a = new_pkce();
  const auto b = new_pkce();
  EXPECT_NE(a.verifier, b.verifier);
  for (const auto& p : {a, b}) {
    // Unpadded base64url carries 6 bits per character, so 32 bytes take 43 characters. The SHA-256
    // digest behind the challenge is 32 bytes long too, hence the equal lengths.
    EXPECT_EQ(p.verifier.size(), 43u);
    EXPECT_EQ(p.challenge.size(), 43u);
    EXPECT_TRUE(base64url_only(p.verifier) && base64url_only(p.challenge));
    EXPECT_EQ(p.challenge, pkce_challenge(p.verifier));
  }
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const auto s = new_oauth_state();
  // By the same count, 22 characters hold 16 bytes.
  EXPECT_EQ(s.size(), 22u);
  EXPECT_TRUE(base64url_only(s));
}

TEST(ProviderConfig, BuiltInRecordsHaveTheirShapes) {
  const auto g = google_provider_config();
  const auto m = microsoft_provider_config();
  // The lengths catch a cut or altered value without repeating it here. A deliberate change of a
  // scope or client id has to change its number as well.
  EXPECT_EQ(g.scope.size(), 45u);
  EXPECT_EQ(m.scope.size(), 121u);
  EXPECT_EQ(g.client_id.size(), 72u);
  EXPECT_TRUE(g.client_id.ends_with(".apps.googleusercontent.com"));
  EXPECT_EQ(m.client_id.size(), 36u);
  EXPECT_EQ(google_client_secret().size(), 35u);
  EXPECT_EQ(g.redirect_host, "127.0.0.1");
  EXPECT_EQ(m.redirect_host, "localhost");
  EXPECT_EQ(m.smtp, (ProviderServer{"smtp.office365.com", "starttls", 587}));
  EXPECT_TRUE(google_oauth_configured() && microsoft_oauth_configured());
}

TEST(AuthorizationUrl, StandardParametersInOrderThenTheProvidersOwn) {
  const auto g = authorization_url(google_provider_config(), "http://127.0.0.1:5000", "CH", "ST");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->starts_with("https://accounts.google.com/o/oauth2/v2/auth?client_id="));
  // The query uses form encoding: a colon becomes %3A, a slash %2F and the spaces between scopes a
  // plus. The challenge goes in as given, so the caller must already have hashed the verifier.
  const std::string tail =
      "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000&response_type=code&scope=https%3A%2F%2Fmail.google.com%2F+openid+"
      "email+profile&code_challenge=CH&code_challenge_method=S256&state=ST&access_type=offline&prompt=consent";
  EXPECT_TRUE(g->ends_with(tail)) << *g;
  const auto m = authorization_url(microsoft_provider_config(), "http://localhost:1", "C", "S");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->ends_with("&state=S&prompt=select_account")) << *m;

  // An endpoint that cannot be parsed must give an error, not a broken address. Only the start of
  // the message is compared, because the rest is the parser's reason.
  auto broken = google_provider_config();
  broken.authorization_endpoint = "not a url";
  const auto bad = authorization_url(broken, "http://127.0.0.1:1", "C", "S");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().render(1).starts_with("invalid authorization URL: "));
}

// No engine to run the request: the reason is handed on in the interface
// language rather than stopping the program; with one, the client carries
// the 20-second limit of a token request.
TEST(OAuthHttpClient, NamesTheEnginesReasonWhenItCannotBeBuilt) {
  const std::pair<int, const char*> cases[] = {
      {0, "client HTTP: curl_multi_init"},
      {1, "HTTP client: curl_multi_init"},
      {2, "HTTP-Client: curl_multi_init"},
  };
  for (const auto& [lang, text] : cases) {
    // Passing the failure in as the engine's result reaches the error path without having to make
    // the real engine fail.
    const auto client = oauth_http_client_on(std::unexpected(std::string("curl_multi_init")));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().render(lang), text);
  }
  const auto client = oauth_http_client();
  ASSERT_TRUE(client) << client.error().render(0);
  EXPECT_EQ(client->config().timeout, std::chrono::seconds(20));
}

TEST(FormEncoding, KeepsOnlyTheUnreservedFewAndTurnsSpacesIntoPlus) {
  // The tilde is encoded here, although URLs otherwise leave it alone, and the asterisk is kept.
  // Text is encoded byte by byte, so é gives its two UTF-8 bytes, %C3%A9.
  EXPECT_EQ(form_urlencode("a b*-._~/é"), "a+b*-._%7E%2F%C3%A9");
  // Encoding the value keeps its & and = from being read as separators: 1&2=3 stays one value.
  EXPECT_EQ(form_body({{"grant_type", "refresh_token"}, {"x", "1&2=3"}}), "grant_type=refresh_token&x=1%262%3D3");
}

TEST(OAuthErrorCodes, SeventeenKnownCodesMapToThemselvesAnythingElseIsUnknown) {
  const std::vector<std::string> known{
      "invalid_request", "unauthorized_client", "access_denied", "unsupported_response_type", "invalid_scope",
      "server_error", "temporarily_unavailable", "interaction_required", "login_required",
      "account_selection_required", "consent_required", "invalid_grant", "invalid_client", "unsupported_grant_type",
      "admin_policy_enforced", "org_internal", "invalid_resource"};
  for (const auto& c : known) EXPECT_EQ(oauth_error_code_name(c), c);
  // The match is exact: other case or a stray space already makes a code unknown. Whatever is not
  // on the list is replaced, so text from the provider cannot reach the message through this name.
  for (const auto* v : {"ACCESS_DENIED", " access_denied", "", "access_denied ", "<script>"})
    EXPECT_EQ(oauth_error_code_name(v), "unknown_error") << v;
}

TEST(AadstsCodes, ListCodesThenEveryCodeOfTheDescription) {
  // Duplicates stay: 50011 comes once from the list and once from the description, then 70008
  // follows. The order counts, because the refusal texts name the first code.
  EXPECT_EQ(aadsts_codes("AADSTS50011: x AADSTS70008", {50011}), (std::vector<std::uint64_t>{50011, 50011, 70008}));
  EXPECT_TRUE(aadsts_codes("AADSTS then AADSTSx", {}).empty());
  // The number has 23 digits, more than 64 bits can hold; it is left out rather than cut or
  // wrapped.
  EXPECT_TRUE(aadsts_codes("AADSTS99999999999999999999999", {}).empty()) << "overflow adds nothing";
}

TEST(MicrosoftRefusals, CategoriesTextsAndKinds) {
  struct Case {
    std::string error, description;
    std::vector<std::uint64_t> codes;
    std::string text;
    bool reauthorize;
  };
  // The message names the first code, or the error name when there is none. With 65004 and 50105
  // together the organization's text appears and names 65004, yet 65004 beside access_denied reads
  // as a plain denial. The free description is never quoted, apart from the codes found in it.
  const std::vector<Case> cases{
      {"invalid_grant", "AADSTS70008: expired", {},
       "Microsoft authorization expired or revoked: please sign in again (AADSTS70008)", true},
      {"invalid_grant", "", {}, "Microsoft authorization expired or revoked: please sign in again (invalid_grant)",
       true},
      {"x", "AADSTS50011 mismatch", {50011},
       "redirect address rejected by Microsoft: this version of Kelvaran is not registered correctly (AADSTS50011)",
       false},
      {"", "", {65004, 50105},
       "your organization must allow Kelvaran: ask your Microsoft 365 administrator to approve the app, then sign "
       "in again (AADSTS65004)",
       true},
      {"access_denied", "", {}, "authorization denied: Kelvaran needs mailbox access to fetch and send mail", false},
      {"access_denied", "AADSTS65004 declined", {},
       "authorization denied: Kelvaran needs mailbox access to fetch and send mail", false},
      {"temporarily_unavailable", "", {}, "Microsoft refused the sign-in: temporarily_unavailable", false},
      {"weird_error", "free text never shown", {}, "Microsoft refused the sign-in: unknown_error", false},
      {"", "", {50076}, "Microsoft authorization expired or revoked: please sign in again (AADSTS50076)", true},
  };
  for (const auto& c : cases) {
    const auto e = microsoft_sign_in_error(c.error, c.description, c.codes);
    EXPECT_EQ(e.text(1), c.text) << c.error << " " << c.description;
    // The kind is checked along with the text, since both a lapsed grant and a missing approval by
    // the organization ask for a new sign-in, while a plain denial does not.
    EXPECT_EQ(core::net::mail_error_kind(e) == MailErrorKind::Reauthorize, c.reauthorize) << c.text;
  }
}

// A refusal kept while the interface changes language reads in the new one,
// with the code it names, and still asks for a new sign-in.
TEST(MicrosoftRefusals, ARefusalReadsInTheLanguageOfTheMomentItIsShown) {
  lang::set_ui_lang(0);
  // Built once, while the language is 0, and then read three times. A message worded at creation
  // would stay French and fail on the first pair.
  const auto e = microsoft_sign_in_error("invalid_grant", "AADSTS70008: expired", {});
  const std::pair<std::uint8_t, const char*> cases[] = {
      {1, "Microsoft authorization expired or revoked: please sign in again (AADSTS70008)"},
      {2, "Microsoft-Autorisierung abgelaufen oder widerrufen: Bitte melden Sie sich erneut an (AADSTS70008)"},
      {0, "autorisation Microsoft expirée ou révoquée : reconnectez-vous (AADSTS70008)"},
  };
  for (const auto& [l, want] : cases) {
    lang::set_ui_lang(l);
    EXPECT_EQ(e.text(), want);
  }
  // The language is global to the process; leave it at 0 for the other tests.
  lang::set_ui_lang(0);
  EXPECT_EQ(core::net::mail_error_kind(e), MailErrorKind::Reauthorize);
}

TEST(MicrosoftRefusals, BodiesAndRedirects) {
  const auto body = microsoft_error_from_body(
      R"({"error":"invalid_grant","error_description":"AADSTS70008: The refresh token has expired","error_codes":[70008]})");
  EXPECT_EQ(body.text(1), "Microsoft authorization expired or revoked: please sign in again (AADSTS70008)");
  const std::string html = "<html>" + std::string(300, 'x') + "</html>";
  // The page is 6 + 300 + 7 = 313 characters long, and only its first 200 are quoted.
  EXPECT_EQ(microsoft_error_from_body(html).text(1), "unexpected Microsoft response: " + html.substr(0, 200));
  EXPECT_EQ(microsoft_error_from_body("").text(0), "réponse Microsoft inattendue : ");
  // Neither -3 nor 1.5 can be a code, and no error name is given, so the body counts as unexpected
  // and is quoted whole.
  EXPECT_EQ(microsoft_error_from_body(R"({"error_codes":[-3, 1.5]})").text(1), "unexpected Microsoft response: " +
                                                                                     std::string(R"({"error_codes":[-3, 1.5]})"));

  // Without an error parameter there is nothing to report, whatever else the query holds.
  EXPECT_FALSE(microsoft_redirect_error({{"state", "s"}, {"code", "c"}}));
  const auto denied = microsoft_redirect_error({{"error", "access_denied"}});
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->text(1), "authorization denied: Kelvaran needs mailbox access to fetch and send mail");
  // Here the code in the description outweighs access_denied: 50105 gives the organization's text
  // instead of the plain denial.
  const auto org = microsoft_redirect_error({{"error", "access_denied"}, {"error_description", "AADSTS50105"}});
  EXPECT_TRUE(org->text(1).starts_with("your organization must allow Kelvaran"));
}

TEST(GoogleRefusals, InvalidGrantAsksForANewSignInOthersShowOneCode) {
  const auto grant = google_error_from_body(R"({"error":"invalid_grant","error_description":"Bad Request"})");
  EXPECT_EQ(core::net::mail_error_kind(grant), MailErrorKind::Reauthorize);
  EXPECT_EQ(grant.text(1), "Google authorization expired or revoked: please sign in again");
  // The bare word, with no JSON around it, is recognised as well and asks for a new sign-in.
  EXPECT_EQ(core::net::mail_error_kind(google_error_from_body("invalid_grant")), MailErrorKind::Reauthorize);
  EXPECT_EQ(google_error_from_body(R"({"error":"invalid_client"})").text(0), "Google a refusé le jeton : invalid_client");
  EXPECT_EQ(google_error_from_body("Bad gateway").text(1), "Google rejected the token: Bad gateway");
  // The fixed words plus 200 characters: the other 300 of the body are cut.
  EXPECT_EQ(google_error_from_body(std::string(500, 'z')).text(1).size(), std::string("Google rejected the token: ").size() + 200);
}

TEST(IdTokenClaims, AddressesAndPictures) {
  // Addresses come out trimmed and in lower case, so they can be compared directly with others
  // treated the same way.
  EXPECT_EQ(microsoft_address_claim(id_token(R"({"email":"  Ann@Example.ORG "})")), "ann@example.org");
  // A claim without an @ is passed over and the next one tried; when preferred_username fails too,
  // the result is empty, as the next line shows.
  EXPECT_EQ(microsoft_address_claim(id_token(R"({"email":"nope","preferred_username":"Bob@X.io"})")), "bob@x.io");
  EXPECT_FALSE(microsoft_address_claim(id_token(R"({"email":"nope","preferred_username":"also-nope"})")));
  EXPECT_EQ(google_email_claim(id_token(R"({"email":"Carl@Gmail.COM"})")), "carl@gmail.com");
  EXPECT_FALSE(google_email_claim("garbage"));
  EXPECT_EQ(id_token_picture_url(id_token(R"({"picture":"https://"})")), "https://");
  EXPECT_FALSE(id_token_picture_url(id_token(R"({"picture":"http://x/y.png"})")));
  EXPECT_FALSE(id_token_picture_url(id_token(R"({"picture":42})")));
}

TEST(ProviderForHost, HostsUrlsAndNeighbours) {
  // Hosts must match in full: a further label in front or behind makes the host unknown, as the x.
  // and .evil.test rows show. Surrounding spaces, trailing slashes, a scheme and a path do not
  // matter.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"accounts.google.com", "google"},
      {" accounts.google.com// ", "google"},
      {"https://accounts.google.com/o/oauth2", "google"},
      {"https://login.microsoftonline.com/common/v2.0", "microsoft"},
      {"login.live.com", "microsoft"},
      {"https://x.accounts.google.com", std::nullopt},
      {"https://accounts.google.com.evil.test", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(oauth_provider_for_host(in), out) << in;
}

TEST(RedirectRequest, TargetsQueriesAndCallbacks) {
  EXPECT_EQ(request_target("GET /?state=S&code=C HTTP/1.1\r\nHost: x\r\n\r\n"), "/?state=S&code=C");
  EXPECT_EQ(request_target("GET\r\n"), "/");
  EXPECT_EQ(request_target(""), "/");
  // The byte FF is not valid UTF-8 and comes out as U+FFFD, the three bytes EF BF BD, so the
  // target is valid text from here on.
  EXPECT_EQ(request_target(std::string("GET /?a=\xff HTTP/1.1")), "/?a=\xEF\xBF\xBD");

  const auto q = parse_callback_query("/callback?state=S&code=a%2Bb+c&code=second");
  EXPECT_EQ(q.at("state"), "S");
  EXPECT_EQ(q.at("code"), "second") << "a later pair replaces an earlier one";
  // The two kinds of plus: %2B decodes to a real plus sign and a bare + to a space, so a%2Bb+c
  // reads "a+b c". Turning + into a space after the percent decoding would lose the first one.
  EXPECT_EQ(parse_callback_query("/?x=a%2Bb+c").at("x"), "a+b c");
  EXPECT_TRUE(parse_callback_query("/favicon.ico").empty());

  // A callback needs the right state and, besides it, a code or an error; the state alone is not
  // enough.
  EXPECT_TRUE(is_oauth_callback({{"state", "S"}, {"code", "C"}}, "S"));
  EXPECT_TRUE(is_oauth_callback({{"state", "S"}, {"error", "access_denied"}}, "S"));
  EXPECT_FALSE(is_oauth_callback({{"state", "T"}, {"code", "C"}}, "S"));
  EXPECT_FALSE(is_oauth_callback({{"state", "S"}}, "S"));
  EXPECT_FALSE(is_oauth_callback({}, "S"));
}

TEST(RedirectAnswers, FixedNotFoundAndAPageCountedInBytes) {
  EXPECT_EQ(not_found_answer().size(), 64u);
  const auto de = callback_page(false, 2);
  EXPECT_NE(de.find("<html lang=de>"), std::string::npos);
  EXPECT_NE(de.find("<h2>Autorisierung erhalten</h2>"), std::string::npos);
  const auto answer = callback_answer(false, 2);
  // size() counts bytes, as Content-Length must. A count of characters would come out short once a
  // page holds letters outside ASCII, and the browser would cut its end.
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(de.size()) + "\r\n"), std::string::npos);
  EXPECT_TRUE(answer.ends_with(de));
  EXPECT_NE(callback_page(true, 1).find("<h2>Authorization denied</h2><p>Return to Kelvaran to try again.</p>"),
            std::string::npos);
}

TEST(CallbackCode, StateFirstThenProviderErrorsThenTheCode) {
  struct Case {
    std::string provider;
    std::map<std::string, std::string> query;
    std::string expected;  // the code, or the error text
    bool ok;
  };
  // The second row shows the order: with a wrong state even a good code is not returned. An error
  // is looked at only after the state, and a missing code only after the error. Google's error
  // goes through the list of known names, so markup in it reads as unknown_error.
  const std::vector<Case> cases{
      {"google", {{"state", "S"}, {"code", "C"}}, "C", true},
      {"google", {{"state", "X"}, {"code", "C"}}, "invalid OAuth response (state)", false},
      {"google", {}, "invalid OAuth response (state)", false},
      {"google", {{"state", "S"}, {"error", "access_denied"}}, "authorization denied: access_denied", false},
      {"google", {{"state", "S"}, {"error", "<b>evil</b>"}}, "authorization denied: unknown_error", false},
      {"microsoft", {{"state", "S"}, {"error", "access_denied"}},
       "authorization denied: Kelvaran needs mailbox access to fetch and send mail", false},
      {"google", {{"state", "S"}}, "authorization code missing", false},
  };
  for (const auto& c : cases) {
    const auto r = read_callback_code(c.provider, c.query, "S");
    EXPECT_EQ(r.has_value(), c.ok) << c.expected;
    // One column serves both outcomes, so the check above on has_value is what tells a code from
    // an error text.
    EXPECT_EQ(r ? *r : r.error().text(1), c.expected);
  }
}

TEST(SignInTexts, FlowCodesStayAtTheEndInEveryLanguage) {
  // The words differ by language, but the code in brackets stays the same and stays last.
  for (int lang : {0, 1, 2}) {
    EXPECT_TRUE(oauth_timeout_error().render(lang).ends_with("(oauth_timeout)"));
    EXPECT_TRUE(oauth_cancelled_error().render(lang).ends_with("(oauth_cancelled)"));
  }
  EXPECT_EQ(format_redirect_uri("localhost", 8080), "http://localhost:8080");
}

TEST(PendingSignIns, TakenOnceChecksAndDroppedAfterTenMinutes) {
  // Time moves only through advance, so the ten minutes pass at once and the limit can be hit
  // exactly.
  shim::ScopedManualClock clock;
  state::AppState s("/tmp/unused");
  const PendingOAuth p{"google", "rt", "at", 100, "ann@example.org"};
  s.pending_oauth["one"] = {p, clock->now()};
  auto first = take_pending_oauth(s, "one");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, p);
  // The first call took the entry out, so a second one with the same key finds nothing. Its
  // message is that of an expired session.
  const auto again = take_pending_oauth(s, "one");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(1), "invalid: OAuth session expired — start signing in again");

  s.pending_oauth["old"] = {p, clock->now()};
  // Exactly ten minutes already count as expired: the limit itself is outside the allowed time.
  clock->advance(std::chrono::minutes(10));
  EXPECT_FALSE(take_pending_oauth(s, "old")) << "a parked refresh token does not outlive 10 minutes";

  records::Account a;
  // Case and surrounding spaces are ignored when the typed address is compared with the authorized
  // one.
  a.email = "  ANN@example.org ";
  EXPECT_TRUE(check_new_account_address(p, a));
  // A no-break or ideographic space pasted around the address is white space too.
  a.email = "\u00A0ann@example.org\u3000";
  EXPECT_TRUE(check_new_account_address(p, a));
  a.email = "bob@example.org";
  // The message names the authorized address, not the one typed, so the user sees what was
  // expected.
  EXPECT_EQ(check_new_account_address(p, a).error().text(1),
            "invalid: address differs from the authorized one (ann@example.org)");

  a.email = "Ann@Example.org";
  // The address matches, but the account has no provider yet, so the refusal is about the way it
  // signs in. Setting the provider below is the only change needed to pass.
  EXPECT_EQ(check_reauthorized_account(p, a).error().text(1),
            "invalid: this account does not sign in with this provider");
  a.provider = "google";
  EXPECT_TRUE(check_reauthorized_account(p, a));
  a.email = "other@example.org";
  EXPECT_EQ(check_reauthorized_account(p, a).error().text(1),
            "invalid: you signed in with ann@example.org: choose the account other@example.org");
}

}  // namespace
}  // namespace kelv::core::oauth
