// An account's watcher against a real Dovecot: mail appended by another
// session wakes it; blocked senders go to Junk, muted conversations are
// marked read and archived, and notices follow the focus and the opt-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "core/commands/mailbox/folder_rows.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/fetches.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/categories.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/preferences.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/sqlite.h"
#include "core/storage/features/receipts.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/handoffs.h"
#include "core/sync/live_mode.h"
#include "core/mail/mime/drafts.h"
#include "core/mail/imap/summary.h"
#include "core/sync/offline_download.h"
#include "core/state/offline_registry.h"
#include "core/sync/new_mail_notify.h"
#include "core/sync/watch_session.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"
#include "core/sync/watch_fixture.h"

namespace kelv::core::sync {
namespace {

using namespace watch_support;

TEST_F(DovecotWatch, NewMailWakesTheWatcherAndFollowsTheUsersRules) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Junk", 5s));
    EXPECT_TRUE(co_await c.create("Archive", 5s));
  });
  ASSERT_TRUE(storage::folders_cache_put(*db_, account_.id,
                                         {{"INBOX", "INBOX", 0, 0, records::FolderRole::Inbox, true},
                                          {"Junk", "Junk", 0, 0, records::FolderRole::Spam, true},
                                          {"Archive", "Archive", 0, 0, records::FolderRole::Archive, true}}));
  set_prefs({{"blockedSenders", {"@bad.example"}},
             {"mutedArchive", true},
             {"mutedThreads", {"root@example.org"}}});
  start_watcher();
  until_inbox_events(1);  // the catch-up after SELECT
  std::this_thread::sleep_for(100ms);  // into IDLE

  // Ordinary mail: woken, notified once, remembered.
  append("INBOX", message("Bob <bob@example.org>", "hello"));
  until_inbox_events(2);
  // The notice and the mark follow the event.
  for (int i = 0; i < 2000 && notifier_->count() < 1; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notifier_->count(), 1u);
  auto notified = storage::kv_setting_get(*db_, "notified_uid:acc-1");
  ASSERT_TRUE(notified && *notified);
  EXPECT_EQ(**notified, "1");

  // A blocked sender: moved to Junk, its cached row gone, no notice.
  records::MailListItem cached;
  cached.uid = 2;
  cached.subject = "spam";
  ASSERT_TRUE(storage::envelopes_upsert(*db_, account_.id, "INBOX", cached));
  append("INBOX", message("Spammer <x@bad.example>", "spam"));
  until_inbox_events(3);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(folder_state("Junk").first, 1u);
  auto uids = storage::cached_uids(*db_, account_.id, "INBOX");
  ASSERT_TRUE(uids);
  EXPECT_FALSE(uids->contains(2u));
  EXPECT_EQ(notifier_->count(), 1u);

  // A muted conversation with mutedArchive: read, archived, not notified.
  append("INBOX", message("Carol <carol@example.org>", "muted", "In-Reply-To: <root@example.org>\r\n"));
  until_inbox_events(4);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(folder_state("Archive"), (std::pair<std::uint32_t, std::size_t>{1u, 1u}));
  EXPECT_EQ(folder_state("INBOX").first, 1u) << "only the ordinary message stays";
  EXPECT_EQ(notifier_->count(), 1u);

  // The window in the foreground: the event, no notice.
  app().in_foreground.store(true);
  append("INBOX", message("Bob <bob@example.org>", "while-focused"));
  until_inbox_events(5);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notifier_->count(), 1u);

  // Notifications off for the address: none either.
  app().in_foreground.store(false);
  set_prefs({{"notifyOff", {DovecotServer::user}}});
  append("INBOX", message("Bob <bob@example.org>", "opted-out"));
  until_inbox_events(6);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notifier_->count(), 1u);

  // Cancelling while idling ends the watcher without a status event.
  watcher_.cancel.fire();
  ASSERT_TRUE(watcher_.task.wait());
  std::lock_guard lock(sink_->mutex);
  for (auto& [name, payload] : sink_->events) {
    if (name == "mail:inbox_changed") continue;
    EXPECT_EQ(payload, R"({"accountId":"acc-1","email":"alice@example.test","reachable":true})") << name;
  }
}

// The snippets of a notice come on the watcher's own session, which is
// open on INBOX already: a wake that brings mail signs in nowhere else and
// asks for no secret; the session idles on after it.
TEST_F(DovecotWatch, TheNoticeSnippetsComeOnTheWatchersOwnSession) {
  std::atomic<int> asked{0};
  WatchSessionOptions opts;
  opts.target = target_;
  opts.credentials = [&asked, cred = cred_](
                         const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    ++asked;
    co_return cred;
  };
  const auto signed_in = mail::imap::imap_sessions_opened(target_);
  watcher_ = watcher_supervisor_spawn(handle_, account_, imap_watch_session(std::move(opts)));
  until_inbox_events(1);
  std::this_thread::sleep_for(100ms);  // into IDLE

  const auto shown = [&](std::size_t n) {
    for (int i = 0; i < 2000 && notifier_->count() < n; ++i) std::this_thread::sleep_for(5ms);
    std::lock_guard lock(notifier_->mutex);
    EXPECT_EQ(notifier_->shown.size(), n);
    return notifier_->shown.size() == n && !notifier_->shown.back().examples.empty()
               ? notifier_->shown.back().examples.back().text
               : std::string();
  };
  append("INBOX", message("Bob <bob@example.org>", "hello"));
  until_inbox_events(2);
  EXPECT_EQ(shown(1), "body of hello");
  append("INBOX", message("Bob <bob@example.org>", "again"));
  until_inbox_events(3);
  EXPECT_EQ(shown(2), "body of again") << "the session idled on after the first snippets";
  EXPECT_EQ(asked, 1);
  // The watcher's own sign-in and the two sessions that delivered the mail.
  EXPECT_EQ(mail::imap::imap_sessions_opened(target_) - signed_in, 3u);
}

// Where the watcher archives a muted conversation when the archive folder
// is not yet known: found on the server, or created once; after a refused
// creation the watcher waits a day before trying again.
struct MutedArchiveCase {
  const char* name;
  std::vector<std::string> server_folders;  // besides INBOX, Sent and Trash
  bool creation_refused_just_now;
  std::string archived_in;  // empty: the message stays in INBOX, read
};

void PrintTo(const MutedArchiveCase& c, std::ostream* os) { *os << c.name; }

class MutedArchive : public DovecotWatch, public ::testing::WithParamInterface<MutedArchiveCase> {};

