// The message list's logic without a window: row records, conversation
// grouping and muted ordering, the visible rows' filters, the row keys and
// the selection rules.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <set>

#include "app/helpers/list_filters.h"
#include "app/helpers/names.h"
#include "app/list/after_remove.h"
#include "app/list/conversation_heads.h"
#include "app/list/conversations.h"
#include "app/common/folder_rows.h"
#include "app/list/list_source.h"
#include "app/list/list_state.h"
#include "app/list/row_builder.h"
#include "app/list/search_groups.h"
#include "shim/runtime.h"

namespace kelv::app::list {
namespace {

using core::records::MailListItem;
using core::records::Account;

// One fixed clock is passed to each function that takes a time, so the expiry and date results do
// not depend on when the tests run.
constexpr std::int64_t kNow = 1'750'000'000;

// Builds a read message whose date is kNow minus its UID, so a lower UID is newer: item(1) is one
// unit newer than item(2). Tests that list UIDs in rising order are therefore already newest
// first. Tests that need the opposite direction overwrite receivedAt. Because seen is true, an
// unread message must be asked for explicitly.
MailListItem item(std::uint32_t uid, std::string folder = "INBOX") {
  MailListItem m;
  m.uid = uid;
  m.folder = std::move(folder);
  m.receivedAt = kNow - uid;
  m.seen = true;
  return m;
}

// Covers how one message becomes a row: the sender text, the avatar colour, the importance rule,
// the expiry boundary and the plain flags. The colour depends on the sender text, so the same text
// has to give the same colour whichever field it came from.
TEST(RowBuilder, SenderColourImportanceAndExpiry) {
  struct Case {
    const char* what;
    std::optional<std::string> name, addr;
    const char* sender;
    // A null colour means that the case does not check the colour.
    const char* colour;
  } cases[] = {
      {"blank name falls back to the address", "  ", "zoe@example.org", "zoe@example.org", nullptr},
      {"no sender hashes \"?\"", std::nullopt, std::nullopt, "", "#047857"},
      {"the single letter a", std::nullopt, "a", "a", "#4f46e5"},
      {"a name is kept as it is", " Zoé ", "zoe@example.org", " Zoé ", nullptr},
  };
  for (const auto& c : cases) {
    MailListItem m = item(1);
    m.fromName = c.name;
    m.fromAddr = c.addr;
    const auto row = build_message_row(m, 1, kNow);
    EXPECT_EQ(row.sender.toStdString(), c.sender) << c.what;
    // The guard is needed because comparing a std::string with a null char pointer is undefined
    // behaviour, and two of the cases leave the colour null.
    if (c.colour) {
      EXPECT_EQ(row.avatar_color.name().toStdString(), c.colour) << c.what;
    }
  }
  // The colour of a blank-named sender comes from the address.
  MailListItem blank = item(1);
  // The name is two spaces and the address is "a", so the expected colour is the one that the case
  // without a name gives for "a". Hashing the blank name instead would give another input and
  // usually another colour.
  blank.fromName = "  ";
  blank.fromAddr = "a";
  EXPECT_EQ(build_message_row(blank, 1, kNow).avatar_color.name(), QStringLiteral("#4f46e5"));

  // Importance needs the priority "high", and the categories newsletters and promotions cancel it.
  // The category social does not, and neither does a missing category. A normal or missing
  // priority is not important.
  struct Importance {
    std::optional<std::string> priority, category;
    bool important;
  } importance[] = {{"high", std::nullopt, true},      {"high", "newsletters", false}, {"high", "social", true},
                    {"high", "promotions", false},     {"normal", std::nullopt, false}, {std::nullopt, std::nullopt, false}};
  for (const auto& c : importance) {
    MailListItem m = item(1);
    m.priority = c.priority;
    m.category = c.category;
    EXPECT_EQ(item_is_important(m), c.important) << c.priority.value_or("-") << "/" << c.category.value_or("-");
  }

  MailListItem e = item(1);
  // The boundary is inclusive: an expiry equal to the current time has passed, while one unit
  // later has not.
  e.expires = kNow;
  EXPECT_TRUE(build_message_row(e, 1, kNow).expired);
  e.expires = kNow + 1;
  EXPECT_FALSE(item_is_expired(e, kNow));
  // Zero stands for no expiry. A bare comparison would find 0 below kNow and call the message
  // expired, so zero has to be singled out before the times are compared.
  e.expires = 0;
  EXPECT_FALSE(item_is_expired(e, kNow));
  EXPECT_FALSE(item_is_expired(e, -5));

  MailListItem flags = item(1);
  flags.seen = false;
  flags.flagged = true;
  flags.answered = true;
  flags.hasAttachments = true;
  // A subject of three spaces must arrive as an empty string, because the view tests for emptiness
  // before it puts in its own text. The forwarded flag is left alone above and so has to stay
  // false while its four neighbours are set.
  flags.subject = "   ";
  const auto row = build_message_row(flags, 1, kNow);
  EXPECT_TRUE(row.unread && row.starred && row.answered && row.has_attachments);
  EXPECT_FALSE(row.forwarded);
  EXPECT_TRUE(row.subject.isEmpty()) << "a blank subject is left to the view's fallback";
}

// Builds the input of the grouping functions directly, without a list. The thread size is 3 for
// each key whatever the test lists, so a group that reports 3 took the stored size and did not
// count its members. A thread of nullopt or an empty string means that the message belongs to no
// conversation.
ConversationKey input(std::string account, std::string key, std::optional<std::string> thread, bool seen = true,
                  std::int64_t received = 0) {
  ConversationKey in;
  in.account = std::move(account);
  in.key = std::move(key);
  in.thread_id = std::move(thread);
  in.seen = seen;
  in.received = received;
  in.thread_size = 3;
  return in;
}

// Grouping walks the inputs once in list order. A group takes its place from its first member, and
// later members join it there. Grouping is by account and thread id together, so t1 of account a
// and t1 of account b stay apart. The six inputs give five groups, because only k0 and k2 share
// both.
TEST(Conversations, GroupsByAccountAndThreadInListOrder) {
  const std::vector<ConversationKey> inputs = {
      input("a", "k0", "t1"), input("a", "k1", "t2"), input("a", "k2", "t1", false),
      input("a", "k3", ""),   input("a", "k4", ""),   input("b", "k5", "t1"),
  };
  const auto groups = group_conversations(inputs);
  ASSERT_EQ(groups.size(), 5u);
  // The values are the member indices, the index of the head, the thread size and the unread flag.
  // k0 and k2 form the group, k0 leads as the first one listed, and the group is unread because k2
  // is, although its head has been read.
  EXPECT_EQ(groups[0], (ConversationGroup{{0, 2}, 0, 3, true}));
  EXPECT_EQ(groups[1], (ConversationGroup{{1}, 1, 3, false}));
  EXPECT_EQ(groups[2].memberIndices, std::vector<std::size_t>{3}) << "an empty thread id stands alone";
  EXPECT_EQ(groups[3].memberIndices, std::vector<std::size_t>{4});
  EXPECT_EQ(groups[4].memberIndices, std::vector<std::size_t>{5}) << "the same thread id of another account";
  // The flat form gives one group for each input and keeps the indices equal to the input
  // positions. Its size is 0, not the stored 3, so a row built from it shows no conversation
  // count. The unread flag still comes from the message itself.
  const auto flat = flat_groups(inputs);
  ASSERT_EQ(flat.size(), inputs.size());
  EXPECT_EQ(flat[2], (ConversationGroup{{2}, 2, 0, true}));

  // Two unread messages of t1 count once, and t2 has been read, so the figure is 1 and not 2.
  std::vector<ConversationKey> unread = {input("a", "k0", "t1", false), input("a", "k1", "t1", false),
                                     input("a", "k2", "t2", true)};
  EXPECT_EQ(count_unread_conversations(unread), 1u);
}

TEST(Conversations, NormalisedIdsAndLabels) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"<a@b>", "a@b"}, {"  <<a@b>>  ", "a@b"}, {"a@b", "a@b"}, {"<>", ""}, {"   ", ""}};
  // White space and angle brackets are taken off both ends, repeated brackets included, so that
  // ids from different headers compare equal. An input with nothing between the brackets becomes
  // the empty string, which callers can treat as no id.
  for (const auto& c : cases) EXPECT_EQ(normalise_message_id(c.in), c.out) << c.in;
  // The labels of the members are merged into one list without duplicates and in byte order. "a"
  // comes before "ab" because a prefix sorts first.
  EXPECT_EQ(conversation_labels({{"work", "b"}, {"a", "work"}, {"b"}}), (std::vector<std::string>{"a", "b", "work"}));
  EXPECT_EQ(conversation_labels({{"ab", "a"}}), (std::vector<std::string>{"a", "ab"}));
}

TEST(Conversations, ParticipantsText) {
  const std::vector<std::string> own = {" Moi@Example.org "};
  struct Case {
    const char* what;
    std::vector<Sender> senders;
    // No text means that there is no group to name, and the row then keeps its own sender.
    std::optional<std::string> text;
  } cases[] = {
      {"names and self", {{"Anne Martin", "anne@x"}, {"Bob", "bob@x"}, {"Me Myself", "moi@example.org"}}, "Anne, Bob, moi"},
      {"four give an ellipsis", {{"A", "a@x"}, {"B", "b@x"}, {"C", "c@x"}, {"D", "d@x"}}, "A \u2026 C, D"},
      {"one distinct sender", {{"Anne", "anne@x"}, {"Anne", "anne@y"}}, std::nullopt},
      {"address before @", {{"  ", "zoe@x"}, {std::nullopt, "@x"}, {"Bob", "bob@x"}}, "zoe, Bob"},
      {"nothing to name", {{std::nullopt, std::nullopt}, {"Bob", "bob@x"}}, std::nullopt},
      {"a name ends at any white space",
       {{"Anne\u00a0Martin", "anne@x"}, {"Bob\rLee", "bob@x"}, {"Zo\u00e9\u2003Roy", "zoe@x"}},
       "Anne, Bob, Zo\u00e9"},
  };
  // Each sender is shortened to the first word of the name, or to the part before the @ when the
  // name is blank. Senders with the same shown name count once, so Anne at two addresses gives no
  // text. With four names the first and the last two remain: A, then the ellipsis, C and D. A
  // sender with neither part, such as "@x", is skipped.
  for (const auto& c : cases) EXPECT_EQ(participants_label(c.senders, own, "moi"), c.text) << c.what;
  // With no self text the user drops out, which leaves B alone. One name is not a group, so the
  // result is empty rather than "B".
  EXPECT_EQ(participants_label({{"A", "moi@example.org"}, {"B", "b@x"}}, own, ""), std::nullopt)
      << "an empty self text leaves the user out";
}

TEST(Conversations, MutedGroupsStayAtTheirMutingDate) {
  // Leads at 100, 95 (muted; its newer mail arrived after the muting), 80
  // and 45; the muted conversation's root came at 50.
  std::vector<ConversationKey> inputs = {
      input("a", "k0", "t0", true, 100), input("a", "k1", "tm", true, 95), input("a", "k2", "t2", true, 80),
      input("a", "k3", "tm", true, 50),  input("a", "k4", "t4", true, 45),
  };
  // The id carries spaces and brackets while the muted set holds the bare "root@x", so the match
  // depends on normalising the id first.
  inputs[3].message_id = "  <root@x>";
  // The newer member only refers to the muted id and does not carry it as its own. That difference
  // decides the case without a muting time further down, where 50 must win over 95.
  inputs[1].references = {"<root@x>"};
  const std::set<std::string, std::less<>> muted = {"root@x"};
  auto groups = group_conversations(inputs);
  // Muted at 60: the newest member received at or before 60 is 50.
  auto ordered = order_muted_conversations(groups, inputs, muted, {{"root@x", 60}});
  // The head index names the leading member by its place in the inputs. Group 1 is still led by
  // k1, dated 95, wherever it is sorted: only its position changes, not the message that
  // represents it.
  std::vector<std::size_t> leads;
  for (const auto& g : ordered) leads.push_back(g.headIndex);
  // Its sorting date is 50, so the muted group falls between the leads at 80 and 45. Sorted by its
  // newest mail at 95 it would have stayed second, and each new reply would push a muted
  // conversation up again.
  EXPECT_EQ(leads, (std::vector<std::size_t>{0, 2, 1, 4}));
  // Muted before every message: its date is the muting time itself.
  ordered = order_muted_conversations(groups, inputs, muted, {{"root@x", 40}});
  leads.clear();
  for (const auto& g : ordered) leads.push_back(g.headIndex);
  // With the muting at 40 no member is old enough: the earliest came at 50. The date 40 itself
  // then puts the group below the lead at 45.
  EXPECT_EQ(leads, (std::vector<std::size_t>{0, 2, 4, 1}));
  // No muting time: the newest member whose own id is muted (50).
  ordered = order_muted_conversations(groups, inputs, muted, {});
  EXPECT_EQ(ordered[2].headIndex, 1u);
  // An empty muted set leaves everything, whatever the times say.
  EXPECT_EQ(order_muted_conversations(groups, inputs, {}, {{"root@x", 1}}), groups);
}

ListEntry entry(std::string account, MailListItem m) { return ListEntry{std::move(account), std::move(m)}; }

