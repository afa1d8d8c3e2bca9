/*
 * Checks what the store keeps about sent mail: which delivery report survives for a recipient,
 * which delivery notices keep their mark in a message list, and how requests, read receipts and
 * delivery reports come together in one summary per message. The tests write through the storage
 * functions, then look at the result through plain SQL, the changed rows or receipts_for_account.
 * Message ids are given with and without angle brackets, and some addresses in mixed case with
 * spaces around them, so the tests also depend on these spellings reaching the same row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/storage/cache/row_marks.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/receipts.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;

class ReceiptsTest : public FeaturesTest {
 protected:
  // Joins action and time into one text such as "failed@50", so that one comparison covers both.
  // It looks for the trimmed, lower-case address, which is the form the upsert has to store.
  std::string stored() {
    return text_of("SELECT action || '@' || at FROM delivery_reports WHERE recipient = 'bob@x.org'");
  }
};

// A later "delayed" replaces an earlier one, and a final report replaces "delayed" whatever its
// time. Between "failed" and "delivered" time decides: failed@200 replaces delivered@100 but
// failed@50 does not, and at the equal time 100 "delivered" replaces "failed".
TEST_F(ReceiptsTest, DeliveryReportPrecedence) {
  struct Case {
    const char* stored;
    std::int64_t stored_at;
    const char* incoming;
    std::int64_t incoming_at;
    bool changed;
  } cases[] = {
      {"delayed", 100, "delayed", 100, false},   // same report: nothing to write
      {"delayed", 100, "delayed", 200, true},    {"delayed", 100, "delayed", 50, false},
      {"delayed", 100, "failed", 50, true},      // a final report beats "delayed", even older
      {"delayed", 100, "delivered", 200, true},  {"delivered", 100, "delayed", 200, false},
      {"failed", 100, "delayed", 50, false},     {"failed", 100, "delivered", 100, true},
      {"delivered", 100, "failed", 200, true},   {"delivered", 100, "failed", 50, false},
  };
  for (const auto& c : cases) {
    // The first upsert of each case must report a change, so the previous case's row has to go
    // first.
    exec("DELETE FROM delivery_reports");
    ASSERT_TRUE(*delivery_report_upsert(*db, "a1", "<s1@x>", "bob@x.org", c.stored, "4.0.0", std::nullopt,
                                        c.stored_at));
    // Other spellings of the same message and recipient; the count of 1 below shows that they met
    // the stored row instead of adding a second.
    auto r = delivery_report_upsert(*db, "a1", "s1@x", " BOB@X.org ", c.incoming, "4.0.0", "again", c.incoming_at);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.changed) << c.stored << "@" << c.stored_at << " <- " << c.incoming << "@" << c.incoming_at;
    const auto& winner = c.changed ? c.incoming : c.stored;
    const auto at = c.changed ? c.incoming_at : c.stored_at;
    EXPECT_EQ(stored(), std::string(winner) + "@" + std::to_string(at));
    EXPECT_EQ(scalar("SELECT count(*) FROM delivery_reports"), 1);
  }
  // A new diagnostic alone is not written.
  exec("DELETE FROM delivery_reports");
  // Without the star only success is checked; with it, as on the next line, the returned flag that
  // tells whether something was written.
  ASSERT_TRUE(delivery_report_upsert(*db, "a1", "s1@x", "bob@x.org", "failed", "5.1.1", "first", 10));
  EXPECT_FALSE(*delivery_report_upsert(*db, "a1", "s1@x", "bob@x.org", "failed", "5.1.1", "second", 10));
  EXPECT_EQ(text_of("SELECT diagnostic FROM delivery_reports"), "first");
}

// A row keeps "dsn" only if its notice is linked to a message that is in the cache. n2@x is linked
// to a message that is not cached, and the next two rows have a blank id or none, so their kind is
// cleared. The last row has a linked id but another kind, and is left alone.
TEST_F(ReceiptsTest, NoticeCheckHidesOnlyLinkedCachedNotices) {
  add({.folder = "Sent", .uid = 1, .message_id = "<sent1@x>"});
  ASSERT_TRUE(delivery_notice_link(*db, "a1", "<n1@x>", "sent1@x"));
  ASSERT_TRUE(delivery_notice_link(*db, "a1", "n2@x", "gone@x"));
  std::vector<core::records::MailListItem> rows(5);
  rows[0].messageId = "<n1@x>", rows[0].kind = "dsn";
  rows[1].messageId = "n2@x", rows[1].kind = "dsn";
  rows[2].messageId = " <> ", rows[2].kind = "dsn";
  rows[3].kind = "dsn";
  rows[4].messageId = "n1@x", rows[4].kind = "receipt";
  delivery_notice_check(*db, "a1", rows);
  EXPECT_EQ(rows[0].kind, "dsn");
  EXPECT_EQ(rows[1].kind, std::nullopt);
  EXPECT_EQ(rows[2].kind, std::nullopt);
  EXPECT_EQ(rows[3].kind, std::nullopt);
  EXPECT_EQ(rows[4].kind, "receipt");
}

TEST_F(ReceiptsTest, ReadReceiptSummaries) {
  ASSERT_TRUE(receipts_requested_save(*db, "a1", "<asked@x>", {"bob@x.org"}, 1));
  ASSERT_TRUE(receipts_requested_save(*db, "a1", "asked@x", {"bob@x.org", "eve@x.org"}, 2));
  ASSERT_TRUE(receipts_requested_save(*db, "a1", "bad@x", {}, 3));
  // Damages the stored list to show that one unreadable recipient list gives an empty list for
  // that message instead of failing the whole account's summary.
  exec("UPDATE receipts_requested SET recipients = 'not json' WHERE message_id = 'bad@x'");

  EXPECT_TRUE(*read_receipt_insert(*db, "a1", "<asked@x>", "  BOB@x.ORG ", "displayed", 20));
  // One receipt is kept per message and recipient, and the first stands: "deleted" at 30 does not
  // replace "displayed" at 20.
  EXPECT_FALSE(*read_receipt_insert(*db, "a1", "asked@x", "bob@x.org", "deleted", 30));
  // Stored after bob's but dated earlier, so the order of reads checked below can come only from
  // the times.
  EXPECT_TRUE(*read_receipt_insert(*db, "a1", "asked@x", "eve@x.org", "displayed", 10));
  // A notification for a message that asked for no receipt is not kept.
  EXPECT_FALSE(*read_receipt_insert(*db, "a1", "never@x", "bob@x.org", "displayed", 5));

  ASSERT_TRUE(delivery_report_upsert(*db, "a1", "only-dsn@x", "c@x.org", "delivered", "2.0.0", std::nullopt, 9));
  ASSERT_TRUE(delivery_report_upsert(*db, "a1", "only-dsn@x", "d@x.org", "failed", "5.0.0", std::nullopt, 4));

  auto all = receipts_for_account(*db, "a1");
  ASSERT_TRUE(all);
  // Sorted here so that the indexes below do not depend on the order returned: asked@x, bad@x,
  // only-dsn@x. never@x has no summary because its receipt was not kept.
  std::sort(all->begin(), all->end(), [](auto& a, auto& b) { return a.messageId < b.messageId; });
  ASSERT_EQ(all->size(), 3u);
  const auto& asked = (*all)[0];
  EXPECT_EQ(asked.messageId, "asked@x");
  EXPECT_TRUE(asked.requested);
  EXPECT_EQ(asked.recipients, (std::vector<std::string>{"bob@x.org", "eve@x.org"}));
  EXPECT_EQ(asked.reads, (std::vector<ReadReceipt>{{"eve@x.org", "displayed", 10}, {"bob@x.org", "displayed", 20}}));
  const auto& bad = (*all)[1];
  EXPECT_TRUE(bad.requested);
  EXPECT_TRUE(bad.recipients.empty());
  const auto& dsn = (*all)[2];
  EXPECT_FALSE(dsn.requested);
  EXPECT_TRUE(dsn.reads.empty());
  ASSERT_EQ(dsn.deliveries.size(), 2u);
  EXPECT_EQ(dsn.deliveries[0].recipient, "d@x.org");  // oldest first
}

}  // namespace
}  // namespace kelv::test::features