TEST_P(MutedArchive, TheWatcherFindsOrCreatesTheArchiveFolder) {
  const auto& c = GetParam();
  with_session([&](ImapClient& s) -> asio::awaitable<void> {
    for (const auto& f : c.server_folders) EXPECT_TRUE(co_await s.create(f, 5s));
  });
  // The cached folder list knows no archive folder.
  ASSERT_TRUE(storage::folders_cache_put(*db_, account_.id, {{"INBOX", "INBOX", 0, 0, records::FolderRole::Inbox, true}}));
  if (c.creation_refused_just_now) {
    ASSERT_TRUE(storage::kv_setting_set(*db_, "archiveCreateFailed:acc-1", std::to_string(std::time(nullptr))));
  }
  set_prefs({{"mutedArchive", true}, {"mutedThreads", {"root@example.org"}}});
  start_watcher();
  until_inbox_events(1);
  std::this_thread::sleep_for(100ms);  // into IDLE

  append("INBOX", message("Carol <carol@example.org>", "muted", "In-Reply-To: <root@example.org>\r\n"));
  until_inbox_events(2);
  std::this_thread::sleep_for(100ms);
  auto remembered = storage::kv_setting_get(*db_, "archiveFolder:acc-1");
  ASSERT_TRUE(remembered);
  if (c.archived_in.empty()) {
    EXPECT_EQ(folder_state("INBOX"), (std::pair<std::uint32_t, std::size_t>{1u, 1u}));
    EXPECT_FALSE(*remembered);
  } else {
    EXPECT_EQ(folder_state(c.archived_in), (std::pair<std::uint32_t, std::size_t>{1u, 1u}));
    EXPECT_EQ(folder_state("INBOX").first, 0u);
    EXPECT_EQ(*remembered, std::optional<std::string>(c.archived_in));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Watcher, MutedArchive,
    ::testing::Values(MutedArchiveCase{"FoundByName", {"Archive", "Archives 2019"}, false, "Archive"},
                      MutedArchiveCase{"Created", {}, false, "Archives"},
                      MutedArchiveCase{"NotCreatedWithinADayOfARefusal", {}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A muted message the server does not mark read is left where it is, and
// the watcher says so under the target of muted conversations.
TEST_F(DovecotWatch, AMutedMessageNotMarkedReadIsLoggedAndLeftInPlace) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> { EXPECT_TRUE(co_await c.create("Archive", 5s)); });
  ASSERT_TRUE(storage::folders_cache_put(*db_, account_.id,
                                         {{"INBOX", "INBOX", 0, 0, records::FolderRole::Inbox, true},
                                          {"Archive", "Archive", 0, 0, records::FolderRole::Archive, true}}));
  set_prefs({{"mutedArchive", true}, {"mutedThreads", {"root@example.org"}}});
  test::LogCapture mute_log("kelvaran_core::mail::mute", spdlog::level::warn);
  // The mark's STORE loses the connection.
  auto proxy = fault_proxy({"--drop-line", "+FLAGS (\\Seen)"});
  start_watcher(via(*proxy));
  until_inbox_events(1);
  std::this_thread::sleep_for(100ms);  // into IDLE
  append("INBOX", message("Carol <carol@example.org>", "muted", "In-Reply-To: <root@example.org>\r\n"));
  ASSERT_TRUE(mute_log.wait_for("warning sourdine : UID 1 non marqué lu : "));
  EXPECT_EQ(folder_state("Archive").first, 0u);
  EXPECT_EQ(folder_state("INBOX"), (std::pair<std::uint32_t, std::size_t>{1u, 0u}));
}

// A read receipt from someone who was asked for one.
std::string receipt(const std::string& sent_id, const std::string& reader, const std::string& own_id) {
  return "From: " + reader + "\r\nTo: alice@example.test\r\nSubject: Read\r\nMessage-ID: <" + own_id +
         ">\r\nDate: Wed, 02 Jul 2025 08:30:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"R\"\r\n\r\n"
         "--R\r\nContent-Type: text/plain\r\n\r\nRead.\r\n\r\n--R\r\nContent-Type: message/disposition-notification\r\n\r\n"
         "Final-Recipient: rfc822; " + reader + "\r\nOriginal-Message-ID: <" + sent_id +
         ">\r\nDisposition: manual-action/MDN-sent-manually; displayed\r\n\r\n--R--\r\n";
}

// A delivery report about `sent_id` for one failed recipient.
std::string delivery_notice(const std::string& sent_id, const std::string& recipient, const std::string& own_id) {
  return "From: MAILER-DAEMON@mx.example.net\r\nTo: alice@example.test\r\nSubject: Delivery Status Notification\r\n"
         "Message-ID: <" + own_id + ">\r\nDate: Tue, 01 Jul 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=\"N\"\r\n\r\n"
         "--N\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.net\r\n\r\n"
         "Final-Recipient: rfc822; " + recipient + "\r\nAction: failed\r\nStatus: 5.1.1\r\n\r\n"
         "--N\r\nContent-Type: text/rfc822-headers\r\n\r\nMessage-ID: <" + sent_id + ">\r\n\r\n--N--\r\n";
}

struct ListCalls {
  std::mutex mutex;
  std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>> commands;
  std::vector<std::vector<std::uint32_t>> bounces;
};

std::vector<std::uint32_t> uids_of(const std::vector<records::MailListItem>& rows) {
  std::vector<std::uint32_t> out;
  for (const auto& r : rows) out.push_back(r.uid);
  return out;
}

// The lists side as the watcher sees it while the guard lives: it answers
// `addresses` for the command addresses and records in `calls` the mail
// handed over for commands and for bounces.
struct RecordedListTasks {
  RecordedListTasks(std::shared_ptr<ListCalls> calls, decltype(ListTasks::command_addresses) addresses) {
    install_list_tasks(ListTasks{
        std::move(addresses),
        [calls](const shim::AppHandle&, const records::Account&, std::vector<records::MailListItem> rows,
                std::uint64_t mark) {
          std::lock_guard lock(calls->mutex);
          calls->commands.emplace_back(uids_of(rows), mark);
        },
        [calls](const shim::AppHandle&, const records::Account&, std::vector<records::MailListItem> rows) {
          std::lock_guard lock(calls->mutex);
          calls->bounces.push_back(uids_of(rows));
        }});
  }
  ~RecordedListTasks() { install_list_tasks({}); }
  RecordedListTasks(const RecordedListTasks&) = delete;
  RecordedListTasks& operator=(const RecordedListTasks&) = delete;
};

TEST_F(DovecotWatch, HandOffsAfterSelectAndAfterWakeUps) {
  auto calls = std::make_shared<ListCalls>();
  // Changed only while no watcher runs.
  auto addresses = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"lists@example.org"});
  RecordedListTasks list_side(
      calls, [addresses](const shim::AppHandle&) -> asio::awaitable<std::vector<std::string>> { co_return *addresses; });
  auto receipts_events = [&] {
    std::lock_guard lock(sink_->mutex);
    std::size_t n = 0;
    for (auto& [name, payload] : sink_->events)
      if (name == "mail:receipts_changed") {
        EXPECT_EQ(payload, R"({"accountId":"acc-1"})");
        ++n;
      }
    return n;
  };
  ASSERT_TRUE(storage::receipts_requested_save(*db_, account_.id, "<s1@example.org>",
                                               {"bob@example.org", "carol@example.org"}, 1));
  with_session([&](ImapClient& c) -> asio::awaitable<void> { EXPECT_TRUE(co_await c.create("Junk", 5s)); });
  ASSERT_TRUE(storage::folders_cache_put(*db_, account_.id,
                                         {{"INBOX", "INBOX", 0, 0, records::FolderRole::Inbox, true},
                                          {"Junk", "Junk", 0, 0, records::FolderRole::Spam, true}}));
  set_prefs({{"blockedSenders", {"@bad.example"}}});
  // Mail from before the first session: the receipt is found on SELECT.
  // The address takes no list commands: no catch-up, no mark.
  append("INBOX", message("Bob <bob@example.org>", "old"));
  append("INBOX", receipt("s1@example.org", "bob@example.org", "r1@example.org"));
  start_watcher();
  until_inbox_events(1);
  EXPECT_EQ(receipts_events(), 1u);
  auto mark = storage::kv_setting_get(*db_, lists::format_display_to_string(account_.id));
  ASSERT_TRUE(mark);
  EXPECT_FALSE(*mark);
  watcher_.cancel.fire();
  ASSERT_TRUE(watcher_.task.wait());
  {
    std::lock_guard lock(sink_->mutex);
    sink_->events.clear();
  }

  // Once it does, the first session marks where it starts and replays
  // nothing; the receipt was already read.
  *addresses = {"ALICE@example.test"};
  start_watcher();
  until_inbox_events(1);
  EXPECT_EQ(receipts_events(), 0u);
  mark = storage::kv_setting_get(*db_, lists::format_display_to_string(account_.id));
  ASSERT_TRUE(mark && *mark);
  EXPECT_EQ(**mark, "3");
  {
    std::lock_guard lock(calls->mutex);
    EXPECT_TRUE(calls->commands.empty());
  }
  std::this_thread::sleep_for(100ms);  // into IDLE

  // A wake-up with a new receipt: scanned and announced, then the new mail
  // goes to both list tasks.
  append("INBOX", receipt("s1@example.org", "carol@example.org", "r2@example.org"));
  until_inbox_events(2);
  for (int i = 0; i < 2000 && receipts_events() < 1; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(receipts_events(), 1u);
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(calls->mutex);
      if (!calls->commands.empty()) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  {
    std::lock_guard lock(calls->mutex);
    ASSERT_EQ(calls->commands.size(), 1u);
    EXPECT_EQ(calls->commands[0], (std::pair<std::vector<std::uint32_t>, std::uint64_t>{{3}, 4}));
    EXPECT_EQ(calls->bounces, (std::vector<std::vector<std::uint32_t>>{{3}}));
  }

  // A wake-up whose only mail went to spam hands the list commands no
  // message but the mark past it; the bounces get nothing. A wake-up that
  // only saw flags change hands nothing over.
  append("INBOX", message("Spammer <x@bad.example>", "spam"));
  until_inbox_events(3);
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(calls->mutex);
      if (calls->commands.size() > 1) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(folder_state("Junk").first, 1u);
  with_session([&](ImapClient& other) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await other.select("INBOX", 5s));
    EXPECT_TRUE(co_await other.uid_store("3", "+FLAGS", "(\\Flagged)", 5s));
  });
  until_inbox_events(4);
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard lock(calls->mutex);
    ASSERT_EQ(calls->commands.size(), 2u);
    EXPECT_EQ(calls->commands[1], (std::pair<std::vector<std::uint32_t>, std::uint64_t>{{}, 5}));
    EXPECT_EQ(calls->bounces.size(), 1u);
  }

  // Delivery notices: one about a message of ours in the cache is linked by
  // the scan and raises no notice; a forged one is shown like any mail.
  records::MailListItem sent;
  sent.uid = 1;
  sent.messageId = "<s1@example.org>";
  sent.fromAddr = DovecotServer::user;
  ASSERT_TRUE(storage::envelopes_upsert(*db_, account_.id, "Sent", sent));
  const auto shown = notifier_->count();
  append("INBOX", delivery_notice("s1@example.org", "bob@example.org", "d1@mx.example.net"));
  until_inbox_events(5);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notifier_->count(), shown);
  append("INBOX", delivery_notice("forged@example.org", "bob@example.org", "d2@mx.example.net"));
  until_inbox_events(6);
  for (int i = 0; i < 2000 && notifier_->count() == shown; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(notifier_->count(), shown + 1);
  watcher_.cancel.fire();
  ASSERT_TRUE(watcher_.task.wait());

  // A later session behind its mark: what came since is handed over once,
  // with the mark it reaches.
  ASSERT_TRUE(storage::kv_setting_set(*db_, lists::format_display_to_string(account_.id), "+2"));
  start_watcher();
  until_inbox_events(7);
  std::lock_guard lock(calls->mutex);
  ASSERT_EQ(calls->commands.size(), 5u);
  EXPECT_EQ(calls->commands[4], (std::pair<std::vector<std::uint32_t>, std::uint64_t>{{2, 3, 5, 6}, 7}));
}

