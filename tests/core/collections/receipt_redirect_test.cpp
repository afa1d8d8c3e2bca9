/*
 * Checks how message ids are reduced to a common key for indexing and grouping, and which redirect
 * targets an unsubscribe request may follow. The receipt tests feed several spellings of one id
 * and look the results up by the bare form. The redirect test is a table of target, addresses
 * already requested and expected decision.
 */
#include <gtest/gtest.h>

#include "core/collections/receipt_index.h"
#include "core/collections/unsubscribe_redirect.h"

namespace kelv::core::collections {
namespace {

storage::ReceiptSummary receipt(const char* id, const char* recipient) {
  storage::ReceiptSummary r;
  r.messageId = id;
  r.recipients = {recipient};
  return r;
}

TEST(ReceiptIndex, LastRecordOfAnIdWins) {
  // Four records give three keys: "<a@x>" and " a@x " share one, where the later record replaces
  // the earlier. " <> " reduces to the empty key, which is kept like the others.
  const auto index = receipts_by_message_id(
      {receipt("<a@x>", "first"), receipt(" a@x ", "second"), receipt("<<b@x>>", "b"), receipt(" <> ", "empty")});
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index.at("a@x").recipients, (std::vector<std::string>{"second"}));
  EXPECT_EQ(index.at("b@x").recipients, (std::vector<std::string>{"b"}));
  EXPECT_EQ(index.at("").recipients, (std::vector<std::string>{"empty"}));
  EXPECT_TRUE(receipts_by_message_id({}).empty());
  // Blanks inside the brackets go as well as those outside.
  EXPECT_EQ(message_id_key(" < a@x > "), "a@x");
}

TEST(ReceiptIndex, ExtrasGroupedByNormalisedTarget) {
  struct Extra {
    std::string target;
    int n;
  };
  auto groups = group_by_message_id(std::vector<Extra>{{"<a@x>", 1}, {"b@x", 2}, {" a@x ", 3}, {"<<a@x>>", 4}},
                                    [](const Extra& e) -> std::string_view { return e.target; });
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups["a@x"].size(), 3u);
  // Packs the order into one number: the group holds 1, 3, 4 in input order, so 1 + 30 + 400 =
  // 431. Any other order gives a different sum.
  EXPECT_EQ(groups["a@x"][0].n + 10 * groups["a@x"][1].n + 100 * groups["a@x"][2].n, 431);
  EXPECT_EQ(groups["b@x"][0].n, 2);
}

TEST(UnsubscribeRedirect, HttpsPublicHostsAndAtMostTwoHops) {
  using D = RedirectDecision;
  const std::vector<std::string> one{"https://list.example.org/u"};
  const std::vector<std::string> two{"https://list.example.org/u", "https://a.example.org/"};
  const std::vector<std::string> three{"https://list.example.org/u", "https://a.example.org/", "https://b.example.org/"};
  const std::tuple<const char*, std::vector<std::string>, D> cases[] = {
      {"https://b.example.org/done", one, D::Follow},
      {"https://b.example.org/done", two, D::Follow},
      {"https://c.example.org/done", three, D::Stop},
      {"http://b.example.org/done", one, D::Stop},
      {"HTTPS://b.example.org/done", one, D::Stop},
      {"ftp://b.example.org/", one, D::Stop},
      {"https://127.0.0.1/admin", one, D::Stop},
      {"https://localhost:8443/", one, D::Stop},
      {"https://10.1.2.3/", one, D::Stop},
      {"https://192.168.1.1/", one, D::Stop},
      {"https://169.254.169.254/latest/meta-data", one, D::Stop},
      {"https://[::1]/", one, D::Stop},
      {"https://[::ffff:127.0.0.1]/", one, D::Stop},
      {"https://printer.local/", one, D::Stop},
      {"https://user:pw@b.example.org/", one, D::Stop},
      {"https://", one, D::Stop},
      {"no scheme", one, D::Stop},
  };
  for (const auto& [target, requested, expected] : cases) {
    EXPECT_EQ(unsubscribe_redirect_policy({target, requested}), expected) << target << " after " << requested.size();
  }
}

}  // namespace
}  // namespace kelv::core::collections
