// The watcher of a POP3 account against a private Dovecot, its pauses on
// the core's clock: a poll that stores new mail tells the interface and
// shows one notice counting it; a poll that left mail waiting is followed
// after 5 s, any other after 300 s; a cancelled pause ends the watcher, and
// a refused sign-in stops it.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "../commands/pop3/pop3_fixture.h"
#include "core/commands/pop3/sync.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/sync/new_mail_notify.h"
#include "core/sync/supervisor.h"
#include "core/sync/watcher_start.h"
#include "recording_notifier.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::core::sync {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

class Pop3Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = lang::ui_lang();
    lang::set_ui_lang(1);
    std::string why;
    server_ = DovecotServer::start(
        why,
        [](const std::filesystem::path& maildir) {
          for (int i = 1; i <= 2; ++i) test::pop3::deliver(maildir, i, test::pop3::numbered_message(i));
        },
        true);
    ASSERT_TRUE(server_) << why;
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    handle_.manage(std::make_shared<DesktopNotifierCell>(DesktopNotifierCell{notifier_}));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    handle_.state<state::AppState>().db->publish(db_);
    handle_.state<state::AppState>().in_foreground.store(false);
    account_ = test::pop3::pop3_account(server_->pop3s_port(), records::Security::Ssl);
    ASSERT_TRUE(storage::account_insert(*db_, account_));
    commands::pop3::pop3_last_fetch_times().forget(account_.id);
  }
  void TearDown() override {
    if (watcher_.task.valid()) {
      watcher_.cancel.fire();
      (void)watcher_.task.wait();
    }
    lang::set_ui_lang(saved_lang_);
  }

  void start_watcher(std::string password) {
    Pop3WatchOptions opts;
    opts.credentials = [password](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{password}};
    };
    opts.fetch = test::pop3::pinned(*server_);
    watcher_ = watcher_supervisor_spawn(handle_, account_, pop3_watch_session(std::move(opts)));
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(sink_->mutex);
    return sink_->events;
  }
  std::size_t inbox_events() {
    std::size_t n = 0;
    for (const auto& [name, payload] : events()) {
      if (name != "mail:inbox_changed") continue;
      EXPECT_EQ(payload, R"({"accountId":"pop"})");
      ++n;
    }
    return n;
  }
  // Waits (in real time) until the watcher's pause of `left` is the only
  // timer of the core's clock: the poll before it is over.
  bool until_pausing(shim::Clock::Duration left) {
    for (int i = 0; i < 4000; ++i) {
      if (clock_->pending() == 1 && clock_->next_due_in() == left) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  shim::ScopedManualClock clock_;
  std::unique_ptr<DovecotServer> server_;
  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  std::shared_ptr<watch_support::RecordingNotifier> notifier_ = std::make_shared<watch_support::RecordingNotifier>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  records::Account account_;
  state::WatcherHandle watcher_;
  std::uint8_t saved_lang_ = 0;
};

TEST_F(Pop3Watch, PollsTellTheInterfaceCountTheNewMailAndSetThePause) {
  start_watcher(DovecotServer::password);
  // The first poll: both messages, one notice counting them.
  ASSERT_TRUE(until_pausing(300s));
  EXPECT_EQ(inbox_events(), 1u);
  EXPECT_EQ(notifier_->subjects(), std::vector<std::string>{"2 new messages"});

  // Nothing new: 300 s later the next poll tells nothing.
  clock_->advance(299s);
  ASSERT_TRUE(until_pausing(1s)) << "still pausing after 299 s";
  clock_->advance(1s);
  ASSERT_TRUE(until_pausing(300s));
  EXPECT_EQ(commands::pop3::pop3_last_fetch_times().get(account_.id), clock_->now()) << "polled again";
  EXPECT_EQ(inbox_events(), 1u);
  EXPECT_EQ(notifier_->subjects().size(), 1u);

  // More than one poll takes: the rest is fetched 5 s later.
  for (int i = 3; i <= 203; ++i) test::pop3::deliver(server_->maildir(), i, test::pop3::numbered_message(i));
  clock_->advance(300s);
  ASSERT_TRUE(until_pausing(5s));
  EXPECT_EQ(inbox_events(), 2u);
  clock_->advance(5s);
  ASSERT_TRUE(until_pausing(300s));
  EXPECT_EQ(inbox_events(), 3u);
  EXPECT_EQ(notifier_->subjects(), (std::vector<std::string>{"2 new messages", "200 new messages", "New message"}));

  // Cancelled while pausing: the watcher ends, with no status but the
  // first connection's.
  watcher_.cancel.fire();
  ASSERT_TRUE(watcher_.task.wait());
  for (const auto& [name, payload] : events()) {
    if (name == "mail:inbox_changed") continue;
    EXPECT_EQ(name, "mail:reachability");
    EXPECT_EQ(payload, R"({"accountId":"pop","email":"alice@example.test","reachable":true})");
  }
}

TEST_F(Pop3Watch, ARefusedSignInStopsTheWatcherWithoutNotice) {
  start_watcher("not the password");
  for (int i = 0; i < 4000 && !watcher_.task.is_finished(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(watcher_.task.is_finished()) << "refused credentials are not retried";
  (void)watcher_.task.wait();
  std::vector<std::string> names;
  for (const auto& [name, payload] : events()) names.push_back(name);
  EXPECT_NE(std::find(names.begin(), names.end(), "mail:auth_failed"), names.end());
  EXPECT_EQ(inbox_events(), 0u);
  EXPECT_TRUE(notifier_->subjects().empty());
  EXPECT_FALSE(commands::pop3::pop3_last_fetch_times().get(account_.id)) << "no fetch recorded";
}

}  // namespace
}  // namespace kelv::core::sync