// A conversation's key names its account only in the view of several
// accounts; the message key names it in both views.
TEST(ListState, ConversationKeysNameTheAccountOnlyInTheCombinedView) {
  MailListItem m = item(4);
  // The parent appears both as the answered message and among the references. The expected list
  // keeps both mentions, with the answered one first, so a reader of these records must cope with
  // duplicates.
  m.inReplyTo = "<parent@x>";
  m.references = {"<root@x>", "<parent@x>"};
  for (const bool unified : {false, true}) {
    ListState s;
    s.unified = unified;
    s.replace_entries({entry("acct", m)}, kNow);
    const auto keys = s.conversation_key_records();
    ASSERT_EQ(keys.size(), 1u);
    // Leaving the account empty in the view of one account is deliberate, whereas the key below
    // names it in both views. Code that needs the account of a message must therefore not rely on
    // this field there.
    EXPECT_EQ(keys[0].account, unified ? "acct" : "") << unified;
    EXPECT_EQ(keys[0].key, *s.row_key(0)) << unified;
    // The separator is appended as a character, because a string built from a literal with an
    // embedded zero byte would end before that byte. Testing for "acct" alone would also accept a
    // longer account name that begins with it.
    EXPECT_TRUE(keys[0].key.starts_with(std::string("acct") + '\0')) << unified;
    EXPECT_EQ(keys[0].references, (std::vector<std::string>{"<parent@x>", "<root@x>", "<parent@x>"})) << unified;
  }
}

// The switch looks at the messages of a row and decides in which direction it works. A message
// belongs to a muted conversation through its own id or through an id it refers to. Only when that
// holds for each message that has an id does the switch offer to unmute.
TEST(Conversations, TheMuteSwitchFollowsTheConversationARowIsMutedBy) {
  const std::set<std::string, std::less<>> muted = {"root@x", "old@x"};
  struct Case {
    const char* what;
    std::vector<ThreadIds> messages;
    // any_id tells whether there is an id to mute by at all. Without one the switch can do
    // nothing, even when a reference points to a muted message, as the first case shows.
    bool any_id, all_muted;
    std::vector<std::string> ids;
  } cases[] = {
      {"no Message-ID at all", {{std::nullopt, {"<root@x>"}}}, false, false, {}},
      {"nothing muted: mute their own ids", {{"<a@x>", {}}, {" <b@x> ", {"<a@x>"}}}, true, false, {"a@x", "b@x"}},
      {"a reply muted through the message it answers: unmute that one",
       {{"<root@x>", {}}, {"<reply@x>", {"<root@x>"}}},
       true,
       true,
       {"root@x"}},
      {"every muted id it belongs through, once", {{"<reply@x>", {"<old@x>", "<root@x>", "<old@x>"}}}, true, true,
       {"old@x", "root@x"}},
      {"one outside the muted conversation: mute all", {{"<root@x>", {}}, {"<c@x>", {}}}, true, false,
       {"root@x", "c@x"}},
      {"a message without an id does not count", {{std::nullopt, {}}, {"<root@x>", {}}}, true, true, {"root@x"}},
  };
  for (const auto& c : cases) {
    // The ids change their meaning with all_muted. When it is true they are the muted ids to take
    // off: reply@x was never muted itself, so root@x is returned. When it is false they are the
    // messages' own ids to put on, and root@x appears again beside c@x although it is muted
    // already.
    const MuteChoice got = mute_choice(c.messages, muted);
    EXPECT_EQ(got.any_id, c.any_id) << c.what;
    EXPECT_EQ(got.all_muted, c.all_muted) << c.what;
    EXPECT_EQ(got.ids, c.ids) << c.what;
  }
}

// Putting a label on keeps the list sorted and without duplicates, while taking one off removes
// each copy and leaves the order of the rest as it came. Both work on entries found by row key.
TEST(ListState, LabelsPutOnAndTakenOffByRowKey) {
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    bool on;
    const char* label;
    std::vector<std::string> after;
  } cases[] = {
      {"added in byte order", {"b"}, true, "a", {"a", "b"}},
      {"a prefix sorts first", {"work-x"}, true, "work", {"work", "work-x"}},
      {"labels that came unsorted are sorted", {"c", "a"}, true, "b", {"a", "b", "c"}},
      {"a label already there is not added twice", {"a", "b"}, true, "a", {"a", "b"}},
      {"every copy is taken off", {"a", "x", "b", "x"}, false, "x", {"a", "b"}},
      {"taking off a label it lacks keeps the order", {"c", "a"}, false, "z", {"c", "a"}},
  };
  for (const auto& c : cases) {
    ListState s;
    s.conversations = false;
    MailListItem m = item(7);
    m.labels = c.labels;
    // The second message starts with the same labels, so a change that reached more than the given
    // key would show up in it.
    MailListItem other = item(8);
    other.labels = c.labels;
    s.replace_entries({entry("a", m), entry("a", other)}, kNow);
    s.set_label_for_keys({helpers::message_row_key("a", "INBOX", 7)}, c.label, c.on, kNow);
    EXPECT_EQ(s.entries()[0].item.labels, c.after) << c.what;
    EXPECT_EQ(s.entries()[1].item.labels, c.labels) << c.what << ": another row changed";
  }
}

TEST(ListState, ACheckedRowShownMutedCountsAsMutedInTheBatchBar) {
  // The conversation was muted by its first message; the reply came later.
  ListState s;
  // The set holds bare ids without angle brackets, which is the form that the messages' own ids
  // are normalised to before they are compared.
  s.muted_ids = {"root@x"};
  MailListItem root = item(1), reply = item(2);
  root.messageId = "<root@x>";
  reply.messageId = "<reply@x>";
  reply.inReplyTo = "<root@x>";
  root.threadId = reply.threadId = "t1";
  // The reply is listed first and has no muted id of its own. The row counts as muted only because
  // the members and their references are looked at, and not just the head's id.
  s.replace_entries({entry("a", reply), entry("a", root)}, kNow);
  ASSERT_EQ(s.visible_count(), 1u);
  ASSERT_TRUE(s.build_message_list_rows(0, 1, kNow).muted);
  s.toggle_or_extend_checked(0, false);
  EXPECT_TRUE(s.check_summary().all_muted);
  // Outside the conversation view the reply is a row of its own.
  s.conversations = false;
  // Changing the conversations switch does not rebuild the rows, so they are computed again first.
  // The check made on the conversation row is then cleared, so that the summary speaks of the
  // reply alone.
  s.compute_visible_rows(kNow);
  s.clear_checks();
  // The row is looked up by key because turning the conversations off changes which position
  // belongs to which message. Here the root has become a row of its own beside the reply.
  const int reply_row = *s.row_of_key(helpers::message_row_key("a", "INBOX", 2));
  s.toggle_or_extend_checked(reply_row, false);
  EXPECT_TRUE(s.check_summary().all_muted);
  EXPECT_TRUE(s.build_message_list_rows(reply_row, 1, kNow).muted) << "the row shows what the batch bar counts";
}

// A message is identified by account, folder and UID together, since a mail server numbers each
// folder on its own. The keys, the duplicate check of a further page and the merging of several
// accounts all have to use the three parts.
TEST(ListState, RowKeysAndDuplicatesUseAccountFolderAndUid) {
  ListState s;
  s.conversations = false;
  s.replace_entries({entry("a1", item(42)), entry("a1", item(42, "Archive")), entry("a2", item(42)),
                     entry("a1", item(42))},
                    kNow);
  // Of the four entries the last repeats the first in all three parts and is dropped, which leaves
  // three.
  ASSERT_EQ(s.visible_count(), 3u) << "the same UID in another folder or account is another message";
  EXPECT_EQ(s.row_key(0), helpers::message_row_key("a1", "INBOX", 42));
  // The length is given because the key contains zero bytes: 2 for a1, 1, 5 for INBOX, 1 and 2 for
  // 42 make 11. The literal is split before 42 because "\042" would be read as one octal escape, a
  // quotation mark, instead of a zero byte followed by digits.
  EXPECT_EQ(*s.row_key(0), std::string("a1\0INBOX\0" "42", 11));
  // Positions run from 0 to 2 here. One past the end and a negative one both give no key instead
  // of reading outside the rows.
  EXPECT_EQ(s.row_key(3), std::nullopt);
  EXPECT_EQ(s.row_key(-1), std::nullopt);
  // The result counts what was really added: UID 42 of a2 is already listed and is passed over,
  // and UID 43 is new, so it is 1 and not 2.
  EXPECT_EQ(s.append_entries({entry("a2", item(42)), entry("a2", item(43))}, kNow), 1u);
  // A further page drops a listed message by its whole key only: the same
  // UID in a folder not listed yet is another message.
  EXPECT_EQ(s.append_entries({entry("a1", item(42, "Sent"))}, kNow), 1u);
  // The three first rows keep their places and the first added message follows them at position 3.
  // The message from Sent that came with the next page stands behind it.
  EXPECT_EQ(s.row_of_key(helpers::message_row_key("a2", "INBOX", 43)), 3);
  EXPECT_EQ(s.row_of_key(helpers::message_row_key("a3", "INBOX", 43)), std::nullopt);

  // The pages hold five entries, and UID 5 of a1 occurs in both, so four are left. UID 5 of a2 has
  // the same number and the same date but another account, and therefore stays.
  auto merged = merge_account_pages({{entry("a1", item(5)), entry("a1", item(1))},
                                     {entry("a2", item(3)), entry("a2", item(5)), entry("a1", item(5))}});
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].item.uid, 1u);  // newest first: received = now - uid
  EXPECT_EQ(merged[1].item.uid, 3u);
  // The two rows with UID 5 have equal dates and UIDs, so neither of these can order them. The
  // expected order puts a1 before a2.
  EXPECT_EQ(merged[2].account_id, "a1");
  EXPECT_EQ(merged[3].account_id, "a2");
}

// Goes through the filters on one list and recomputes the rows after each change, because setting
// a filter field alone does not touch the rows. The tab counts only in an inbox and outside a
// search, and the label and unread filters work on conversations.
TEST(ListState, FiltersFollowTheViewAndTheSearch) {
  auto cat = [](std::uint32_t uid, std::optional<std::string> category, std::string thread) {
    MailListItem m = item(uid);
    m.category = std::move(category);
    m.threadId = std::move(thread);
    return m;
  };
  ListState s;
  s.folder_is_inbox = true;
  s.filters.category = "primary";
  // A conversation of one primary and two promotions counts as primary.
  s.replace_entries({entry("a", cat(1, "social", "x")), entry("a", cat(2, "promotions", "t")),
                     entry("a", cat(3, std::nullopt, "t")), entry("a", cat(4, "promotions", "t")),
                     entry("a", cat(5, "promotions", "y"))},
                    kNow);
  // The two rows are x and t. x is social, which is none of the tabs and so counts as primary. t
  // holds one message without a category. y is left out as a promotion.
  EXPECT_EQ(s.visible_count(), 2u);
  s.filters.category = "promotions";
  s.compute_visible_rows(kNow);
  // Only y remains. t holds two promotions as well, but its one primary member has already filed
  // the whole conversation under primary, so it cannot show under both tabs.
  EXPECT_EQ(s.visible_count(), 1u);
  s.search_query = "q";
  s.compute_visible_rows(kNow);
  EXPECT_EQ(s.visible_count(), 5u) << "a search ignores the tab and shows messages one by one";
  s.search_query.clear();
  s.folder_is_inbox = false;
  s.compute_visible_rows(kNow);
  // The five messages form the three conversations x, t and y, and all of them show although the
  // promotions tab is still set. The filter value is kept, so it applies again when an inbox is
  // shown.
  EXPECT_EQ(s.visible_count(), 3u) << "outside an inbox the tab is ignored";

  s.filters.category.reset();
  // All the messages have been read, so nothing is left. Unlike the expiry filter below, an empty
  // unread view is a valid state and does not switch itself off.
  s.filters.unread_only = true;
  s.compute_visible_rows(kNow);
  EXPECT_EQ(s.visible_count(), 0u);
  s.filters.unread_only = false;
  s.filters.expired_only = true;
  s.compute_visible_rows(kNow);
  // The computation changes the filter field itself. Without that the user would be left in an
  // empty list whose filter no longer has anything to offer. The separate flag lets the caller
  // learn that it happened.
  EXPECT_FALSE(s.filters.expired_only) << "nothing expired: the filter switches itself off";
  EXPECT_TRUE(s.expired_filter_dropped);
  EXPECT_EQ(s.visible_count(), 3u);
  s.compute_visible_rows(kNow);
  EXPECT_TRUE(s.expired_filter_dropped) << "kept until its reader takes it";

  MailListItem labelled = item(9);
  labelled.labels = {"work"};
  // The filter is set before the page is appended, so appending must apply it to the rows: of all
  // the messages listed, only the new one carries the label.
  s.filters.label = "work";
  s.append_entries({entry("a", labelled)}, kNow);
  EXPECT_EQ(s.visible_count(), 1u);
}

