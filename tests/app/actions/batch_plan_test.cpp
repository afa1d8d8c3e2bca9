// The decisions of the list's actions: grouping, the folder of a role,
// the trash split, the outcome toasts, the read mark, the senders to block and what the row
// menu offers.
#include <gtest/gtest.h>

#include "app/actions/batch_plan.h"
#include "app/actions/shortcuts.h"

namespace kelv::app::actions {
namespace {

using core::records::Folder;
using core::records::FolderRole;

// Builds the input most tests here share. With no origin given, a message gets its own key as
// origin and so counts as a row of its own; passing the same origin to several targets makes them
// one row or conversation.
ActionTarget target(std::string account, std::string folder, std::uint32_t uid, bool seen = false,
                    std::string origin = {}, std::optional<std::string> sender = std::nullopt) {
  ActionTarget t;
  t.account = std::move(account);
  t.folder = std::move(folder);
  t.uid = uid;
  t.seen = seen;
  // The NUL separators keep the three parts apart, so account "a" with folder "bc" and account
  // "ab" with folder "c" get different keys.
  t.key = t.account + '\0' + t.folder + '\0' + std::to_string(uid);
  t.origin_key = origin.empty() ? t.key : origin;
  t.sender = std::move(sender);
  return t;
}

TEST(BatchPlan, GroupsByAccountThenFolderKeepingTargetOrder) {
  // The input mixes the accounts and starts with "b", so a result in order of first appearance
  // would differ from the sorted one wanted.
  const auto groups = group_rows_by_folder({target("b", "INBOX", 3), target("a", "Sent", 1), target("a", "INBOX", 9),
                                     target("b", "INBOX", 2), target("a", "INBOX", 4)});
  // Flattened into a vector, so that the comparison covers the order of the groups as well as what
  // each one holds.
  std::vector<std::pair<GroupKey, std::vector<std::uint32_t>>> seen;
  for (const auto& [k, ts] : groups) {
    std::vector<std::uint32_t> uids;
    for (const auto& t : ts) uids.push_back(t.uid);
    seen.emplace_back(k, uids);
  }
  // Groups are sorted by account, then folder, but uids within a group are not: 9 stays before 4,
  // and 3 before 2, as they came in.
  const std::vector<std::pair<GroupKey, std::vector<std::uint32_t>>> want{
      {{"a", "INBOX"}, {9, 4}}, {{"a", "Sent"}, {1}}, {{"b", "INBOX"}, {3, 2}}};
  EXPECT_EQ(seen, want);
}

// The category and the sender are offered only when all targets share one origin key. The first
// flag needs at least one target and all of them read. The last flag needs a target outside POP3
// and a usable address, which may come from different targets: in the POP3 case with two targets,
// "pop" supplies the address and "a" the other account.
TEST(BatchPlan, RowMenuOfferFollowsItsTargets) {
  const std::set<std::string, std::less<>> pop3{"pop"};
  const auto ann = std::optional<std::string>("Ann@X.test");
  struct Case {
    const char* name;
    std::vector<ActionTarget> targets;
    std::optional<int> first_category;
    MenuOffer expected;
  };
  const Case cases[] = {
      {"no target", {}, 2, {-1, "", false, false}},
      {"one row, read, category of its first message",
       {target("a", "INBOX", 1, true, "row1", ann), target("a", "INBOX", 2, true, "row1", std::nullopt)},
       2,
       {2, "Ann@X.test", true, true}},
      {"first message no longer listed", {target("a", "INBOX", 1, false, "row1", ann)}, std::nullopt,
       {-1, "Ann@X.test", false, true}},
      {"two rows: no category and no sender",
       {target("a", "INBOX", 1, true, "row1", ann), target("a", "INBOX", 2, false, "row2", ann)},
       0,
       {-1, "", false, true}},
      {"a sender without @", {target("a", "INBOX", 1, false, "row1", "nobody")}, 0, {0, "", false, false}},
      {"only POP3 accounts", {target("pop", "INBOX", 1, false, "row1", ann)}, 0, {0, "Ann@X.test", false, false}},
      {"one target outside POP3, the address elsewhere",
       {target("pop", "INBOX", 1, false, "row1", ann), target("a", "INBOX", 2, false, "row1", std::nullopt)},
       1,
       {1, "Ann@X.test", false, true}},
      {"an account missing from the list is not POP3", {target("gone", "INBOX", 1, true, "row1", ann)}, 3,
       {3, "Ann@X.test", true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_offer(c.targets, c.first_category, pop3), c.expected) << c.name;
}

TEST(BatchPlan, FolderOfRoleTakesTheFirstSelectableOne) {
  FolderSnapshot snap;
  // The braces zero the fields that the test leaves unset, so the role, name and selectable flag
  // set below are what decides.
  Folder hidden{}, archive{}, second{};
  hidden.name = "Old";
  hidden.role = FolderRole::Archive;
  // This folder comes first in the list and has the right role, so the lookup must skip it and go
  // on to the next match instead of giving up.
  hidden.selectable = false;
  archive.name = "Archive";
  archive.role = FolderRole::Archive;
  archive.selectable = true;
  second.name = "Archives";
  second.role = FolderRole::Archive;
  second.selectable = true;
  snap.folders["a"] = {hidden, archive, second};
  // An account with an empty folder list and an account absent from the map both give nullopt;
  // neither is an error.
  snap.folders["b"] = {};
  EXPECT_EQ(folder_of_role(snap, "a", FolderRole::Archive), "Archive");
  EXPECT_EQ(folder_of_role(snap, "a", FolderRole::Trash), std::nullopt);
  EXPECT_EQ(folder_of_role(snap, "b", FolderRole::Archive), std::nullopt);
  EXPECT_EQ(folder_of_role(snap, "unknown", FolderRole::Archive), std::nullopt);
}

TEST(BatchPlan, TrashSplitDeletesOnlyWhatCannotGoToATrash) {
  FolderSnapshot snap;
  Folder inbox{}, trash{};
  inbox.name = "INBOX";
  inbox.role = FolderRole::Inbox;
  inbox.selectable = true;
  trash.name = "Trash";
  trash.role = FolderRole::Trash;
  trash.selectable = true;
  snap.folders["imap"] = {inbox, trash};
  // The folders of this account are known and none is a trash, so uid 3 is deleted.
  snap.folders["no-trash"] = {inbox};
  // This account has a trash folder listed, yet uid 4 is deleted: being in the pop3 set outweighs
  // the folder list.
  snap.folders["pop"] = {inbox, trash};
  // An empty list is treated differently from a list without a trash: uid 5 goes to the moved
  // half, so nothing is deleted just because the folders are not there yet.
  snap.folders["unloaded"] = {};
  snap.pop3 = {"pop"};
  // Uid 2 already lies in its account's trash, so moving it there again would do nothing and it is
  // deleted. Both halves keep the input order.
  const std::vector<ActionTarget> in{target("imap", "INBOX", 1),     target("imap", "Trash", 2),
                                     target("no-trash", "INBOX", 3), target("pop", "INBOX", 4),
                                     target("unloaded", "INBOX", 5), target("imap", "trash", 6)};
  const auto [moved, deleted] = trash_split(in, snap);
  auto uids = [](const std::vector<ActionTarget>& v) {
    std::vector<std::uint32_t> out;
    for (const auto& t : v) out.push_back(t.uid);
    return out;
  };
  // The folder name compares exactly: "trash" is not the account's "Trash".
  EXPECT_EQ(uids(moved), (std::vector<std::uint32_t>{1, 5, 6}));
  EXPECT_EQ(uids(deleted), (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_TRUE(trash_split({}, snap).first.empty());
}

TEST(BatchPlan, OutcomeToasts) {
  struct Case {
    BatchResult result;
    std::optional<ToastChoice> want;
  };
  // The first text of the pair, "Projects", is what the toast shows; the second, "Work/Projects",
  // does not appear in it. The last two numbers are the successes and the failures.
  BatchResult moved_to{{{"Projects", "Work/Projects"}}, "moved-to", {}, 2, 0};
  // Any failure wins over the successes and the toast then counts the failures: 0 successes and 4
  // failures give "failed" with 4. When both are zero there is nothing to report, hence no toast
  // at all.
  const std::vector<Case> cases{
      {{std::nullopt, "archived", {}, 30, 30}, ToastChoice{"failed", 30, {}}},
      {{std::nullopt, "archived", {}, 30, 0}, ToastChoice{"archived", 30, {}}},
      {{std::nullopt, "archived", {}, 0, 0}, std::nullopt},
      {{std::nullopt, "spammed", {}, 0, 4}, ToastChoice{"failed", 4, {}}},
      {moved_to, ToastChoice{"moved-to", 2, "Projects"}},
  };
  for (const auto& c : cases) EXPECT_EQ(batch_toast(c.result), c.want) << c.result.kind << c.result.successes;
}

TEST(BatchPlan, ReadMarkAndItsCount) {
  // Two conversations of three messages: six messages, counted as two.
  std::vector<ActionTarget> two;
  // Only i = 4, uid 5 in the second conversation, is unread. One unread message among six is
  // enough for seen_value to choose read for all.
  for (std::uint32_t i = 0; i < 6; ++i) two.push_back(target("a", "INBOX", i + 1, i != 4, i < 3 ? "r1" : "r2"));
  EXPECT_TRUE(seen_value(two)) << "one unread: all become read";
  // Distinct origin keys are counted, here "r1" and "r2", so the toast speaks of rows and not of
  // messages.
  EXPECT_EQ(seen_total(two), 2);
  for (auto& t : two) t.seen = true;
  EXPECT_FALSE(seen_value(two)) << "all read: all become unread";
  EXPECT_EQ(seen_toast(2, 0, true), (ToastChoice{"read", 2, {}}));
  EXPECT_EQ(seen_toast(2, 0, false), (ToastChoice{"unread", 2, {}}));
  // Failures take over here too: the mark that was asked for and the 2 rows no longer show.
  EXPECT_EQ(seen_toast(2, 3, true), (ToastChoice{"failed", 3, {}}));
}

TEST(BatchPlan, SendersToBlock) {
  struct Case {
    std::vector<std::optional<std::string>> senders;
    std::vector<std::string> addresses;
    std::string detail;
  };
  // Addresses are lowered, freed of duplicates and sorted; a missing sender or one without "@" is
  // dropped. The detail is the address itself when there is exactly one, otherwise the count, "0"
  // included. The last case needs lowering beyond ASCII: without it the two spellings would stay
  // two addresses and the detail would be "2".
  const std::vector<Case> cases{
      {{"Bob@Example.org", "bob@example.ORG", "no address"}, {"bob@example.org"}, "bob@example.org"},
      {{"b@x.org", "a@x.org", std::nullopt}, {"a@x.org", "b@x.org"}, "2"},
      {{std::nullopt, "plain"}, {}, "0"},
      {{"\u00c4nne@x.de", "\u00e4nne@x.de"}, {"\u00e4nne@x.de"}, "\u00e4nne@x.de"},
  };
  for (const auto& c : cases) {
    std::vector<ActionTarget> ts;
    std::uint32_t uid = 0;
    for (const auto& s : c.senders) ts.push_back(target("a", "INBOX", ++uid, false, {}, s));
    EXPECT_EQ(blocked_sender_addresses(ts), c.addresses);
    // Fed with the expected addresses rather than the computed ones, so a failure here points at
    // block_detail alone.
    EXPECT_EQ(block_detail(c.addresses), c.detail);
  }
  const std::vector<std::string> one{"bob@example.org"};
  // A sweep that moved nothing reads as a plain block; only a count above zero gives
  // "blocked-swept".
  EXPECT_EQ(block_toast(one, 0), (ToastChoice{"blocked", 0, "bob@example.org"}));
  EXPECT_EQ(block_toast(one, 3), (ToastChoice{"blocked-swept", 3, "bob@example.org"}));
  EXPECT_EQ(block_toast(one, std::nullopt), (ToastChoice{"blocked", 0, "bob@example.org"}))
      << "the senders were stored: a failed sweep still reports the block, with nothing moved";
}

}  // namespace
}  // namespace kelv::app::actions

namespace kelv::app::actions {
namespace {

TEST(Shortcuts, KeysAndTheRowsTheyMoveTo) {
  EXPECT_EQ(shortcut_action("#"), ShortcutAction::Trash);
  EXPECT_EQ(shortcut_action("\x7f"), ShortcutAction::Trash) << "Delete is \"#\"";
  EXPECT_EQ(shortcut_action("e"), ShortcutAction::Archive);
  EXPECT_EQ(shortcut_action("u"), ShortcutAction::Seen);
  EXPECT_EQ(shortcut_action("E"), ShortcutAction::None) << "only lower case is bound";
  EXPECT_EQ(shortcut_action("R"), ShortcutAction::None);
  const std::pair<const char*, ShortcutAction> letters[] = {
      {"r", ShortcutAction::Reply},   {"a", ShortcutAction::ReplyAll}, {"f", ShortcutAction::Forward},
      {"s", ShortcutAction::Star},    {"c", ShortcutAction::Compose},  {"S", ShortcutAction::None},
      {"l", ShortcutAction::ReplyList},
      {"/", ShortcutAction::None},  // the window gives it to the search field
  };
  for (const auto& [key, action] : letters) EXPECT_EQ(shortcut_action(key), action) << key;
  // A selected value of -1 means no row. Neither direction wraps around: past either end the
  // result is nullopt. With 5 rows and none selected, next gives 0 and previous gives 4, the last
  // index.
  struct Case {
    int count, selected;
    std::optional<int> next, previous;
  } cases[] = {
      {0, -1, std::nullopt, std::nullopt},  // an empty list
      {5, -1, 0, 4},                        // nothing selected: first, or last
      {5, 0, 1, std::nullopt},              // "k" on the first row
      {5, 4, std::nullopt, 3},              // "j" on the last row
      {5, 2, 3, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_row(c.count, c.selected), c.next) << c.count << " " << c.selected;
    EXPECT_EQ(previous_row(c.count, c.selected), c.previous) << c.count << " " << c.selected;
  }
}

}  // namespace
}  // namespace kelv::app::actions

#include <openssl/evp.h>

#include "app/actions/print_page.h"

namespace kelv::app::actions {
namespace {

// The fields are filled by position, so their order must match PrintTexts. The date arrives
// already formatted; the page does not have to format one.
PrintTexts english() {
  return {"From:", "To:", "Cc:", "Date:", "(no subject)", "Unknown sender", "1 December 2026 at 09:30"};
}

std::string base64_sha256(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  // A SHA-256 digest of 32 bytes encodes to 44 characters plus the NUL that EVP_EncodeBlock
  // writes, which fits in 64. A 64-byte digest would need 89 and overrun it, so the buffer must
  // grow if the hash changes.
  unsigned char out[64] = {};
  const int n = EVP_EncodeBlock(out, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

// The page's policy runs the print script by its hash, nothing inline, and
// the hash is that of the script OpenSSL computes.
TEST(PrintPage, OnlyThePrintScriptRunsAndByItsHash) {
  constexpr std::string_view open = "<script>", close = "</script>";
  // A content security policy hashes just the text between the tags, so 8 characters are cut from
  // the front and 9 from the end. Any change to the script, even white space, needs a new
  // kPrintScriptHash.
  const auto body = kPrintScript.substr(open.size(), kPrintScript.size() - open.size() - close.size());
  EXPECT_EQ(base64_sha256(body), kPrintScriptHash);
  core::records::MailDetail m;
  m.subject = "Plan";
  // Covers both ways of building a page: from an HTML body, and from the plain text when there is
  // none.
  for (const auto& page : {print_page(std::string("<p>Hello</p>"), m, english()), print_page(std::nullopt, m, english())}) {
    EXPECT_NE(page.find("script-src 'sha256-" + std::string(kPrintScriptHash) + "'"), std::string::npos) << page;
    EXPECT_EQ(page.find("script-src 'unsafe-inline'"), std::string::npos) << page;
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    // Equal first and last positions rule out a second copy. They would also be equal if the
    // script were absent; the checks on the page's end cover that.
    EXPECT_EQ(page.find(kPrintScript), page.rfind(kPrintScript)) << "one script";
  }
  const auto html = print_page(std::string("<p>Hello</p>"), m, english());
  EXPECT_TRUE(html.starts_with("<!doctype html><meta charset=\"utf-8\">"));
  // The HTML body goes in unescaped, with the script straight after it.
  EXPECT_TRUE(html.ends_with("<p>Hello</p>" + std::string(kPrintScript)));
}

TEST(PrintPage, PlainMessagesAreEscapedWithTheirNonBlankRows) {
  core::records::MailDetail m;
  m.subject = "Q3 <draft> & \"notes\"";
  m.from = core::records::EmailAddress{std::string("Claire O'Neil"), "claire@example.org"};
  m.to = {core::records::EmailAddress{std::string("Me"), "me@example.org"}, core::records::EmailAddress{std::nullopt, "b@example.org"}};
  m.bodyText = "a < b\nsee you";
  const auto page = print_page(std::nullopt, m, english());
  // The ampersand of each entity must not be escaped again: "<" has to end up as "&lt;", not
  // "&amp;lt;".
  const std::string subject = "Q3 &lt;draft&gt; &amp; &quot;notes&quot;";
  EXPECT_NE(page.find("<title>" + subject + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>" + subject + "</h1>"), std::string::npos);
  // The brackets around the address are text too, so they are escaped like the name's apostrophe.
  EXPECT_NE(page.find("<tr><th>From:</th><td>Claire O&#39;Neil &lt;claire@example.org&gt;</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>To:</th><td>me@example.org, b@example.org</td></tr>"), std::string::npos)
      << "addresses only";
  EXPECT_EQ(page.find("<th>Cc:</th>"), std::string::npos) << "no copy, no row";
  EXPECT_NE(page.find("<pre>a &lt; b\nsee you</pre>" + std::string(kPrintScript) + "</body></html>"), std::string::npos);

  // With no subject and no sender set, the page falls back on the texts passed in, so these stay
  // translatable.
  core::records::MailDetail empty;
  const auto bare = print_page(std::nullopt, empty, english());
  EXPECT_NE(bare.find("<h1>(no subject)</h1>"), std::string::npos);
  EXPECT_NE(bare.find("<td>Unknown sender</td>"), std::string::npos);
}

}  // namespace
}  // namespace kelv::app::actions
