/*
 * Checks the list helpers of the collections on hand-made input, without server or database. They
 * share no state: each takes records, addresses, rows or JSON and returns a reduced list or a
 * match. The cases mix good entries with ones that must be skipped, and compare the survivors in
 * input order.
 */
#include <gtest/gtest.h>

#include "core/collections/command_lists.h"

namespace kelv::core::collections {
namespace {

TEST(CommandLists, ReactionsAndBodies) {
  const std::vector<ReactionRecord> reactions{{"<m@x>", {"👍"}, "ann@x.test", std::nullopt, 1},
                                              {"<m@x>", {"🎉"}, "bob@x.test", "Bob", 2}};
  ASSERT_TRUE(reaction_by_sender(reactions, "BOB@X.TEST"));
  EXPECT_EQ(reaction_by_sender(reactions, "BOB@X.TEST")->at, 2);
  EXPECT_FALSE(reaction_by_sender(reactions, "bob@x.tes"));
  // Case is folded for ASCII letters only: the two addresses differ just in É against é and do not
  // match.
  EXPECT_FALSE(reaction_by_sender({{"<m@x>", {}, "\xC3\x89ve@x.test", {}, 0}}, "\xC3\xA9ve@x.test"));

  std::vector<mail::imap::FetchItem> items(3);
  items[0].uid = 4;
  items[0].flags = {"\\SEEN", "$Label"};
  items[0].sections.push_back({"", std::nullopt, std::string("raw4")});
  items[1].sections.push_back({"", std::nullopt, std::string("no uid")});
  items[2].uid = 6;
  items[2].flags = {"\\Flagged"};
  items[2].sections.push_back({"", std::nullopt, std::string("raw6")});
  // The item without a UID is dropped. The two flags are read and flagged, and "\\SEEN" counts
  // despite its case.
  EXPECT_EQ(conversation_bodies(items),
            (std::vector<ConversationBody>{{"raw4", 4, true, false}, {"raw6", 6, false, true}}));
}

TEST(CommandLists, SendingBookkeeping) {
  // Entries are trimmed, freed of angle brackets and lowercased; "@example.net", a bare domain, is
  // valid too.
  EXPECT_EQ(valid_blocked_addresses({" <Spam@Example.ORG> ", "not an address", "@example.net"}),
            (std::vector<std::string>{"spam@example.org", "@example.net"}));
  records::NewEmail m;
  m.to = {"  Ann <ANN@Example.org>  "};
  m.cc = {"bob@x.test"};
  // The comma inside the quotes must not split this into two recipients.
  m.bcc = {"\"C, D\" <cd@x.test>"};
  const auto rec = outgoing_recipients(m);
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].addr, "ANN@Example.org");
  EXPECT_EQ(rec[2].name, "C, D");
  // Receipts use lowercased addresses, while outgoing_recipients keeps the case as typed.
  EXPECT_EQ(receipt_recipients(rec), (std::vector<std::string>{"ann@example.org", "bob@x.test", "cd@x.test"}));
}

TEST(CommandLists, CertificateSummariesSkipUnreadableRows) {
  const std::vector<std::string> rows{"ok:new", "broken", "ok:old"};
  const auto summaries = certificate_summaries(rows, [](const std::string& row) -> std::optional<std::string> {
    if (!row.starts_with("ok:")) return std::nullopt;
    return row.substr(3);
  });
  EXPECT_EQ(summaries, (std::vector<std::string>{"new", "old"}));
}

TEST(CommandLists, ListsService) {
  const auto items = nlohmann::json::parse(R"([
    {"id": "1", "slug": "a", "name": "A", "commandAddress": "Lists@Example.ORG"},
    {"id": "2", "name": "B", "commandAddress": "b@x.test"},
    {"id": 3, "slug": "c", "name": "C", "commandAddress": "c@x.test"},
    "junk",
    {"id": "4", "slug": "d", "name": "D", "commandAddress": "other@x.test", "extra": 1}])");
  const auto lists = lists_from_service(items);
  // Only "1" and "4" remain: "2" has no slug, the third id is a number and "junk" is no object. An
  // extra field does no harm.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].command_address, "lists@example.org");
  EXPECT_EQ(lists_for_address(lists, "LISTS@example.org").size(), 1u);
  EXPECT_TRUE(lists_for_address(lists, "nobody@x.test").empty());

  const auto subscribers = nlohmann::json::parse(R"([{"id": "s1"}, {"id": 2}, {"id": "s3"}, {"x": "s4"}, {"id": "s5"}])");
  const auto todo = subscribers_to_send(subscribers, {"s3"});
  // s3 is excluded by the given set; the numeric id and the entry without id are skipped.
  ASSERT_EQ(todo.size(), 2u);
  EXPECT_EQ((*todo[0])["id"], "s1");
  EXPECT_EQ((*todo[1])["id"], "s5");
}

}  // namespace
}  // namespace kelv::core::collections