// A conversation without a primary member is filed under its first
// member's category; labels are compared as written.
TEST(ListState, AConversationsTabIsItsFirstMembersUnlessOneIsPrimary) {
  // Each message gets the thread id t, so a case forms exactly one conversation and its row count
  // can only be 0 or 1. Members are given newest first, since a lower UID has a later date.
  auto member = [](std::uint32_t uid, std::optional<std::string> category, std::vector<std::string> labels = {}) {
    MailListItem m = item(uid);
    m.category = std::move(category);
    m.threadId = "t";
    m.labels = std::move(labels);
    return m;
  };
  struct Case {
    const char* what;
    std::vector<MailListItem> members;  // in list order
    std::optional<std::string> tab, label;
    // A count of 1 means that the conversation passes both filters, and 0 that the tab or the
    // label leaves it out.
    std::size_t rows;
  } cases[] = {
      {"promotions first", {member(3, "promotions"), member(2, "notifications"), member(1, "promotions")}, "promotions", {}, 1},
      {"notifications first", {member(3, "notifications"), member(2, "promotions"), member(1, "promotions")}, "promotions", {}, 0},
      {"notifications first, its tab", {member(3, "notifications"), member(2, "promotions")}, "notifications", {}, 1},
      {"a primary member anywhere", {member(3, "newsletters"), member(2, std::nullopt)}, "primary", {}, 1},
      {"an unknown category is primary", {member(3, "Primary"), member(2, "social")}, "primary", {}, 1},
      {"an unknown tab matches nothing", {member(3, "promotions")}, "social", {}, 0},
      {"one member carries the label", {member(3, "promotions"), member(2, "promotions", {"Work"})}, {}, "Work", 1},
      {"a label differing in case", {member(3, "promotions", {"work"})}, {}, "Work", 0},
  };
  for (const auto& c : cases) {
    ListState s;
    s.folder_is_inbox = true;
    s.filters.category = c.tab;
    s.filters.label = c.label;
    std::vector<ListEntry> entries;
    for (const auto& m : c.members) entries.push_back(entry("a", m));
    s.replace_entries(entries, kNow);
    // In the second case two of three members are promotions, yet the first one is a notification,
    // so the promotions tab shows nothing: the majority does not count. "Primary" with a capital
    // is not a known category and falls back to primary. One member with the label is enough to
    // show the whole conversation.
    EXPECT_EQ(s.visible_count(), c.rows) << c.what;
  }
}

// The expired offers are those of the conversations the tab and the label
// leave in view, taken before the unread and expiry filters.
TEST(ListState, ExpiredOffersFollowTheTabAndTheLabel) {
  // The expiry is set to kNow itself, which already counts as expired, so the three offers are
  // expired at the time passed in below. The fourth entry of the list has no expiry and must not
  // appear in a result.
  auto offer = [](std::uint32_t uid, std::optional<std::string> category, std::vector<std::string> labels) {
    MailListItem m = item(uid);
    m.category = std::move(category);
    m.labels = std::move(labels);
    m.expires = kNow;
    return m;
  };
  const std::vector<ListEntry> entries{entry("a", offer(1, "promotions", {})), entry("a", offer(2, std::nullopt, {"work"})),
                                       entry("a", offer(3, "promotions", {"work"})), entry("a", item(4))};
  struct Case {
    const char* what;
    std::optional<std::string> category, label;
    bool unread_only;
    std::vector<std::size_t> expired;
  } cases[] = {
      {"every tab", std::nullopt, std::nullopt, false, {0, 1, 2}},
      {"the promotions tab", "promotions", std::nullopt, false, {0, 2}},
      {"the primary tab", "primary", std::nullopt, false, {1}},
      {"a label", std::nullopt, "work", false, {1, 2}},
      {"tab and label", "promotions", "work", false, {2}},
      {"unread only hides the rows, not the offers", "promotions", std::nullopt, true, {0, 2}},
  };
  for (const auto& c : cases) {
    ListState s;
    s.folder_is_inbox = true;
    s.filters.category = c.category;
    s.filters.label = c.label;
    s.filters.unread_only = c.unread_only;
    s.replace_entries(entries, kNow);
    // The figures are positions in the list of entries, not row numbers. In the last case all
    // messages are read, so the unread filter leaves no row at all, and the offers 0 and 2 are
    // still reported. A caller must not use these positions as rows.
    EXPECT_EQ(s.expired(), c.expired) << c.what;
  }
}

TEST(ListState, AMessageReadLeavesTheUnreadViewEvenWhileItIsOpen) {
  ListState s;
  auto unread = [](std::uint32_t uid) {
    MailListItem m = item(uid);
    m.seen = false;
    return m;
  };
  s.filters.unread_only = true;
  s.replace_entries({entry("a", unread(1)), entry("a", unread(2)), entry("a", item(3))}, kNow);
  ASSERT_EQ(s.visible_count(), 2u);
  // The open message is the one that is marked read next. It gets no exception from the filter, so
  // an open message may have no row.
  s.open_key = helpers::message_row_key("a", "INBOX", 1);
  // The reader marks the open message read: only unread conversations stay,
  // the one being read included.
  s.set_seen_for_keys({helpers::message_row_key("a", "INBOX", 1)}, true, kNow);
  ASSERT_EQ(s.visible_count(), 1u);
  EXPECT_EQ(s.row_key(0), helpers::message_row_key("a", "INBOX", 2));
  // The open key is still set while its row is gone. Code that goes from the open message to a row
  // must therefore handle a missing row.
  EXPECT_FALSE(s.row_of_key(*s.open_key).has_value());
  s.set_seen_for_keys({helpers::message_row_key("a", "INBOX", 2)}, true, kNow);
  EXPECT_EQ(s.visible_count(), 0u);
  // With the unread view off every message is listed again, read or not.
  s.filters.unread_only = false;
  s.compute_visible_rows(kNow);
  EXPECT_EQ(s.visible_count(), 3u);
  EXPECT_EQ(s.row_of_key(*s.open_key), 0);
}

// A conversation row is put together from its listed members: the unread flag is true if one is
// unread, the labels are merged, and the size is the larger of the stored one and the number
// listed. The messages a and b share a thread, and c stands alone.
TEST(ListState, ConversationRowsCarryTheirMembers) {
  ListState s;
  s.labels = {{"a", "A", "#111111"}, {"z", "Z", "#222222"}};
  MailListItem a = item(1), b = item(2), c = item(3);
  a.threadId = b.threadId = "t";
  // Only a carries the stored size, and only b is unread. The row can show both facts only by
  // looking beyond a single member.
  a.threadSize = 2;
  b.seen = false;
  a.labels = {"z"};
  b.labels = {"a", "z"};
  c.expires = kNow - 10;
  s.replace_entries({entry("acc", a), entry("acc", b), entry("acc", c)}, kNow);
  ASSERT_EQ(s.visible_count(), 2u);
  const auto row = s.build_message_list_rows(0, 1, kNow);
  EXPECT_EQ(row.thread_size, 2);
  EXPECT_TRUE(row.unread);
  // The members carry z, and a with z, so the merged list has two labels and not three. Both are
  // defined in the state above; a label without a definition would give no chip.
  EXPECT_EQ(row.labels.toList().size(), 2);
  // A message on its own reports 0 and not 1, so the view can hide the counter by testing for
  // zero.
  EXPECT_EQ(s.build_message_list_rows(1, 1, kNow).thread_size, 0);
  EXPECT_TRUE(row.sender.isEmpty()) << "one sender: the row keeps its own sender text";
  EXPECT_TRUE(s.build_message_list_rows(1, 1, kNow).expired);
  // The expired message is the third entry but the second row: the result is its position among
  // the entries.
  EXPECT_EQ(s.expired(), std::vector<std::size_t>{2});
  EXPECT_EQ(s.row_holding_key(helpers::message_row_key("acc", "INBOX", 2)), 0) << "a member finds its conversation";
  // The stored size is written when the conversation is rebuilt; a reply
  // listed since then still counts.
  a.threadSize = 1;
  // The stored size of a is now 1 while two members are listed. Taking the stored figure alone
  // would show a conversation of one message, so the number of listed members is the lower limit.
  s.replace_entries({entry("acc", a), entry("acc", b)}, kNow);
  EXPECT_EQ(s.build_message_list_rows(0, 1, kNow).thread_size, 2) << "two listed messages with a stored size of 1";
  EXPECT_FALSE(row.account_color.alpha() > 0) << "one account: no strip";
}

