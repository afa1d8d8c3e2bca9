// Page 0's clean-up of the cache: what a listing may delete, with the
// folder's UIDs beside the page or without them.
#include <gtest/gtest.h>

#include "core/storage/db/accounts.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/settings.h"
#include "core/sync/folder_refresh.h"
#include "support/temp_dir.h"

namespace kelv::core::sync {
namespace {

// Runs clean_up_page_zero on a real cache database in a temporary directory and compares the UIDs
// left in folder F of account acc with an expected set. A test first fills the folder through
// cache() and stores a UIDVALIDITY as a setting, then hands over a ListedPage built by listing(),
// optionally with the folder's UIDs added by with_folder(). What may be deleted depends on both
// the stored setting and the listing, so both have to be in place before the call.
class PageCleanUp : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    records::Account a;
    a.id = "acc";
    a.email = "me@example.org";
    ASSERT_TRUE(storage::account_insert(*db_, a));
  }
  void cache(std::initializer_list<std::uint32_t> uids) {
    for (auto uid : uids) {
      records::MailListItem row;
      row.uid = uid;
      row.subject = "m";
      // A failed write leaves only this helper; the calling test goes on with the failure
      // recorded.
      ASSERT_TRUE(storage::envelopes_upsert(*db_, "acc", "F", row));
    }
  }
  std::set<std::uint32_t> cached() {
    auto u = storage::cached_uids(*db_, "acc", "F");
    EXPECT_TRUE(u);
    // A failed read has already been recorded above; the empty set only lets the caller finish its
    // comparison without touching a missing value.
    return u ? *u : std::set<std::uint32_t>{};
  }
  static ListedPage listing(std::initializer_list<std::uint32_t> uids, bool reaches_start,
                            std::optional<std::uint32_t> uidvalidity, std::uint32_t exists) {
    ListedPage l;
    for (auto uid : uids) {
      records::MailListItem row;
      row.uid = uid;
      l.items.push_back(row);
    }
    // Set by hand rather than worked out from the UIDs, as are UIDVALIDITY and EXISTS, so a case
    // can make them disagree: three UIDs with an EXISTS of 4, for instance.
    l.reaches_start = reaches_start;
    l.uidvalidity = uidvalidity;
    l.exists = exists;
    return l;
  }
  // The same listing with the folder's UIDs beside the page.
  static ListedPage with_folder(ListedPage l, std::vector<std::uint32_t> all) {
    l.folder_uids = std::move(all);
    return l;
  }
  test::TempDir dir_;
  std::shared_ptr<storage::CacheDb> db_;
};

TEST_F(PageCleanUp, DeletesOnlyWhatTheListingProves) {
  // Every case starts from the rows 1, 5, 50, 60 and 70. A bounded clean-up touches nothing below
  // the page's smallest UID: the page {50, 60} removes 70 and keeps 1 and 5. A whole comparison
  // removes whatever is not listed: {5, 50, 60} then removes 1 as well as 70.
  struct Case {
    const char* name;
    std::optional<std::string> stored_validity;
    ListedPage listed;
    std::set<std::uint32_t> left;
  } cases[] = {
      {"partial page: nothing below its smallest UID", std::nullopt, listing({50, 60}, false, 7, 200),
       {1, 5, 50, 60}},
      {"whole folder, UIDVALIDITY never seen: bounded", std::nullopt, listing({5, 50, 60}, true, 7, 3),
       {1, 5, 50, 60}},
      {"whole folder under the same UIDVALIDITY: compared whole", "7", listing({5, 50, 60}, true, 7, 3),
       {5, 50, 60}},
      {"UIDVALIDITY changed: bounded", "6", listing({5, 50, 60}, true, 7, 3), {1, 5, 50, 60}},
      {"EXISTS disagrees with the listing: bounded", "7", listing({5, 50, 60}, true, 7, 4), {1, 5, 50, 60}},
      {"a listing that reconnected: bounded", "7", listing({5, 50, 60}, true, std::nullopt, 3), {1, 5, 50, 60}},
      {"empty folder proven empty: all gone", "7", listing({}, true, 7, 0), {}},
      {"empty listing without proof: nothing", std::nullopt, listing({}, true, 7, 0), {1, 5, 50, 60, 70}},
      {"the folder's UIDs beside a partial page: compared whole", "7",
       with_folder(listing({50, 60}, false, 7, 3), {5, 50, 60}), {5, 50, 60}},
      {"the folder's UIDs short of EXISTS: only the page counts", "7",
       with_folder(listing({50, 60}, false, 7, 4), {5, 50, 60}), {1, 5, 50, 60}},
      {"the folder's UIDs with a gap: nothing below the page", "7",
       with_folder(listing({60}, false, 7, 3), {1, 60}), {1, 5, 50, 60}},
      {"the folder's UIDs under another UIDVALIDITY: only the page counts", "6",
       with_folder(listing({50, 60}, false, 7, 3), {5, 50, 60}), {1, 5, 50, 60}},
      {"a whole page beside an empty UID answer: the page counts", "7",
       with_folder(listing({5, 50, 60}, true, 7, 3), {}), {5, 50, 60}},
  };
  for (auto& c : cases) {
    // Puts the case's name on each failure of this round, those inside cache() and cached()
    // included.
    SCOPED_TRACE(c.name);
    cache({1, 5, 50, 60, 70});
    // Each listing remembers its UIDVALIDITY: start every case afresh.
    ASSERT_TRUE(storage::kv_setting_set(*db_, "folder_uidvalidity:acc:F", c.stored_validity.value_or("")));
    clean_up_page_zero(*db_, "acc", "F", c.listed);
    EXPECT_EQ(cached(), c.left);
    // cached() returns a set of its own, so deleting rows does not disturb the loop over it.
    for (auto uid : cached()) (void)storage::messages_delete(*db_, "acc", "F", uid);
  }
}

TEST_F(PageCleanUp, UnreadableMessagesKeepTheirCachedCopies) {
  ASSERT_TRUE(storage::kv_setting_set(*db_, "folder_uidvalidity:acc:F", "7"));
  cache({1, 2, 3});
  auto listed = listing({1, 3}, true, 7, 3);
  // UID 2 is not among the items but is named here, so the two items and it make up the EXISTS of
  // 3.
  listed.unreadable_uids = {2};
  clean_up_page_zero(*db_, "acc", "F", listed);
  EXPECT_EQ(cached(), (std::set<std::uint32_t>{1, 2, 3}));

  cache({4});
  // A fresh listing drops the unreadable UID named before: now neither 2 nor 4 is accounted for,
  // and only the flag set next keeps them. Without it 4 would be lost even to a bounded clean-up,
  // as it lies above the page's smallest UID.
  listed = listing({1, 3}, true, 7, 3);
  listed.unknown_unreadable = true;
  clean_up_page_zero(*db_, "acc", "F", listed);
  EXPECT_EQ(cached(), (std::set<std::uint32_t>{1, 2, 3, 4})) << "an unreadable message without a UID: nothing deleted";
}

}  // namespace
}  // namespace kelv::core::sync
