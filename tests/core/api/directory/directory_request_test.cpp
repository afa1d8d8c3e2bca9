/*
 * Checks the pieces from which directory calls are made, with no server involved: JSON bodies are
 * merged, finished requests are inspected as plain values, path parts are encoded or refused, and
 * hand-filled HTTP responses become records or errors. Tests that compare error texts change the
 * process-wide language, so they save it first and restore it last. Errors are read either with
 * detail(1), which fixes the language, or with text(), which follows the current one.
 */
#include "core/api/directory/directory_request.h"

#include <gtest/gtest.h>

#include "core/api/api_config.h"
#include "core/records/directory.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::api::directory {
namespace {

TEST(DirectoryRequest, JsonBodyHelpers) {
  const Json base{{"a", 1}, {"b", 2}};
  // The merge is shallow: b goes from 2 to the whole new object, a stays and c is added.
  EXPECT_EQ(merge_json_objects(base, Json{{"b", Json{{"x", 1}}}, {"c", 3}}),
            (Json{{"a", 1}, {"b", Json{{"x", 1}}}, {"c", 3}}));
  // When either side is not an object there are no members to combine, and the base comes back
  // unchanged.
  EXPECT_EQ(merge_json_objects(base, Json::array({1})), base);
  EXPECT_EQ(merge_json_objects(Json("text"), Json{{"c", 3}}), Json("text"));
  EXPECT_FALSE(insert_verify_nonce(base, std::nullopt).contains("verifyNonce"));
  // A nonce overwrites a member of the same name, while an absent nonce adds nothing.
  EXPECT_EQ(insert_verify_nonce(Json{{"verifyNonce", "old"}}, "new")["verifyNonce"], "new");

  // Extra members win over the fixed ones.
  auto put = key_backup_put_request("https://a.example/v1/account/key-backup", "s", "B", Json{{"auth", "v"}});
  EXPECT_EQ(put.request.method, "PUT");
  EXPECT_EQ(Json::parse(*put.request.body), (Json{{"backup", "B"}, {"auth", "v"}}));
  EXPECT_EQ(*net::find_header(put.request.headers, "authorization"), "Bearer s");
  EXPECT_EQ(*net::find_header(put.request.headers, "content-type"), "application/json");
  // The extra email replaces a@b, so one email member remains. A login has no session yet, hence
  // no authorization header.
  auto login = email_post_request("https://a.example/v1/account/login", "a@b", Json{{"email", "c@d"}});
  EXPECT_EQ(Json::parse(*login.request.body), (Json{{"email", "c@d"}}));
  EXPECT_EQ(net::find_header(login.request.headers, "authorization"), nullptr);
  auto del = authorized_delete_request("https://a.example/v1/account", "s", Json{{"auth", "v"}});
  EXPECT_EQ(del.request.method, "DELETE");
}

// Addresses and ids go into paths that carry tokens: each stays one segment.
TEST(DirectoryRequest, PathPartsStayOneSegment) {
  EXPECT_EQ(api_path_segment("a.b+c@example.com"), "a.b%2Bc%40example.com");
  EXPECT_EQ(api_path_segment("../admin?x=1#f"), "..%2Fadmin%3Fx%3D1%23f");
  // A segment that is only dots would be a path step.
  EXPECT_EQ(api_path_segment(".."), "%2E%2E");
  EXPECT_EQ(api_path_segment("."), "%2E");
  // Three dots are an ordinary name in a path, so they stay unescaped, unlike one or two.
  EXPECT_EQ(api_path_segment("..."), "...");
  EXPECT_TRUE(checked_path_id("Ab_9-z"));
  EXPECT_TRUE(checked_path_id(std::string(128, 'a')));
  // Lengths 0 and 129 lie just outside the accepted range of 1 to 128. An encoded slash is refused
  // as well, because the percent sign is not an accepted character.
  for (std::string bad : {std::string(), std::string(129, 'a'), std::string("a/b"), std::string("a b"),
                          std::string("é"), std::string("a%2F")}) {
    EXPECT_FALSE(checked_path_id(bad)) << bad;
  }
}

TEST(DirectoryRequest, AnswersBecomeRecordsOrTexts) {
  const auto saved = lang::ui_lang();
  lang::set_ui_lang(1);
  net::HttpResponse r;
  // 204 is a success status, but the empty body is not JSON, so the result is an error and not an
  // empty value.
  r.status = 204;
  EXPECT_TRUE(directory_json_response(r).error().detail(1).starts_with("unreadable directory response: "));
  r.status = 200;
  // Valid JSON is not enough: the record needs a token. Once it is there, the unknown member extra
  // is ignored.
  r.body = R"({"accountId":"a1"})";
  auto login = directory_typed_response<records::LoginResult>(r);
  ASSERT_FALSE(login);
  EXPECT_TRUE(login.error().detail(1).starts_with("unreadable directory response: ")) << login.error().text();
  r.body = R"({"accountId":"a1","token":"t","extra":true})";
  ASSERT_TRUE(directory_typed_response<records::LoginResult>(r));
  EXPECT_EQ(directory_typed_response<records::LoginResult>(r)->token, "t");
  r.status = 403;
  r.body = "<p>denied</p>";
  EXPECT_EQ(directory_json_response(r).error().detail(1), "directory (403): <p>denied</p>");
  // A redirect counts as a refusal too, and a known error code gives its own sentence in place of
  // the quoted status and body.
  r.status = 302;
  r.body = R"({"error":"invalid_credentials"})";
  EXPECT_EQ(directory_json_response(r).error().detail(1), "invalid credentials");
  lang::set_ui_lang(saved);
}

// A refusal kept across a change of language reads in the language of the
// moment it is read, not of the one it was made in.
TEST(DirectoryRequest, ARefusalReadsInTheLanguageItIsReadIn) {
  const auto saved = lang::ui_lang();
  struct Case {
    std::uint8_t made;
    std::uint8_t read;
    const char* want;
  };
  // Each language makes one refusal and reads another, so a text rendered at creation would fail
  // in every row.
  const Case cases[] = {
      {1, 2, "ungültige Anmeldedaten"},
      {2, 0, "identifiants invalides"},
      {0, 1, "invalid credentials"},
  };
  net::HttpResponse r;
  r.status = 401;
  r.body = R"({"error":"invalid_credentials"})";
  for (const auto& c : cases) {
    lang::set_ui_lang(c.made);
    auto refused = directory_json_response(r);
    ASSERT_FALSE(refused);
    lang::set_ui_lang(c.read);
    EXPECT_EQ(refused.error().text(), c.want) << int(c.made) << " then " << int(c.read);
  }
  lang::set_ui_lang(saved);
}

}  // namespace
}  // namespace kelv::core::api::directory
