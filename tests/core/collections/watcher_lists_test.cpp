/*
 * Checks the list steps a mail watcher needs: dropping moved messages, spotting bounces, choosing
 * folders for offline use and picking uids to fetch or scan. Small builders make summaries and
 * folders that set just the fields under test, and results are reduced to uids or names before
 * comparison. Input order matters in most expectations, so the literals are deliberately unsorted
 * in places.
 */
#include <gtest/gtest.h>

#include "core/collections/watcher_lists.h"

namespace kelv::core::collections {
namespace {

using records::Folder;
using records::FolderRole;
using records::MailListItem;

MailListItem summary(std::uint32_t uid, bool seen = false) {
  MailListItem m;
  m.uid = uid;
  m.seen = seen;
  return m;
}

// Reduces summaries to the two fields the moving and muting steps affect, so a failure prints
// short pairs.
std::vector<std::pair<std::uint32_t, bool>> uid_seen(const Summaries& s) {
  std::vector<std::pair<std::uint32_t, bool>> out;
  for (const auto& m : s) out.emplace_back(m.uid, m.seen);
  return out;
}

TEST(WatcherLists, MovedAndMuted) {
  const Summaries in{summary(1), summary(2, true), summary(3), summary(4)};
  // The first set removes, the second marks as read. Uid 3 is in both and is gone; 4 becomes seen;
  // 2 was seen before and stays so.
  EXPECT_EQ(uid_seen(drop_moved_mark_read(in, {3}, {3, 4})),
            (std::vector<std::pair<std::uint32_t, bool>>{{1, false}, {2, true}, {4, true}}));
  // Uid 9 is not in the list and is ignored.
  EXPECT_EQ(uid_seen(drop_blocked_moved(in, {1, 2, 9})),
            (std::vector<std::pair<std::uint32_t, bool>>{{3, false}, {4, false}}));
  EXPECT_TRUE(drop_moved_mark_read({}, {1}, {1}).empty());
}

TEST(WatcherLists, Bounces) {
  // One sign is enough: the first three summaries carry the kind, the sender and the subject in
  // turn, and the fourth has an ordinary sender and subject.
  Summaries s{summary(1), summary(2), summary(3), summary(4)};
  s[0].kind = "dsn";
  s[1].fromAddr = "MAILER-DAEMON@mx.example.org";
  s[2].subject = "Undelivered Mail Returned to Sender";
  s[3].fromAddr = "ann@example.org";
  s[3].subject = "Lunch?";
  EXPECT_EQ(bounce_uids(s), (UidList{1, 2, 3}));

  struct Case {
    std::optional<std::string> kind, from, subject;
    bool bounce;
  };
  // The "receipt" row shows that having a kind is not enough; the last row shows that a message
  // with no kind, sender or subject is not a bounce.
  const std::vector<Case> cases = {
      {"dsn", std::nullopt, std::nullopt, true},
      {std::nullopt, "MAILER-DAEMON@mx.example.net", "hello", true},
      {std::nullopt, "friend@example.com", "Undeliverable: News", true},
      {"receipt", "friend@example.com", "News", false},
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    MailListItem item;
    item.kind = c.kind;
    item.fromAddr = c.from;
    item.subject = c.subject;
    EXPECT_EQ(is_delivery_failure_notice(item), c.bounce) << c.from.value_or("-") << " " << c.subject.value_or("-");
  }
}

TEST(WatcherLists, OfflineFolders) {
  auto f = [](const char* name, FolderRole role, bool selectable = true) {
    return Folder{name, name, 0, 0, role, selectable};
  };
  // Role and name both decide. "[Google Mail]/Alle Nachrichten" is dropped despite its Archive
  // role, while the plain "Archive" folder with that role stays. "Archive/Important" stays because
  // the name lacks the Gmail prefix.
  const std::vector<Folder> in{f("INBOX", FolderRole::Inbox),
                               f("[Gmail]/Tous les messages", FolderRole::Other),
                               f("[Gmail]/Sent Mail", FolderRole::Sent),
                               f("Archive/Important", FolderRole::Other),
                               f("[Google Mail]/Alle Nachrichten", FolderRole::Archive),
                               f("[GMAIL]/STARRED", FolderRole::Other),
                               f("Trash", FolderRole::Trash),
                               f("Junk", FolderRole::Spam),
                               f("Parent", FolderRole::Other, false),
                               f("Archive", FolderRole::Archive),
                               f("Drafts", FolderRole::Drafts)};
  std::vector<std::string> names;
  for (const auto& x : offline_folders(in)) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"INBOX", "[Gmail]/Sent Mail", "Archive/Important", "Archive", "Drafts"}));
  EXPECT_FALSE(is_gmail_aggregate("All Mail"));
  EXPECT_TRUE(is_gmail_aggregate("[Gmail]/Suivis"));
  // The part after the prefix must match as a whole, so a subfolder of Important is not an
  // aggregate.
  EXPECT_FALSE(is_gmail_aggregate("[Gmail]/Important/Old"));
}

TEST(WatcherLists, OfflineFolderOneByOne) {
  auto f = [](std::string name, FolderRole role = FolderRole::Other, bool sel = true) {
    Folder out;
    out.name = std::move(name);
    out.role = role;
    out.selectable = sel;
    return out;
  };
  const std::pair<Folder, bool> cases[] = {
      {f("[GMAIL]/All Mail"), false}, {f("[Google Mail]/Alle Nachrichten"), false}, {f("Projects/All Mail"), true},
      {f("INBOX"), true}, {f("Trash", FolderRole::Trash), false}, {f("Junk", FolderRole::Spam), false},
      {f("X", FolderRole::Other, false), false}, {f("[Gmail]/Sent Mail", FolderRole::Sent), true},
      // Only ASCII letters fold: a Kelvin sign is not the letter K.
      {f("[Gmail]/Mar\xE2\x84\xAAiert"), true}, {f("[GOOGLE MAIL]/WICHTIG"), false}};
  // The predicate and the list filter are checked on the same folder, so the two cannot drift
  // apart unnoticed.
  for (const auto& [folder, downloaded] : cases) {
    EXPECT_EQ(skip_offline_folder(folder), !downloaded) << folder.name;
    EXPECT_EQ(offline_folders({folder}).size(), downloaded ? 1u : 0u) << folder.name;
  }
}

TEST(WatcherLists, UidSteps) {
  EXPECT_EQ(uids_to_download({5, 3, 5, 9}, {}), (UidList{5, 3, 5, 9}));
  // Removing known uids keeps both the order and the duplicates of the rest: 5, 3, 5, 9 without 3
  // and 9 gives 5, 5.
  EXPECT_EQ(uids_to_download({5, 3, 5, 9}, {3, 9}), (UidList{5, 5}));
  EXPECT_EQ(receipt_scan_uids({57}, 100), (UidList{}));
  // The bound is inclusive, so 100 stays and 57 goes. Receipt uids come back ascending with the
  // second 101 removed.
  EXPECT_EQ(receipt_scan_uids({101, 57, 100, 101}, 100), (UidList{100, 101}));
  // Notice uids are not put in ascending order: 101 still precedes 100.
  EXPECT_EQ(notice_scan_uids({101, 57, 100}, 100), (UidList{101, 100}));
  const Summaries s{summary(7), summary(3), summary(9)};
  EXPECT_EQ(uids_not_in_set(s, {}), (UidList{7, 3, 9}));
  EXPECT_EQ(uids_not_in_set(s, {3}), (UidList{7, 9}));
  EXPECT_EQ(summary_uids(s), (UidList{7, 3, 9}));
}

}  // namespace
}  // namespace kelv::core::collections
