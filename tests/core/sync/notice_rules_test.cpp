// The rules that pick which new messages give a notice or are muted, and the
// preference readers behind the notification gate.
#include <gtest/gtest.h>

#include "core/mail/mime/drafts.h"
#include "core/mail/mime/notice_selection.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/preferences.h"
#include "core/sync/new_mail_notify.h"
#include "core/state/app_state.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kelv::core::sync {
namespace {

using records::MailListItem;
namespace mime = mail::mime;

// The defaults give an unread row with no kind, snippet or Message-ID, so a test sets only the
// field it is about. The subject follows the UID, which keeps rows apart in a failure.
MailListItem row(std::uint32_t uid, bool seen = false, std::optional<std::string> kind = std::nullopt) {
  MailListItem r;
  r.uid = uid;
  r.seen = seen;
  r.kind = std::move(kind);
  r.subject = "s" + std::to_string(uid);
  r.fromAddr = "a@example.org";
  return r;
}

// One conversation is reached three ways: through References, In-Reply-To or the message's own
// Message-ID. The set holds bare ids, while the rows carry them with angle brackets, with
// surrounding spaces or bare, so matching has to normalise the row's side.
TEST(NoticeSelection, ConversationKeysAndMutedRows) {
  MailListItem by_ref = row(1);
  by_ref.references = {"<x@h>", "<root@h>"};
  MailListItem by_reply = row(2);
  by_reply.inReplyTo = " <root@h> ";
  MailListItem own = row(3);
  own.messageId = "root@h";
  MailListItem other = row(4);
  other.messageId = "<else@h>";
  const mime::ConversationIds set{"root@h"};
  struct Case {
    const MailListItem* r;
    bool in;
  } cases[] = {{&by_ref, true}, {&by_reply, true}, {&own, true}, {&other, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(mime::message_key_in_set(set, *c.r), c.in) << c.r->uid;
    EXPECT_FALSE(mime::message_key_in_set({}, *c.r)) << "an empty set holds nothing";
  }
  // Both copies belong to the muted conversation through their References, so only the seen flag
  // or the kind can keep them out of the result below.
  MailListItem seen = by_ref;
  seen.uid = 5;
  seen.seen = true;
  MailListItem kinded = by_ref;
  kinded.uid = 6;
  kinded.kind = "dsn";
  // Of the five rows, UID 4 is in another conversation, 5 is read and 6 has a kind. That leaves 1
  // and 2, in input order.
  EXPECT_EQ(mime::muted_unread_uids({by_ref, other, seen, kinded, by_reply}, set),
            (std::vector<std::uint32_t>{1, 2}));
}

TEST(NoticeSelection, SnippetsAndUidSets) {
  MailListItem with = row(2);
  with.snippet = "already";
  // UID 2 already has its snippet, 3 is read and 4 has a kind, so only 1 and 5 are left to fetch.
  EXPECT_EQ(mime::uids_needing_snippet({row(1), with, row(3, true), row(4, false, "mdn"), row(5)}),
            (std::vector<std::uint32_t>{1, 5}));

  std::vector<MailListItem> rows{row(1), row(2), row(3)};
  // Two fetched rows share UID 1 to settle duplicates: the first one's snippet is kept.
  MailListItem f1 = row(1), f1b = row(1), f3 = row(3);
  f1.snippet = "first";
  f1b.snippet = "second";
  rows[1].snippet = "kept";
  EXPECT_NO_FATAL_FAILURE(mime::copy_snippets_by_uid(rows, {f1, f1b, f3}));
  EXPECT_EQ(rows[0].snippet, "first");
  EXPECT_EQ(rows[1].snippet, "kept") << "no fetched row: unchanged";
  EXPECT_FALSE(rows[2].snippet) << "a fetched row without snippet changes nothing";

  // The input is unsorted and names 12 twice; the text comes out ascending with each UID once.
  EXPECT_EQ(mime::uid_set_text({12, 3, 12, 7}), "3,7,12");
  EXPECT_EQ(mime::uid_set_text({9}), "9");
  EXPECT_EQ(mime::uid_set_text({}), "");
}

// The flag changes meaning between input and output: rows come in as (UID, seen), changes go out
// as (UID, unread). UID 4 is unread and not remembered, giving (4, true); UID 1 is remembered but
// now read, giving (1, false). UIDs 2 and 3 match the memory and give nothing.
TEST(UnreadMemory, ChangesAgainstWhatWasRemembered) {
  using Pairs = std::vector<std::pair<std::uint32_t, bool>>;
  // (UID, seen) now; 1 and 2 remembered unread.
  EXPECT_EQ(mime::unseen_changes({{4, false}, {1, true}, {2, false}, {3, true}, {5, false}}, {1, 2}),
            (Pairs{{4, true}, {1, false}, {5, true}}));
  // A remembered UID missing from the rows is not reported as read.
  EXPECT_TRUE(mime::unseen_changes({}, {1}).empty());

  const std::map<std::string, int> remembered{{"INBOX", 1}, {"Gone", 2}, {"Work", 3}, {"News", 4}};
  // An entry survives when its folder is in the first list and not in the second: Gone fails the
  // first condition, Work the second. New has nothing remembered and gets no entry.
  EXPECT_EQ(mime::carry_over_folder_entries(remembered, {"INBOX", "Work", "News", "New"}, {"Work"}),
            (std::map<std::string, int>{{"INBOX", 1}, {"News", 4}}));
  EXPECT_TRUE(mime::carry_over_folder_entries(remembered, {}, {}).empty());
}

class NoticePrefs : public ::testing::Test {
 protected:
  // The database is opened anew for each test, so no preference carries over from another one.
  void SetUp() override {
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
  }
  // Replaces the whole preferences document, so keys of an earlier case do not linger. A failed
  // assertion here leaves only this helper; the calling test goes on.
  void set(const nlohmann::json& prefs) {
    ASSERT_TRUE(storage::prefs_update(*db_, [&](nlohmann::json& p) -> Result<void> {
      p = prefs;
      return {};
    }));
  }
  // Declared before the database handle, so it is destroyed after it and the directory outlives
  // the fixture's hold on the file.
  test::TempDir dir_;
  std::shared_ptr<storage::CacheDb> db_;
};

TEST_F(NoticePrefs, ReadersTreatOddValuesAsAbsent) {
  EXPECT_FALSE(is_notify_off(*db_, "me@example.org")) << "no preferences";
  EXPECT_FALSE(muted_archive_enabled(*db_));
  EXPECT_TRUE(muted_thread_ids(*db_).empty());

  struct Case {
    nlohmann::json prefs;
    const char* address;
    bool off;
  } cases[] = {
      {{{"notifyOff", {"me@example.org"}}}, "me@example.org", true},
      {{{"notifyOff", {"me@example.org"}}}, " ME@Example.org ", true},
      {{{"notifyOff", {"ME@example.org"}}}, "me@example.org", false},
      {{{"notifyOff", {"ME@example.org"}}}, "ME@example.org", false},
      {{{"notifyOff", "me@example.org"}}, "me@example.org", false},
      {{{"notifyOff", {1, nullptr}}}, "me@example.org", false},
  };
  for (const auto& c : cases) {
    set(c.prefs);
    EXPECT_EQ(is_notify_off(*db_, c.address), c.off) << c.prefs.dump() << " / " << c.address;
  }

  set({{"mutedArchive", "true"}, {"mutedThreads", {"a@h", 3, "b@h"}}});
  EXPECT_FALSE(muted_archive_enabled(*db_)) << "only the boolean counts";
  // The number in the list is skipped without losing the ids on either side of it.
  EXPECT_EQ(muted_thread_ids(*db_), (mime::ConversationIds{"a@h", "b@h"}));
  set({{"mutedArchive", true}});
  EXPECT_TRUE(muted_archive_enabled(*db_));
}

// Records the notices instead of displaying them, so a test can count what passed the gates.
struct CountingNotifier : DesktopNotifier {
  std::vector<mime::MailNotice> shown;
  void show(const mime::MailNotice& n) override { shown.push_back(n); }
};

TEST_F(NoticePrefs, GatesFollowFocusAndOptOut) {
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  auto app = std::make_shared<state::AppState>(dir_.path());
  // The gates get only the handle, so the app state must publish the same database that the
  // fixture writes preferences to.
  app->db->publish(db_);
  handle.manage(app);
  auto notifier = std::make_shared<CountingNotifier>();
  handle.manage(std::make_shared<DesktopNotifierCell>(DesktopNotifierCell{notifier}));
  records::Account account;
  account.id = "acc";
  // Mixed case on purpose: the lowercase opt-out entry must still match, and the log line shows
  // the address as the account spells it.
  account.email = "Me@Example.org";
  const std::vector<MailListItem> rows{row(1), row(2, true)};
  // Only the IMAP gate says why it kept quiet, once, under the watchers'
  // target; an opted-out address leaves no line.
  const std::vector<std::string> foreground_line{"debug app au premier plan : pas de notification pour Me@Example.org"};
  struct Case {
    const char* name;
    bool foreground;
    nlohmann::json prefs;
    // Notices expected from each gate. The POP3 figure covers two calls, the second for zero
    // messages, so 1 also shows that an empty fetch gives no notice.
    std::size_t imap, pop3;
    std::vector<std::string> log;
  } cases[] = {
      {"background", false, nlohmann::json::object(), 1, 1, {}},
      {"foreground", true, nlohmann::json::object(), 0, 0, foreground_line},
      {"address opted out", false, {{"notifyOff", {"me@example.org"}}}, 0, 0, {}},
      {"opted out and in the foreground", true, {{"notifyOff", {"me@example.org"}}}, 0, 0, {}},
      {"another address opted out", false, {{"notifyOff", {"you@example.org"}}}, 1, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set(c.prefs);
    app->in_foreground.store(c.foreground);
    // A new capture for each case, alive across both gates. When opted out in the foreground it
    // stays empty, so the opt-out takes precedence over the foreground message.
    test::LogCapture log("kelvaran_core::mail::watcher", spdlog::level::debug);
    notifier->shown.clear();
    notify_new_unread(handle, account, rows);
    EXPECT_EQ(notifier->shown.size(), c.imap);
    notifier->shown.clear();
    notify_new_pop3_mail(handle, account, 2);
    notify_new_pop3_mail(handle, account, 0);
    EXPECT_EQ(notifier->shown.size(), c.pop3);
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST(NewMailNotices, OnlyUnreadOrdinaryMailOutsideMutedConversations) {
  records::Account account;
  account.id = "acc";
  account.email = "me@example.org";
  MailListItem muted = row(4);
  // A bare id in In-Reply-To is enough to tie this unread row to the muted conversation.
  muted.inReplyTo = "root@h";
  auto notices = new_mail_notices(account, {row(1), row(2, true), row(3, false, "dsn"), muted, row(5)}, {"root@h"});
  std::vector<std::uint32_t> uids;
  // The UIDs are gathered across all notices, so the test does not depend on how messages are
  // grouped into them.
  for (const auto& n : notices)
    for (const auto& e : n.examples) uids.push_back(e.uid);
  EXPECT_EQ(uids, (std::vector<std::uint32_t>{1, 5}));
  // With nothing unread the result is an empty list, not a notice without examples.
  EXPECT_TRUE(new_mail_notices(account, {row(2, true)}, {}).empty());
}

}  // namespace
}  // namespace kelv::core::sync