// A session signed in with a given credential on a state whose database is
// not open: the hand-offs are skipped rather than waited for, so the
// interface still hears of the mailbox and of new mail, and the token still
// ends the watcher.
TEST_F(DovecotWatch, AStateWithoutAnOpenDatabaseNeitherHoldsNorStrandsTheWatcher) {
  auto sink = std::make_shared<test::EventRecorder>();
  auto handle = shim::AppHandle::create(sink);
  handle.manage(std::make_shared<state::AppState>(dir_.path() / "never-opened"));
  auto& unopened = handle.state<state::AppState>();
  auto inbox_changed = [&] {
    std::lock_guard lock(sink->mutex);
    return static_cast<std::size_t>(std::count_if(sink->events.begin(), sink->events.end(),
                                                  [](const auto& e) { return e.first == "mail:inbox_changed"; }));
  };
  auto until = [](auto done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
  };
  append("INBOX", receipt("s1@example.org", "bob@example.org", "r1@example.org"));
  WatchSessionOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto watcher = watcher_supervisor_spawn(handle, account_, imap_watch_session(std::move(opts)));
  const bool selected = until([&] { return inbox_changed() >= 1; });
  EXPECT_TRUE(selected) << "no mail:inbox_changed after SELECT";
  if (selected) {
    std::this_thread::sleep_for(100ms);  // into IDLE
    append("INBOX", message("Bob <bob@example.org>", "while-unopened"));
    EXPECT_TRUE(until([&] { return inbox_changed() >= 2; })) << "the new mail woke nothing";
  }
  watcher.cancel.fire();
  EXPECT_TRUE(until([&] { return watcher.task.is_finished(); })) << "the token did not end the watcher";
  // A watcher held on the database is let go, so that the test ends.
  unopened.db->record_open_failure(CoreError::message("test over"));
  (void)watcher.task.wait();
  {
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(std::none_of(sink->events.begin(), sink->events.end(),
                             [](const auto& e) { return e.first == "mail:receipts_changed"; }))
        << "no scan runs without a cache";
  }
}

TEST_F(DovecotWatch, WrongPasswordStopsTheWatcherWithAuthFailed) {
  WatchSessionOptions opts;
  opts.target = target_;
  opts.credentials = [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{"wrong"}};
  };
  watcher_ = watcher_supervisor_spawn(handle_, account_, imap_watch_session(std::move(opts)));
  ASSERT_TRUE(watcher_.task.wait());
  EXPECT_TRUE(app().credentials_refused(account_.id));
  std::lock_guard lock(sink_->mutex);
  ASSERT_FALSE(sink_->events.empty());
  EXPECT_EQ(sink_->events.front().first, "mail:auth_failed");
}

TEST_F(DovecotWatch, LiveModeFollowsOneFolderAtATime) {
  shim::ScopedManualClock clock;
  test::LogCapture live_log("kelvaran_core::commands::live", spdlog::level::debug);
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("First", 5s));
    EXPECT_TRUE(co_await c.create("Second", 5s));
  });
  LiveOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto start = [&](const std::string& folder) {
    auto r = shim::block_on([&]() { return start_live(handle_, account_.id, folder, opts); });
    EXPECT_TRUE(r && *r) << folder;
    return r && *r ? **r : true;
  };

  EXPECT_FALSE(start("First"));
  std::this_thread::sleep_for(200ms);  // into IDLE
  append("First", message("Bob <bob@example.org>", "first-live"));
  ASSERT_TRUE(until_event("mail:folder_changed", 1));
  EXPECT_EQ(events("mail:folder_changed").front(), R"({"accountId":"acc-1","folder":"First"})");

  // A second folder replaces the first without an end event.
  EXPECT_FALSE(start("Second"));
  std::this_thread::sleep_for(200ms);
  const auto changes = events("mail:folder_changed").size();
  append("First", message("Bob <bob@example.org>", "unwatched"));
  append("Second", message("Bob <bob@example.org>", "second-live"));
  ASSERT_TRUE(until_event("mail:folder_changed", changes + 1));
  std::this_thread::sleep_for(200ms);
  for (std::size_t i = changes; i < events("mail:folder_changed").size(); ++i)
    EXPECT_EQ(events("mail:folder_changed")[i], R"({"accountId":"acc-1","folder":"Second"})");
  EXPECT_TRUE(events("mail:live_ended").empty());

  // 1860 s later it ends by itself.
  clock->advance(kLiveTimeCap);
  ASSERT_TRUE(until_event("mail:live_ended", 1));
  EXPECT_EQ(events("mail:live_ended").front(), R"({"accountId":"acc-1","folder":"Second","reason":"max"})");
  EXPECT_TRUE(live_log.wait_for(std::string("en direct ") + DovecotServer::user + " : durée maximale atteinte"));

  // INBOX, in any case, runs nothing and stops what ran.
  EXPECT_FALSE(start("Second"));
  EXPECT_FALSE(start("InBox"));
  clock->advance(kLiveTimeCap);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events("mail:live_ended").size(), 1u) << "the stopped session announces nothing";

  // A folder the server does not have fails at once and leaves nothing
  // running.
  auto missing = shim::block_on([&]() { return start_live(handle_, account_.id, "Gone", opts); });
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing) << "not followed";
  clock->advance(kLiveTimeCap);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events("mail:live_ended").size(), 1u);
  shim::block_on([]() { return stop_live(); });
}

