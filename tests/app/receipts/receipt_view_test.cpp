// What the reader shows under a message about what came back for it: the
// delivery summary and its lines, the read status, the reactions grouped
// by emoji, who may react, and the store that keeps them between loads.
#include <gtest/gtest.h>

#include "app/receipts/receipt_store.h"
#include "app/receipts/receipt_view.h"

namespace kelv::test::receipts {
namespace {

using app::receipts::build_receipt_view;
using app::receipts::EntryFacts;
using app::receipts::normalised_message_id;
using app::receipts::reaction_rows;
using app::receipts::ReceiptCacheState;
using app::texts::Lang;
using core::storage::DeliveryReport;
using core::storage::ReactionEntry;
using core::storage::ReadReceipt;
using core::storage::ReceiptSummary;

std::string at(std::int64_t t) { return "t" + std::to_string(t); }

// A loaded message of the user's own: from_me is set and the sender equals the own address.
// Delivery and read status are tested on these facts, since another person's message shows
// neither.
EntryFacts mine() {
  EntryFacts f;
  f.from_me = true;
  f.detail_loaded = true;
  f.sender = "me@example.org";
  f.own_address = "me@example.org";
  return f;
}

// The defaults let a case spell out only what it is about; status and time matter mainly where the
// lines under the summary are compared.
DeliveryReport report(const char* who, const char* action, const char* status = "2.0.0", std::int64_t t = 1) {
  return {who, action, status, std::nullopt, t};
}

TEST(ReceiptView, MessageIdsLoseTheirBracketsAndBlanks) {
  // Doubled brackets go, and so do blanks on either side of them, so ids written differently end
  // up as one key.
  EXPECT_EQ(normalised_message_id("  <<abc@x>> "), "abc@x");
  EXPECT_EQ(normalised_message_id("abc@x"), "abc@x");
  EXPECT_EQ(normalised_message_id(" < abc@x > "), "abc@x");
}

TEST(ReceiptView, DeliveryKindFollowsTheWorstReport) {
  struct Case {
    std::vector<DeliveryReport> reports;
    int kind;
    const char* label;
  };
  // One failure outweighs any delivery: alone it is named by its address, two give a count.
  // Delayed comes next. Between the two good outcomes the better one wins: relayed with expanded
  // gives 3, and 4 is left for relayed alone. Actions are matched in lower case, so "Failed"
  // yields kind 0 and an empty label.
  const std::vector<Case> cases = {
      {{report("a@x", "failed", "5.1.1"), report("b@x", "failed", "5.2.2"), report("c@x", "delivered")}, 1,
       "Not delivered (2)"},
      {{report("a@x", "failed", "5.1.1"), report("c@x", "delivered")}, 1, "Not delivered to a@x"},
      {{report("a@x", "delayed", "4.4.7"), report("c@x", "delivered")}, 2, "Pending"},
      {{report("a@x", "relayed"), report("c@x", "expanded")}, 3, "Delivered"},
      {{report("a@x", "relayed")}, 4, "Relayed"},
      {{report("a@x", "Failed")}, 0, ""},
  };
  for (const auto& c : cases) {
    ReceiptSummary s;
    s.deliveries = c.reports;
    const auto v = build_receipt_view(&s, {}, false, mine(), Lang::En, at);
    EXPECT_EQ(v.delivery_kind, c.kind) << c.label;
    EXPECT_EQ(v.delivery_label, c.label);
    // Only kind 1 counts as failed; a delayed report (kind 2) is still pending.
    EXPECT_EQ(v.delivery_failed, c.kind == 1);
  }
}

TEST(ReceiptView, DeliveryLinesNameEachRecipientAndReason) {
  ReceiptSummary s;
  // One report per wording. Failed and delayed lines give a reason drawn from the status code, the
  // others give the time. An action without a wording of its own, here "whatever", reads as
  // delivered. Lines are joined by a newline, with none after the last.
  s.deliveries = {report("a@x", "failed", "5.1.1", 1), report("b@x", "delayed", "4.4.7", 2),
                  report("c@x", "delivered", "2.0.0", 3), report("d@x", "relayed", "2.0.0", 4),
                  report("e@x", "whatever", "2.0.0", 5)};
  // Passing true for acknowledged does not empty the lines: the view carries the flag, and
  // bubble_status_of uses it later to hide a refusal.
  const auto en = build_receipt_view(&s, {}, true, mine(), Lang::En, at);
  EXPECT_EQ(en.delivery_lines,
            "a@x: address does not exist\n"
            "b@x: recipient's server unreachable, retrying\n"
            "Delivered to c@x on t3\n"
            "Relayed for d@x on t4, delivery not confirmed\n"
            "Delivered to e@x on t5");
  EXPECT_TRUE(en.delivery_acknowledged);
  const auto fr = build_receipt_view(&s, {}, false, mine(), Lang::Fr, at);
  // The first line is enough to show that both the reason and the punctuation follow the language:
  // French has a space before the colon.
  EXPECT_EQ(fr.delivery_lines.substr(0, fr.delivery_lines.find('\n')), "a@x : adresse inexistante");
}

TEST(ReceiptView, ReadStatusCountsReceipts) {
  ReceiptSummary s;
  s.requested = true;
  s.recipients = {"a@x"};
  // One recipient and one receipt give plain "Read", without a count.
  s.reads = {{"a@x", "displayed", 7}};
  EXPECT_EQ(build_receipt_view(&s, {}, false, mine(), Lang::En, at).read_label, "Read");
  s.recipients = {"a@x", "b@x", "c@x"};
  // Receipts are counted, not distinct readers: two from a@x among three recipients read "Read
  // 2/3".
  s.reads = {{"a@x", "displayed", 7}, {"a@x", "displayed", 8}};
  auto v = build_receipt_view(&s, {}, false, mine(), Lang::En, at);
  EXPECT_EQ(v.read_kind, 0);
  EXPECT_EQ(v.read_label, "Read 2/3");
  // With a deletion and no "displayed" receipt the kind turns to 1.
  s.reads = {{"b@x", "deleted", 9}};
  v = build_receipt_view(&s, {}, false, mine(), Lang::De, at);
  EXPECT_EQ(v.read_kind, 1);
  EXPECT_EQ(v.read_label, "Ungelesen gelöscht");
  // No receipt left but one was requested: kind 2, with a line saying that it may never come.
  s.reads.clear();
  v = build_receipt_view(&s, {}, false, mine(), Lang::En, at);
  EXPECT_EQ(v.read_kind, 2);
  EXPECT_EQ(v.read_label, "Receipt requested");
  EXPECT_EQ(v.read_lines, "Read receipt requested, not received yet. The recipient may not send it.");
  // Neither requested nor received gives -1, because 0 already means read.
  s.requested = false;
  EXPECT_EQ(build_receipt_view(&s, {}, false, mine(), Lang::En, at).read_kind, -1);
}

TEST(ReceiptView, ReceiptLinesUseTheNamesOfTheConversation) {
  ReceiptSummary s;
  // "Bob@X" finds the name stored under "bob@x", so the lookup ignores case. c@x has no name and
  // is shown by its address.
  s.reads = {{"Bob@X", "displayed", 7}, {"c@x", "deleted", 8}};
  auto facts = mine();
  facts.names = {{"bob@x", "Bob Durand"}};
  const auto v = build_receipt_view(&s, {}, false, facts, Lang::En, at);
  EXPECT_EQ(v.receipt_lines, "Read by Bob Durand on t7\nc@x deleted it without reading it (t8)");
}

TEST(ReceiptView, AnotherPersonsMessageInAConversationShowsNoStatus) {
  ReceiptSummary s;
  // On the user's own message this summary would give delivery kind 3 and read kind 2. Here
  // from_me is left unset, and both fall back to their empty values, 0 and -1.
  s.requested = true;
  s.deliveries = {report("a@x", "delivered")};
  EntryFacts other;
  other.detail_loaded = true;
  other.sender = "bob@x";
  other.own_address = "me@example.org";
  const std::vector<ReactionEntry> reactions = {{"id", {"👍"}, "carol@x", std::nullopt, 1}};
  const auto v = build_receipt_view(&s, reactions, false, other, Lang::En, at);
  EXPECT_EQ(v.delivery_kind, 0);
  EXPECT_EQ(v.read_kind, -1);
  EXPECT_EQ(v.reactions.size(), 1U) << "its reactions still show";
  EXPECT_TRUE(v.can_react);
}

TEST(ReceiptView, WhoMayReact) {
  EntryFacts f;
  f.detail_loaded = true;
  f.sender = "bob@x";
  f.own_address = "me@x";
  // A null summary is accepted and means nothing is known yet. Each later check changes one fact
  // of this accepted base and then puts it back, so a refusal has a single cause.
  EXPECT_TRUE(build_receipt_view(nullptr, {}, false, f, Lang::En, at).can_react);
  // The user's own message is recognised by address, ignoring case, even though from_me is not
  // set.
  f.sender = "ME@X";
  EXPECT_FALSE(build_receipt_view(nullptr, {}, false, f, Lang::En, at).can_react) << "his own message";
  f.sender = "bob@x";
  f.is_reaction = true;
  EXPECT_FALSE(build_receipt_view(nullptr, {}, false, f, Lang::En, at).can_react) << "a reaction itself";
  f.is_reaction = false;
  f.detail_loaded = false;
  EXPECT_FALSE(build_receipt_view(nullptr, {}, false, f, Lang::En, at).can_react);
}

TEST(ReactionRows, GroupsByEmojiWithTheUserFirst) {
  // The last entry carries two emojis and counts in both groups, which makes five for the thumb
  // and two for the other. "ME@x" is the user despite its case.
  const std::vector<ReactionEntry> items = {
      {"id", {"👍"}, "a@x", "Anne", 1},     {"id", {"🎉"}, "b@x", std::nullopt, 2},
      {"id", {"👍"}, "c@x", " Cléo ", 3},   {"id", {"👍"}, "d@x", std::nullopt, 4},
      {"id", {"👍"}, "e@x", std::nullopt, 5}, {"id", {"👍", "🎉"}, "ME@x", std::nullopt, 6},
  };
  const auto rows = reaction_rows(items, "me@x", Lang::En);
  ASSERT_EQ(rows.size(), 2U);
  // The user comes first although he reacted last. Three names are shown, himself included, and
  // the remaining two (d, e) become "+2 others". Names are trimmed, and without one the part
  // before the @ is used.
  EXPECT_EQ(rows[0].summary, "👍 You, Anne, Cléo +2 others");
  EXPECT_EQ(rows[0].full, "👍 You, Anne, Cléo, d, e");
  EXPECT_TRUE(rows[0].mine);
  EXPECT_EQ(rows[1].summary, "🎉 You, b");
  // With an empty own address nobody is "You", so the three places go to Anne, Cléo and d. One
  // person is left over, which checks the singular wording.
  const auto de = reaction_rows({items[0], items[2], items[3], items[4]}, "", Lang::De);
  EXPECT_EQ(de[0].summary, "👍 Anne, Cléo, d +1 weitere Person");
  // Exactly three people fill the places, so no "+" part follows.
  const auto fr = reaction_rows({items[5], items[0], items[2]}, "me@x", Lang::Fr);
  EXPECT_EQ(fr[0].summary, "👍 Vous, Anne, Cléo");
}

TEST(ReactionRows, EqualGroupsKeepTheOrderOfTheirFirstReaction) {
  // Both groups have two reactions, so size cannot decide. The list starts with the group whose
  // first reaction is at 5, while the other began at 1 and must come first.
  const std::vector<ReactionEntry> items = {{"id", {"🎉"}, "a@x", std::nullopt, 5},
                                            {"id", {"👍"}, "b@x", std::nullopt, 1},
                                            {"id", {"🎉"}, "c@x", std::nullopt, 6},
                                            {"id", {"👍"}, "d@x", std::nullopt, 2}};
  const auto rows = reaction_rows(items, "", Lang::En);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].summary, "👍 b, d") << "sorted by time first";
  EXPECT_EQ(rows[1].summary, "🎉 a, c");
}

