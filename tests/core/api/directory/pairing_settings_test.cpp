// The maker account id and the stale-backup mark, as the directory client
// reads them around pairing and the key backup.
#include "core/api/directory/pairing_settings.h"

#include <gtest/gtest.h>

#include "core/storage/db/settings.h"
#include "support/temp_dir.h"

namespace kelv::core::api::directory {
namespace {

// Uses a bare database in a temporary directory, since these functions only read and write
// settings and need no service.
class PairingSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    ASSERT_TRUE(opened);
    db_ = *opened;
  }
  // Members are destroyed in reverse order, so db_ lets go of the database before the directory
  // holding its file is removed.
  test::TempDir dir_;
  std::shared_ptr<storage::CacheDb> db_;
};

TEST_F(PairingSettings, OnlyTheExactOneMarksTheBackupStale) {
  struct Case {
    std::optional<const char*> stored;
    bool asked, stale;
  };
  // The absent value has to be the first row: the rows share one database and nothing is deleted
  // between them. The last row shows that even "1" reads as not stale when asked is false.
  const Case cases[] = {
      {std::nullopt, true, false}, {"0", true, false}, {"11", true, false}, {"true", true, false},
      {"", true, false},           {"1", true, true},  {"1", false, false},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(storage::kv_setting_set(*db_, "key_backup_stale", *c.stored));
    }
    EXPECT_EQ(key_backup_stale_get(*db_, c.asked), c.stale) << c.stored.value_or("(none)") << " " << c.asked;
  }
  // Starting from "0" shows that marking overwrites a stored value.
  ASSERT_TRUE(storage::kv_setting_set(*db_, "key_backup_stale", "0"));
  ASSERT_TRUE(mark_key_backup_stale(*db_));
  EXPECT_TRUE(key_backup_stale_get(*db_, true));
}

// Signing out leaves an empty account id in the settings, so it must read the same as one never
// stored.
TEST_F(PairingSettings, AnEmptyAccountIdIsNoAccount) {
  EXPECT_EQ(directory_account_id_get(*db_), std::nullopt);
  ASSERT_TRUE(storage::kv_setting_set(*db_, "directory_account_id", ""));
  EXPECT_EQ(directory_account_id_get(*db_), std::nullopt);
  ASSERT_TRUE(storage::kv_setting_set(*db_, "directory_account_id", "acc-7"));
  EXPECT_EQ(directory_account_id_get(*db_), std::optional<std::string>("acc-7"));
}

}  // namespace
}  // namespace kelv::core::api::directory