// Live mode on a folder deleted on the server ends with "gone" once the
// server refuses the folder and no longer lists it, instead of retrying
// for as long as live mode lasts.
TEST_F(DovecotWatch, LiveModeEndsWhenItsFolderIsDeleted) {
  shim::ScopedManualClock clock;
  with_session([&](ImapClient& c) -> asio::awaitable<void> { EXPECT_TRUE(co_await c.create("Doomed", 5s)); });
  auto started = shim::block_on([&]() { return start_live(handle_, account_.id, "Doomed", live_options()); });
  ASSERT_TRUE(started && *started);
  EXPECT_FALSE(**started);
  std::this_thread::sleep_for(200ms);  // into IDLE
  with_session([&](ImapClient& c) -> asio::awaitable<void> { EXPECT_TRUE(co_await c.execute("DELETE \"Doomed\"", 5s)); });
  // The retries wait on the clock: move it on until the end (a few waits
  // at most), never as far as the time limit.
  for (int i = 0; i < 40 && events("mail:live_ended").empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    clock->advance(5s);
  }
  ASSERT_EQ(events("mail:live_ended").size(), 1u);
  EXPECT_EQ(events("mail:live_ended").front(), R"({"accountId":"acc-1","folder":"Doomed","reason":"gone"})");
  clock->advance(kLiveTimeCap);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events("mail:live_ended").size(), 1u) << "nothing runs any more";
  shim::block_on([]() { return stop_live(); });
}

TEST_F(DovecotWatch, OfflineDownloadInBoundedBatchesAndCancel) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Projects", 5s));
    for (int i = 1; i <= 120; ++i)
      EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, message("Bob <bob@example.org>", "in" + std::to_string(i)), 5s));
    const std::string big(6 * 1024 * 1024, 'x');
    for (int i = 1; i <= 4; ++i)
      EXPECT_TRUE(co_await c.append("Projects", "()", std::nullopt,
                                    message("Bob <bob@example.org>", "big" + std::to_string(i)) + big + "\r\n", 30s));
  });
  OfflineOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto downloads = [&] {
    std::lock_guard lock(sink_->mutex);
    std::vector<nlohmann::json> out;
    for (auto& [n, p] : sink_->events)
      if (n == "mail:download") out.push_back(nlohmann::json::parse(p));
    return out;
  };

  // A cancel before the first batch ends the run "cancelled".
  auto job = start_offline_download(handle_, account_.id, opts);
  ASSERT_TRUE(job.valid());
  EXPECT_FALSE(start_offline_download(handle_, account_.id, opts).valid()) << "one run per account";
  state::cancel_offline_download(account_.id);
  ASSERT_TRUE(job.wait());
  ASSERT_FALSE(downloads().empty());
  EXPECT_EQ(downloads().back()["phase"], "cancelled");
  EXPECT_FALSE(state::offline_download_running(account_.id));

  {
    std::lock_guard lock(sink_->mutex);
    sink_->events.clear();
  }
  auto proxy = fault_proxy({});
  opts.target = via(*proxy);
  job = start_offline_download(handle_, account_.id, opts);
  ASSERT_TRUE(job.wait());
  // What the server was asked, all on one connection (one sign-in for the
  // whole pass, the folder list included): per folder its summaries in one
  // chunk with their preview text, then its bodies at most 50 at a time, the
  // 6 MiB ones two at a time.
  std::map<std::string, std::vector<std::size_t>> body_fetches, summary_fetches;
  std::map<int, std::string> selected_on;
  const auto count_of = [](const std::string& set_text) {
    std::size_t count = 0;
    std::stringstream set(set_text);
    for (std::string part; std::getline(set, part, ',');) {
      const auto colon = part.find(':');
      count += colon == std::string::npos ? 1 : std::stoul(part.substr(colon + 1)) - std::stoul(part.substr(0, colon)) + 1;
    }
    return count;
  };
  for (const auto& [connection, line] : proxy_log_by_connection()) {
    auto& selected = selected_on[connection];
    if (line.rfind("SELECT ", 0) == 0) {
      selected = line.substr(7);
      if (selected.ends_with(" (CONDSTORE)")) selected.resize(selected.size() - 12);
      std::erase(selected, '"');
    }
    if (line.rfind("UID FETCH ", 0) != 0) continue;
    const auto items = line.find(" (");
    if (items == std::string::npos) continue;
    const std::string set_text = line.substr(10, items - 10);
    if (line.ends_with(" (UID FLAGS BODY.PEEK[])")) body_fetches[selected].push_back(count_of(set_text));
    else if (line.find("BODY.PEEK[1]<0.1024>") != std::string::npos) summary_fetches[selected].push_back(count_of(set_text));
  }
  EXPECT_EQ(selected_on.size(), 1u) << "one session for the whole pass";
  EXPECT_EQ(summary_fetches["INBOX"], (std::vector<std::size_t>{120}));
  EXPECT_EQ(summary_fetches["Projects"], (std::vector<std::size_t>{4}));
  EXPECT_EQ(body_fetches["INBOX"], (std::vector<std::size_t>{50, 50, 20}));
  EXPECT_EQ(body_fetches["Projects"], (std::vector<std::size_t>{2, 2}));
  auto events = downloads();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().dump(),
            R"({"accountId":"acc-1","done":0,"error":null,"folder":"","folderCount":0,"folderIndex":0,"phase":"done","total":0})");
  // Each folder's previews, then its bodies, batch after batch (by total:
  // the inbox's display name follows the interface language); the third
  // folder has nothing in either phase.
  std::map<std::string, std::map<std::uint64_t, std::vector<std::uint64_t>>> steps;
  std::vector<std::string> phases;
  for (const auto& e : events) {
    const auto phase = e["phase"].get<std::string>();
    if (phase == "done") continue;
    steps[phase][e["total"].get<std::uint64_t>()].push_back(e["done"].get<std::uint64_t>());
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  EXPECT_EQ(steps["previews"], (std::map<std::uint64_t, std::vector<std::uint64_t>>{{0, {0}}, {4, {0, 4}}, {120, {0, 120}}}));
  EXPECT_EQ(steps["bodies"],
            (std::map<std::uint64_t, std::vector<std::uint64_t>>{{0, {0}}, {4, {0, 2, 4}}, {120, {0, 50, 100, 120}}}));
  EXPECT_EQ(phases, (std::vector<std::string>{"previews", "bodies", "previews", "bodies", "previews", "bodies"}));
  auto bodies = storage::cached_body_uids(*db_, account_.id, "INBOX");
  ASSERT_TRUE(bodies);
  EXPECT_EQ(bodies->size(), 120u);

  // Three new messages whose rows are cached already: the inbox's bodies
  // phase fetches those three, counting from 0.
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    for (int i = 121; i <= 123; ++i)
      EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, message("Bob <bob@example.org>", "in" + std::to_string(i)), 5s));
  });
  for (std::uint32_t uid = 121; uid <= 123; ++uid) {
    records::MailListItem row;
    row.uid = uid;
    row.subject = "in" + std::to_string(uid);
    ASSERT_TRUE(storage::envelopes_upsert(*db_, account_.id, "INBOX", row));
  }
  {
    std::lock_guard lock(sink_->mutex);
    sink_->events.clear();
  }
  opts.target = target_;
  job = start_offline_download(handle_, account_.id, opts);
  ASSERT_TRUE(job.wait());
  steps.clear();
  for (const auto& e : downloads())
    if (e["phase"] != "done")
      steps[e["phase"]][e["total"].get<std::uint64_t>()].push_back(e["done"].get<std::uint64_t>());
  EXPECT_EQ(steps["previews"], (std::map<std::uint64_t, std::vector<std::uint64_t>>{{0, {0, 0, 0}}}));
  EXPECT_EQ(steps["bodies"], (std::map<std::uint64_t, std::vector<std::uint64_t>>{{0, {0, 0}}, {3, {0, 3}}}));
  EXPECT_EQ(downloads().back()["phase"], "done");
}

