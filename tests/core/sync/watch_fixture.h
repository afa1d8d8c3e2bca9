// The private Dovecot, cache, account and watcher of the watcher's tests:
// sessions of a second client, the events the program sends, and a faulty
// proxy between the watcher and the server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "core/mail/imap/protocol/connect.h"
#include "proxy_log.h"
#include "recording_notifier.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/categories.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/preferences.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/receipts.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/handoffs.h"
#include "core/sync/live_mode.h"
#include "core/mail/mime/drafts.h"
#include "core/sync/offline_download.h"
#include "core/state/offline_registry.h"
#include "core/sync/new_mail_notify.h"
#include "core/sync/watch_session.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::sync::watch_support {


namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;
using test::DovecotServer;

// `extra` holds whole header lines, each with its own CRLF, since the CRLF after it is the blank
// line that ends the headers. The subject also forms the Message-ID, so two messages with the same
// subject share one id.
inline std::string message(const std::string& from, const std::string& subject, const std::string& extra = {}) {
  return "From: " + from + "\r\nTo: alice@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
         "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n" + extra + "\r\nbody of " + subject + "\r\n";
}

// The log lines that start with `prefix`.
inline std::size_t count_matching(const std::vector<std::string>& log, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the start of the line.
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// `SetUp` starts the server and fills the account, but no watcher: a test prepares its mail and
// preferences first, then calls `start_watcher`. Sessions from `with_session` act as the second
// client, and the results are read from the events in `sink_`.
class DovecotWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // The virtual `prefill` is called from here and not from a constructor, so a derived fixture's
    // override is the one that runs.
    server_ = DovecotServer::start(why, [this](const std::filesystem::path& maildir) { prefill(maildir); });
    ASSERT_TRUE(server_) << why;
    // OpenSSL takes its trusted certificates from this variable, so it must be set before the
    // first TLS connection for the server's own certificate to be accepted.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = mail::imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    handle_.manage(std::make_shared<DesktopNotifierCell>(DesktopNotifierCell{notifier_}));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // The test's `db_` and the code that goes through `AppState` now share one cache, so what a
    // test writes is what the watcher reads.
    app().db->publish(db_);
    account_.id = "acc-1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    ASSERT_TRUE(storage::account_insert(*db_, account_));
    app().in_foreground.store(false);
  }
  void TearDown() override {
    // Not valid when the test started no watcher or `SetUp` failed early; GoogleTest runs
    // `TearDown` in both cases. Cancelling comes before the wait, which would otherwise last as
    // long as the watcher does, and the wait keeps the task from outliving the members it uses.
    if (watcher_.task.valid()) {
      watcher_.cancel.fire();
      (void)watcher_.task.wait();
    }
  }

  state::AppState& app() { return handle_.state<state::AppState>(); }
  // Mail written into the user's maildir before the server starts.
  virtual void prefill(const std::filesystem::path& /*maildir*/) {}

  template <class F>
  void with_session(F body) {
    auto r = shim::block_on([&]() -> asio::awaitable<int> {
      auto c = co_await mail::imap::connect_imap(target_, cred_);
      // Throws because `ASSERT_*` contains a plain `return`, which a coroutine does not allow.
      if (!c) throw std::runtime_error(c.error().text());
      co_await body(*c);
      (void)co_await c->logout(5s);
      co_return 0;
    });
    // A failure here leaves this function but not its caller, so a test goes on after a failed
    // session unless it checks for one.
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  // The payloads of the events of that name so far.
  std::vector<std::string> events(const std::string& name) {
    // The watcher may emit from another thread while the test reads, so the payloads are copied
    // out under the lock.
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> out;
    for (auto& [n, p] : sink_->events)
      if (n == name) out.push_back(p);
    return out;
  }
  bool until_event(const std::string& name, std::size_t n) {
    // 2000 sleeps of 5 ms give at least 10 s. `n` is a total since the start of the test, not a
    // number of further events.
    for (int i = 0; i < 2000 && events(name).size() < n; ++i) std::this_thread::sleep_for(5ms);
    return events(name).size() >= n;
  }
  LiveOptions live_options() {
    LiveOptions opts;
    opts.target = target_;
    // The coroutine reads `cred` from the lambda object and not from its own frame, so that object
    // must live until the coroutine ends.
    opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    return opts;
  }

  void append(const std::string& folder, const std::string& text) {
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      // The empty flag list stores the message unread, so `folder_state` counts it in `exists` but
      // not in `seen`.
      auto a = co_await c.append(folder, "()", std::nullopt, text, 5s);
      EXPECT_TRUE(a) << (a ? "" : a.error().text());
    });
  }
  // (exists, seen) of a folder as the server sees it.
  std::pair<std::uint32_t, std::size_t> folder_state(const std::string& folder) {
    // Stays (0, 0) if the folder cannot be selected; a failed search leaves just the second number
    // at 0.
    std::pair<std::uint32_t, std::size_t> out;
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      auto s = co_await c.select(folder, 5s);
      EXPECT_TRUE(s);
      if (!s) co_return;
      out.first = s->exists;
      auto seen = co_await c.uid_search("SEEN", 5s);
      if (seen) out.second = seen->size();
    });
    return out;
  }
  std::size_t inbox_events() {
    std::lock_guard lock(sink_->mutex);
    std::size_t n = 0;
    for (auto& [name, payload] : sink_->events) {
      if (name != "mail:inbox_changed") continue;
      // Checked at each poll, so one wrong payload is reported again on later polls. The id must
      // match the one `SetUp` gives `account_`.
      EXPECT_EQ(payload, R"({"accountId":"acc-1"})");
      ++n;
    }
    return n;
  }
  // Waits (real time, generous for loaded machines) for the n-th event.
  void until_inbox_events(std::size_t n) {
    for (int i = 0; i < 2000 && inbox_events() < n; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(inbox_events(), n);
  }
  void start_watcher(std::optional<mail::imap::ImapTarget> target = std::nullopt) {
    WatchSessionOptions opts;
    opts.target = target ? *target : target_;
    opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    // `TearDown` stops the watcher held here, so a test starts one at most.
    watcher_ = watcher_supervisor_spawn(handle_, account_, imap_watch_session(std::move(opts)));
  }
  void set_prefs(nlohmann::json values) {
    auto r = storage::prefs_update(*db_, [&](nlohmann::json& p) -> Result<void> {
      // Merges by top-level key: other preferences stay, but a nested object is replaced whole.
      for (auto& [k, v] : values.items()) p[k] = v;
      return {};
    });
    ASSERT_TRUE(r) << r.error().text();
  }

  // The faulty proxy in front of the server's clear-text port; its command
  // log is read with proxy_log().
  std::unique_ptr<test::ScriptPeer> fault_proxy(std::vector<std::string> faults) {
    std::vector<std::string> argv = {"/usr/bin/python3", KELV_IMAP_FAULT_PROXY, "--upstream",
                                     std::to_string(server_->imap_port()), "--cert", server_->cert_file().string(),
                                     "--key", server_->key_file().string(), "--log", proxy_log_path().string()};
    argv.insert(argv.end(), faults.begin(), faults.end());
    // The log path is the same for each proxy of a test, so the old file goes before the new
    // process starts and the counts begin at zero.
    std::filesystem::remove(proxy_log_path());
    auto p = std::make_unique<test::ScriptPeer>(argv);
    EXPECT_NE(p->port(), 0);
    return p;
  }
  std::filesystem::path proxy_log_path() { return dir_.path() / "proxy.log"; }
  std::vector<std::string> proxy_log() { return ::kelv::test::read_proxy_log(proxy_log_path()); }
  std::vector<std::pair<int, std::string>> proxy_log_by_connection() {
    return ::kelv::test::read_proxy_log_by_connection(proxy_log_path());
  }
  mail::imap::ImapTarget via(const test::ScriptPeer& proxy) {
    auto t = target_;
    // Host and TLS mode stay as they are: the proxy is given the server's certificate and key, so
    // the client accepts it as it does the server.
    t.port = proxy.port();
    return t;
  }

  // A server that sends a keep-alive every `interval` seconds while the
  // watcher waits in IDLE for `span`: no change is announced and the wait
  // is never interrupted; a message that arrives afterwards still is.
  void expect_keepalives_wake_nothing(double interval, std::chrono::milliseconds span) {
    auto proxy = fault_proxy({"--keepalive", std::to_string(interval)});
    start_watcher(via(*proxy));
    until_inbox_events(1);
    // Waits up to about 2 s for the first IDLE; the 200 ms after it let late events of the
    // start-up arrive before the count is taken.
    for (int i = 0; i < 400 && count_matching(proxy_log(), "IDLE") == 0; ++i) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(200ms);
    const auto settled = inbox_events();
    // `span` must be longer than `interval` for the check to mean anything: with 0.5 and 3 s,
    // about six keep-alives fall into the wait.
    std::this_thread::sleep_for(span);
    EXPECT_EQ(inbox_events(), settled) << "keep-alives are not changes";
    // A watcher that woke would have to send IDLE again, which would make the count 2.
    EXPECT_EQ(count_matching(proxy_log(), "IDLE"), 1u) << "the wait was never interrupted";
    // Goes straight to the server through `target_`, so it adds nothing to the proxy's log. The
    // event it causes shows that the silence before was not a dead connection.
    append("INBOX", message("Bob <bob@example.org>", "real"));
    until_inbox_events(settled + 1);
  }

  // Members are destroyed in reverse order: the watcher's handle goes first, the database pointer
  // before its directory, and the server last.
  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  test::TempDir dir_;
  mail::imap::ImapTarget target_;
  const mail::imap::SessionCredential cred_{mail::imap::SessionCredential::Password{DovecotServer::password}};
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  records::Account account_;
  state::WatcherHandle watcher_;
};

}  // namespace kelv::core::sync::watch_support
