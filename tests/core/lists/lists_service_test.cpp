// The lists service client against a loopback stand-in: request shape,
// every refusal turned into the user's sentence, JSON answers, and ids that
// never reach a request.
#include "core/lists/lists_service.h"

#include <gtest/gtest.h>

#include <set>

#include "core/api/lists_errors.h"
#include "core/lang/ui_lang.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;

class ListsServiceCalls : public ::testing::Test {
 protected:
  test::HttpStandIn server;

  ListsSession session(int lang = 1, std::string base = {}) const {
    return ListsSession{{base.empty() ? server.url("") : base, "tok-123"}, api::build_lists_http_client(), lang};
  }

  // There are two layers of failure: the outer one is the task itself, the inner one the service
  // call. The outer one fails the test and is turned into an ordinary error, so callers deal with
  // a single Result.
  Result<nlohmann::json> call(const ListsSession& s, ListsRequest r) {
    auto out = shim::block_on([&]() -> asio::awaitable<Result<nlohmann::json>> {
      co_return co_await lists_service_call(s, r);
    });
    EXPECT_TRUE(out.has_value());
    return out.value_or(fail(CoreError::message("task failed")));
  }
};

TEST_F(ListsServiceCalls, RequestCarriesTokenQueryAndBody) {
  server.route("/v1/lists/l-1/subscribers", test::reply(200, {}, R"({"items":[],"total":0})"));
  ListsRequest r;
  r.method = "POST";
  // The flag true marks a fixed part of the path, which is not held to the rules for ids:
  // "export.csv" passes with it further down, while "a.b" is refused as an id.
  r.path = *lists_path({{"l-1"}, {"subscribers", true}});
  r.query = {{"q", "a b+c@x.org"}, {"limit", "20"}};
  r.body = nlohmann::json{{"reason", "bounced"}};
  auto out = call(session(), r);
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ((*out)["total"], 0);
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  // The query is form-encoded: the space becomes "+", so a real "+" has to become %2B, and "@"
  // becomes %40. The parameters keep the order they were given in.
  EXPECT_EQ(reqs[0].target, "/v1/lists/l-1/subscribers?q=a+b%2Bc%40x.org&limit=20");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].body, R"({"reason":"bounced"})");
}

TEST_F(ListsServiceCalls, RefusalsBecomeTheUsersSentence) {
  struct Case {
    int status;
    std::string body;
    int lang;
    std::string text;
  };
  // Known codes give a sentence of their own. Otherwise the text shows the status and whatever is
  // left to show: the code if it is a string, else the raw body, as with the numeric 404. Codes
  // are case-sensitive, so "NOT_FOUND" is not recognised, and an empty body leaves nothing after
  // the colon.
  const Case cases[] = {
      {409, R"({"error":"already_subscribed"})", 1, "this address is already on the list"},
      {429, R"({"error":"rate_limited"})", 2,
       "Zu viele E-Mail-Befehle für diese Verteilerliste: Versuchen Sie es in einer Stunde erneut"},
      {500, "boom", 1, "lists service (500): boom"},
      {404, R"({"error":404})", 1, R"(lists service (404): {"error":404})"},
      {404, R"({"error":"NOT_FOUND"})", 1, "lists service (404): NOT_FOUND"},
      {503, "", 0, "service de listes (503) : "},
  };
  for (const auto& c : cases) {
    server.route("/v1/lists", test::reply(c.status, {}, c.body));
    auto out = call(session(c.lang), {"GET", "/v1/lists", {}, {}});
    ASSERT_FALSE(out) << c.body;
    EXPECT_EQ(out.error().kind, ErrorKind::Message) << c.body;
    EXPECT_EQ(out.error().text(), c.text) << c.body;
  }
  server.route("/v1/lists", test::reply(204));
  auto none = call(session(), {"GET", "/v1/lists", {}, {}});
  ASSERT_TRUE(none);
  // A 204 has no body to parse; it counts as success with a null value.
  EXPECT_TRUE(none->is_null());
  server.route("/v1/lists", test::reply(200, {}, "{not json"));
  auto bad = call(session(), {"GET", "/v1/lists", {}, {}});
  ASSERT_FALSE(bad);
  // Only the start is compared, because the rest comes from the parser and is not this code's
  // wording.
  EXPECT_TRUE(bad.error().text(1).starts_with("unreadable response from the lists service: ")) << bad.error().text(1);
  auto gone = call(session(1, "http://127.0.0.1:1"), {"GET", "/v1/lists", {}, {}});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().text(1).starts_with("lists service unreachable: ")) << gone.error().text(1);
}