TEST_F(DovecotWatch, GarbledOrCutFetchesThroughTheFaultProxy) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Faults", 5s));
    for (int i = 1; i <= 5; ++i)
      EXPECT_TRUE(co_await c.append("Faults", "()", std::nullopt, message("Bob <bob@example.org>", "f" + std::to_string(i)), 5s));
  });
  RefreshOptions opts;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto refresh = [&](const test::ScriptPeer& proxy) {
    opts.target = via(proxy);
    auto r = shim::block_on([&]() { return refresh_folder(app(), account_.id, "Faults", 0, opts); });
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : Result<std::vector<records::MailListItem>>(fail(CoreError::message("interrupted")));
  };
  const std::string preview = "FETCH 1:5 (UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[1]<0.1024>";
  const std::string no_preview = "FETCH 1:5 (UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER";

  // Previews unreadable: the same range again without them, on a new
  // connection; every message comes back, without a snippet.
  {
    test::LogCapture imap_log("kelvaran_core::mail::imap", spdlog::level::warn);
    auto proxy = fault_proxy({"--garble-preview"});
    auto rows = refresh(*proxy);
    ASSERT_TRUE(rows) << rows.error().text();
    EXPECT_EQ(rows->size(), 5u);
    for (const auto& r : *rows) EXPECT_FALSE(r.snippet) << r.uid;
    EXPECT_EQ(imap_log.lines(), std::vector<std::string>{"warning aperçus illisibles pour Faults, nouvel essai sans extrait"});
    auto log = proxy_log();
    EXPECT_EQ(count_matching(log, preview), 1u);
    EXPECT_EQ(count_matching(log, no_preview), 1u);
    // The second attempt signs in again (a body prefetch may follow).
    auto at = [&](const std::string& prefix) {
      return std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    ASSERT_LT(at(preview), at(no_preview));
    EXPECT_NE(std::find_if(at(preview), at(no_preview), [](const std::string& l) { return l.rfind("LOGIN", 0) == 0; }),
              at(no_preview));
  }

  // Message 3 unreadable even without the preview: message by message, the
  // minimal items, then only its UID; the others are listed and its cached
  // copy survives the page-0 clean-up.
  {
    records::MailListItem cached;
    cached.uid = 3;
    cached.subject = "cached";
    ASSERT_TRUE(storage::envelopes_upsert(*db_, account_.id, "Faults", cached));
    test::LogCapture imap_log("kelvaran_core::mail::imap", spdlog::level::warn);
    auto proxy = fault_proxy({"--garble-preview", "--garble-seq", "3"});
    auto rows = refresh(*proxy);
    ASSERT_TRUE(rows) << rows.error().text();
    EXPECT_EQ(imap_log.lines(), (std::vector<std::string>{
                                    "warning aperçus illisibles pour Faults, nouvel essai sans extrait",
                                    "warning aperçus de Faults encore illisibles : message par message",
                                    "warning message n°3 de Faults illisible : ignoré"}));
    std::vector<std::uint32_t> uids;
    for (const auto& r : *rows) uids.push_back(r.uid);
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(uids, (std::vector<std::uint32_t>{1, 2, 4, 5}));
    auto log = proxy_log();
    EXPECT_EQ(count_matching(log, preview), 1u);
    EXPECT_EQ(count_matching(log, no_preview), 1u);
    EXPECT_EQ(count_matching(log, "FETCH 3 (UID FLAGS ENVELOPE RFC822.SIZE)"), 1u);
    EXPECT_EQ(count_matching(log, "FETCH 3 (UID)"), 1u);
    for (int n : {1, 2, 4, 5}) EXPECT_EQ(count_matching(log, "FETCH " + std::to_string(n) + " (UID FLAGS ENVELOPE RFC822.SIZE)"), 1u) << n;
    auto kept = storage::cached_uids(*db_, account_.id, "Faults");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->contains(3u));
  }

  // A connection cut at the FETCH is no unreadable answer: no fallback, the
  // refresh fails and nothing is deleted.
  {
    auto proxy = fault_proxy({"--drop", "FETCH"});
    auto rows = refresh(*proxy);
    EXPECT_FALSE(rows);
    EXPECT_EQ(count_matching(proxy_log(), no_preview), 0u);
    auto kept = storage::cached_uids(*db_, account_.id, "Faults");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 5u);
  }
}

// An opened message: a server that answers without the message's text
// gives an answer that cannot be read ("message sans body"), one that does
// not answer at all a message that is not there; the failed session is
// dropped without LOGOUT.
TEST_F(DovecotWatch, AnOpenedMessageAnsweredWithoutItsText) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, message("Bob <bob@example.org>", "whole"), 5s));
  });
  std::uint32_t uid = 0;
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.examine("INBOX", 5s));
    auto all = co_await c.uid_search("ALL", 5s);
    EXPECT_TRUE(all && !all->empty());
    if (all && !all->empty()) uid = all->back();
  });
  ASSERT_NE(uid, 0u);
  auto proxy = fault_proxy({"--bodiless"});
  auto open = [&](std::uint32_t which) {
    auto r = shim::block_on([&]() {
      return mail::imap::fetch_rfc822(via(*proxy), cred_, "INBOX", which, mail::imap::ReadMark::MarkSeen);
    });
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : Result<records::MailDetail>(fail(CoreError::message("interrupted")));
  };
  auto bodiless = open(uid);
  ASSERT_FALSE(bodiless);
  EXPECT_EQ(bodiless.error().kind, ErrorKind::Parse);
  EXPECT_EQ(bodiless.error().text(), "parse: message sans body");
  auto gone = open(uid + 50);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "not found: message uid=" + std::to_string(uid + 50));
  const auto log = proxy_log();
  EXPECT_EQ(count_matching(log, "UID FETCH " + std::to_string(uid) + " (UID FLAGS RFC822)"), 1u);
  EXPECT_EQ(count_matching(log, "LOGOUT"), 0u) << "failed sessions end without LOGOUT";
}

