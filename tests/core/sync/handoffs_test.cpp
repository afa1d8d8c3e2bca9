// The list-command catch-up's start and its cap on the messages handed over.
#include <gtest/gtest.h>

#include "core/mail/imap/credentials.h"
#include "core/sync/handoffs.h"

namespace kelv::core::sync {
namespace {

// Checks three pieces of the list-command catch-up: the UID it starts from, the cut to the newest
// messages, and which accounts take part. Each test feeds plain values to the functions, with no
// server or database.
TEST(ListCatchUp, StartsFromAReadableMarkBelowUidNext) {
  struct Case {
    std::optional<std::string> stored;
    std::uint64_t uid_next;
    std::optional<std::uint32_t> from;
  } cases[] = {
      {std::nullopt, 40, std::nullopt},  // first session: the mark is created instead
      {"12", 40, 12u},
      {"+12", 40, 12u},
      {"40", 40, std::nullopt},  // nothing since
      {"41", 40, std::nullopt},
      {"", 40, std::nullopt},
      {"12x", 40, std::nullopt},
      {"-3", 40, std::nullopt},
      {"4294967296", 5000000000ull, std::nullopt},  // beyond 32 bits
  };
  // A mark counts only when the whole text reads as a 32-bit number below uid_next: 12 under 40
  // starts at 12, while 40 itself leaves nothing to fetch.
  for (const auto& c : cases)
    EXPECT_EQ(list_catch_up_from(c.stored, c.uid_next), c.from) << c.stored.value_or("<none>") << "/" << c.uid_next;
}

TEST(ListCatchUp, KeepsTheNewestByUid) {
  std::vector<records::MailListItem> rows;
  for (std::uint32_t uid : {1300u, 5u, 1200u, 700u, 701u}) {
    rows.emplace_back();
    rows.back().uid = uid;
  }
  // The input is unsorted, so the cut goes by UID, not position: 700 and 5 go, and the rest come
  // back ascending.
  keep_newest(rows, 3);
  std::vector<std::uint32_t> uids;
  for (const auto& r : rows) uids.push_back(r.uid);
  EXPECT_EQ(uids, (std::vector<std::uint32_t>{701, 1200, 1300}));

  rows.resize(1200);
  // UIDs run downwards from 1200 to 1, so keeping 500 leaves 701 (1200 - 500 + 1) to 1200.
  for (std::uint32_t i = 0; i < rows.size(); ++i) rows[i].uid = 1200 - i;
  keep_newest(rows, kListCatchUpMax);
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows.front().uid, 701u);
  EXPECT_EQ(rows.back().uid, 1200u);
}

TEST(ListCatchUp, OnlyGoogleSignedInWithOAuthIsLeftOut) {
  records::Account a;
  a.provider = "google";
  EXPECT_TRUE(mail::imap::account_is_not_google_oauth(a)) << "a Google address with a password";
  a.authMethod = records::AuthMethod::Oauth;
  EXPECT_FALSE(mail::imap::account_is_not_google_oauth(a));
  a.provider = "microsoft";
  EXPECT_TRUE(mail::imap::account_is_not_google_oauth(a));
  EXPECT_EQ(lists::format_display_to_string("acc-1"), "listes_cmd_uid:acc-1");
}

}  // namespace
}  // namespace kelv::core::sync