// A failure kept while the interface changes language reads in the new
// one; the transport's own words inside it stay as they came.
TEST_F(ListsServiceCalls, AFailureReadsInTheLanguageOfTheMomentItIsShown) {
  lang::set_ui_lang(1);
  auto gone = call(session(1, "http://127.0.0.1:1"), {"GET", "/v1/lists", {}, {}});
  ASSERT_FALSE(gone);
  const std::string english = "lists service unreachable: ";
  ASSERT_TRUE(gone.error().text().starts_with(english)) << gone.error().text();
  // The transport's wording can differ between systems, so it is taken from the message itself and
  // then expected unchanged behind each prefix.
  const std::string cause = gone.error().text().substr(english.size());
  // English comes last, after two other languages, to show that the text is put together at each
  // reading and not fixed by an earlier one.
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0, "service de listes injoignable : "}, {2, "Listendienst nicht erreichbar: "}, {1, english}};
  for (const auto& [l, prefix] : cases) {
    lang::set_ui_lang(l);
    EXPECT_EQ(gone.error().text(), prefix + cause);
  }
  // The interface language is global; other tests in this program expect French.
  lang::set_ui_lang(0);
}

TEST_F(ListsServiceCalls, UserListsAndBadIds) {
  // The call returns the array inside "lists", not the object around it.
  server.route("/v1/lists", test::reply(200, {}, R"({"lists":[{"id":"a"}]})"));
  auto lists = shim::block_on([&]() -> asio::awaitable<Result<nlohmann::json>> {
    co_return co_await list_user_lists(session());
  });
  ASSERT_TRUE(lists && *lists);
  EXPECT_EQ((**lists)[0]["id"], "a");
  server.route("/v1/lists", test::reply(200, {}, R"({})"));
  auto empty = shim::block_on([&]() -> asio::awaitable<Result<nlohmann::json>> {
    co_return co_await list_user_lists(session());
  });
  ASSERT_TRUE(empty && *empty);
  // An answer without a "lists" field counts as having no lists and is not an error.
  EXPECT_EQ(**empty, nlohmann::json::array());
  lang::set_ui_lang(1);
  // Ids may hold ASCII letters, digits, "_" and "-", as in "Ab_9-z" below. The empty id is refused
  // too, since it would leave an empty segment in the path.
  for (std::string_view id : {"", "a/b", "a.b", "..", "é", "a b"}) {
    auto p = lists_path({{id}, {"export.csv", true}});
    ASSERT_FALSE(p) << id;
    // Shown as it stands: no kind word in front of the sentence.
    EXPECT_EQ(p.error().kind, ErrorKind::Message);
    EXPECT_EQ(p.error().text(), "invalid identifier");
  }
  lang::set_ui_lang(0);
  EXPECT_EQ(*lists_path({{"Ab_9-z"}, {"export.csv", true}}), "/v1/lists/Ab_9-z/export.csv");
}

TEST(ListsErrorTexts, EveryCodeInThreeLanguages) {
  const char* codes[] = {"unauthorized",   "directory_unavailable", "not_found",        "invalid_name",
                         "invalid_email",  "consent_source_required", "already_subscribed", "suppressed",
                         "list_suspended", "too_many_lists",        "list_full",        "rows_required",
                         "too_many_rows",  "smtp_unavailable",      "reoptin_quota",    "no_command_address",
                         "rate_limited",   "invalid_action"};
  for (const char* code : codes) {
    std::set<std::string> seen;
    for (int lang : {0, 1, 2}) {
      const auto text = api::lists_error_message(code, 400, lang);
      // An unknown code falls back to a text with the status and the code in it, such as
      // "Listendienst (410): gone". Finding neither here proves that the code has its own
      // sentence.
      EXPECT_EQ(text.find("400"), std::string::npos) << code;
      EXPECT_EQ(text.find(code), std::string::npos) << code;
      seen.insert(text);
    }
    // The set drops equal texts, so a size of 3 means no language borrows the sentence of another.
    EXPECT_EQ(seen.size(), 3u) << code;
  }
  EXPECT_EQ(api::lists_error_message("invalid_action", 400, 0), "commande inconnue");
  EXPECT_EQ(api::lists_error_message("list_suspended", 403, 1),
            "this list has been suspended by Tellvane: subscribers cannot be added (contact " +
                std::string(api::kListsContactAddress) + ")");
  EXPECT_EQ(api::lists_error_message("gone", 410, 2), "Listendienst (410): gone");
}

}  // namespace
}  // namespace kelv::core::lists