// A connection lost while idling is a drop, not an outage: the watcher
// signs in again after its first pause and tells the user nothing.
TEST_F(DovecotWatch, ALostConnectionIsResumedQuietly) {
  auto proxy = fault_proxy({"--drop", "IDLE"});
  WatchSessionOptions opts;
  opts.target = via(*proxy);
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  watcher_ = watcher_supervisor_spawn(handle_, account_, imap_watch_session(std::move(opts)));
  until_inbox_events(1);
  for (int i = 0; i < 4000 && inbox_events() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(inbox_events(), 2u) << "signed in again after the 5 s pause";
  const auto log = proxy_log();
  EXPECT_EQ(count_matching(log, "SELECT INBOX") + count_matching(log, "SELECT \"INBOX\""), 2u);
  std::this_thread::sleep_for(200ms);
  append("INBOX", message("Bob <bob@example.org>", "after-the-drop"));
  until_inbox_events(3);
  std::lock_guard lock(sink_->mutex);
  for (auto& [name, payload] : sink_->events)
    EXPECT_EQ(payload.find("\"reachable\":false"), std::string::npos) << name << " " << payload;
}

// An answer that cannot be read while idling ends the session with that
// reason ("IDLE wait: "): the client no longer trusts the connection, so
// no DONE is sent on it, and the watcher signs in again after its pause.
TEST_F(DovecotWatch, AnUnreadableAnswerWhileIdlingIsReportedAsSuch) {
  test::LogCapture watcher_log("kelvaran_core::mail::watcher", spdlog::level::warn);
  auto proxy = fault_proxy({"--garble-idle"});
  start_watcher(via(*proxy));
  until_inbox_events(1);
  ASSERT_TRUE(watcher_log.wait_for("IDLE wait: "));
  for (const auto& l : watcher_log.lines()) EXPECT_EQ(l.find("IDLE done: "), std::string::npos) << l;
  for (int i = 0; i < 4000 && inbox_events() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(inbox_events(), 2u) << "signed in again after the pause";
  std::size_t done_on_first = 0, idle_on_first = 0;
  for (const auto& [connection, command] : proxy_log_by_connection()) {
    if (connection != 1) continue;
    done_on_first += command.rfind("DONE", 0) == 0;
    idle_on_first += command == "IDLE";
  }
  EXPECT_EQ(idle_on_first, 1u);
  EXPECT_EQ(done_on_first, 0u);
}

// After a lost connection the watcher signs in again, and the list-command
// catch-up hands over the mail that came in meanwhile, with the mark it
// reaches; the command addresses are awaited from the lists side.
TEST_F(DovecotWatch, TheCatchUpAfterAReconnectHandsListCommandMailOver) {
  auto calls = std::make_shared<ListCalls>();
  RecordedListTasks list_side(calls, [](const shim::AppHandle&) -> asio::awaitable<std::vector<std::string>> {
    co_await shim::clock().sleep_for(10ms);  // answers later, as the lists service does
    co_return std::vector<std::string>{"Alice@Example.test"};
  });
  append("INBOX", message("Bob <bob@example.org>", "before"));
  auto proxy = fault_proxy({"--drop", "IDLE"});
  WatchSessionOptions opts;
  opts.target = via(*proxy);
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  watcher_ = watcher_supervisor_spawn(handle_, account_, imap_watch_session(std::move(opts)));
  // The first session marks where it starts, then loses its connection at IDLE.
  auto dropped = [&] {
    const auto log = proxy_log();
    return std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("IDLE", 0) == 0; });
  };
  for (int i = 0; i < 2000 && !dropped(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(dropped());
  auto mark = storage::kv_setting_get(*db_, lists::format_display_to_string(account_.id));
  ASSERT_TRUE(mark && *mark);
  EXPECT_EQ(**mark, "2");
  // Mail while the watcher waits to sign in again.
  append("INBOX", message("Carol <carol@example.org>", "subscribe"));
  append("INBOX", message("Dan <dan@example.org>", "unsubscribe"));
  for (int i = 0; i < 4000; ++i) {
    {
      std::lock_guard lock(calls->mutex);
      if (!calls->commands.empty()) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(calls->mutex);
  ASSERT_EQ(calls->commands.size(), 1u);
  EXPECT_EQ(calls->commands[0], (std::pair<std::vector<std::uint32_t>, std::uint64_t>{{2, 3}, 4}));
}

// A catch-up whose fetch fails says so under the list commands' target and
// hands nothing over; the mark stays, so the next session's catch-up hands
// the same mail over.
TEST_F(DovecotWatch, AFailedCatchUpIsLoggedAndTriedAgainNextSession) {
  auto calls = std::make_shared<ListCalls>();
  RecordedListTasks list_side(calls, [](const shim::AppHandle&) -> asio::awaitable<std::vector<std::string>> {
    co_return std::vector<std::string>{DovecotServer::user};
  });
  test::LogCapture list_log("kelvaran_core::mail::list_commands", spdlog::level::warn);
  append("INBOX", message("Carol <carol@example.org>", "subscribe"));
  append("INBOX", message("Dan <dan@example.org>", "unsubscribe"));
  ASSERT_TRUE(storage::kv_setting_set(*db_, lists::format_display_to_string(account_.id), "1"));
  // The catch-up's search loses the connection, once.
  auto proxy = fault_proxy({"--drop-line", "UID 1:*"});
  start_watcher(via(*proxy));
  ASSERT_TRUE(list_log.wait_for("warning rattrapage des commandes par mail sur alice@example.test : "));
  auto mark = storage::kv_setting_get(*db_, lists::format_display_to_string(account_.id));
  ASSERT_TRUE(mark && *mark);
  EXPECT_EQ(**mark, "1");
  for (int i = 0; i < 4000; ++i) {
    {
      std::lock_guard lock(calls->mutex);
      if (!calls->commands.empty()) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::lock_guard lock(calls->mutex);
  ASSERT_EQ(calls->commands.size(), 1u) << "handed over by the next session only";
  EXPECT_EQ(calls->commands[0], (std::pair<std::vector<std::uint32_t>, std::uint64_t>{{1, 2}, 3}));
}

// A server that stops answering in the middle of a session is left at the
// IMAP time limits, on the core's clock: a refresh waiting on its FETCH
// fails after 60 s and deletes nothing; a watcher whose IDLE gets no answer
// gives up after 30 s and signs in again.
TEST_F(DovecotWatch, AStallingServerIsLeftAtTheTimeLimits) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Stall", 5s));
    for (int i = 1; i <= 3; ++i)
      EXPECT_TRUE(co_await c.append("Stall", "()", std::nullopt,
                                    message("Bob <bob@example.org>", "s" + std::to_string(i)), 5s));
  });
  RefreshOptions opts;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto cached = shim::block_on([&]() { return refresh_folder(app(), account_.id, "Stall", 0, opts); });
  ASSERT_TRUE(cached && *cached);
  ASSERT_EQ((*cached)->size(), 3u);

  shim::ScopedManualClock clock;
  // "FETCH" counts "UID FETCH" too: a first page asks for the folder's
  // flags before its own rows.
  auto seen = [&](const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& l : proxy_log()) n += l.rfind(prefix, 0) == 0 || (prefix == "FETCH" && l.rfind("UID FETCH", 0) == 0);
    return n;
  };
  auto until_seen = [&](const std::string& prefix, std::size_t n) {
    for (int i = 0; i < 2000 && seen(prefix) < n; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(seen(prefix), n) << prefix;
    std::this_thread::sleep_for(50ms);  // the client is waiting on its timer
  };
  {
    auto proxy = fault_proxy({"--stall", "FETCH"});
    opts.target = via(*proxy);
    auto task = shim::spawn([&]() { return refresh_folder(app(), account_.id, "Stall", 0, opts); });
    until_seen("FETCH", 1);
    clock->advance(59s);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(task.is_finished()) << "still within the FETCH time limit";
    clock->advance(1s);
    auto r = task.wait();
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r) << "the refresh reports the silent server";
    auto kept = storage::cached_uids(*db_, account_.id, "Stall");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 3u) << "nothing deleted";
  }
  {
    auto proxy = fault_proxy({"--stall", "IDLE"});
    WatchSessionOptions wopts;
    wopts.target = via(*proxy);
    wopts.credentials = opts.credentials;
    watcher_ = watcher_supervisor_spawn(handle_, account_, imap_watch_session(std::move(wopts)));
    until_seen("IDLE", 1);
    clock->advance(29s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(seen("LOGIN"), 1u) << "still within the IDLE time limit";
    clock->advance(1s);
    // The session ends; after the watcher's pause it signs in again.
    for (int i = 0; i < 120 && seen("LOGIN") < 2; ++i) {
      std::this_thread::sleep_for(50ms);
      clock->advance(1s);
    }
    EXPECT_EQ(seen("LOGIN"), 2u) << "signed in again";
    until_seen("IDLE", 2);
    // Stopped while the manual clock still drives its timers.
    watcher_.cancel.fire();
    for (int i = 0; i < 200 && !watcher_.task.is_finished(); ++i) {
      std::this_thread::sleep_for(20ms);
      clock->advance(1s);
    }
    ASSERT_TRUE(watcher_.task.is_finished());
    (void)watcher_.task.wait();
  }
}

TEST(BatchUidsBySize, CountAndBytesBound) {
  std::map<std::uint32_t, std::uint64_t> sizes{{1, 10}, {2, 10}, {3, 30}, {4, 5}, {5, 100}};
  using B = std::vector<std::vector<std::uint32_t>>;
  EXPECT_EQ(mail::mime::uid_batches({5, 4, 3, 2, 1}, sizes, 2, 40), (B{{5}, {4, 3}, {2, 1}}));
  EXPECT_EQ(mail::mime::uid_batches({1, 2, 3, 4}, sizes, 3, 1000), (B{{1, 2, 3}, {4}}));
  EXPECT_EQ(mail::mime::uid_batches({9, 8}, {}, 50, 1), (B{{9, 8}})) << "unknown sizes count as 0";
  EXPECT_TRUE(mail::mime::uid_batches({}, sizes, 50, 100).empty());
}

TEST(PageRange, FiftyFromTheNewest) {
  struct Case {
    std::uint32_t exists, page;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
  } cases[] = {{120, 0, {{71, 120}}}, {120, 1, {{21, 70}}}, {120, 2, {{1, 20}}}, {120, 3, {}},
               {30, 0, {{1, 30}}},    {0, 0, {}},          {50, 1, {}},         {51, 1, {{1, 1}}},
               {UINT32_MAX, 85899345, {{1, 45}}}, {UINT32_MAX, 85899346, {}}};
  for (const auto& c : cases) {
    auto r = page_range(c.exists, c.page);
    ASSERT_EQ(r.has_value(), c.range.has_value()) << c.exists << "/" << c.page;
    if (r) {
      EXPECT_EQ(std::make_pair(r->start, r->end), *c.range) << c.exists << "/" << c.page;
    }
  }
  EXPECT_EQ(kPageItemsWithPreview.size(), 395u);
  EXPECT_EQ(kPageItemsWithoutPreview.size(), 374u);
  EXPECT_EQ(kPageItemsMinimal.size(), 32u);
}

TEST_F(DovecotWatch, RefreshPagesAndPageZeroCleanUp) {
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Big", 5s));
    EXPECT_TRUE(co_await c.create("Small", 5s));
    for (int i = 1; i <= 120; ++i)
      EXPECT_TRUE(co_await c.append("Big", "()", std::nullopt, message("Bob <bob@example.org>", "big" + std::to_string(i)), 5s));
    for (int i = 1; i <= 30; ++i)
      EXPECT_TRUE(co_await c.append("Small", "()", std::nullopt, message("Bob <bob@example.org>", "small" + std::to_string(i)), 5s));
  });
  RefreshOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto refresh = [&](const std::string& folder, std::uint32_t page) {
    auto r = shim::block_on([&]() { return refresh_folder(app(), account_.id, folder, page, opts); });
    EXPECT_TRUE(r && *r) << (r && !*r ? (*r).error().text() : "");
    std::vector<std::uint32_t> uids;
    if (r && *r)
      for (const auto& it : **r) uids.push_back(it.uid);
    std::sort(uids.begin(), uids.end());
    return uids;
  };
  auto cached = [&](const std::string& folder) {
    auto u = storage::cached_uids(*db_, account_.id, folder);
    EXPECT_TRUE(u);
    return u ? *u : std::set<std::uint32_t>{};
  };
  auto put = [&](const std::string& folder, std::uint32_t uid) {
    records::MailListItem row;
    row.uid = uid;
    row.subject = "stale";
    ASSERT_TRUE(storage::envelopes_upsert(*db_, account_.id, folder, row));
  };

  // 120 messages: 71:120, 21:70, 1:20, then nothing.
  put("Big", 10);    // on the server, below page 0: stays
  put("Big", 999);   // gone from the server, above page 0: deleted
  struct Page {
    std::uint32_t page, first, last;
    std::size_t count;
  } pages[] = {{0, 71, 120, 50}, {1, 21, 70, 50}, {2, 1, 20, 20}, {3, 0, 0, 0}};
  for (const auto& p : pages) {
    auto uids = refresh("Big", p.page);
    ASSERT_EQ(uids.size(), p.count) << p.page;
    if (p.count) {
      EXPECT_EQ(uids.front(), p.first);
      EXPECT_EQ(uids.back(), p.last);
    }
    if (p.page == 0) {
      EXPECT_TRUE(cached("Big").contains(10u));
      EXPECT_FALSE(cached("Big").contains(999u));
    }
  }
  EXPECT_EQ(cached("Big").size(), 120u) << "every page stored";

  // 30 messages: the page holds the whole folder. The first listing has no
  // UIDVALIDITY to compare with, so only UIDs above its smallest go; the
  // next one proves the listing complete and removes the rest.
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.select("Small", 5s));
    EXPECT_TRUE(co_await c.uid_store("1:2", "+FLAGS.SILENT", "(\\Deleted)", 5s));
    EXPECT_TRUE(co_await c.execute("EXPUNGE", 10s));
  });
  put("Small", 1);
  put("Small", 500);
  EXPECT_EQ(refresh("Small", 0).size(), 28u);
  EXPECT_TRUE(cached("Small").contains(1u)) << "below a listing not yet proven complete";
  EXPECT_FALSE(cached("Small").contains(500u));
  EXPECT_EQ(refresh("Small", 0).size(), 28u);
  EXPECT_FALSE(cached("Small").contains(1u));
  EXPECT_EQ(cached("Small").size(), 28u);

  // The bodies a page lacks follow in the background.
  auto bodies = [&] {
    auto b = storage::cached_body_uids(*db_, account_.id, "Small");
    return b ? b->size() : 0u;
  };
  for (int i = 0; i < 2000 && bodies() < 28u; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(bodies(), 28u);

  // Rows come back with what the cache knows: the user's category, the
  // conversation.
  ASSERT_TRUE(storage::message_category_set(*db_, account_.id, "Small", 3, "promotions"));
  auto r = shim::block_on([&]() { return refresh_folder(app(), account_.id, "Small", 0, opts); });
  ASSERT_TRUE(r && *r);
  for (const auto& it : **r) {
    EXPECT_EQ(it.category.value_or(""), it.uid == 3 ? "promotions" : "primary") << it.uid;
    EXPECT_TRUE(it.threadId.has_value()) << it.uid;
    EXPECT_EQ(it.threadSize, 1u) << it.uid;
  }
}