TEST(ReceiptStoreTest, KeysAreNormalisedAndAnotherAccountForgets) {
  ReceiptCacheState store;
  ReceiptSummary s;
  s.messageId = "<m1@x>";
  s.requested = true;
  // The summary and the two reactions write the same id in three ways or places; the lookups below
  // use the bare form and must find them all.
  store.store_account_receipts(
      "acc1", {s}, {{"<m1@x> ", {"👍"}, "b@x", std::nullopt, 1}, {"m1@x", {"🎉"}, "c@x", std::nullopt, 2}});
  ASSERT_NE(store.record("m1@x"), nullptr);
  EXPECT_EQ(store.reactions("m1@x").size(), 2U);
  EXPECT_EQ(store.record("m2@x"), nullptr);
  EXPECT_TRUE(store.reactions("m2@x").empty());
  store.acknowledge("m1@x");
  store.toggle_receipt_details("m1@x");
  store.store_account_receipts("acc1", {s}, {});
  EXPECT_TRUE(store.acknowledged("m1@x")) << "the same account keeps them";
  EXPECT_TRUE(store.unfolded("m1@x"));
  store.toggle_receipt_details("m1@x");
  EXPECT_FALSE(store.unfolded("m1@x"));
  // Unfolded again so that the change of account has something to forget; left folded, the last
  // check would pass without testing it.
  store.toggle_receipt_details("m1@x");
  store.store_account_receipts("acc2", {}, {});
  EXPECT_FALSE(store.acknowledged("m1@x"));
  EXPECT_FALSE(store.unfolded("m1@x"));
}