// In the view of all accounts a row names its account by the address the
// sidebar shows, in the account's colour (the palette's for the address
// when it has none), never by the account's internal id; an account the
// sidebar does not list gets no tag.
TEST(ListState, RowsOfAllAccountsCarryTheSidebarAddressAndColour) {
  Account own;
  own.id = "9f3c2a";
  own.email = "ana@example.org";
  own.color = "#2a7fff";
  Account plain;
  plain.id = "b71e04";
  plain.email = "bob@example.org";
  // The tags are built once from the accounts and then copied into the state of each case, so the
  // rows are tested against the same input that the sidebar's accounts give.
  const auto tags = account_tags_of({own, plain});
  // The expected colour is taken from the shared palette function for the same address. The test
  // thus holds the row to that function's answer and not to a fixed colour.
  const auto palette = helpers::label_color(std::nullopt, "bob@example.org");
  struct Case {
    const char* account;
    bool unified;
    QString name;
    QColor color;
  } cases[] = {
      {"9f3c2a", true, QStringLiteral("ana@example.org"), QColor(0x2a, 0x7f, 0xff)},
      {"b71e04", true, QStringLiteral("bob@example.org"), QColor(palette.red, palette.green, palette.blue, palette.alpha)},
      {"gone", true, QString(), QColor(0, 0, 0, 0)},
      {"9f3c2a", false, QString(), QColor(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    ListState s;
    s.account_tags = tags;
    s.unified = c.unified;
    s.replace_entries({entry(c.account, item(1))}, kNow);
    const auto row = s.build_message_list_rows(0, 1, kNow);
    EXPECT_EQ(row.account_name, c.name) << c.account;
    // Comparing the packed value includes the alpha channel. A row without a tag must be fully
    // transparent; opaque black would fail although its three colour parts are zero too.
    EXPECT_EQ(row.account_color.rgba(), c.color.rgba()) << c.account;
  }
}

// Gives a message the conversation size that the store knows, which may be larger than the number
// of messages a test lists. That difference is what makes a conversation partly loaded.
MailListItem threaded(std::uint32_t uid, std::string thread, std::uint32_t size, bool seen = true) {
  MailListItem m = item(uid);
  m.threadId = std::move(thread);
  m.threadSize = size;
  m.seen = seen;
  return m;
}

// The answered message comes first because it is the closest link, followed by the references in
// their own order. A repeated id is kept: b@x appears twice in the last result.
TEST(ListState, AMessageRefersToItsConversationByInReplyToThenReferences) {
  MailListItem m = item(1);
  EXPECT_TRUE(thread_references(m).empty());
  m.references = {"a@x", "b@x"};
  EXPECT_EQ(thread_references(m), (std::vector<std::string>{"a@x", "b@x"}));
  m.inReplyTo = "b@x";
  EXPECT_EQ(thread_references(m), (std::vector<std::string>{"b@x", "a@x", "b@x"}));
}

// Follows a lookup from start to end: find the conversations with fewer listed members than their
// stored size, mark them as asked, take in the heads that come back, and begin again when the
// generation changes. The generation ties an answer to the load that asked for it.
TEST(ListState, PartlyLoadedConversationsAreLookedUpOncePerLoad) {
  ListState s;
  s.account_id = "a";
  s.generation = 1;
  // "t" holds 3 messages of which 2 are listed, "u" is complete, "v" of
  // another account in the combined view.
  s.replace_entries({entry("a", threaded(1, "t", 3)), entry("a", threaded(2, "t", 3)),
                     entry("a", threaded(3, "u", 1)), entry("b", threaded(4, "v", 2))},
                    kNow);
  auto req = s.conversations_to_fetch();
  ASSERT_EQ(req.accounts.size(), 1u) << "the one-account view asks for the selected account";
  EXPECT_EQ(req.accounts[0].first, "a");
  // t has 2 of 3 messages listed and v has 1 of 2, so both are asked for, while u is complete. v
  // belongs to account b, but in the view of one account the entry's own account is ignored and
  // the lookup goes to a.
  EXPECT_EQ(req.accounts[0].second, (std::vector<std::string>{"t", "v"}));
  EXPECT_EQ(req.generation, 1u);

  s.unified = true;
  req = s.conversations_to_fetch();
  ASSERT_EQ(req.accounts.size(), 2u) << "the combined view asks each message's own account";
  EXPECT_EQ(req.accounts[1], (std::pair<std::string, std::vector<std::string>>{"b", {"v"}}));
  // Marking is a separate step: making the request does not record it. A caller that leaves it out
  // would get the same conversations again at each call.
  s.mark_conversations_fetched(req);
  EXPECT_TRUE(s.conversations_to_fetch().empty()) << "asked once while the load stays the same";

  // A head arrives: the row shows the conversation as the cache has it.
  ConversationHead head;
  // The head has UID 9, which is not among the listed messages, and it is unread and later than
  // all of them. What the row shows of it can only have come from the head.
  head.item = threaded(9, "t", 3, false);
  head.item.receivedAt = kNow + 60;
  head.item.subject = "newest";
  head.item.snippet = "the latest words";
  head.size = 3;
  head.unread = true;
  head.senders = {{"Bea", "bea@example.org"}, {"Al", "al@example.org"}};
  // The state is at generation 1, so an answer for 0 is refused and false tells the caller that
  // there is nothing to redraw. Otherwise a slow answer could put old conversation data into a
  // newer list.
  EXPECT_FALSE(s.store_heads(0, {{head_key("a", "t"), head}})) << "heads of an older load are dropped";
  EXPECT_TRUE(s.store_heads(1, {{head_key("a", "t"), head}}));
  auto row = s.build_message_list_rows(0, 1, kNow);
  EXPECT_EQ(row.subject, QStringLiteral("newest")) << "the listed message has no subject of its own";
  EXPECT_EQ(row.snippet, QStringLiteral("the latest words"));
  // The row takes its subject and snippet from the later head but not its date. Showing the head's
  // date would make a list sorted by the listed dates look out of order.
  EXPECT_EQ(row.date_text, build_message_row(s.entries()[0].item, 1, kNow).date_text)
      << "the row keeps the date the list is sorted by";
  EXPECT_EQ(row.thread_size, 3);
  EXPECT_TRUE(row.unread);
  EXPECT_EQ(row.sender, QStringLiteral("Bea, Al"));
  // Marking the listed members read marks the head read too.
  s.set_seen_for_keys({helpers::message_row_key("a", "INBOX", 1), helpers::message_row_key("a", "INBOX", 2)}, true,
                      kNow);
  EXPECT_FALSE(s.build_message_list_rows(0, 1, kNow).unread);

  // Only the number is changed here. The next request notices the difference and drops both the
  // marks and the stored heads, which is why the heads are empty after it.
  ++s.generation;
  req = s.conversations_to_fetch();
  EXPECT_EQ(req.accounts.size(), 2u) << "a reload asks again";
  EXPECT_TRUE(s.heads.empty());

  struct Case {
    const char* what;
    bool conversations;
    std::string search;
    bool unified;
    std::optional<std::string> account;
  } none[] = {
      {"conversations off", false, "", true, "a"},
      {"during a search", true, "q", true, "a"},
      {"one-account view without an account", true, "", false, std::nullopt},
  };
  for (const auto& c : none) {
    s.conversations = c.conversations;
    s.search_query = c.search;
    s.unified = c.unified;
    s.account_id = c.account;
    // The marks are cleared so that an empty request can come only from the case's own condition
    // and not from a lookup already recorded for this generation.
    s.fetched.clear();
    s.compute_visible_rows(kNow);
    EXPECT_TRUE(s.conversations_to_fetch().empty()) << c.what;
  }
}

TEST(ListState, ACachedConversationShowsItsNewestMessageOnlyWhenItCameLater) {
  // A conversation of three, two listed (from Al and Cy); the cache's head
  // is from Bea.
  struct Case {
    const char* what;
    // The offset is added to the lead's date. At 60 the head is later, at -60 earlier and at 0
    // equal, and only the first lets it lead the row.
    std::int64_t head_offset;  // against the listed lead's date
    std::optional<std::string> lead_subject;
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cached_senders;
    QString sender, subject, snippet;
  } cases[] = {
      {"a later head leads", 60, std::nullopt, {}, QStringLiteral("Al, Cy"), QStringLiteral("from the cache"),
       QStringLiteral("cached words")},
      {"an older head is not the latest", -60, std::nullopt, {}, QStringLiteral("Al, Cy"), QString(),
       QStringLiteral("listed words")},
      {"the same date is not later", 0, std::string("listed"), {}, QStringLiteral("Al, Cy"), QStringLiteral("listed"),
       QStringLiteral("listed words")},
      {"the listed subject stays", 60, std::string("listed"), {}, QStringLiteral("Al, Cy"), QStringLiteral("listed"),
       QStringLiteral("cached words")},
      {"the cache's senders replace the listed ones", 60, std::nullopt,
       {{"Bea", "bea@example.org"}, {"Dan", "dan@example.org"}}, QStringLiteral("Bea, Dan"),
       QStringLiteral("from the cache"), QStringLiteral("cached words")},
      {"one cached sender names no group", 60, std::nullopt, {{"Bea", "bea@example.org"}}, QStringLiteral("Bea"),
       QStringLiteral("from the cache"), QStringLiteral("cached words")},
  };
  for (const auto& c : cases) {
    ListState s;
    s.account_id = "a";
    s.generation = 1;
    // Two of three members are listed, with Cy's message as the lead and Al's as the older one.
    // The expected text "Al, Cy" names the older sender first, although the lead comes first in
    // the list.
    MailListItem older = threaded(2, "t", 3);
    older.fromName = "Al";
    older.fromAddr = "al@example.org";
    MailListItem lead = threaded(1, "t", 3);
    lead.fromName = "Cy";
    lead.fromAddr = "cy@example.org";
    lead.subject = c.lead_subject;
    lead.snippet = "listed words";
    s.replace_entries({entry("a", lead), entry("a", older)}, kNow);
    ConversationHead head;
    head.item = threaded(9, "t", 3);
    // The date is counted from the lead's own, so the offset of 0 tests the exact tie: a head of
    // the same date must not replace the listed snippet.
    head.item.receivedAt = *lead.receivedAt + c.head_offset;
    head.item.fromName = "Bea";
    head.item.fromAddr = "bea@example.org";
    head.item.subject = "from the cache";
    head.item.snippet = "cached words";
    head.size = 3;
    head.senders = c.cached_senders;
    ASSERT_TRUE(s.store_heads(1, {{head_key("a", "t"), head}})) << c.what;
    const auto row = s.build_message_list_rows(0, 1, kNow);
    // The senders, the subject and the snippet follow different rules. Cached senders replace the
    // listed ones when there are any. The later head's subject only fills an empty one, so
    // "listed" stays, while its snippet replaces the listed words in the same case.
    EXPECT_EQ(row.sender, c.sender) << c.what;
    EXPECT_EQ(row.subject, c.subject) << c.what;
    EXPECT_EQ(row.snippet, c.snippet) << c.what;
    // The size is 3 in all cases, including those where the head is too old to lead.
    EXPECT_EQ(row.thread_size, 3) << c.what;
  }
}

TEST(ConversationHeads, TheNewestMessageOutsideDraftsTrashAndSpamLeads) {
  using core::records::Folder;
  using core::records::FolderRole;
  const std::vector<Folder> folders{{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                    {"Drafts", "Drafts", 0, 0, FolderRole::Drafts, true},
                                    {"Bin", "Bin", 0, 0, FolderRole::Trash, true},
                                    {"Junk", "Junk", 0, 0, FolderRole::Spam, true},
                                    {"Sent", "Sent", 0, 0, FolderRole::Sent, true}};
  // The folders are chosen by their role and not by their name: Bin is left out as the trash and
  // Junk as spam. The sent folder is not left out, so the user's own reply may lead a
  // conversation.
  const auto excluded = excluded_head_folders(folders);
  EXPECT_EQ(excluded, (std::set<std::string, std::less<>>{"Bin", "Drafts", "Junk"}));
  // Describes one message and the folders that hold a copy of it. The first folder is read before
  // the list is moved into the result, and the label is made from the UID so that the merged
  // labels show which messages were counted.
  auto msg = [](std::uint32_t uid, std::vector<std::string> where, const char* from, bool seen) {
    MailListItem m = item(uid, where.front());
    m.fromAddr = from;
    m.seen = seen;
    m.labels = {std::string("l") + std::to_string(uid)};
    return HeadSource{m, std::move(where)};
  };
  // Oldest first: the draft and the trashed reply are newer than the
  // sent message, which leads; a copy outside counts.
  auto head = thread_head({msg(1, {"INBOX"}, "a@x", true), msg(2, {"Sent"}, "me@x", true),
                           msg(3, {"Bin", "INBOX"}, "b@x", false), msg(4, {"Drafts"}, "me@x", true)},
                          excluded);
  ASSERT_TRUE(head);
  // The position in the input decides, not the date: UID 3 has an earlier date than UIDs 1 and 2
  // here. UID 4 is last but lies only in Drafts, so the lead goes to UID 3, whose second copy is
  // in the inbox.
  EXPECT_EQ(head->item.uid, 3u) << "a message with one copy outside the left-out folders may lead";
  // Left-out messages cannot lead but still belong to the conversation: the draft is counted in
  // the size, in the labels and among the senders.
  EXPECT_EQ(head->size, 4u);
  EXPECT_TRUE(head->unread);
  // Four messages have three distinct addresses, since me@x wrote two of them. It comes first
  // because the last message in the input, the draft, is from that address.
  ASSERT_EQ(head->senders.size(), 3u);
  EXPECT_EQ(head->senders.front().second, "me@x") << "newest sender first";
  EXPECT_EQ(head->labels, (std::vector<std::string>{"l1", "l2", "l3", "l4"}));
  EXPECT_FALSE(thread_head({msg(1, {"Drafts"}, "a@x", true), msg(2, {"Junk", "Bin"}, "b@x", true)}, excluded))
      << "every message left out: no head";
  EXPECT_FALSE(thread_head({}, excluded));
  EXPECT_TRUE(thread_head({msg(1, {"Drafts"}, "a@x", true)}, {})) << "no folder list: nothing is left out";

  HeadsRequest r;
  r.add("a", "t");
  r.add("a", "t");
  r.add("b", "t");
  r.add("a", "u");
  // A repeated pair of account and thread is added once, and both the accounts and their threads
  // keep the order in which they were first added. t of a and t of b are separate requests.
  EXPECT_EQ(r.accounts, (std::vector<std::pair<std::string, std::vector<std::string>>>{{"a", {"t", "u"}}, {"b", {"t"}}}));
}

// Two subjects share this test: the unread figures on the category tabs, and the rule that a short
// inbox list loads more by itself.
TEST(ListState, CategoryFiguresAndTheShortTabLoadingMore) {
  auto in = [](std::uint32_t uid, std::optional<std::string> category, std::string thread, bool seen) {
    MailListItem m = threaded(uid, std::move(thread), 1, seen);
    m.category = std::move(category);
    return m;
  };
  ListState s;
  s.folder_is_inbox = true;
  // One conversation of an unread newsletter and a read primary message
  // counts for primary; three unread promotions in one conversation.
  s.replace_entries({entry("a", in(1, "newsletters", "t", false)), entry("a", in(2, std::nullopt, "t", true)),
                     entry("a", in(3, "promotions", "p", false)), entry("a", in(4, "promotions", "p", false)),
                     entry("a", in(5, "promotions", "p", false)), entry("a", in(6, "notifications", "n", true))},
                    kNow);
  using Rows = std::vector<std::pair<std::string, int>>;
  // The unread newsletter counts for primary because its conversation is filed there, so
  // newsletters shows 0. The three promotions are one conversation and give 1. The tabs with 0 are
  // still returned, so the list always has the same order here.
  EXPECT_EQ(s.category_tab_rows(), (Rows{{"primary", 1}, {"newsletters", 0}, {"promotions", 1}, {"notifications", 0}}));
  s.count_conversations = false;
  // Counting messages changes only the promotions, from 1 to 3. The newsletter stays under
  // primary, since the tab belongs to the conversation even when single messages are counted.
  EXPECT_EQ(s.category_tab_rows(), (Rows{{"primary", 1}, {"newsletters", 0}, {"promotions", 3}, {"notifications", 0}}));
  s.search_query = "x";
  EXPECT_TRUE(s.category_tab_rows().empty()) << "a search hides the tabs";
  s.search_query.clear();
  s.unified = true;
  s.combined_kind = "Inbox";
  EXPECT_TRUE(s.category_tab_rows().empty()) << "the combined kind is compared exactly";
  s.combined_kind = "inbox";
  EXPECT_EQ(s.category_tab_rows().size(), 4u);

  // An inbox with few rows asks for older mail while there is some,
  // whether one category of it or all of it is shown; a search or another
  // folder does not.
  ListState t;
  t.folder_is_inbox = true;
  t.conversations = false;
  t.filters.category = "primary";
  t.more_available = true;
  std::vector<ListEntry> rows;
  // Fifteen rows are just enough: no further page is asked for. One fewer, as below, is short.
  for (std::uint32_t i = 1; i <= 15; ++i) rows.push_back(entry("a", item(i)));
  t.replace_entries(rows, kNow);
  EXPECT_EQ(t.visible_count(), 15u);
  EXPECT_FALSE(t.needs_next_page());
  EXPECT_FALSE(t.needs_more_for_category());
  rows.pop_back();
  t.replace_entries(rows, kNow);
  EXPECT_TRUE(t.needs_next_page());
  EXPECT_TRUE(t.needs_more_for_category());
  // Nothing more is available on the server side of the list, so a short list is final. Without
  // this condition a small inbox would go on asking for pages that do not exist.
  t.more_available = false;
  EXPECT_FALSE(t.needs_next_page());
  EXPECT_FALSE(t.needs_more_for_category());
  t.more_available = true;
  t.filters.category.reset();
  t.compute_visible_rows(kNow);
  EXPECT_TRUE(t.needs_next_page()) << "the whole inbox with 14 rows";
  EXPECT_FALSE(t.needs_more_for_category()) << "no category tab is chosen";
  // The rows are not computed again here. The answer changes at once because it looks at the
  // search text itself as well as at the number of rows.
  t.search_query = "x";
  EXPECT_FALSE(t.needs_next_page());
  t.search_query.clear();
  t.folder_is_inbox = false;
  EXPECT_FALSE(t.needs_next_page());
}

TEST(ListState, TheHeaderCountsUnreadMailOfTheWholeListOrOfOneFolder) {
  // Each message made here is unread. The folder is set after the message is built, since the
  // helper used for it places messages in INBOX.
  auto unread = [](std::uint32_t uid, std::string folder, std::string thread, std::optional<std::string> category) {
    MailListItem m = threaded(uid, std::move(thread), 1, false);
    m.folder = std::move(folder);
    m.category = std::move(category);
    return m;
  };
  // Two unread messages of one conversation in the inbox, an unread
  // promotion, the same thread id in another account, and a read message;
  // an unread copy in Archive (a conversation head's folder).
  const std::vector<ListEntry> listed{
      entry("a", unread(1, "INBOX", "t", std::nullopt)),   entry("a", unread(2, "INBOX", "t", std::nullopt)),
      entry("a", unread(3, "INBOX", "p", "promotions")),  entry("b", unread(4, "INBOX", "t", std::nullopt)),
      entry("a", threaded(5, "r", 1, true)),              entry("a", unread(6, "Archive", "t", std::nullopt)),
  };
  // An empty folder option asks for the whole list, while a folder name limits the figure to the
  // entries lying in it.
  struct Case {
    const char* what;
    bool conversations, count_conversations;
    const char* search;
    std::optional<std::string> folder;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"conversations, whole list: t@a, p@a, t@b", true, true, "", std::nullopt, 3},
      {"conversations, one folder", true, true, "", "INBOX", 3},
      {"conversations, a folder with one copy", true, true, "", "Archive", 1},
      {"counting messages in grouped view", true, false, "", std::nullopt, 5},
      {"conversations off", false, true, "", "INBOX", 4},
      {"a search counts messages", true, true, "x", std::nullopt, 5},
      {"a folder nothing lies in", true, true, "", "inbox", 0},
  };
  for (const auto& c : cases) {
    ListState s;
    s.folder_is_inbox = true;
    s.conversations = c.conversations;
    s.count_conversations = c.count_conversations;
    s.search_query = c.search;
    // The tab and the filters narrow the rows, never the figure.
    s.filters.category = "primary";
    s.filters.label = "work";
    s.replace_entries(listed, kNow);
    // Five of the six messages are unread. By conversation they are t and p of a and t of b, which
    // makes 3, and the Archive copy adds none as it is in t. By message they are 5, or 4 in INBOX.
    // "inbox" gives 0 because folder names are compared exactly.
    EXPECT_EQ(s.listed_unread_count(c.folder), c.expected) << c.what;
  }
}

TEST(ListState, LabelsShowByNameAndAGoneLabelFilterIsCleared) {
  ListState s;
  s.conversations = false;
  s.labels = {{"l1", "Travail", "#2F855A"}, {"l2", "Perso", "oops"}};
  MailListItem m = item(1);
  m.labels = {"l1", "l2", "gone"};
  s.replace_entries({entry("a", m), entry("a", item(2))}, kNow);
  const auto labels = s.build_message_list_rows(0, 1, kNow).labels.toList();
  ASSERT_EQ(labels.size(), 2) << "a label without a definition shows no chip";
  std::map<QString, QString> shown;
  // The chips are collected by name, so the test does not depend on their order. QColor writes its
  // name in small letters, which is why the expected colour differs in case from the definition.
  for (const auto& l : labels) shown[l.toMap().value("name").toString()] = l.toMap().value("color").value<QColor>().name();
  EXPECT_EQ(shown[QStringLiteral("Travail")], QStringLiteral("#2f855a"));
  // A colour that is no colour shows in the default label blue.
  EXPECT_EQ(shown[QStringLiteral("Perso")], QStringLiteral("#2563eb"));
  MailListItem cased = item(3);
  cased.labels = {"L1"};
  s.replace_entries({entry("a", cased)}, kNow);
  EXPECT_TRUE(s.build_message_list_rows(0, 1, kNow).labels.toList().isEmpty()) << "label ids are compared exactly";

  s.replace_entries({entry("a", m), entry("a", item(2))}, kNow);
  s.filters.label = "l2";
  s.compute_visible_rows(kNow);
  EXPECT_EQ(s.visible_count(), 1u);
  // The label chosen is the second of the definitions, and the result is 1.
  EXPECT_EQ(s.label_rows(), 1);
  s.labels.pop_back();
  // The definition has been removed but the filter still names it. This call notices that, answers
  // -1 and clears the filter itself, as the next check shows. Otherwise the list would stay
  // narrowed by a label that the user can no longer see or switch off.
  EXPECT_EQ(s.label_rows(), -1);
  EXPECT_FALSE(s.filters.label);

  struct Colour {
    const char* text;
    const char* name;
  } colours[] = {{"#A0b1C2", "#a0b1c2"}, {"##12345", "#2563eb"}, {"A0B1C2", "#2563eb"}, {"#A0B1C", "#2563eb"},
                 {"#A0B1CG", "#2563eb"},  {"", "#2563eb"},        {"#+12345", "#2563eb"}};
  // Anything but "#" and six hex digits is the default label blue.
  for (const auto& c : colours) {
    // The check has to be made character by character. "#+12345" has the right length, and many
    // number parsers accept the sign, so a conversion alone could take it for a colour.
    EXPECT_EQ(label_color(c.text).name().toStdString(), c.name) << c.text;
    EXPECT_EQ(label_color(c.text).alpha(), 255) << c.text;
  }
}

// Reads one label of the stored preferences. The id and the name must both be strings or the label
// is dropped, whereas a bad colour never costs the label itself.
TEST(ListSource, LabelsOfThePreferences) {
  struct Case {
    const char* what;
    const char* json;
    std::optional<ListLabel> label;
  } cases[] = {
      {"every member", R"({"id":"l1","name":"Travail","color":"#2F855A"})", ListLabel{"l1", "Travail", "#2F855A"}},
      {"no colour", R"({"id":"l1","name":"Travail"})", ListLabel{"l1", "Travail", "#2563eb"}},
      {"a number for colour", R"({"id":"l1","name":"Travail","color":7})", ListLabel{"l1", "Travail", "#2563eb"}},
      {"a colour text kept as written", R"({"id":"l1","name":"Travail","color":"oops"})",
       ListLabel{"l1", "Travail", "oops"}},
      {"a number for id", R"({"id":3,"name":"Travail"})", std::nullopt},
      {"no id", R"({"name":"Travail"})", std::nullopt},
      {"no name", R"({"id":"l1","color":"#2F855A"})", std::nullopt},
      {"a number for name", R"({"id":"l1","name":5})", std::nullopt},
      {"null name", R"({"id":"l1","name":null})", std::nullopt},
      {"not an object", R"(["l1","Travail"])", std::nullopt},
  };
  // A missing or non-text colour is replaced by the default here, but a text such as "oops" is
  // passed on as written. It is only judged when the label is drawn, where it becomes the default
  // blue.
  for (const auto& c : cases) EXPECT_EQ(label_from_json(nlohmann::json::parse(c.json)), c.label) << c.what;
}

TEST(ListSource, TheHeaderWritesAFolderPathAsTheSidebarDoes) {
  using core::records::Folder;
  using core::records::FolderRole;
  const std::vector<Folder> folders{{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                    {"Lists/Kernel", "Lists/Kernel", 0, 0, FolderRole::Other, true},
                                    {"Projets.2024", "Projets.2024", 0, 0, FolderRole::Other, true},
                                    {"Work", "Work", 0, 0, FolderRole::Other, true}};
  const struct {
    const char* folder;
    const char* shown;
  } cases[] = {
      {"Lists/Kernel", "Lists / Kernel"},
      {"Projets.2024", "Projets / 2024"},
      {"Work", "Work"},
      {"Archives/2023/Q1", "Archives / 2023 / Q1"},  // not (yet) in the folder list
  };
  for (const auto& c : cases) {
    // Both the slash and the dot in these paths are shown as a slash with spaces around it. The
    // name is made from the path alone if the folder is not in the list, so the header has a
    // readable title before the folders have arrived.
    EXPECT_EQ(folder_shown_name(folders, c.folder), c.shown) << c.folder;
    // The sidebar's row of a folder at the top of the list, and the move
    // menu's row, are written by the same path label.
    Folder f{c.folder, c.folder, 0, 0, FolderRole::Other, true};
    EXPECT_EQ(folder_shown_name(folders, c.folder), app::common::folder_path_label(f)) << c.folder;
  }
}

// Finds the folder that plays a given part in an account. The last value of each folder tells
// whether it can be opened, and a folder that cannot is never the answer, even when its role fits.
TEST(ListSource, FolderOfEachKind) {
  using core::records::Folder;
  using core::records::FolderRole;
  const std::vector<Folder> folders{{"Posteingang", "Posteingang", 0, 0, FolderRole::Inbox, false},
                                    {"Work", "Work", 0, 0, FolderRole::Other, true},
                                    {"Junk", "Junk", 0, 0, FolderRole::Spam, false},
                                    {"Old", "Old", 0, 0, FolderRole::Archive, true},
                                    {"Archive2", "Archive2", 0, 0, FolderRole::Archive, true}};
  struct Case {
    std::string_view kind;
    std::optional<std::string> folder;
  } cases[] = {{"archive", "Old"}, {"spam", std::nullopt}, {"sent", std::nullopt}, {"inbox", "Work"},
               {"other", "Work"}, {"", "Work"}};
  // Two folders have the archive role and the first one listed wins, so the answer is Old. The
  // spam folder cannot be opened and nothing takes its place. The inbox differs: its folder cannot
  // be opened either, but the first one that can, Work, is used instead.
  for (const auto& c : cases) EXPECT_EQ(find_folder_of_kind(folders, c.kind), c.folder) << c.kind;
  // With no folders known the inbox is assumed under its standard name, which lets mail be shown
  // before the first listing. No other kind has such a fixed name, so the trash gives nothing
  // further down.
  EXPECT_EQ(find_folder_of_kind({}, "inbox"), "INBOX") << "a never listed account";
  EXPECT_EQ(find_folder_of_kind({folders[0], folders[2]}, "inbox"), std::nullopt) << "listed, none selectable";
  EXPECT_EQ(find_folder_of_kind({}, "trash"), std::nullopt);
  // The opposite direction goes from a folder to its kind. A folder without a special role gives
  // an empty text, and INBOX is recognised even when no folder list is there.
  EXPECT_EQ(folder_kind_in(folders, "Old"), "archive");
  EXPECT_EQ(folder_kind_in(folders, "Work"), "");
  EXPECT_EQ(folder_kind_in({}, "INBOX"), "inbox");

  // The kind is missing only when some account listed its folders and none
  // has one of the kind: accounts whose folders could not be had at all
  // say nothing about it.
  struct Missing {
    std::size_t listed, with_kind;
    bool missing;
  } missing[] = {{0, 0, false}, {2, 0, true}, {2, 1, false}};
  for (const auto& m : missing)
    EXPECT_EQ(combined_kind_missing(m.listed, m.with_kind), m.missing) << m.listed << " listed, " << m.with_kind;

  // Rows without a time go last.
  MailListItem undated = item(7);
  // Without a date the message cannot be placed by time. It comes from the first page and still
  // ends behind the rows of the second, so the position in the pages gives it no advantage.
  undated.receivedAt.reset();
  auto merged = merge_account_pages({{entry("a", undated), entry("a", item(9))}, {entry("b", item(8))}});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged.back().item.uid, 7u);

  // Rows of the same second: the higher UID first, whichever page came
  // first, so that a reload does not swap them.
  MailListItem early = item(3), late = item(8);
  late.receivedAt = early.receivedAt;
  for (const bool early_first : {true, false}) {
    auto same = early_first ? merge_account_pages({{entry("a", early)}, {entry("b", late)}})
                            : merge_account_pages({{entry("b", late)}, {entry("a", early)}});
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].item.uid, 8u) << early_first;
    EXPECT_EQ(same[1].item.uid, 3u) << early_first;
  }
  // In a combined view they follow the order of the view's accounts, also
  // whichever page came first; one account's rows keep the higher UID first.
  const struct Order {
    std::vector<std::string> accounts;
    std::vector<std::string> expected;
  } orders[] = {{{"a", "b"}, {"a", "b", "b"}}, {{"b", "a"}, {"b", "b", "a"}}, {{"b"}, {"b", "b", "a"}}};
  MailListItem later_b = item(9);
  // All three messages now have the same date, so only the account order and the UIDs are left to
  // decide their places.
  later_b.receivedAt = early.receivedAt;
  // With the order a, b the single row of a comes first; with b, a it comes last. In the third
  // case a is not named at all and sorts behind the accounts that are. Each order is tried with
  // the pages in both sequences, because answers may be merged in either.
  for (const auto& o : orders) {
    for (const bool early_first : {true, false}) {
      auto same = early_first ? merge_account_pages({{entry("a", early)}, {entry("b", late), entry("b", later_b)}}, o.accounts)
                              : merge_account_pages({{entry("b", late), entry("b", later_b)}, {entry("a", early)}}, o.accounts);
      std::vector<std::string> got;
      for (const auto& e : same) got.push_back(e.account_id);
      EXPECT_EQ(got, o.expected) << o.accounts.front() << " " << early_first;
      const auto first_b = std::find_if(same.begin(), same.end(), [](const ListEntry& e) { return e.account_id == "b"; });
      // The iterator is used on the next line, so the test has to stop here if no row of b was
      // found.
      ASSERT_NE(first_b, same.end());
      EXPECT_EQ(first_b->item.uid, 9u) << "the higher UID of one account first";
    }
  }
}

// The first page is read again while many older rows are loaded. Its oldest row marks how far the
// page reaches: within that range the page decides what exists, and below it the loaded rows stay.
// Rows of an account that is not in the page are left alone.
TEST(ListSource, AFirstPageReadAgainReplacesOnlyWhatItCovers) {
  // Loaded: UIDs 1..120 of "a" (newest first: higher UID, newer), and one
  // message of "b". The page read again holds the newest 50 of "a".
  auto at = [](std::uint32_t uid) {
    MailListItem m = item(uid);
    // This turns the direction of the helper around: a higher UID is now newer, as it is when a
    // server numbers arriving mail.
    m.receivedAt = kNow + uid;
    return m;
  };
  std::vector<ListEntry> loaded;
  for (std::uint32_t uid = 1; uid <= 120; ++uid) loaded.push_back(entry("a", at(uid)));
  loaded.push_back(entry("b", at(500)));
  auto uids_of = [](const std::vector<ListEntry>& rows, const std::string& account) {
    std::set<std::uint32_t> out;
    for (const auto& e : rows)
      if (e.account_id == account) out.insert(e.item.uid);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::uint32_t> page;  // of "a"
    std::set<std::uint32_t> gone, added;
  };
  std::vector<std::uint32_t> newest;  // 71..120
  for (std::uint32_t uid = 71; uid <= 120; ++uid) newest.push_back(uid);
  // Takes a copy of the page, removes one UID and puts another at the end, so the page keeps its
  // length of 50 and is not taken for a short one.
  auto with = [&](std::vector<std::uint32_t> v, std::uint32_t drop, std::uint32_t add) {
    std::erase(v, drop);
    v.push_back(add);
    return v;
  };
  const Case cases[] = {
      {"nothing changed", newest, {}, {}},
      {"a new message, one expunged within the page", with(newest, 90, 121), {90}, {121}},
      // The page now starts one lower: 70 joins from the loaded rows, the
      // older ones stay.
      {"a message expunged pushes the page down", with(newest, 100, 70), {100}, {}},
  };
  for (const auto& c : cases) {
    std::vector<ListEntry> page;
    for (auto uid : c.page) page.push_back(entry("a", at(uid)));
    // In the second case the page covers 71 to 121 without 90, so the loaded 90 is gone, 121 is
    // added and 1 to 70 stay. In the third it covers 70 to 120 without 100. Row 70 is both loaded
    // and in the page and must appear once, though comparing sets here would not show a repeat.
    const auto merged = merge_first_page(loaded, page);
    std::set<std::uint32_t> expected;
    for (std::uint32_t uid = 1; uid <= 120; ++uid)
      if (!c.gone.contains(uid)) expected.insert(uid);
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(uids_of(merged, "a"), expected) << c.what;
    EXPECT_EQ(uids_of(merged, "b"), std::set<std::uint32_t>{500}) << c.what << ": another source stays";
    // The loaded rows and the pages are handed over in rising date order, with the added UID last.
    // The order found here was therefore made by the merge and not inherited.
    for (std::size_t i = 1; i < merged.size(); ++i) {
      EXPECT_GE(merged[i - 1].item.receivedAt, merged[i].item.receivedAt) << c.what << ": newest first";
    }
  }
  // A short page is the whole folder: what it lacks is gone.
  const auto merged = merge_first_page(loaded, {entry("a", at(120)), entry("a", at(3))});
  EXPECT_EQ(uids_of(merged, "a"), (std::set<std::uint32_t>{3, 120}));
}

TEST(ListSource, AFolderReadAgainByArrivalReplacesItsListedRows) {
  // Listed: UIDs 1..100 of folder "INBOX" of "a" (higher UID, newer),
  // UID 5 of its folder "Other", and one message of "b".
  auto at = [](std::uint32_t uid, std::int64_t when) {
    MailListItem m = item(uid);
    m.receivedAt = kNow + when;
    return m;
  };
  std::vector<ListEntry> loaded;
  for (std::uint32_t uid = 1; uid <= 100; ++uid) loaded.push_back(entry("a", at(uid, uid)));
  // This message has the same UID and the same date as one of the inbox. Replacing by account and
  // UID alone would lose it or mix the two up.
  MailListItem other = at(5, 5);
  other.folder = "Other";
  loaded.push_back(entry("a", other));
  loaded.push_back(entry("b", at(500, 500)));
  std::vector<std::uint32_t> listed;
  for (std::uint32_t uid = 1; uid <= 100; ++uid) listed.push_back(uid);
  auto without = [](std::vector<std::uint32_t> v, std::uint32_t uid) {
    std::erase(v, uid);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::int64_t>> reread;  // UID, time
    // True means that the read reached as far down as the listed rows do, so a listed row missing
    // from it no longer exists. False means that it stopped early and says nothing about older
    // rows.
    bool covers_listed;
    std::vector<std::uint32_t> inbox;  // "INBOX" of "a" after, newest first
  };
  std::vector<std::uint32_t> late_in_place = listed;
  // In the rising list, index 39 holds UID 40, so 101 goes between 39 and 40. After the reversal
  // the order is 40, 101, 39. UIDs 101 and 39 share the same date, and the higher UID comes first.
  late_in_place.insert(late_in_place.begin() + 39, 101);  // between 40 and 39
  std::reverse(late_in_place.begin(), late_in_place.end());
  std::vector<std::pair<std::uint32_t, std::int64_t>> all;
  for (std::uint32_t uid = 1; uid <= 100; ++uid) all.emplace_back(uid, uid);
  auto with_late = all;
  with_late.emplace_back(101, 39);
  auto gone_50 = all;
  std::erase(gone_50, std::pair<std::uint32_t, std::int64_t>{50, 50});
  // Skipping 70 elements leaves the UIDs 71 to 100, to which 101 is added as the newest. With a
  // read that stopped short, 1 to 70 must survive, which gives all of 101 down to 1.
  std::vector<std::pair<std::uint32_t, std::int64_t>> newest_part(all.begin() + 70, all.end());
  newest_part.emplace_back(101, 101);
  std::vector<std::uint32_t> newest_part_after = listed;
  newest_part_after.push_back(101);
  std::reverse(newest_part_after.begin(), newest_part_after.end());
  auto newest_first = [](std::vector<std::uint32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  const Case cases[] = {
      {"a late delivery with an old date lands at its place", with_late, true, late_in_place},
      {"a row the read no longer holds is gone", gone_50, true, newest_first(without(listed, 50))},
      {"the read stopped short: the older listed rows stay", newest_part, false, newest_part_after},
      {"the folder emptied", {}, true, {}},
  };
  for (const auto& c : cases) {
    std::vector<ListEntry> reread;
    for (const auto& [uid, when] : c.reread) reread.push_back(entry("a", at(uid, when)));
    // The late message and the new one were added at the end of their lists, so the rows are
    // sorted first. They are then handed over in the same order that the merged list is checked
    // against.
    std::sort(reread.begin(), reread.end(), listed_before);
    const auto merged = merge_reread(loaded, "a", "INBOX", reread, c.covers_listed);
    std::vector<std::uint32_t> inbox;
    std::size_t others = 0;
    for (const auto& e : merged) {
      if (e.account_id == "a" && e.item.folder == "INBOX") inbox.push_back(e.item.uid);
      else ++others;
    }
    EXPECT_EQ(inbox, c.inbox) << c.what;
    // The two others are UID 5 of the folder Other and the message of b. They stay even in the
    // last case, where an empty read clears the whole inbox of a.
    EXPECT_EQ(others, 2u) << c.what << ": the other folder and account stay";
    EXPECT_TRUE(std::is_sorted(merged.begin(), merged.end(), listed_before)) << c.what << ": newest first";
  }
}

TEST(ListSource, TheInboxIsSplitUnlessTheUserChoseNot) {
  struct Case {
    const char* prefs;
    bool on;
  } cases[] = {
      {"{}", true},
      {"null", true},
      {R"({"inboxCategories": false})", true},  // not chosen: the default holds
      {R"({"inboxCategories": false, "inboxCategoriesChosen": true})", false},
      {R"({"inboxCategories": true, "inboxCategoriesChosen": true})", true},
      {R"({"inboxCategories": "no", "inboxCategoriesChosen": true})", true},
  };
  // The split is off in one case only: the setting is false and the user is recorded as having
  // chosen it. Missing preferences, null, or a value that is not a boolean leave it on, so damaged
  // settings fall back to the default.
  for (const auto& c : cases) EXPECT_EQ(inbox_categories_on(nlohmann::json::parse(c.prefs)), c.on) << c.prefs;
}

TEST(ListSource, PaneWidthIsStoredInWholePixelsAndReadBackWithinBounds) {
  struct Stored {
    double width;
    const char* text;
  } stored[] = {{360.5, "361"}, {360.4, "360"}, {-2.5, "-3"}, {640.0, "640"}};
  // Halves are rounded away from zero, so 360.5 becomes 361 and -2.5 becomes -3. Writing does not
  // limit the width; the bounds are applied when it is read.
  for (const auto& c : stored) EXPECT_EQ(pane_width_text(c.width), c.text) << c.width;
  struct Read {
    const char* text;
    std::optional<double> width;
  } read[] = {{"361", 361.0}, {"100", 280.0}, {"9000", 640.0}, {"", std::nullopt}, {"36a", std::nullopt},
              {"3.5", 280.0}, {"450.5", 450.5}, {"-700", 280.0}, {"nan", std::nullopt}, {"4e2", std::nullopt}};
  // The whole text must be a plain decimal number, so "36a" and "4e2" give nothing. A number
  // outside the range is moved to the nearer bound, 280 or 640, and "-700" therefore gives 280.
  // "nan" has to be refused outright, because comparisons with it are false and no bound would
  // catch it.
  for (const auto& c : read) EXPECT_EQ(pane_width_of(c.text), c.width) << c.text;
}

TEST(ListState, TheLiveFolderAndTheEventsThatConcernIt) {
  ListState s;
  EXPECT_FALSE(s.is_live_folder_event("a", "Work")) << "nothing followed";
  // Starting returns the new generation, by which a caller can tell its own session from an
  // earlier one. Of the two pairs the first is remembered as the followed folder.
  const auto first = s.start_live_folder({{"a", "Work"}, {"b", "INBOX"}});
  EXPECT_EQ(s.live_folder, (std::pair<std::string, std::string>{"a", "Work"}));
  struct Case {
    bool unified;
    const char* account;
    const char* folder;
    bool concerns;
  } cases[] = {{false, "a", "Work", true},  {false, "a", "work", false}, {false, "b", "Work", false},
               {false, "b", "INBOX", false}, {true, "b", "INBOX", true},  {true, "c", "Inbox", true},
               {true, "c", "Inboxes", false}};
  for (const auto& c : cases) {
    s.unified = c.unified;
    // In the view of one account only the exact pair a and Work counts, so a second started pair
    // is ignored there. In the combined view the folder must be an inbox in any spelling of its
    // letters, and the account does not matter: c was never started and still counts.
    EXPECT_EQ(s.is_live_folder_event(c.account, c.folder), c.concerns) << c.unified << c.account << c.folder;
  }
  // The end of a session: the followed pair exactly, or any session of the
  // combined view whatever its folder.
  struct Ended {
    bool unified;
    const char* account;
    const char* folder;
    bool concerns;
  } ended[] = {{false, "a", "Work", true}, {false, "a", "work", false}, {false, "b", "Work", false},
               {false, "b", "INBOX", false}, {true, "b", "Archive", true}, {true, "a", "Work", true}};
  for (const auto& c : ended) {
    s.unified = c.unified;
    // The end of a session is judged more widely than mail arriving in it. In the combined view
    // the folder is not looked at, so Archive of b counts here although it is no inbox.
    EXPECT_EQ(s.is_live_account_event(c.account, c.folder), c.concerns) << c.unified << c.account << c.folder;
  }
  const auto second = s.start_live_folder({});
  EXPECT_GT(second, first) << "an empty start still moves the generation on";
  EXPECT_FALSE(s.live_folder);
  EXPECT_FALSE(s.is_live_account_event("a", "Work")) << "nothing followed, also in the combined view";
  s.start_live_folder({{"a", "Work"}});
  s.stop_live_folder();
  EXPECT_FALSE(s.live_folder);
  // Starting again adds one to the generation and stopping adds another, which makes two. Since a
  // stop counts as well, a late answer from the stopped session no longer matches the current
  // generation.
  EXPECT_EQ(s.live_generation, second + 2);
}

TEST(ListState, CheckedRowsGiveEveryListedMemberAndLeaveWhenMoved) {
  ListState s;
  s.replace_entries({entry("a", threaded(1, "t", 2)), entry("a", threaded(2, "t", 2)), entry("a", item(3))}, kNow);
  ASSERT_EQ(s.visible_count(), 2u);
  s.toggle_or_extend_checked(0, false);
  auto targets = s.checked_row_messages();
  ASSERT_EQ(targets.size(), 2u) << "a checked conversation acts on its listed members";
  // Both members go, so the checked conversation has no row left and its key must leave the
  // checks. If it stayed, a later batch action would count a row that the user cannot see.
  s.remove_entries({helpers::message_row_key("a", "INBOX", 1), helpers::message_row_key("a", "INBOX", 2)}, kNow);
  EXPECT_EQ(s.visible_count(), 1u);
  EXPECT_TRUE(s.checked.empty());
  EXPECT_TRUE(s.checked_row_messages().empty());
}

// Batch targets follow the rows as shown, not the order of their keys:
// uid 10 sorts before uid 9 as text but is listed after it here.
TEST(ListState, CheckedRowsComeInDisplayOrder) {
  ListState s;
  s.conversations = false;
  // The message of b stands between two checked rows and is never checked itself, so the result
  // must also pass over a row in the middle.
  s.replace_entries({entry("a", item(9)), entry("b", item(2)), entry("a", item(10)), entry("a", item(30))}, kNow);
  ASSERT_EQ(s.visible_count(), 4u);
  std::vector<std::string> shown;
  for (int r = 0; r < 4; ++r) shown.push_back(*s.row_key(r));
  ASSERT_EQ(shown[0], helpers::message_row_key("a", "INBOX", 9));
  ASSERT_EQ(shown[2], helpers::message_row_key("a", "INBOX", 10));
  ASSERT_EQ(shown[3], helpers::message_row_key("a", "INBOX", 30));
  // The checks are a sorted set of keys, so the order in which they are put in here is lost. In
  // that set 10 comes first, then 30, then 9, and only a walk along the shown rows can bring back
  // the order 9, 10, 30.
  s.checked = {shown[3], shown[0], shown[2]};
  std::vector<std::string> keys;
  std::vector<std::uint32_t> uids;
  for (const auto& [key, members] : s.checked_rows()) {
    keys.push_back(key);
    for (const auto& m : members) uids.push_back(m.item.uid);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{shown[0], shown[2], shown[3]}));
  EXPECT_EQ(uids, (std::vector<std::uint32_t>{9, 10, 30}));
  s.checked.insert(helpers::message_row_key("a", "INBOX", 77));
  EXPECT_EQ(s.checked_rows().size(), 3u) << "a key with no shown row gives nothing";
}

// Goes through the mouse rules in sequence, so each step builds on the checks and the anchor left
// by the one before. The checks are kept as keys and not as positions, which is what lets them
// survive a reload.
TEST(ListState, ClicksSelectToggleAndExtendByKey) {
  ListState s;
  s.conversations = false;
  std::vector<ListEntry> entries;
  for (std::uint32_t uid = 1; uid <= 10; ++uid) entries.push_back(entry("a", item(uid)));
  s.replace_entries(entries, kNow);

  EXPECT_TRUE(s.select_row_at(4));
  EXPECT_EQ(s.open_key, s.row_key(4));
  // Ten rows have the positions 0 to 9. A position outside them is refused with false, so a click
  // that arrives after the list has shrunk opens nothing.
  EXPECT_FALSE(s.select_row_at(10));
  EXPECT_FALSE(s.select_row_at(-1));

  // Extend with no anchor starts from the open message.
  EXPECT_EQ(s.toggle_or_extend_checked(6, true), (std::vector<int>{4, 5, 6}));
  // Toggle sets the anchor; extend from 7 to 3 lists only new rows.
  s.clear_checks();
  EXPECT_EQ(s.toggle_or_extend_checked(5, false), std::vector<int>{5});
  EXPECT_EQ(s.toggle_or_extend_checked(7, false), std::vector<int>{7});
  // Rows 5 and 7 are checked and 7 is the anchor. The range from 3 to 7 covers five rows, but the
  // result names just the newly checked 3, 4 and 6, which are the rows that have to be redrawn.
  EXPECT_EQ(s.toggle_or_extend_checked(3, true), (std::vector<int>{3, 4, 6}));
  EXPECT_EQ(s.checked.size(), 5u);
  // Row 3 was checked by the range, so this click takes it off again and still reports it as
  // changed. Rows 4 to 7 remain.
  EXPECT_EQ(s.toggle_or_extend_checked(3, false), std::vector<int>{3});
  EXPECT_EQ(s.checked.size(), 4u) << "a second toggle unchecks";
  EXPECT_TRUE(s.toggle_or_extend_checked(42, false).empty());

  // The checked keys follow their rows through a reload that moves them.
  const auto key5 = *s.row_key(5);
  // One message is put in front, so each row moves down by one and the checked rows 4 to 7 are now
  // 5 to 8. Row 8 must be checked and row 4 must not, since it holds the former row 3.
  entries.insert(entries.begin(), entry("a", item(0)));
  s.replace_entries(entries, kNow);
  EXPECT_TRUE(s.build_message_list_rows(8, 1, kNow).checked);
  EXPECT_FALSE(s.build_message_list_rows(4, 1, kNow).checked);
  EXPECT_EQ(s.row_key(6), key5);

  const auto summary = s.check_summary();
  // Four rows are checked out of eleven shown. The messages were built as read and without a
  // Message-ID, hence the flags that follow.
  EXPECT_EQ(summary.checked, 4);
  EXPECT_EQ(summary.visible, 11);
  EXPECT_TRUE(summary.all_read);
  EXPECT_FALSE(summary.any_message_id);
  EXPECT_FALSE(summary.all_muted);

  s.checked.insert("gone");
  // Checking all rows replaces the set and does not add to it, so the key "gone" disappears and
  // the eleven shown rows remain.
  s.check_all_visible();
  EXPECT_EQ(s.checked.size(), 11u) << "keys of rows no longer shown are dropped";
  s.menu_target = s.row_key(2);
  EXPECT_TRUE(s.clear_checks());
  EXPECT_FALSE(s.anchor.has_value());
  EXPECT_FALSE(s.menu_target.has_value()) << "the row menu's own target goes with the checks";
  // The return value tells whether there was something to clear. The second call finds nothing and
  // answers false, so a caller can skip the redraw.
  EXPECT_FALSE(s.clear_checks());

  // The row menu's target: an unchecked row alone; a checked row, or a
  // position past the rows, leaves the menu to the checked rows.
  s.checked.insert(*s.row_key(1));
  struct Menu {
    int position;
    std::optional<std::string> target;
  } menus[] = {{2, s.row_key(2)}, {1, std::nullopt}, {11, std::nullopt}, {-1, std::nullopt}};
  for (const auto& c : menus) {
    // An old target is put in before each case. Where no target is expected, the call must have
    // cleared it and not merely left it alone.
    s.menu_target = "earlier";
    s.set_menu_targets(c.position);
    EXPECT_EQ(s.menu_target, c.target) << c.position;
  }
}

TEST(ListState, RowsTheViewNoLongerShowsLeaveTheCheckedRows) {
  // Four single messages; rows 1 and 2 are checked, 1 last (the anchor).
  MailListItem unread_labelled = item(1), read = item(2), read_labelled = item(3), unread = item(4);
  unread_labelled.seen = unread.seen = false;
  unread_labelled.labels = read_labelled.labels = {"x"};
  const std::vector<ListEntry> all{entry("a", unread_labelled), entry("a", read), entry("a", read_labelled),
                                   entry("a", unread)};
  const auto key = [](std::uint32_t uid) { return helpers::message_row_key("a", "INBOX", uid); };
  // A case is one change to the list and the checks that should survive it. Both ways of losing a
  // row are covered: a filter that hides it and a reload that no longer brings it.
  struct Case {
    const char* what;
    std::function<void(ListState&)> change;
    std::set<std::string, std::less<>> still_checked;
  };
  const Case cases[] = {
      {"the unread segment", [](ListState& s) { s.filters.unread_only = true; s.compute_visible_rows(kNow); }, {key(1)}},
      {"a label filter", [](ListState& s) { s.filters.label = "x"; s.compute_visible_rows(kNow); }, {key(1)}},
      {"a reload without them", [&](ListState& s) { s.replace_entries({all[2], all[3]}, kNow); }, {}},
      {"a reload that keeps them", [&](ListState& s) { s.replace_entries(all, kNow); }, {key(1), key(2)}},
  };
  for (const auto& c : cases) {
    ListState s;
    s.conversations = false;
    s.replace_entries(all, kNow);
    s.toggle_or_extend_checked(*s.row_of_key(key(2)), false);
    // Row 1 is checked last and so becomes the anchor. Both filters keep message 1 and hide
    // message 2, which leaves one check and the anchor in place.
    s.toggle_or_extend_checked(*s.row_of_key(key(1)), false);
    c.change(s);
    EXPECT_EQ(s.checked, c.still_checked) << c.what;
    EXPECT_EQ(s.check_summary().checked, static_cast<int>(c.still_checked.size())) << c.what;
    // The anchor stays while its row does. In the reload without the two rows it has nothing to
    // stand on and is dropped along with the checks.
    EXPECT_EQ(s.anchor.has_value(), !c.still_checked.empty()) << c.what;
  }

  // A checked conversation stays checked when a newer message leads it.
  ListState s;
  s.replace_entries({entry("a", threaded(5, "t", 2))}, kNow);
  s.toggle_or_extend_checked(0, false);
  s.append_entries({entry("a", threaded(1, "t", 2))}, kNow);
  ASSERT_EQ(s.visible_count(), 1u);
  // The expected key is read from the row as it is now and not written out. The check has to carry
  // whatever name the row has after the new message joined it.
  EXPECT_EQ(s.checked, (std::set<std::string, std::less<>>{*s.row_key(0)}));
  EXPECT_EQ(s.checked_row_messages().size(), 2u);
}

// The rows an action reaches take their account from the view: each row's
// own in the view of all accounts, the shown account in one account's view.
TEST(ListState, ActionRowsTakeTheirAccountFromTheView) {
  struct Case {
    const char* what;
    bool unified;
    std::optional<std::string> shown;
    std::vector<std::string> accounts;  // of the rows reached, in display order
  };
  const Case cases[] = {
      {"all accounts", true, std::nullopt, {"a1", "a2"}},
      {"all accounts, a row without one", true, std::nullopt, {"a1", "a2"}},
      {"one account shown", false, "a1", {"a1", "a1"}},
      {"no account shown", false, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    ListState s;
    s.unified = c.unified;
    s.account_id = c.shown;
    std::vector<ListEntry> entries{entry("a1", threaded(1, "t", 2)), entry("a1", threaded(2, "t", 2)),
                                   entry("a2", item(3))};
    // A fourth row without an account is added for the one case whose title asks for it. The
    // expected result is the same as before, so such a row is left out: an action could not tell
    // which account to work on.
    if (std::string_view(c.what).ends_with("without one")) entries.push_back(entry("", item(4)));
    s.replace_entries(entries, kNow);
    std::set<std::string, std::less<>> keys;
    for (int r = 0; r < static_cast<int>(s.visible_count()); ++r) keys.insert(*s.row_key(r));
    // This key belongs to no row and must give nothing, just as a check left over from an earlier
    // list would.
    keys.insert("not shown");
    const auto rows = s.action_rows(keys);
    std::vector<std::string> accounts;
    for (const auto& r : rows) accounts.push_back(r.account_id);
    // The three messages form two rows. With a1 as the shown account both rows report a1,
    // including the one whose entry says a2, because the view decides there. With no account shown
    // and no combined view there is nobody to act for, and the result is empty.
    EXPECT_EQ(accounts, c.accounts) << c.what;
    // The checks below read the first row, which does not exist in the case without an account.
    if (rows.empty()) continue;
    EXPECT_EQ(rows[0].key, *s.row_key(0)) << c.what;
    EXPECT_EQ(rows[0].members.size(), 2u) << c.what << ": a conversation row covers its listed messages";
  }
  EXPECT_TRUE(ListState().action_rows({}).empty());
}

// The selected row's account: the row's own in the view of all accounts,
// the shown one otherwise, none without a selected row.
TEST(ListState, TheSelectedRowsAccount) {
  struct Case {
    const char* what;
    bool unified;
    std::optional<std::string> shown;
    std::optional<std::uint32_t> open_uid;
    std::optional<std::string> account;
  };
  const Case cases[] = {
      {"all accounts, a row of the second", true, std::nullopt, 3, "a2"},
      {"all accounts, a conversation member opened", true, std::nullopt, 1, "a1"},
      {"one account shown", false, "a1", 3, "a1"},
      {"no row selected", true, std::nullopt, std::nullopt, std::nullopt},
      {"the open message no longer listed", false, "a1", 9, std::nullopt},
  };
  for (const auto& c : cases) {
    ListState s;
    s.unified = c.unified;
    s.account_id = c.shown;
    s.replace_entries({entry("a1", threaded(1, "t", 2)), entry("a1", threaded(2, "t", 2)), entry("a2", item(3))}, kNow);
    // UID 3 is the message of a2 and the other UIDs used here are looked for under a1. UID 9 gives
    // a key that no listed message has, which stands for an open message that has left the list.
    if (c.open_uid) s.open_key = helpers::message_row_key(*c.open_uid == 3 ? "a2" : "a1", "INBOX", *c.open_uid);
    // A member opened inside a conversation finds the account through the row that holds it, so
    // UID 1 gives a1. If the open key has no row the result is empty even when an account is
    // shown: the question is about the selected row, not about the view.
    EXPECT_EQ(s.selected_row_account(), c.account) << c.what;
  }
}

// A row is named by the key of the message it heads; the row holding a
// message is found through any of its members. Neither finds a message of
// another account with the same folder and UID, nor one not shown.
TEST(ListState, RowsAreFoundByTheirHeadOrByAnyMessageTheyHold) {
  ListState s;
  MailListItem unread = item(3);
  unread.seen = false;
  // Only unread conversations are shown: the read message 9 is listed but
  // filtered out.
  s.filters.unread_only = true;
  // The conversation is unread through its first member alone, and the second one has been read.
  // The filter works on conversations, so the read member stays reachable through its row, while
  // the read message 9, which stands alone, is hidden.
  s.replace_entries({entry("a", threaded(1, "t", 2, false)), entry("a", threaded(2, "t", 2)), entry("a", unread),
                     entry("a", item(9))},
                    kNow);
  ASSERT_EQ(s.visible_count(), 2u);
  // Being listed and being shown are two questions. This lookup goes through all the messages
  // listed, so it finds 9 even though no row does.
  ASSERT_TRUE(s.holds_key(helpers::message_row_key("a", "INBOX", 9)));
  const auto key = [](const char* account, std::uint32_t uid) { return helpers::message_row_key(account, "INBOX", uid); };
  ASSERT_EQ(s.row_key(0), key("a", 1)) << "the newest message leads its conversation";
  struct Case {
    const char* what;
    std::string key;
    std::optional<int> headed, holding;
  };
  const Case cases[] = {
      {"the head of a conversation", key("a", 1), 0, 0},
      {"a member of a conversation", key("a", 2), std::nullopt, 0},
      {"a message alone", key("a", 3), 1, 1},
      {"the same UID of another account", key("b", 1), std::nullopt, std::nullopt},
      {"a message filtered out", key("a", 9), std::nullopt, std::nullopt},
      {"a message not listed", key("a", 8), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The two lookups differ for UID 2 only: it heads no row but is held by row 0. Code that
    // starts from an opened message needs the second lookup, as the first would report that
    // message as not shown.
    EXPECT_EQ(s.row_of_key(c.key), c.headed) << c.what;
    EXPECT_EQ(s.row_holding_key(c.key), c.holding) << c.what;
  }
  s.open_key = key("a", 2);
  EXPECT_EQ(s.open_row_lead(), key("a", 1)) << "the open member's row is named by its head";
}

// The check anchor and the open message keep their row when a newer
// message comes to lead their conversation: a range still starts there.
TEST(ListState, ARangeStartsAtTheRowThatNowHoldsTheAnchorOrTheOpenMessage) {
  const auto key = [](std::uint32_t uid) { return helpers::message_row_key("a", "INBOX", uid); };
  ListState s;
  std::vector<ListEntry> listed{entry("a", item(2)), entry("a", item(3)), entry("a", threaded(5, "t", 2)),
                                entry("a", item(6)), entry("a", item(7))};
  s.replace_entries(listed, kNow);
  // The conversation is both opened and checked while UID 5 leads it, so the open key and the
  // anchor both name a message that will soon be a plain member.
  ASSERT_TRUE(s.select_row_at(*s.row_of_key(key(5))));
  s.toggle_or_extend_checked(*s.row_of_key(key(5)), false);
  ASSERT_EQ(s.anchor, key(5));
  // A reload brings a newer reply at the top: it leads the conversation
  // from now on.
  listed.insert(listed.begin(), entry("a", threaded(1, "t", 2)));
  s.replace_entries(listed, kNow);
  const auto conversation = s.row_holding_key(key(5));
  ASSERT_TRUE(conversation);
  // The row is now named after UID 1. The anchor still says 5, and looking it up as a head finds
  // nothing, so the range must look for the row that holds it.
  ASSERT_EQ(s.row_key(*conversation), key(1));
  ASSERT_FALSE(s.row_of_key(key(5)));
  const int far = *s.row_of_key(key(7));
  ASSERT_NE(far, *conversation);
  // Builds the expected rows between the conversation and the far row, whichever of them is
  // higher. The conversation stands at 0 and UID 7 at 4, so the result is 1 to 4 without the start
  // and 0 to 4 with it.
  const auto range = [&](bool with_start) {
    std::vector<int> rows;
    for (int i = std::min(far, *conversation); i <= std::max(far, *conversation); ++i)
      if (with_start || i != *conversation) rows.push_back(i);
    return rows;
  };

  // From the anchor: the conversation row stays checked, the rest joins it.
  EXPECT_EQ(s.toggle_or_extend_checked(far, true), range(false));
  // Without an anchor: from the row of the open message.
  s.clear_checks();
  // Clearing the checks also cleared the anchor, so the start is now the open message, again only
  // a member. This time the conversation row was unchecked and is listed as newly checked too.
  EXPECT_EQ(s.toggle_or_extend_checked(far, true), range(true));
}

// Taking acted-on rows away: the checks and the row menu's target go, the
// anchor stays for the next range, the open message is reported, not closed.
TEST(ListState, RowsTakenAwayAfterAnActionKeepTheAnchorAndReportTheOpenMessage) {
  ListState s;
  s.conversations = false;
  std::vector<ListEntry> entries;
  for (std::uint32_t uid = 1; uid <= 5; ++uid) entries.push_back(entry("a", item(uid)));
  s.replace_entries(entries, kNow);
  const auto key = [](std::uint32_t uid) { return helpers::message_row_key("a", "INBOX", uid); };
  ASSERT_TRUE(s.select_row_at(*s.row_of_key(key(2))));
  // The order of these two clicks matters: the second makes UID 2 the anchor, and UID 2 is also
  // the open message that is taken away next.
  s.toggle_or_extend_checked(*s.row_of_key(key(4)), false);
  s.toggle_or_extend_checked(*s.row_of_key(key(2)), false);
  s.menu_target = key(5);

  // The call does more than answer: it also takes the given messages out of the list, out of the
  // checks and clears the menu's target. The rows are computed afterwards, and four of the five
  // are left. True tells the caller that the open message was among them.
  EXPECT_TRUE(s.batch_touches_open_message({key(2)}));
  s.compute_visible_rows(kNow);
  EXPECT_EQ(s.visible_count(), 4u);
  EXPECT_EQ(s.open_key, key(2)) << "the caller closes the open message";
  EXPECT_EQ(s.checked, (std::set<std::string, std::less<>>{key(4)}));
  EXPECT_EQ(s.anchor, key(2)) << "the anchor outlives its row";
  EXPECT_FALSE(s.menu_target.has_value());

  s.menu_target = key(5);
  // Removing entries by this path clears the menu's target as well, even though the target, UID 5,
  // is not the message removed.
  s.remove_entries({key(3)}, kNow);
  EXPECT_FALSE(s.menu_target.has_value());
  EXPECT_FALSE(s.batch_touches_open_message({helpers::message_row_key("b", "INBOX", 2)}))
      << "the same UID of another account is another message";
  s.compute_visible_rows(kNow);
  // A range from the gone anchor starts at the open message's row, none
  // here: the clicked row alone.
  s.open_key.reset();
  // The anchor still names UID 2, which has no row any more, and nothing is open. With no start to
  // be found the range shrinks to the clicked row and does not fail or begin at the top.
  EXPECT_EQ(s.toggle_or_extend_checked(*s.row_of_key(key(1)), true), std::vector<int>{*s.row_of_key(key(1))});
}

// In the view of all accounts a click makes the row's account and folder the
// shown ones; a row of an account removed since the rows were built (the
// account list no longer names it) opens nothing and changes nothing.
TEST(ListState, UnifiedClickFollowsTheMessagesAccount) {
  ListState s;
  s.unified = true;
  s.conversations = false;
  // This is the current account list. The third message belongs to an account that is not in it,
  // while its row is still there from before.
  s.listed_accounts = std::set<std::string, std::less<>>{"a1", "a2"};
  s.replace_entries({entry("a1", item(1)), entry("a2", item(2, "Boîte")), entry("gone", item(3, "Archive"))}, kNow);
  const auto row_of = [&](const char* account, std::uint32_t uid, const char* folder) {
    return *s.row_of_key(helpers::message_row_key(account, folder, uid));
  };
  // The click does more than open the message: it moves the state's account and folder to those of
  // the row, so what follows works on a2 and its folder.
  ASSERT_TRUE(s.select_row_at(row_of("a2", 2, "Boîte")));
  EXPECT_EQ(s.account_id, "a2");
  EXPECT_EQ(s.folder, "Boîte");

  const auto opened = s.open_key;
  // The account has to be checked before anything is written. A click that had already set the
  // account or the folder would leave the state pointing to an account that no longer exists.
  EXPECT_FALSE(s.select_row_at(row_of("gone", 3, "Archive")));
  EXPECT_EQ(s.account_id, "a2");
  EXPECT_EQ(s.folder, "Boîte");
  EXPECT_EQ(s.open_key, opened);
}

TEST(SearchGroups, OneEntryPerConversationCountingDistinctMessages) {
  // Makes a hit with its place, its thread, its Message-ID and the kind of match. The thread and
  // the id are optional, since the grouping has to work without either.
  auto hit = [](std::string account, std::string folder, std::uint32_t uid, std::optional<std::string> thread,
                std::optional<std::string> mid, int kind = 0) {
    MailListItem m = item(uid, std::move(folder));
    m.threadId = std::move(thread);
    m.messageId = std::move(mid);
    return FoundHit{ListEntry{std::move(account), std::move(m)}, kind};
  };
  const auto groups = group_search_hits({
      hit("a1", "INBOX", 1, "t", "<m1@x>", 2),
      hit("a1", "Archive", 7, "t", " m1@x ", 1),  // the same message in another folder
      hit("a1", "INBOX", 2, "t", "m2@x"),
      hit("a1", "INBOX", 3, std::nullopt, std::nullopt),
      hit("a1", "Archive", 3, std::nullopt, std::nullopt),
      hit("a2", "INBOX", 9, "t", "m1@x"),  // the same thread id in another account
      hit("a1", "INBOX", 4, "u", std::nullopt),
      hit("a1", "INBOX", 5, "u", std::nullopt),
  });
  ASSERT_EQ(groups.size(), 5u);
  // Three hits belong to t of a1, but the first two are copies of one message: their ids are equal
  // once the spaces and brackets are off. With m2@x that makes two distinct messages.
  EXPECT_EQ(groups[0].count, 2u);
  EXPECT_EQ(groups[0].first.entry.item.uid, 1u);
  // The group keeps its first hit whole, including the kind 2 that came with it. The kind 1 of the
  // second hit does not replace it.
  EXPECT_EQ(groups[0].first.match_kind, 2);
  EXPECT_EQ(groups[1].count, 1u);
  EXPECT_EQ(groups[2].first.entry.item.folder, "Archive");
  EXPECT_EQ(groups[3].first.entry.account_id, "a2");
  EXPECT_EQ(groups[4].count, 1u) << "hits without a Message-ID count as one message";
  // A hit without a thread is named by folder and UID, so two such hits are never joined by
  // accident. The length is given because of the zero byte: 2 for a1, 1, 5 for INBOX, 1 for the
  // slash and 1 for the digit make 10.
  EXPECT_EQ(search_group_key(groups[1].first.entry), std::string("a1\0INBOX/3", 10));

  // The rows of a search name their folder and what was found.
  ListState s;
  s.search_query = "q";
  // Roles and names are looked up by account and folder, joined by a zero byte. The explicit
  // length, 2 and 1 and 7, keeps the text from ending at that byte.
  s.folder_roles[std::string("a1\0Archive", 10)] = "archive";
  s.folder_display_names[std::string("a1\0Archive", 10)] = "Archives 2026";
  s.replace_entries({groups[0].first.entry, groups[2].first.entry}, kNow);
  // The figures belong to a row key and can be set only once the rows exist. They are the number
  // of matching messages and the kind of match, as the two checks below show.
  s.search_counts[*s.row_key(0)] = {2, 2};
  const auto first = s.build_message_list_rows(0, 1, kNow);
  EXPECT_EQ(first.match_count, 2);
  EXPECT_EQ(first.match_kind, 2);
  // No display name was given for this folder, so the row falls back to the folder's own path.
  EXPECT_EQ(first.folder_name, QStringLiteral("INBOX"));
  EXPECT_TRUE(first.folder_role.isEmpty()) << "a folder missing from the lists has no role";
  EXPECT_EQ(s.build_message_list_rows(1, 1, kNow).folder_role, QStringLiteral("archive"));
  EXPECT_EQ(s.build_message_list_rows(1, 1, kNow).folder_name, QStringLiteral("Archives 2026"))
      << "a listed folder shows the name its folder list gives it";
}

// The stored "afterRemove" word and the row it opens once the open row at
// a position is gone: only the two known other words change the default,
// and the row is always one of those left.
TEST(AfterRemove, TheStoredWordAndTheRowItOpens) {
  using J = nlohmann::json;
  struct Word {
    std::optional<J> prefs;
    AfterRemove choice;
  };
  for (const auto& w : {Word{std::nullopt, AfterRemove::Next}, Word{J::array(), AfterRemove::Next},
                        Word{J{{"afterRemove", "next"}}, AfterRemove::Next},
                        Word{J{{"afterRemove", "previous"}}, AfterRemove::Previous},
                        Word{J{{"afterRemove", "list"}}, AfterRemove::List},
                        Word{J{{"afterRemove", "Previous"}}, AfterRemove::Next},
                        Word{J{{"afterRemove", 1}}, AfterRemove::Next}, Word{J::object(), AfterRemove::Next}})
    EXPECT_EQ(after_remove_choice(w.prefs), w.choice) << (w.prefs ? w.prefs->dump() : "none");

  struct Row {
    AfterRemove choice;
    // The position is the one the row had before it was removed, and the count beside it is what
    // is left afterwards. The position may therefore equal the count, when the last row has gone.
    int position;
    int remaining;
    std::optional<int> opens;
  };
  for (const auto& r : {
           Row{AfterRemove::Next, 1, 4, 1},      // the row below moved up into the gap
           Row{AfterRemove::Next, 4, 4, 3},      // the last row went: the new last one
           Row{AfterRemove::Previous, 2, 4, 1},  // the row above
           Row{AfterRemove::Previous, 0, 4, 0},  // none above the first: the new first
           Row{AfterRemove::List, 1, 4, std::nullopt},
           Row{AfterRemove::Next, 0, 0, std::nullopt},  // nothing left
           Row{AfterRemove::Previous, 0, 0, std::nullopt},
       })
    EXPECT_EQ(row_after_removal(r.choice, r.position, r.remaining), r.opens)
        << static_cast<int>(r.choice) << " at " << r.position << " of " << r.remaining;
}

// The accounts of a combined view are read at the same time: each load
// starts before the first one is waited for (here the first can only end
// once the second has run), and the answers keep the accounts' order.
TEST(GatherInOrder, EveryLoadStartsBeforeTheFirstIsWaitedFor) {
  // Both loads capture their own copy of this token, so the test relies on copies sharing one
  // state: firing the copy in the second load has to wake the wait in the first.
  const shim::CancelToken second_ran;
  std::vector<std::function<boost::asio::awaitable<int>()>> loads{
      [second_ran]() -> boost::asio::awaitable<int> {
        // This wait ends only when the second load runs. If the loads were awaited one after
        // another, the second would never start and the task would never finish.
        co_await second_ran.wait();
        co_return 1;
      },
      [second_ran]() -> boost::asio::awaitable<int> {
        second_ran.fire();
        co_return 2;
      },
  };
  // The lambda is mutable because a captured vector is otherwise const inside it and could not be
  // moved on to the call.
  auto task = shim::spawn([loads = std::move(loads)]() mutable { return gather_in_order(std::move(loads)); });
  // The wait is limited to 1000 steps of 10 milliseconds, about ten seconds. Waiting for the task
  // directly would hang the test run when the loads do not overlap, whereas this lets the next
  // line report a failure.
  for (int i = 0; i < 1000 && !task.is_finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(task.is_finished()) << "the second load waited for the first";
  auto got = task.wait();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  // The second load finishes first, yet its answer stays in second place: results are placed by
  // the position of the load and not by the time it ended.
  EXPECT_EQ((*got)[0], 1);
  EXPECT_EQ((*got)[1], 2);
}

}  // namespace
}  // namespace kelv::app::list