// Thirty keep-alives a tenth of a second apart; the thirty seconds of a
// server that sends one each second run with the slow tests.
TEST_F(DovecotWatch, KeepAlivesWakeNothing) { expect_keepalives_wake_nothing(0.1, 3s); }

// The watcher keeps what a wake-up tells it: the new message's row is in
// the cache before any refresh, and flags another client sets or clears
// while the watcher idles reach that row and announce a changed inbox. The
// echo of a mark this device made (the cache already holds it) is only
// announced as confirmed: a changed inbox would read the lists and every
// folder's figures again at each opened message. A flag on a message the
// cache does not hold changes the inbox, since the folder's figures count
// it.
TEST_F(DovecotWatch, FlagsChangedElsewhereWhileIdlingReachTheCache) {
  auto cached_flag = [&](const char* column) -> std::int64_t {
    auto g = db_->lock();
    auto v = storage::query_int64(g.conn(), std::string("SELECT COALESCE((SELECT ") + column +
                                                " FROM emails_cache WHERE account_id = 'acc-1' AND folder = 'INBOX'"
                                                " AND uid = 1), -1)");
    return v ? *v : -2;
  };
  start_watcher();
  until_inbox_events(1);
  std::this_thread::sleep_for(100ms);  // into IDLE
  append("INBOX", message("Bob <bob@example.org>", "hello"));
  until_inbox_events(2);
  EXPECT_EQ(cached_flag("seen"), 0) << "the new message's row is stored by the watcher";

  struct Change {
    const char* name;
    const char* uid;
    const char* store;
    const char* flag;
    const char* column;
    std::int64_t expected;
    enum { Elsewhere, HereStored, HereOnItsWay } made;
    bool announced;
  } changes[] = {{"read elsewhere", "1", "+FLAGS", "(\\Seen)", "seen", 1, Change::Elsewhere, true},
                 {"starred elsewhere", "1", "+FLAGS", "(\\Flagged)", "flagged", 1, Change::Elsewhere, true},
                 {"unread elsewhere", "1", "-FLAGS", "(\\Seen)", "seen", 0, Change::Elsewhere, true},
                 // The cache holds the mark before the echo comes.
                 {"read here", "1", "+FLAGS", "(\\Seen)", "seen", 1, Change::HereStored, false},
                 {"unstarred here", "1", "-FLAGS", "(\\Flagged)", "flagged", 0, Change::HereStored, false},
                 // The echo comes before the command wrote the cache.
                 {"unread here, not stored yet", "1", "-FLAGS", "(\\Seen)", "seen", 0, Change::HereOnItsWay, false},
                 {"a message the cache does not hold", "2", "+FLAGS", "(\\Seen)", "seen", 1, Change::Elsewhere, true}};
  // The second message is on the server only.
  append("INBOX", message("Carol <carol@example.org>", "not cached"));
  until_inbox_events(3);
  {
    auto g = db_->lock();
    ASSERT_TRUE(g->exec("DELETE FROM emails_cache WHERE account_id = 'acc-1' AND folder = 'INBOX' AND uid = 2"));
  }
  const auto confirmed = [&] {
    std::lock_guard lock(sink_->mutex);
    return static_cast<std::size_t>(std::count_if(sink_->events.begin(), sink_->events.end(), [](const auto& e) {
      return e.first == "mail:flags_confirmed" && e.second == R"({"accountId":"acc-1","folder":"INBOX"})";
    }));
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    if (c.made == Change::HereStored) {
      ASSERT_TRUE(storage::message_flag_set(*db_, "acc-1", "INBOX", 1, c.column, c.expected == 1));
    }
    std::optional<commands::mailbox::OwnFlagChange> own;
    if (c.made == Change::HereOnItsWay) own.emplace("acc-1", "INBOX", 1);
    const auto before = inbox_events();
    const auto confirmed_before = confirmed();
    with_session([&](ImapClient& other) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await other.select("INBOX", 5s));
      EXPECT_TRUE(co_await other.uid_store(c.uid, c.store, c.flag, 5s));
    });
    if (std::string_view(c.uid) == "1") {
      for (int n = 0; n < 2000 && cached_flag(c.column) != c.expected; ++n) std::this_thread::sleep_for(5ms);
      EXPECT_EQ(cached_flag(c.column), c.expected) << c.store << " " << c.flag;
    }
    if (c.announced) {
      until_inbox_events(before + 1);
    } else {
      for (int n = 0; n < 2000 && confirmed() == confirmed_before; ++n) std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(200ms);  // into IDLE again
    own.reset();
    EXPECT_EQ(inbox_events(), before + (c.announced ? 1 : 0));
    EXPECT_EQ(confirmed(), confirmed_before + (c.announced ? 0 : 1));
  }
}

