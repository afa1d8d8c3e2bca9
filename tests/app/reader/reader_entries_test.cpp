/*
 * Drives the reader's state directly, with no window, server or database. Opening a row makes a
 * single entry under a generation number; a conversation of the same generation can then replace
 * it, after which expansion is computed and the display list built from it. Body loads and renders
 * start from those entries, and their results find the way back by generation, folder and uid or
 * by request number. Time is passed in as an argument, so the width tests do not have to wait. The
 * helpers at the top build list items, conversations and an entry already rendered.
 */
#include "app/reader/reader_entries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelv::app::reader::ConversationMessage;
using kelv::app::reader::DisplayItem;
using kelv::app::ui::MessageLoadState;
using kelv::app::reader::MessageLocation;
using kelv::app::reader::ReaderRenderState;
using kelv::app::reader::RenderView;
using kelv::app::reader::RepeatFlagChange;
using kelv::app::reader::text_words_normalised;
using kelv::core::records::MailListItem;
using Instant = kelv::shim::Clock::Instant;
using std::chrono::milliseconds;

// The defaults describe a read message in INBOX from someone else. An empty kind leaves the field
// untouched, and all items share one thread id.
MailListItem item(std::uint32_t uid, bool seen = true, std::string kind = "", std::string from = "a@example.org",
                  std::string folder = "INBOX") {
  MailListItem m;
  m.uid = uid;
  m.folder = std::move(folder);
  m.seen = seen;
  m.fromAddr = std::move(from);
  if (!kind.empty()) m.kind = std::move(kind);
  m.threadId = "t1";
  return m;
}

// Without explicit locations the message gets one, its own folder, labels and uid, because the
// opened message is looked for among the locations.
ConversationMessage message(const MailListItem& m, std::vector<MessageLocation> locations = {}) {
  ConversationMessage c;
  c.item = m;
  c.locations = locations.empty() ? std::vector<MessageLocation>{{m.folder, m.labels, m.uid}} : std::move(locations);
  return c;
}

// Opens `opened` and rebuilds the reader with `conversation`, as the row
// selection does once the conversation arrives.
ReaderRenderState open_conversation(const MailListItem& opened, const std::vector<MailListItem>& conversation,
                                std::uint64_t generation = 7) {
  ReaderRenderState r;
  r.open_row_in_reader(generation, "acc", {"me@example.org"}, opened);
  std::vector<ConversationMessage> msgs;
  for (const auto& m : conversation) msgs.push_back(message(m));
  // This holds when the generation matches and the conversation has the opened message and at
  // least one more; otherwise the call returns false and the single entry stays.
  EXPECT_TRUE(r.open_conversation_in_reader(generation, msgs));
  // Expansion comes before the display list, since the list folds runs of entries that are
  // collapsed.
  r.compute_entry_expansion({"Sent", "Drafts"});
  r.refresh_display_list();
  return r;
}

// One flag per entry, in conversation order, for comparison with a case's expected list.
std::vector<bool> expanded(const ReaderRenderState& r) {
  std::vector<bool> out;
  for (const auto& e : r.entries()) out.push_back(e.shown_expanded());
  return out;
}

