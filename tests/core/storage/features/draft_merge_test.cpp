/*
 * Checks how saving a reply draft takes over the local-only flag and encryption choice of the
 * draft already stored under the same key, and that a failed read of that draft stops the save. A
 * draft with an encryption choice must stay on the device, so losing either value in a merge would
 * matter. The last test covers the setting that switches sync on or off.
 */
#include <gtest/gtest.h>

#include "core/records/codec.h"
#include "core/storage/features/reply_draft_merge.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using core::records::ReplyDraft;
using core::records::Scheme;

class DraftMerge : public FeaturesTest {};

TEST_F(DraftMerge, EncryptionChoiceKeepsTheDraftLocal) {
  using core::storage::save_reply_draft_merged;
  struct Case {
    const char* name;
    // The draft stored before the save, or nullopt for a first save under this key.
    std::optional<ReplyDraft> before;
    std::optional<Scheme> encrypted;
    bool local_only;
    std::optional<Scheme> stored_encrypted;
  };
  ReplyDraft local;
  local.key = "k";
  local.localOnly = true;
  local.encrypted = Scheme::Openpgp;
  ReplyDraft shared;
  shared.key = "k";
  const Case cases[] = {
      {"no choice and no earlier draft stays shared", std::nullopt, std::nullopt, false, std::nullopt},
      {"unset over a local draft inherits its choice", local, std::nullopt, true, Scheme::Openpgp},
      {"a choice and no earlier draft stays local", std::nullopt, Scheme::Smime, true, Scheme::Smime},
      {"no choice over a shared draft stays shared", shared, std::nullopt, false, std::nullopt},
      {"a new choice wins over the stored one", local, Scheme::Smime, true, Scheme::Smime},
  };
  for (const auto& k : cases) {
    // All cases use the same key, so a leftover draft would be merged into the next one.
    sql("DELETE FROM reply_drafts");
    if (k.before) {
      ASSERT_TRUE(core::storage::reply_draft_save(*db, "a1", *k.before));
    }
    // localOnly is not set here, so a true value in the stored draft can only come from the merge.
    ReplyDraft d;
    d.key = "k";
    d.encrypted = k.encrypted;
    auto r = save_reply_draft_merged(*db, "a1", d);
    ASSERT_TRUE(r) << k.name;
    auto stored = core::storage::reply_draft_get(*db, "a1", "k");
    ASSERT_TRUE(stored) << k.name;
    EXPECT_EQ(stored->localOnly, k.local_only) << k.name;
    EXPECT_EQ(stored->encrypted, k.stored_encrypted) << k.name;
    // The returned draft must be the merged one as stored, not the caller's input.
    EXPECT_EQ(*r, *stored) << k.name;
  }
}

// The stored draft can no longer be read (its reads raise an error) while
// writes still go through: the save must fail and leave the stored draft as
// it was, or a draft kept on this device would turn into one sent to the
// server.
TEST_F(DraftMerge, AFailedReadOfTheStoredDraftWritesNothing) {
  ReplyDraft local;
  local.key = "k";
  local.localOnly = true;
  local.body = "kept here";
  ASSERT_TRUE(core::storage::reply_draft_save(*db, "a1", local));
  sql("ALTER TABLE reply_drafts RENAME TO reply_drafts_kept");
  // SQLite raises an integer overflow for abs() of the smallest 64-bit integer, so any read of
  // data through this view fails while the statement itself still prepares.
  sql("CREATE VIEW reply_drafts AS SELECT account_id, key, abs(-9223372036854775807 - 1) AS data, updated_at "
      "FROM reply_drafts_kept");
  // Without this trigger the insert into the view would fail by itself, and the test would pass
  // even if the read error were ignored.
  sql("CREATE TRIGGER reply_drafts_write INSTEAD OF INSERT ON reply_drafts BEGIN INSERT OR REPLACE INTO "
      "reply_drafts_kept VALUES (NEW.account_id, NEW.key, NEW.data, NEW.updated_at); END");
  EXPECT_FALSE(core::storage::reply_draft_read(*db, "a1", "k")) << "the read error is reported";

  ReplyDraft d;
  d.key = "k";
  d.body = "new text";
  EXPECT_FALSE(core::storage::save_reply_draft_merged(*db, "a1", d));
  // The check goes to the renamed table, because the view cannot return the data.
  auto kept = core::records::read_json<ReplyDraft>(text_of("SELECT data FROM reply_drafts_kept WHERE key = 'k'"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body, "kept here");
  EXPECT_TRUE(kept->localOnly);
}

// Only the exact text "0" turns sync off; "00" and "false" leave it on.
TEST_F(DraftMerge, SyncSwitch) {
  EXPECT_TRUE(core::storage::settings_sync_enabled(*db)) << "no value: on";
  for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"00", true}, {"false", true}, {"", true}, {"1", true}}) {
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "sync_enabled", value));
    EXPECT_EQ(core::storage::settings_sync_enabled(*db), on) << '"' << value << '"';
  }
}

}  // namespace
}  // namespace kelv::test::features