// A watcher signing in again to a large INBOX in which nothing arrived
// since its last session learns that from the folder's state and its own
// marks: the server sends it little, whatever the folder's size.
class DovecotWatchLargeInbox : public DovecotWatch {
 protected:
  static constexpr int kMessages = 40000;
  void prefill(const std::filesystem::path& maildir) override {
    for (int i = 1; i <= kMessages; ++i) {
      const std::string text = message("Sender " + std::to_string(i % 97) + " <s" + std::to_string(i % 97) +
                                           "@example.org>",
                                       "large-" + std::to_string(i)) +
                               std::string(600, 'x') + "\r\n";
      std::ofstream(maildir / "cur" / ("1700000000.M" + std::to_string(i) + ".kelv:2,S"), std::ios::binary) << text;
    }
  }
  // The bytes Dovecot's IMAP processes sent in the sessions that ended
  // after `from` (its log's "out=" figure), and the sign-ins among them.
  std::pair<std::uint64_t, int> server_sent_since(std::uintmax_t from) {
    std::ifstream in(server_->config_file().parent_path() / "dovecot.log");
    in.seekg(static_cast<std::streamoff>(from));
    std::uint64_t bytes = 0;
    int sign_ins = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find("-login: Info: Login: ") != std::string::npos) ++sign_ins;
      const auto out = line.find(" out=");
      if (out != std::string::npos && line.find("imap(") != std::string::npos)
        bytes += std::strtoull(line.c_str() + out + 5, nullptr, 10);
    }
    return {bytes, sign_ins};
  }
  std::uintmax_t log_size() { return std::filesystem::file_size(server_->config_file().parent_path() / "dovecot.log"); }
  void one_watch_session() {
    const auto before = inbox_events();
    start_watcher();
    for (int i = 0; i < 12000 && inbox_events() <= before; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GT(inbox_events(), before) << "the catch-up after SELECT";
    std::this_thread::sleep_for(300ms);  // into IDLE
    watcher_.cancel.fire();
    ASSERT_TRUE(watcher_.task.wait());
    watcher_ = {};
  }
};

TEST_F(DovecotWatchLargeInbox, AReconnectWithNothingNewReadsUnderAMegabyte) {
  const auto start = log_size();
  one_watch_session();  // the first session of the account (its marks are written)
  std::this_thread::sleep_for(500ms);  // the server's log behind the logout
  const auto from = log_size();
  RecordProperty("first_session_server_bytes", std::to_string(server_sent_since(start).first));
  one_watch_session();
  std::this_thread::sleep_for(500ms);
  const auto [bytes, sign_ins] = server_sent_since(from);
  EXPECT_EQ(sign_ins, 1);
  EXPECT_GT(bytes, 0u) << "the session's logout line was read";
  EXPECT_LE(bytes, 1024u * 1024u) << bytes << " bytes sent to a watcher that had nothing new to learn";
  RecordProperty("server_bytes", std::to_string(bytes));
}

// Mail announced while the watcher was busy fetching what woke it (the
// server's "EXISTS" rides on the answer to the fetch) is fetched at once,
// not when some later mail or the renewal of the wait comes.
TEST_F(DovecotWatch, MailAnnouncedDuringAWakeUpIsFetchedWithoutAnotherWake) {
  const auto second = dir_.path() / "second.eml";
  std::ofstream(second, std::ios::binary) << message("Bob <bob@example.org>", "during-the-fetch");
  auto proxy = fault_proxy({"--before", "UID FETCH",
                            "sh -c 'exec doveadm -c " + server_->config_file().string() + " save -u " +
                                DovecotServer::user + " < " + second.string() + "'"});
  start_watcher(via(*proxy));
  until_inbox_events(1);
  std::this_thread::sleep_for(300ms);  // into IDLE
  append("INBOX", message("Bob <bob@example.org>", "wakes-the-watcher"));
  // Left waiting, the message comes only with the server's next word in
  // the wait, tens of seconds later; fetched at once, it is there in a few
  // commands' time.
  std::size_t stored = 0;
  for (int i = 0; i < 1000 && stored < 2; ++i) {
    auto uids = storage::cached_uids(*db_, account_.id, "INBOX");
    stored = uids ? uids->size() : 0;
    if (stored < 2) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(stored, 2u) << "the message announced during the fetch";
  EXPECT_EQ(count_matching(proxy_log(), "LOGIN"), 1u) << "on the watcher's one session";
}

// Mail delivered faster than the list reloads: every message the watcher
// learns of is stored, so none is missing afterwards, and the watcher's
// one session serves every wake (the notices' snippets included).
TEST_F(DovecotWatch, MailArrivingAtFiftyASecondIsAllStored) {
  const auto signed_in = mail::imap::imap_sessions_opened(target_);
  start_watcher();
  until_inbox_events(1);
  std::this_thread::sleep_for(300ms);
  constexpr int kCount = 450;
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    for (int i = 1; i <= kCount; ++i) {
      const auto next = std::chrono::steady_clock::now() + 20ms;
      EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, message("Bob <bob@example.org>", "burst" + std::to_string(i)), 5s));
      std::this_thread::sleep_until(next);
    }
  });
  std::size_t stored = 0;
  for (int i = 0; i < 1000; ++i) {
    auto uids = storage::cached_uids(*db_, account_.id, "INBOX");
    stored = uids ? uids->size() : 0;
    if (stored == kCount) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(stored, static_cast<std::size_t>(kCount));
  auto uids = storage::cached_uids(*db_, account_.id, "INBOX");
  ASSERT_TRUE(uids);
  ASSERT_FALSE(uids->empty());
  EXPECT_EQ(*uids->begin(), 1u);
  EXPECT_EQ(*uids->rbegin(), static_cast<std::uint32_t>(kCount)) << "no gap";
  EXPECT_GT(notifier_->count(), 0u) << "the wakes fetched snippets for their notices";
  // The watcher's sign-in and the one session that delivered the mail.
  EXPECT_EQ(mail::imap::imap_sessions_opened(target_) - signed_in, 2u);
}

}  // namespace
}  // namespace kelv::core::sync