// A card is expanded when it is the opened one, when it is unread and no auto-reply, or when it is
// the last relevant one. Auto-replies are passed over in finding the last, except the opened one.
// With five messages, 1 opened and 3 unread, cards 1, 3 and 5 are expanded.
TEST(ReaderRenderState, ExpansionFollowsOpenedUnreadLastAndAutoReplies) {
  struct Case {
    const char* name;
    std::vector<MailListItem> conversation;
    std::uint32_t opened;
    std::vector<bool> expanded;
  };
  const std::vector<Case> cases = {
      {"only auto-replies around the opened one",
       {item(1, true, "autoreply"), item(2), item(3, true, "autoreply")},
       2,
       {false, true, false}},
      {"an auto-reply last makes the one before it the last relevant",
       {item(1), item(2), item(3), item(4, true, "autoreply")},
       1,
       {true, false, true, false}},
      {"an unread message in the middle opens, a read one stays closed",
       {item(1), item(2), item(3, false), item(4), item(5)},
       1,
       {true, false, true, false, true}},
      {"an unread auto-reply still stays a one-line card",
       {item(1), item(2, false, "autoreply")},
       1,
       {true, false}},
      {"an opened auto-reply last is itself the last relevant entry",
       {item(1), item(2), item(3, true, "autoreply")},
       3,
       {false, false, true}},
      {"an opened auto-reply last leaves an unread answer before it shown",
       {item(1), item(2, false), item(3, true, "autoreply")},
       3,
       {false, true, true}},
      {"an opened auto-reply among auto-replies only has no latest entry beside it",
       {item(1, true, "autoreply"), item(2, true, "autoreply")},
       2,
       {false, true}},
      {"an opened auto-reply before a real answer leaves that answer last",
       {item(1), item(2, true, "autoreply"), item(3)},
       2,
       {false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Uids in the cases run from 1 in list order, so uid n stands at index n - 1.
    auto r = open_conversation(c.conversation[c.opened - 1], c.conversation);
    EXPECT_EQ(expanded(r), c.expanded);
    // Only shown cards ask for their body.
    auto loads = r.begin_pending_body_loads();
    std::size_t shown = 0;
    for (bool b : c.expanded) shown += b ? 1 : 0;
    EXPECT_EQ(loads.size(), shown);
    // Starting the loads moves exactly the expanded entries to Requested; the collapsed ones keep
    // their former state.
    for (std::size_t i = 0; i < r.entries().size(); ++i)
      EXPECT_EQ(r.entries()[i].load_state == MessageLoadState::Requested, c.expanded[i]) << i;
  }
}

TEST(ReaderRenderState, FromMeNeedsOwnAddressAndASentOrDraftsCopy) {
  ReaderRenderState r;
  auto mine_in_inbox = item(1, true, "", " ME@example.org ");
  r.open_row_in_reader(1, "acc", {"me@example.org"}, mine_in_inbox);
  r.compute_entry_expansion({"Sent"});
  EXPECT_FALSE(r.entries()[0].from_me);
  // With no sent folder known, the address alone decides, so the same INBOX entry now counts as
  // the user's own.
  r.compute_entry_expansion({});
  EXPECT_TRUE(r.entries()[0].from_me);
  auto mine_in_sent = item(2, true, "", "me@example.org", "Sent");
  r.open_row_in_reader(2, "acc", {"me@example.org"}, mine_in_sent);
  r.compute_entry_expansion({"Sent"});
  EXPECT_TRUE(r.entries()[0].from_me);
}

TEST(ReaderRenderState, LongCollapsedRunsFoldButKeepFirstAndTwoBeforeEachShown) {
  std::vector<MailListItem> conv;
  for (std::uint32_t uid = 1; uid <= 10; ++uid) conv.push_back(item(uid));
  // The tenth message is both opened and last, so it is the one expanded card and indexes 0 to 8
  // form a collapsed run. Index 0 stays, 7 and 8 stay as the two before the shown card, and 1 to 6
  // become one item that has no entry of its own.
  auto r = open_conversation(conv[9], conv);
  const std::vector<DisplayItem> want = {
      {0, {}}, {std::nullopt, {1, 2, 3, 4, 5, 6}}, {7, {}}, {8, {}}, {9, {}}};
  EXPECT_EQ(r.display_list(), want);

  // Five collapsed between two shown cards stay one by one; collapsed cards
  // after the last shown one never fold.
  std::vector<MailListItem> conv2 = {item(1, false)};
  for (std::uint32_t uid = 2; uid <= 6; ++uid) conv2.push_back(item(uid));
  conv2.push_back(item(7, false));
  for (std::uint32_t uid = 8; uid <= 15; ++uid) conv2.push_back(item(uid, true, "autoreply"));
  auto r2 = open_conversation(conv2[0], conv2);
  ASSERT_EQ(r2.display_list().size(), conv2.size());
  for (const auto& d : r2.display_list()) EXPECT_TRUE(d.entry.has_value());

  r2.set_show_whole_conversation(true);
  // Showing the whole conversation turns folding off, so the rebuilt list has one item for each of
  // the ten entries.
  r.set_show_whole_conversation(true);
  r.refresh_display_list();
  EXPECT_EQ(r.display_list().size(), 10U);
}

// O for a shown entry, F for a folded one.
TEST(ReaderRowSlots, FoldsLongRunsBeforeAShownEntry) {
  using kelv::app::reader::Expansion;
  using kelv::app::reader::ReaderEntry;
  using kelv::app::reader::reader_row_slots;
  // Sets the override on each entry, so that folding is tested apart from the rules that normally
  // decide expansion.
  const auto entries = [](std::string_view pattern) {
    std::vector<ReaderEntry> out(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i)
      out[i].expanded_override = pattern[i] == 'O' ? Expansion::Expanded : Expansion::Collapsed;
    return out;
  };
  // Items for the entries from and to, both ends included, each standing alone.
  const auto singles = [](std::size_t from, std::size_t to) {
    std::vector<DisplayItem> out;
    for (std::size_t i = from; i <= to; ++i) out.push_back({i, {}});
    return out;
  };
  const auto join = [](std::vector<DisplayItem> a, const std::vector<DisplayItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* pattern;
    bool show_all;
    std::vector<DisplayItem> want;
  };
  // In OFFFFFFFO the run is 1 to 7; 6 and 7 stay before the shown 8, and the other five fold. In
  // FFFFFFFFO the run starts at 0, but the first entry is kept, so the same five fold. OFFFFFO
  // would leave three to fold and stays whole.
  const std::vector<Case> cases = {
      {"F", false, singles(0, 0)},
      {"OFFFFFFFO", true, singles(0, 8)},
      {"OFFFFFFFO", false, join(join({{0, {}}, {std::nullopt, {1, 2, 3, 4, 5}}}, singles(6, 7)), singles(8, 8))},
      {"FFFFFFFFO", false, join(join({{0, {}}, {std::nullopt, {1, 2, 3, 4, 5}}}, singles(6, 7)), singles(8, 8))},
      {"OFFFFFO", false, singles(0, 6)},
      {"FFFFFFFFF", false, singles(0, 8)},
      {"FO", false, singles(0, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(reader_row_slots(entries(c.pattern), c.show_all), c.want) << c.pattern;
}

TEST(ReaderRenderState, LoadedSenderShowsItsNameOrElseItsAddress) {
  struct Case {
    std::optional<std::string> name;
    const char* shown;
  };
  // A missing name, an empty one and one made only of white space, the no-break space included,
  // all fall back to the address.
  const Case cases[] = {{"Anna Berg", "Anna Berg"}, {std::nullopt, "anna@example.org"}, {"", "anna@example.org"},
                        {" \t\u00a0", "anna@example.org"}};
  for (const auto& c : cases) {
    ReaderRenderState r;
    r.open_row_in_reader(1, "acc", {}, item(1));
    r.set_entry_sender(0, c.name, "anna@example.org");
    EXPECT_EQ(r.entries()[0].summary.fromName, c.shown) << c.name.value_or("(none)");
    EXPECT_EQ(r.entries()[0].summary.fromAddr, "anna@example.org");
  }
}

// Both openings use the same folder and uid, so the generation, carried as view_token, is all that
// tells a late result from a current one.
TEST(ReaderRenderState, LateResultsOnlyReachTheirOwnGeneration) {
  ReaderRenderState r;
  r.open_row_in_reader(1, "acc", {}, item(10));
  auto first = r.begin_entry_body_load(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->view_token, 1U);
  EXPECT_EQ(first->account_id, "acc");
  // Another row opens before the first body came back.
  r.open_row_in_reader(2, "acc", {}, item(10));
  EXPECT_FALSE(r.find_entry_for_result(first->view_token, first->folder, first->uid));
  // The result is an index wrapped in an optional: 0 for the first entry, and nothing when the uid
  // is unknown.
  EXPECT_EQ(r.find_entry_for_result(2, "INBOX", 10), 0U);
  EXPECT_FALSE(r.find_entry_for_result(2, "INBOX", 11));
  // Asking for a body at an index past the end gives nothing, unlike the writes by index, which
  // stop the program.
  EXPECT_FALSE(r.begin_entry_body_load(5));
  // A conversation of an older opening changes nothing.
  EXPECT_FALSE(r.open_conversation_in_reader(1, {message(item(9)), message(item(10))}));
  EXPECT_EQ(r.entries().size(), 1U);
  r.reset_reader_entries();
  EXPECT_TRUE(r.entries().empty());
  EXPECT_FALSE(r.find_entry_for_result(2, "INBOX", 10));
}

// The rebuilt entry mixes two sources: id, folder, uid and loaded body stay from the opened card,
// while the subject comes from the conversation's newer copy.
TEST(ReaderRenderState, RebuildKeepsTheOpenedEntryFoundThroughAnotherLocation) {
  ReaderRenderState r;
  auto opened = item(5, true, "", "a@example.org", "Archive");
  r.open_row_in_reader(3, "acc", {}, opened);
  kelv::core::records::MailDetail detail;
  detail.bodyText = "kept";
  r.store_entry_detail(0, detail);
  const auto id = r.entries()[0].entry_id;
  // The conversation lists the copy in INBOX; the Archive copy is one of
  // its locations.
  // Marks made in the reader (read, starred) outlive a cache that has not
  // caught up with them yet.
  r.entry(0).summary.flagged = true;
  // Uid 77 in INBOX is unread here although the opened copy was read, so the two disagree on seen
  // as well as on flagged.
  auto listed = item(77, /*seen=*/false);
  listed.subject = "fresh";
  // The match is made through the second location, Archive with uid 5, since the listed item's own
  // folder and uid are different ones.
  auto m = message(listed, {{"INBOX", {}, 77}, {"Archive", {}, 5}});
  ASSERT_TRUE(r.open_conversation_in_reader(3, {message(item(1)), m}));
  ASSERT_EQ(r.entries().size(), 2U);
  const auto& e = r.entries()[1];
  EXPECT_TRUE(e.is_primary);
  EXPECT_EQ(e.entry_id, id);
  EXPECT_EQ(e.folder, "Archive");
  EXPECT_EQ(e.uid, 5U);
  EXPECT_EQ(e.summary.subject, "fresh");
  EXPECT_TRUE(e.summary.seen);
  EXPECT_TRUE(e.summary.flagged);
  EXPECT_EQ(e.detail->bodyText, "kept");
  // A message that joins with the conversation gets an id of its own, so work addressed to the
  // opened entry cannot land on it.
  EXPECT_NE(r.entries()[0].entry_id, id);
  EXPECT_FALSE(r.entries()[0].is_primary);
}

// A conversation that cannot replace the opened card leaves it alone, with
// its loaded body and its summary as the list gave it.
TEST(ReaderRenderState, RebuildLeavesTheEntryAloneForOneMessageOrOneWithoutIt) {
  struct Case {
    const char* what;
    std::vector<ConversationMessage> conversation;
  };
  // The two subjects tell the copies apart: "listed" must survive, and "from the cache" would mean
  // that the entry was replaced.
  auto renamed = item(5);
  renamed.subject = "from the cache";
  const Case cases[] = {
      {"the opened message alone", {message(renamed)}},
      {"the opened message missing", {message(item(1)), message(item(2))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderRenderState r;
    auto opened = item(5);
    opened.subject = "listed";
    r.open_row_in_reader(3, "acc", {}, opened);
    kelv::core::records::MailDetail detail;
    detail.bodyText = "kept";
    r.store_entry_detail(0, detail);
    EXPECT_FALSE(r.open_conversation_in_reader(3, c.conversation));
    ASSERT_EQ(r.entries().size(), 1U);
    EXPECT_EQ(r.entries()[0].summary.subject, "listed");
    EXPECT_EQ(r.entries()[0].detail->bodyText, "kept");
  }
}

// A message that lives only in a drafts folder is a reply being written:
// it gets no card of the conversation, unless it is the one opened or the
// drafts folders are not known yet.
TEST(ReaderRenderState, DraftsOnlyMessagesGetNoCard) {
  // The extra message is added as the third to two ordinary ones. Even when it is dropped two
  // remain, so the conversation still replaces the opened card.
  const auto draft = item(3, true, "", "me@example.org", "Drafts");
  const auto opened = item(1);
  struct Case {
    const char* what;
    ConversationMessage extra;
    std::vector<std::string> drafts_folders;
    MailListItem opened;
    std::vector<std::uint32_t> uids;
  };
  // A draft is left out only if each of its locations is in a known drafts folder. The copy in
  // Sent keeps uid 3, and so does an empty list of drafts folders.
  const Case cases[] = {
      {"a draft reply", message(draft), {"Drafts"}, opened, {1, 2}},
      {"in two drafts folders", message(draft, {{"Drafts", {}, 3}, {"Brouillons", {}, 8}}), {"Drafts", "Brouillons"},
       opened, {1, 2}},
      {"also in the sent folder", message(draft, {{"Drafts", {}, 3}, {"Sent", {}, 9}}), {"Drafts"}, opened, {1, 2, 3}},
      {"no drafts folder known", message(draft), {}, opened, {1, 2, 3}},
      {"the draft is the opened message", message(draft), {"Drafts"}, draft, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    ReaderRenderState r;
    r.open_row_in_reader(4, "acc", {"me@example.org"}, c.opened);
    ASSERT_TRUE(r.open_conversation_in_reader(4, {message(item(1)), message(item(2)), c.extra}, c.drafts_folders))
        << c.what;
    std::vector<std::uint32_t> uids;
    for (const auto& e : r.entries()) uids.push_back(e.uid);
    EXPECT_EQ(uids, c.uids) << c.what;
  }
}

// The conversation cut in two: the messages shown and, apart, the drafts
// that live nowhere but in a drafts folder, each list in the conversation's
// order.
TEST(ReaderRenderState, TheConversationsDraftsOnlyMessagesAreKeptApart) {
  // With no places given, message() fills in the Drafts location of the item itself.
  const auto in_drafts = [](std::uint32_t uid, std::vector<MessageLocation> places = {}) {
    return message(item(uid, true, "", "me@example.org", "Drafts"), std::move(places));
  };
  // The uids run 1, 3, 2, 5, 7, out of numeric order on purpose of the checks: lists sorted by uid
  // would not match where the conversation's order is expected.
  const std::vector<ConversationMessage> conversation = {
      message(item(1)),
      in_drafts(3),
      message(item(2)),
      in_drafts(5, {{"Drafts", {}, 5}, {"Brouillons", {}, 6}}),
      in_drafts(7, {{"Drafts", {}, 7}, {"Sent", {}, 17}}),
  };
  struct Case {
    const char* what;
    std::string folder;
    std::uint32_t uid;
    std::vector<std::string> drafts_folders;
    std::vector<std::uint32_t> shown, apart;
  };
  // Message 5 lies in Drafts and Brouillons. With only Drafts known, its other copy counts as a
  // place outside the drafts, so it is shown. It is also shown when Brouillons with uid 6 is
  // opened, because that is one of its locations.
  const Case cases[] = {
      {"opened in the inbox", "INBOX", 1, {"Drafts", "Brouillons"}, {1, 2, 7}, {3, 5}},
      {"one drafts folder known", "INBOX", 1, {"Drafts"}, {1, 2, 5, 7}, {3}},
      {"a draft opened stays shown", "Brouillons", 6, {"Drafts", "Brouillons"}, {1, 2, 5, 7}, {3}},
      {"no drafts folder known", "INBOX", 1, {}, {1, 3, 2, 5, 7}, {}},
  };
  for (const auto& c : cases) {
    const auto split = kelv::app::reader::split_conversation_drafts(conversation, c.folder, c.uid, c.drafts_folders);
    std::vector<std::uint32_t> shown, apart;
    for (const auto& m : split.shown) shown.push_back(m.item.uid);
    for (const auto& m : split.drafts_only) apart.push_back(m.item.uid);
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(apart, c.apart) << c.what;
  }
}

// The receiving half ends with this function. The tests need a sender that exists and can be
// compared by pointer, not one that is listened to.
RenderView view() {
  auto [tx, rx] = kelv::shim::make_channel<kelv::mailview::render::MailViewRequest>();
  (void)rx;
  return std::make_shared<kelv::shim::Sender<kelv::mailview::render::MailViewRequest>>(std::move(tx));
}

// One rendered entry at width 300, scale 1, as after a render start.
ReaderRenderState rendered(float width = 300) {
  ReaderRenderState r;
  r.open_row_in_reader(1, "acc", {}, item(1));
  // The width has to be set before begin_render, which derives sent_width from it.
  r.entry(0).view_width = width;
  r.attach_render_view(0, view());
  // 41 is the request number; a later begin_render with another number makes it outdated.
  r.begin_render(0, 41, 1.0F);
  return r;
}

// A new width must stay for more than 100 ms: a change seen at 0 is held back at 100 and sent at
// 101. Another width restarts the wait, so 420 first seen at 180 goes out at 281. Returning to the
// sent width, or falling below 50, drops the change.
TEST(ReaderRenderState, WidthChangesSettleOnceAfterAHundredMilliseconds) {
  struct Step {
    int at_ms;
    float width;
    bool settles;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a change is sent once it stayed for more than 100 ms",
       {{0, 400, false}, {16, 400, false}, {100, 400, false}, {101, 400, true}, {200, 400, false}}},
      {"a width that keeps changing never settles",
       {{0, 400, false}, {90, 410, false}, {180, 420, false}, {281, 420, true}}},
      {"back to the sent width clears the change",
       {{0, 400, false}, {50, 300, false}, {200, 400, false}, {290, 400, false}, {301, 400, true}}},
      {"exactly 50 is accepted", {{0, 50, false}, {101, 50, true}}},
      {"below 50 clears the change", {{0, 400, false}, {50, 49.9F, false}, {200, 49.9F, false}, {250, 400, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a sent width of 300, which is why the step to 300 counts as a return
    // and not as a change.
    auto r = rendered();
    for (const auto& s : c.steps) {
      r.entry(0).view_width = s.width;
      auto out = r.collect_settled_view_widths(1.0F, Instant{} + milliseconds(s.at_ms));
      ASSERT_EQ(out.size(), s.settles ? 1U : 0U) << s.at_ms;
      if (s.settles) {
        EXPECT_EQ(out[0].width, s.width);
      }
    }
  }
}

// Ticks are 15 ms apart. The last change comes at tick 19, at 285 ms, with 300 + 19 * 7 = 433. At
// tick 25 it is 90 ms old, at tick 26 it is 105 ms old and is sent. The remaining ticks would
// reveal a second resize.
TEST(ReaderRenderState, TwentyWidthChangesInADragGiveOneResize) {
  auto r = rendered();
  int sent = 0;
  float last = 0;
  for (int tick = 0; tick < 40; ++tick) {
    if (tick < 20) r.entry(0).view_width = 300.0F + static_cast<float>(tick) * 7;
    for (const auto& s : r.collect_settled_view_widths(1.0F, Instant{} + milliseconds(tick * 15))) {
      ++sent;
      last = s.width;
    }
  }
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(last, 300.0F + 19 * 7);
}

TEST(ReaderRenderState, ScaleChangeAndInactiveEntries) {
  // A changed scale alone resizes once the width is usable.
  auto r = rendered();
  // The first call merely starts the wait; a new scale has to last as long as a new width does.
  EXPECT_TRUE(r.collect_settled_view_widths(2.0F, Instant{}).empty());
  auto out = r.collect_settled_view_widths(2.0F, Instant{} + milliseconds(150));
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].scale, 2.0F);

  // Never rendered: skipped, whatever it holds.
  ReaderRenderState idle;
  idle.open_row_in_reader(1, "acc", {}, item(1));
  idle.entry(0).view_width = 500;
  idle.attach_render_view(0, view());
  EXPECT_TRUE(idle.collect_settled_view_widths(1.0F, Instant{}).empty());
  EXPECT_TRUE(idle.collect_settled_view_widths(1.0F, Instant{} + milliseconds(500)).empty());
  // The region is kept for the next render start but not sent.
  EXPECT_FALSE(idle.set_view_region(0, 120, 600));
  // Starting a render picks up the region stored above. From then on the entry counts as rendered,
  // so the next set_view_region returns true, meaning there is something to send.
  auto start = idle.begin_render(0, 3, 1.0F);
  EXPECT_EQ(start.view_offset, 120);
  EXPECT_EQ(start.view_height, 600);
  EXPECT_TRUE(idle.set_view_region(0, 0, 600));
}

// The floor of 100 also stands in for values that are not finite, infinity as well as NaN. Exactly
// 100 and anything finite above it pass unchanged.
TEST(ReaderRenderState, FirstRenderWidthIsRaisedToAHundredWhenSmallOrNotANumber) {
  struct Case {
    float view_width;
    float sent;
  };
  const Case cases[] = {
      {40, 100},
      {0, 100},
      {-12, 100},
      {std::numeric_limits<float>::quiet_NaN(), 100},
      {std::numeric_limits<float>::infinity(), 100},
      {100, 100},
      {320.5F, 320.5F},
  };
  for (const auto& c : cases) {
    auto r = rendered(c.view_width);
    EXPECT_EQ(r.entries()[0].sent_width, c.sent) << c.view_width;
  }
}

// The two limits meet here: 80 is below the floor of the first render and goes out as 100. It then
// differs from the sent width and is at least 50, so after 101 ms a resize to the real 80 follows.
TEST(ReaderRenderState, FirstRenderIsAtLeastAHundredAndLaterResizesGoToFifty) {
  auto r = rendered(80);
  EXPECT_EQ(r.entries()[0].sent_width, 100);
  EXPECT_TRUE(r.collect_settled_view_widths(1.0F, Instant{}).empty());
  auto out = r.collect_settled_view_widths(1.0F, Instant{} + milliseconds(101));
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].width, 80);
}

TEST(ReaderRenderState, OnlyTheLatestRequestStoresItsPage) {
  auto r = rendered();
  const auto id = r.entries()[0].entry_id;
  EXPECT_EQ(r.find_by_entry_id(id), 0U);
  EXPECT_FALSE(r.find_by_entry_id(id + 100));
  // The second start replaces request 41, so a page that still arrives for 41 can be recognised as
  // outdated before it is stored.
  r.begin_render(0, 42, 1.0F);
  EXPECT_FALSE(r.is_current_request(0, 41));
  EXPECT_TRUE(r.is_current_request(0, 42));
  // The pixels are left unset because only the size is compared. It also shows that page_height is
  // kept as given, 900, and not taken from the image, which is 3 high.
  QImage img(4, 3, QImage::Format_ARGB32);
  r.store_rendered_page(0, 900, 300, img);
  EXPECT_EQ(r.entries()[0].page.size(), QSize(4, 3));
  EXPECT_EQ(r.entries()[0].page_height, 900);
  r.clear_rendered_page(0);
  EXPECT_TRUE(r.entries()[0].page.isNull());
  EXPECT_EQ(r.entries()[0].page_height, 0);
}

// A signature that comes again in a later shown message folds on the
// earlier ones; its latest occurrence, and one met once, stay shown.
// Folded messages, blocks that are blank or not read yet do not count; a
// fold the user chose is left as it is but its signature still counts.
TEST(ReaderRenderState, RepeatedSignaturesFoldOnTheEarlierMessages) {
  // What one message brings to the check: whether it is shown, the signature text if read, and the
  // fold state it has before the check.
  struct Entry {
    bool unread;  // unread messages are shown expanded, the opened (last) one always
    std::optional<std::string> block;
    bool shown = false;
    bool chosen = false;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<RepeatFlagChange> changes;
  };
  // Changes come from the last entry to the first, and repeated = false means shown. In the first
  // case both Claire blocks are equal once case and spaces are evened out; Bob and the later
  // Claire are to be shown. Index 0 is hidden already, so it yields no change.
  const std::vector<Case> cases = {
      {"each signature shown once, under its latest message",
       {{true, "Claire\nSales"}, {true, "  claire   SALES "}, {false, "Bob"}},
       {{2, false}, {1, false}}},
      {"a folded message does not count",
       {{false, "Claire"}, {true, "Claire"}, {false, std::nullopt}},
       {{1, false}}},
      {"blank or unread blocks count as none",
       {{true, " \n\t"}, {true, std::nullopt}, {false, ""}},
       {}},
      {"a chosen fold stays and still counts",
       {{true, "Claire", true}, {true, "claire", false, true}, {false, std::nullopt}},
       {{0, true}}},
      {"a repetition shown gets folded, the latest folded gets shown",
       {{true, "Claire", true}, {false, "Claire"}},
       {{1, false}, {0, true}}},
      {"folds as decided change nothing",
       {{true, "Claire"}, {true, "Bob", true}, {false, "Claire", true}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MailListItem> conversation;
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      conversation.push_back(item(static_cast<std::uint32_t>(i + 1), !c.entries[i].unread));
    // The last message is the opened one, so it is expanded even where the case marks it as read.
    auto r = open_conversation(conversation.back(), conversation);
    // Signature fields are set after opening, because the entries they belong to are built there.
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      auto& e = r.entry(i);
      e.signature_block = c.entries[i].block;
      e.signature_shown = c.entries[i].shown;
      e.signature_fold_chosen = c.entries[i].chosen;
    }
    const auto changes = r.collect_repeat_flag_changes();
    EXPECT_EQ(changes, c.changes);
    // No render view is attached in these cases, so storing a flag returns nothing to notify. The
    // second collection then shows that the stored flags agree with what the rule asks for.
    for (const auto& change : changes) EXPECT_FALSE(r.set_repeat_flag(change.index, change.repeated));
    EXPECT_TRUE(r.collect_repeat_flag_changes().empty()) << "once stored, nothing is left to change";
  }
}

// Storing a fold gives the render thread that paints the entry, when it
// has one, to be told of it.
TEST(ReaderRenderState, ARepeatFlagIsStoredAndNamesTheRenderThread) {
  // Entry 0 has no render view and entry 1 gets one below, so both kinds of return value are
  // covered.
  auto r = open_conversation(item(2), {item(1, false), item(2)});
  EXPECT_FALSE(r.set_repeat_flag(0, true));
  EXPECT_FALSE(r.entries()[0].signature_shown);
  const auto v = view();
  r.attach_render_view(1, v);
  // The flag says "repeated" while the entry keeps "shown", so passing false turns signature_shown
  // on.
  const auto told = r.set_repeat_flag(1, false);
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, v);
  EXPECT_TRUE(r.entries()[1].signature_shown);
}

// With one entry, index 1 is the first bad one. EXPECT_DEATH runs each call in a child process and
// looks for "index" in its error output, so r itself stays usable between the checks.
TEST(ReaderEntriesDeath, IndexAddressedWritesStopOnABadIndex) {
  ReaderRenderState r;
  r.open_row_in_reader(1, "acc", {}, item(1));
  EXPECT_DEATH(r.store_entry_detail(3, {}), "index");
  EXPECT_DEATH(r.set_entry_sender(1, "n", "a"), "index");
  EXPECT_DEATH(r.set_repeat_flag(2, true), "index");
}

// Words are put in lower case and joined by single spaces, with none at the ends. This goes beyond
// ASCII: É becomes é, and the no-break and ideographic spaces separate words too. Input that is
// all white space gives an empty string.
TEST(ReaderText, WordsNormalised) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Hello   WORLD  ", "hello world"},
      {"\tÉté\u00a0\nÀ  Paris\u3000", "été à paris"},
      {"Straße", "straße"},
      {"one", "one"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text_words_normalised(in), out) << in;
}

}  // namespace
