// What the account key section shows, from the core's answers: the short
// fingerprint, the key copy's state, the addresses under the key and the
// old keys grouped by key with their replacement day.
#include "app/transfer/account_key_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kelv::test::transfer {

namespace {

using app::transfer::fingerprint_tail_groups;
using app::transfer::key_backup_state;

TEST(KeyFingerprint, KeepsTheLastSixteenCharactersInGroupsOfFour) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"AAAABBBBCCCCDDDD0123456789abcdef0123456789abcdef0123456789ABCDEF", "0123 4567 89AB CDEF"},
      {"ABCD EFGH\tIJKL\nMNOP QRST", "EFGH IJKL MNOP QRST"},
      {"ABCDEF", "ABCD EF"},
      {"ABCD", "ABCD"},
      {"  \n ", ""},
      {"", ""},
      // Twenty characters written in pairs: the last sixteen.
      {"ab cd ef 01 23 45 67 89 AB CD", "ef01 2345 6789 ABCD"},
      // Any Unicode white space goes; characters are counted, not bytes.
      {"AB\u00a0CD\u2003EF", "ABCD EF"},
      {"\u00e9\u00e9\u00e9\u00e90123456789ABCDEF", "0123 4567 89AB CDEF"},
      {"\u00e90123456789ABCDE", "\u00e9012 3456 789A BCDE"},
  };
  for (const auto& c : cases) EXPECT_EQ(fingerprint_tail_groups(c.text), c.shown) << c.text;
}

TEST(KeyBackupState, FollowsTheCopyTheKeyAndTheStaleMark) {
  struct Case {
    std::optional<bool> copy;
    bool here;
    bool stale;
    app::ui::KeyBackupState state;
  };
  using enum app::ui::KeyBackupState;
  const Case cases[] = {
      {std::nullopt, true, true, Unknown}, {std::nullopt, false, false, Unknown},
      {true, true, false, Kept},           {true, false, true, Kept},  // the replaced copy, seen from a device without the key
      {true, true, true, StaleCopy},       {false, true, true, NoCopy},
      {false, false, false, NoCopyKeyElsewhere},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_backup_state(c.copy, c.here, c.stale), c.state)
        << (c.copy ? (*c.copy ? "copy" : "no copy") : "unknown") << " here=" << c.here << " stale=" << c.stale;
  }
}

// The page lists the addresses as the key status gives them: the verified
// ones, covered when the key lists them in any letter case.
TEST(KeyAddresses, CoverTheAddressesTheKeyListsInAnyLetterCase) {
  core::records::AccountView view;
  view.addresses = {{"alice@example.com", true, {}}, {"Bob@Example.com", true, {}}, {"carol@example.com", false, {}},
                    {"dan@example.com", true, {}}};
  view.key = core::records::AccountKeyView{"ED", {"ALICE@example.com", "bob@example.com"}, std::nullopt};
  const std::vector<app::transfer::KeyAddress> expected = {
      {"alice@example.com", true}, {"Bob@Example.com", true}, {"dan@example.com", false}};
  EXPECT_EQ(app::transfer::key_addresses(core::api::directory::account_key_status({}, view)), expected);
  view.key.reset();
  for (const auto& row : app::transfer::key_addresses(core::api::directory::account_key_status({}, view)))
    EXPECT_FALSE(row.covered) << row.address;
}

core::kelvpass::IdentityPublicView identity(const char* key, const char* fingerprint, const char* email,
                                            const char* ed25519) {
  core::kelvpass::IdentityPublicView id;
  id.account_key_fingerprint = key;
  id.fingerprint = fingerprint;
  id.email = email;
  id.bundle.signing.ed25519 = ed25519;
  return id;
}

TEST(OldKeys, GroupByKeyInTheOrderEachFirstOccurs) {
  // Dates are shown in the local time zone: noon UTC is the same day here.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::vector<core::kelvpass::IdentityPublicView> ids = {
      identity("KEY-B", "fb1", "bob@example.com", "edB"),
      identity("KEY-A", "fa1", "alice@example.com", "edA"),
      identity("KEY-B", "fb2", "bob@work.example", "edB"),
      identity("KEY-C", "fc1", "carol@example.com", "edC"),
  };
  const std::vector<core::records::PreviousKeyView> previous = {
      {"edB", std::nullopt, std::string("not a date")},
      {"edB", std::nullopt, std::string("2025-03-03T12:00:00Z")},
      {"edA", std::nullopt, std::nullopt},
  };
  struct Case {
    std::uint8_t lang;
    const char* date;
  };
  const Case cases[] = {{1, "3 March 2025"}, {2, "3. März 2025"}, {0, "3 mars 2025"}};
  for (const auto& c : cases) {
    const auto groups = app::transfer::group_old_keys(ids, previous, c.lang);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (app::transfer::OldKeyGroup{"KEY-B", "bob@example.com", c.date, {"fb1", "fb2"}}));
    // Listed without a readable time, or not listed: no day.
    EXPECT_EQ(groups[1], (app::transfer::OldKeyGroup{"KEY-A", "alice@example.com", "", {"fa1"}}));
    EXPECT_EQ(groups[2], (app::transfer::OldKeyGroup{"KEY-C", "carol@example.com", "", {"fc1"}}));
  }
}

}  // namespace

}  // namespace kelv::test::transfer
