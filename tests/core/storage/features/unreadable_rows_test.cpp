// A stored row whose column holds what its reader cannot take: the read
// fails with the database layer's own account of that column, so the text
// after "database: " is always that layer's and names the column.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "core/storage/db/pending_actions.h"
#include "core/storage/features/contacts.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/features/reaction_views.h"
#include "core/storage/features/receipts.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drops the value and keeps the error, so readers with different result types fit the one function
// type used in the table below.
template <class T>
core::Result<void> outcome(const core::Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

class UnreadableRows : public FeaturesTest {};

TEST_F(UnreadableRows, FailWithTheColumnReadersAccount) {
  // One good row goes into each table, so that a later failure can come only from the spoiled
  // column. The request comes before the receipt because a receipt for a message that asked for
  // none is not kept.
  ASSERT_TRUE(receipts_requested_save(*db, "a1", "asked@x", {"bob@x.org"}, 1));
  ASSERT_TRUE(*read_receipt_insert(*db, "a1", "asked@x", "bob@x.org", "displayed", 20));
  ASSERT_TRUE(reaction_sent_save(*db, "a1", "t@x", {"🎉"}, 250));
  ASSERT_TRUE(calendar_answered_version_save(*db, "a1", "ev1", AnsweredVersion{2, std::nullopt, std::nullopt}));
  ASSERT_TRUE(pending_action_add(*db, PendingAction{0, "a1", "INBOX", 7, "seen", true, "", 5}));
  sql("INSERT INTO contacts (email, name, sent, last_at) VALUES ('ann@x.org', 'Ann', 1, 10)");

  const struct {
    const char* spoil;
    const char* column;
    // Called twice for each case, before and after the spoiling, so it must read the database anew
    // each time and not hold a result.
    std::function<core::Result<void>()> read;
  } cases[] = {
      {"UPDATE read_receipts SET at = 'hier'", "(at)", [&] { return outcome(receipts_for_account(*db, "a1")); }},
      {"UPDATE reactions_sent SET at = 'hier'", "(at)",
       [&] { return outcome(reactions_for_targets(*db, "a1", "me@example.org", {"t@x"})); }},
      {"UPDATE calendar_answered_versions SET sequence = 'deux'", "(sequence)",
       [&] { return outcome(calendar_answered_version_get(*db, "a1", "ev1")); }},
      {"UPDATE pending_actions SET queued_at = 'hier'", "(queued_at)",
       [&] { return outcome(pending_actions_list(*db, "a1")); }},
      {"UPDATE contacts SET last_at = 'hier'", "(last_at)", [&] { return outcome(contacts_list(*db)); }},
  };
  // Spoiled rows are not repaired. Each case has a table of its own, and the "readable before"
  // check would fail if its reader depended on one spoiled earlier.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spoil);
    ASSERT_TRUE(c.read()) << "readable before";
    // SQLite accepts text that is not a number in an integer column and stores it as text, so the
    // update succeeds and the mismatch appears only when the column is read.
    sql(c.spoil);
    const auto r = c.read();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, core::ErrorKind::Database);
    // Stops before the index number, so a reader may reorder its selected columns; the column's
    // name is checked separately.
    EXPECT_THAT(r.error().text(), StartsWith("database: Invalid column type at index "));
    EXPECT_THAT(r.error().text(), HasSubstr(c.column));
  }
}

}  // namespace
}  // namespace kelv::test::features