// The footer under the user's bubble: the pill while reports are known and
// a refusal was not put away, the mark only for a read message, the note
// only once unfolded and when there are lines, never the pencil.
TEST(ReceiptView, BubbleStatusFollowsWhatCameBack) {
  struct Case {
    const char* what;
    std::vector<DeliveryReport> reports;
    std::vector<ReadReceipt> reads;
    bool acknowledged, open;
    int count, state;
    bool mark, note;
  };
  // The state repeats the delivery kind, and the count is the number of reports. Acknowledging a
  // refusal brings both to 0 although its report is still there. "Only read" is open yet shows no
  // note, since it has no delivery lines.
  const std::vector<Case> cases = {
      {"nothing", {}, {}, false, true, 0, 0, false, false},
      {"delivered to two", {report("a@x", "delivered"), report("b@x", "delivered")}, {}, false, false, 2, 3, false, false},
      {"delivered, unfolded", {report("a@x", "delivered")}, {}, false, true, 1, 3, false, true},
      {"refused", {report("a@x", "failed", "5.1.1")}, {}, false, true, 1, 1, false, true},
      {"refused, put away", {report("a@x", "failed", "5.1.1")}, {}, true, true, 0, 0, false, false},
      {"delayed and read", {report("a@x", "delayed", "4.4.7")}, {{"a@x", "displayed", 5}}, false, false, 1, 2, true, false},
      {"only read", {}, {{"a@x", "displayed", 5}}, false, true, 0, 0, true, false},
      {"deleted unread", {}, {{"a@x", "deleted", 5}}, false, false, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiptSummary s;
    s.recipients = {"a@x", "b@x"};
    s.deliveries = c.reports;
    s.reads = c.reads;
    const auto v = build_receipt_view(&s, {}, c.acknowledged, mine(), Lang::En, at);
    // Whether the note is open is passed beside the view, because the view itself does not hold
    // it.
    const auto b = app::receipts::bubble_status_of(v, c.open);
    EXPECT_EQ(b.count, c.count);
    EXPECT_EQ(b.state, c.state);
    EXPECT_EQ(!b.mark.empty(), c.mark);
    EXPECT_EQ(b.show_note, c.note);
    // The note's text is filled even while folded, as for "delivered to two"; show_note alone
    // decides whether it appears.
    if (c.count > 0) {
      EXPECT_EQ(b.label, v.delivery_label);
      EXPECT_EQ(b.details, v.delivery_lines);
      EXPECT_EQ(b.note, v.delivery_lines);
    }
    if (c.mark) {
      EXPECT_EQ(b.mark, v.read_lines);
    }
  }
}

}  // namespace
}  // namespace kelv::test::receipts
