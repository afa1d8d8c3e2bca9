/*
 * Checks small filters and lookups over uids, bridge input, pairings, service entries and image
 * addresses. Most tests mix entries to keep with entries to drop in one list and compare what
 * remains, order included. The bridge test chains two steps: the account ids it selects then
 * decide which hits survive.
 */
#include <gtest/gtest.h>


#include "core/collections/service_collectors.h"
#include "core/crypto/base64.h"

namespace kelv::core::collections {
namespace {

TEST(ServiceCollectors, UidTextsAndExaminedPairs) {
  EXPECT_EQ(u32_list_to_strings({0, 7, 4294967295u}), (std::vector<std::string>{"0", "7", "4294967295"}));
  EXPECT_EQ(unexamined_uids({1, 2, 3}, "a@x.test", {{"a@x.test", 2}, {"b@x.test", 3}}),
            (std::vector<std::uint32_t>{1, 3}));
}

TEST(ServiceCollectors, BridgeInputs) {
  const std::string long_text(400, 'x');
  std::string multibyte;
  for (int i = 0; i < 330; ++i) multibyte += "é";
  const nlohmann::json entries = {"a@x.test", 5, long_text, nullptr, multibyte};
  const auto kept = bridge_block_entries(entries);
  // The number and the null are dropped, not turned into text, which leaves three of five entries.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], "a@x.test");
  EXPECT_EQ(kept[1], std::string(320, 'x'));
  EXPECT_EQ(kept[2].size(), 640u);  // 320 two-byte characters, cut on a boundary

  records::Account pw, google, other;
  pw.id = "pw";
  pw.provider = "google";
  google.id = "g";
  google.provider = "google";
  google.authMethod = records::AuthMethod::Oauth;
  other.id = "ms";
  other.provider = "microsoft";
  other.authMethod = records::AuthMethod::Oauth;
  const auto ids = bridge_account_ids({pw, google, other});
  // "pw" also has the google provider but no OAuth login, so it stays; the combination of both is
  // what removes "g".
  EXPECT_EQ(ids, (std::vector<std::string>{"pw", "ms"}));

  std::vector<BridgeHit> hits{{"g", {}}, {"pw", {}}, {"ms", {}}, {"PW", {}}};
  // Filters the list in place. Ids are compared with case, so "PW" goes although "pw" is selected.
  hits_of_accounts(hits, ids);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].account_id, "pw");
  EXPECT_EQ(hits[1].account_id, "ms");
}

TEST(ServiceCollectors, PendingPairing) {
  EXPECT_EQ(find_pending_pairing({}, "ABC"), nullptr);
  const std::vector<std::uint8_t> x(32, 0x11), m(1184, 0x22);
  PendingPairing good{"good", {crypto::base64_encode(x), crypto::base64_encode(m)}};
  const auto code = crypto::pairing_check_code(good.keys);
  ASSERT_TRUE(code);
  // The pairing whose keys are not valid base64 stands first, so the search has to pass over it to
  // reach the good one.
  const std::vector<PendingPairing> pairings{{"broken", {"***", "***"}}, good};
  const auto* found = find_pending_pairing(pairings, crypto::normalize_crockford_code(*code));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id, "good");
  EXPECT_EQ(find_pending_pairing(pairings, "ZZZZ"), nullptr);
}

TEST(ServiceCollectors, FlagsAndImageUrls) {
  const std::vector<ServiceEntry> entries{{"a", true}, {"b", false}, {"c", true}};
  EXPECT_EQ(flagged_record_names(entries), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(unflagged_entry_texts(entries), (std::vector<std::string>{"b"}));

  std::unordered_set<std::string> keys;
  const std::vector<std::string> urls{"data:image/png;base64,AA", "cid:x@y", "/relative.png", " HTTPS://x.test/a.png",
                                      "http://x.test/b.png", "http://x.test/b.png", "http://X.test/b.png",
                                      "http:/", "ftp://x.test/c.png"};
  // Addresses come back as given, leading blank included. The repeated b.png is listed once, but
  // x.test and X.test count as two.
  EXPECT_EQ(fetchable_image_urls(urls, keys),
            (std::vector<std::string>{" HTTPS://x.test/a.png", "http://x.test/b.png", "http://X.test/b.png"}));
  // The caller's set receives one key for each address kept, not for the rejected ones.
  EXPECT_EQ(keys.size(), 3u);
}

}  // namespace
}  // namespace kelv::core::collections
