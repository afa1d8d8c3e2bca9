#include "core/api/directory/published_keys.h"

#include <gtest/gtest.h>

#include "directory_fixture.h"

namespace kelv::core::api::directory {
namespace {

using test::api::DirectoryTest;

TEST_F(DirectoryTest, KeyVerificationAnswers) {
  const auto c = config();
  stand_in.add_published_signing_keys("pat@example.org", "ED", "DSA");
  auto ask = [&](const char* address, const char* dsa) {
    return run([&c, address, dsa] { return verify_published_keys(c, address, "ED", dsa); });
  };
  // Taken before the calls, so the difference below counts only the tokens they caused.
  const auto tokens = stand_in.identity_tokens_issued();
  auto yes = ask(" PAT@example.org\n", "DSA");
  ASSERT_TRUE(yes) << yes.error().text();
  EXPECT_TRUE(*yes);
  auto no = ask("pat@example.org", "OTHER");
  ASSERT_TRUE(no) << no.error().text();
  EXPECT_FALSE(*no) << "false is an answer, not an error";
  EXPECT_EQ(stand_in.identity_tokens_issued() - tokens, 1u) << "one identity token for both";
  EXPECT_EQ(stand_in.directory.hits("/v1/keys/verify"), 2u);
  for (const auto& r : stand_in.directory.requests())
    EXPECT_TRUE(r.header("Authorization").starts_with("Bearer identity-")) << "the identity token, not the session";

  stand_in.set_verify_answer(nlohmann::json{{"published", "yes"}});
  auto odd = ask("pat@example.org", "DSA");
  ASSERT_FALSE(odd);
  // The text {"published":"yes"} has its closing quote of yes at column 18, where the wrong type
  // is noticed.
  EXPECT_EQ(odd.error().detail(1), "unreadable directory response: invalid type: string \"yes\", expected a boolean at line 1 column 18");

  sign_in_as("");
  auto signed_out = [&] {
    // The config is loaded again because c still carries the session from before the sign-out.
    const auto out = config();
    return run([&out] { return verify_published_keys(out, "pat@example.org", "ED", "DSA"); });
  }();
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().detail(1), "not signed in to the Kelvaran directory");
}

TEST_F(DirectoryTest, KeyLookupSendsTheAddressAsOneSegment) {
  // An empty list is still an answer and the lookup succeeds; null makes the address unknown.
  stand_in.set_published_bundles("a/b?c@example.org", nlohmann::json::array());
  stand_in.set_published_bundles("gone@example.org", nullptr);
  const auto c = config();
  auto found = run([&c] { return lookup_published_keys(c, "  A/B?C@Example.org"); });
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->email, "a/b?c@example.org");
  // Left unescaped, the slash would split the address into two segments and the question mark
  // would start a query.
  EXPECT_EQ(stand_in.directory.hits("/v1/keys/a%2Fb%3Fc%40example.org"), 1u);
  auto gone = run([&c] { return lookup_published_keys(c, "gone@example.org"); });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().detail(1), "recipient not found in the directory");
}

}  // namespace
}  // namespace kelv::core::api::directory
