// The message list as the program wires it (its controller and actions on a
// main window, the program's event sink, the account's own watcher signing
// in with its stored secret) against a Dovecot of the test's own: mail
// delivered by LMTP, a flag set by another client and an expunge reach the open
// list without a click, in place, keeping the open message; actions taken
// while the server is stopped wait in the store's queue, show as waiting,
// and reach the server once it is back; a queued action the server refuses
// is taken back with a notice; a send reads the view again where the user
// is; messages read offline move every unread figure together; the banner
// of a server out of reach goes once it answers again; a start with nothing
// new reads the inbox from the server once.
#include "core/commands/messages/action_queue.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/state/watcher_registry.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/pending_actions.h"
#include "core/sync/account_status.h"
#include "core/sync/watcher_start.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/texts/status_texts.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "support/temp_dir.h"

#include <QSignalSpy>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "app/actions/list_actions.h"
#include "app/desktop/connection_status.h"
#include "app/desktop/tray.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/helpers/list_filters.h"
#include "app/list/list_controller.h"
#include "app/list/list_source.h"
#include "app/reader/message_source.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "list_core.h"
#include "list_window.h"
#include "shell/shell_fixture.h"

namespace kelv::app::list {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;
using test::shell::wait_until;

constexpr const char* kAccount = "acc-live";

std::string message(int n, const std::string& subject) {
  return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
         "@example.org>\r\nTo: alice@example.test\r\nSubject: " + subject +
         "\r\nDate: Tue, 1 Jul 2025 10:0" + std::to_string(n % 10) + ":00 +0200\r\nMessage-ID: <live" +
         std::to_string(n) + "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody " +
         std::to_string(n) + ".\r\n";
}

void prefill(const std::filesystem::path& md) {
  for (int i = 1; i <= 3; ++i) {
    std::ofstream f(md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".live:2,"),
                    std::ios::binary);
    f << message(i, "Topic " + std::to_string(i));
  }
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(md / ".Gone" / sub);
  std::ofstream f(md / ".Gone" / "cur" / "1700000100.M100.live:2,", std::ios::binary);
  f << message(100, "Doomed");
  // More than a page of sent mail, already read.
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(md / ".Sent" / sub);
  for (int i = 1; i <= 60; ++i) {
    std::ofstream sent(md / ".Sent" / "cur" / (std::to_string(1700001000 + i) + ".M" + std::to_string(i) + ".sent:2,S"),
                       std::ios::binary);
    sent << message(200 + i, "Sent " + std::to_string(i));
  }
}

class ListLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Mail also arrives as a mail server hands it over: by LMTP.
    lmtp_port_ = free_port();
    why_ = start_list_suite(prefill, server_, dir_, handle_, db_,
                            "protocols = imap lmtp\nservice lmtp {\n  inet_listener lmtp {\n    address = 127.0.0.1\n"
                            "    port = " + std::to_string(lmtp_port_) + "\n  }\n}\n");
    if (!why_.empty()) return;
    // The account signs in with its stored secret, as the program's does.
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    core::records::Account a;
    a.id = kAccount;
    a.email = DovecotServer::user;
    a.imapHost = "localhost";
    a.imapPort = server_->imaps_port();
    if (auto inserted = core::storage::account_insert(**db_, a); !inserted) why_ = inserted.error().text();
    if (auto stored = core::keyring::secret_set(kAccount, DovecotServer::password); !stored) why_ = stored.error().text();
    // The window the program registers, with the sidebar's handlers
    // installed before the list's, as at the program's start.
    auto& window = test::shell::process_main_window();
    sidebar::install_sidebar_handlers(window, core::state::app_state(*handle_).db);
    window.set_database_ready(true);
    give_one_account(window);
    sidebar::load_navigation_async(core::state::app_state(*handle_).db, std::string(kAccount));
    // Its first view is chosen before any list listens.
    wait_until([] { return !sidebar::navigation_state().with([](const sidebar::NavigationState& n) { return n.accounts.empty(); }); }, 10000);
    wait_until([] { return false; }, 500);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_ && db_ && why_.empty()) << why_;
    using core::records::Folder;
    using core::records::FolderRole;
    state::ui_state().with_mut([](state::UiState& u) {
      u.folders_by_account[kAccount] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                        Folder{"Sent", "Sent", 0, 0, FolderRole::Sent, true},
                                        Folder{"Gone", "Gone", 0, 0, FolderRole::Other, true}};
    });
    window_ = &test::shell::process_main_window();
    controller_ = ListController::install(*window_);
    actions_ = actions::ListActions::install(*window_, controller_);
    controller_->state().conversations = false;
  }
  void TearDown() override {
    shim::block_on([]() -> asio::awaitable<void> {
      co_await core::state::stop_account_watcher(core::state::app_state(*handle_), kAccount);
    });
    actions_.reset();
    controller_.reset();
  }

  // The program's start: a watcher for every stored account.
  void start_watchers() {
    auto started = shim::block_on([]() { return core::sync::start_account_watchers(*handle_); });
    ASSERT_TRUE(started && *started);
  }
  bool loading() { return window_->property_value("list_loading").toBool(); }
  void until_loaded() {
    ASSERT_TRUE(wait_until([&] { return !loading(); }, 60000));
    wait_until([] { return false; }, 100);
  }
  // Runs doveadm against the test's server; its output.
  std::string doveadm(const std::string& args) {
    const std::string cmd = "doveadm -c '" + server_->config_file().string() + "' " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[512];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  static std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return a.local_endpoint().port();
  }
  // Hands `raw` to the server's LMTP service for the mailbox's user.
  static bool deliver_by_lmtp(const std::string& raw) {
    const std::string cmd = "/usr/bin/python3 -c \"import smtplib, sys; s = smtplib.LMTP('127.0.0.1', " +
                            std::to_string(lmtp_port_) + "); s.sendmail('bob@example.org', ['" + DovecotServer::user +
                            "'], sys.stdin.buffer.read()); s.quit()\"";
    FILE* p = ::popen(cmd.c_str(), "w");
    if (!p) return false;
    std::fwrite(raw.data(), 1, raw.size(), p);
    return ::pclose(p) == 0;
  }
  std::string server_flags(const std::string& folder, std::uint32_t uid) {
    return doveadm("fetch -u " + std::string(DovecotServer::user) + " flags mailbox " + folder + " uid " +
                   std::to_string(uid));
  }
  // A session of the test's own with the mailbox's login. Its arguments
  // are named first: g++ 12 frees temporaries of a co_await expression
  // too early.
  static asio::awaitable<core::Result<core::mail::imap::ImapClient>> connect() {
    const core::mail::imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt,
                                              DovecotServer::user};
    const core::mail::imap::SessionCredential credential{
        core::mail::imap::SessionCredential::Password{DovecotServer::password}};
    auto s = co_await core::mail::imap::connect_imap(target, credential);
    co_return s;
  }
  void stop_server() {
    doveadm("stop");
    ASSERT_TRUE(wait_until(
        [&] {
          const bool answered = shim::block_on([]() -> asio::awaitable<bool> {
            auto s = co_await connect();
            co_return s.has_value();
          }).value_or(true);
          return !answered;
        },
        20000));
    // The master goes last: a start before it has gone finds it running.
    const auto pid = server_->config_file().parent_path() / "run" / "master.pid";
    ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(pid); }, 20000));
  }

  void start_server() {
    ASSERT_EQ(server_->start_again(), "");
  }
  // A second IMAP client of the same mailbox, as another device.
  template <class F>
  void with_other_client(const std::string& folder, F f) {
    auto done = shim::block_on([&]() -> asio::awaitable<bool> {
      auto s = co_await connect();
      if (!s) co_return false;
      auto selected = co_await s->select(folder, 10s);
      if (!selected) co_return false;
      const bool ok = co_await f(*s);
      (void)co_await s->logout(5s);
      co_return ok;
    });
    ASSERT_TRUE(done && *done);
  }
  const ListEntry* entry_of_uid(const std::string& folder, std::uint32_t uid) {
    for (const auto& e : controller_->state().entries()) {
      if (e.item.uid == uid && e.item.folder == folder) return &e;
    }
    return nullptr;
  }
  int row_of_uid(std::uint32_t uid) {
    const auto& s = controller_->state();
    for (int i = 0; i < static_cast<int>(s.visible_count()); ++i) {
      if (s.entries()[s.visible()[static_cast<std::size_t>(i)].headIndex].item.uid == uid) return i;
    }
    return -1;
  }
  const ui::MessageRow* row_record(std::uint32_t uid) {
    const int i = row_of_uid(uid);
    return i < 0 ? nullptr : &controller_->model().rows()[static_cast<std::size_t>(i)];
  }
  std::size_t queued() {
    auto q = core::storage::pending_actions_list(**db_, kAccount);
    return q ? q->size() : 999;
  }
  ui::Notice toast() { return window_->property_value("toast_notice").value<ui::Notice>(); }

  static inline DovecotServer* server_ = nullptr;
  static inline std::uint16_t lmtp_port_ = 0;
  static inline std::string why_;
  static inline test::TempDir* dir_ = nullptr;
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
  shell::MainWindow* window_ = nullptr;
  std::shared_ptr<ListController> controller_;
  std::shared_ptr<actions::ListActions> actions_;
};

TEST_F(ListLive, ChangesOnTheServerReachTheOpenListInPlace) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 3);
  start_watchers();
  // The watcher's first report reloads the list once it has signed in.
  wait_until([] { return false; }, 3000);
  until_loaded();
  controller_->selection().row_clicked(row_of_uid(2), false, false);
  ASSERT_EQ(controller_->state().open_key, helpers::message_row_key(kAccount, "INBOX", 2));
  QSignalSpy resets(&controller_->model(), &QAbstractItemModel::modelReset);

  struct Case {
    const char* what;
    std::function<asio::awaitable<bool>(core::mail::imap::ImapClient&)> change;
    std::function<bool()> shown;
  };
  const Case cases[] = {
      {"a message delivered by LMTP",
       [](core::mail::imap::ImapClient&) -> asio::awaitable<bool> { co_return deliver_by_lmtp(message(4, "Fresh news")); },
       [&] { return entry_of_uid("INBOX", 4) != nullptr && controller_->model().count() == 4; }},
      {"a flag set by another client",
       [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
         auto r = co_await c.uid_store("1", "+FLAGS", "(\\Flagged)", 10s);
         co_return r.has_value();
       },
       [&] { return row_record(1) && row_record(1)->starred; }},
      {"a read mark set by another client",
       [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
         auto r = co_await c.uid_store("3", "+FLAGS", "(\\Seen)", 10s);
         co_return r.has_value();
       },
       [&] { return row_record(3) && !row_record(3)->unread; }},
      {"an expunge by another client",
       [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
         auto stored = co_await c.uid_store("1", "+FLAGS", "(\\Deleted)", 10s);
         if (!stored) co_return false;
         auto gone = co_await c.uid_expunge("1", 10s);
         co_return gone.has_value();
       },
       [&] { return entry_of_uid("INBOX", 1) == nullptr && controller_->model().count() == 3; }},
  };
  for (const auto& c : cases) {
    const auto t0 = std::chrono::steady_clock::now();
    with_other_client("INBOX", c.change);
    // Without any click, and long before the watcher's next renewal (the
    // delay itself is bench_watchers' wakeup_to_inbox_changed_ms: a loaded
    // machine stretches it).
    const bool shown = wait_until(c.shown, 30000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_TRUE(shown) << c.what << ": hung, not shown after " << took.count() << " ms";
    RecordProperty(c.what, static_cast<int>(took.count()));
    until_loaded();
  }
  EXPECT_EQ(resets.count(), 0) << "the rows change in place, so the view keeps its scroll position";
  EXPECT_EQ(controller_->state().open_key, helpers::message_row_key(kAccount, "INBOX", 2));
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), row_of_uid(2))
      << "the open message keeps its selection wherever its row went";
}

// Mail delivered faster than the list reloads (450 messages at 50 a
// second) while the inbox is shown and watched: the live reloads alone,
// with no page asked for as scrolling would, leave every one of them in
// the window's list, without a gap.
TEST_F(ListLive, MailArrivingAtFiftyASecondIsAllInTheList) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  start_watchers();
  until_loaded();
  constexpr int kCount = 450;
  // Delivered from another thread, so that the window goes on handling
  // the watcher's events and reloading meanwhile.
  std::atomic<bool> delivered = false;
  std::thread burst([&] {
    with_other_client("INBOX", [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
      asio::steady_timer timer(co_await asio::this_coro::executor);
      for (int n = 0; n < kCount; ++n) {
        timer.expires_after(20ms);
        // Dated in the order they arrive, a second apart.
        std::string raw = message(1000 + n, "Burst " + std::to_string(n));
        char dated[32];
        std::snprintf(dated, sizeof dated, "11:%02d:%02d", n / 60, n % 60);
        raw.replace(raw.find("10:0"), 8, dated);
        auto r = co_await c.append("INBOX", "()", std::nullopt, raw, 10s);
        if (!r) co_return false;
        co_await timer.async_wait(asio::use_awaitable);
      }
      co_return true;
    });
    delivered = true;
  });
  wait_until([&] { return delivered.load(); }, 120000);
  burst.join();
  constexpr int total = kCount + 3;
  const auto missing = [&] {
    std::vector<std::uint32_t> out;
    for (std::uint32_t uid = 1; uid <= static_cast<std::uint32_t>(total); ++uid)
      if (!row_record(uid)) out.push_back(uid);
    return out;
  };
  wait_until([&] { return controller_->model().count() >= total; }, 30000);
  until_loaded();
  const auto gaps = missing();
  EXPECT_EQ(controller_->model().count(), total);
  EXPECT_TRUE(gaps.empty()) << gaps.size() << " without a row, the first " << (gaps.empty() ? 0 : gaps.front())
                            << ", the last " << (gaps.empty() ? 0 : gaps.back());
}

// A reload carries everything that arrived since the one before, by UID:
// more than two pages delivered while nothing reloaded all come with the
// next reload, without scrolling; then a delivery whose Date is older than
// the newest page (a late delivery) lands at its place among the listed
// rows within a second. The open message keeps its row selected and the
// rows change in place throughout.
TEST_F(ListLive, AReloadCarriesEverythingThatArrivedEachRowAtItsPlace) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 3);
  controller_->selection().row_clicked(row_of_uid(2), false, false);
  QSignalSpy resets(&controller_->model(), &QAbstractItemModel::modelReset);

  constexpr int kBurst = 130;  // more than two pages
  with_other_client("INBOX", [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
    for (int n = 0; n < kBurst; ++n) {
      std::string raw = message(1000 + n, "Burst " + std::to_string(n));
      char dated[32];
      std::snprintf(dated, sizeof dated, "11:%02d:%02d", n / 60, n % 60);
      raw.replace(raw.find("10:0"), 8, dated);
      auto r = co_await c.append("INBOX", "()", std::nullopt, raw, 10s);
      if (!r) co_return false;
    }
    co_return true;
  });
  // Nothing reloaded the list meanwhile: the watcher's first report is the
  // next reload.
  ASSERT_EQ(controller_->model().count(), 3);
  start_watchers();
  constexpr int total = kBurst + 3;
  wait_until([&] { return controller_->model().count() >= total; }, 30000);
  until_loaded();
  std::vector<std::uint32_t> gaps;
  for (std::uint32_t uid = 1; uid <= static_cast<std::uint32_t>(total); ++uid)
    if (!row_record(uid)) gaps.push_back(uid);
  EXPECT_EQ(controller_->model().count(), total);
  EXPECT_TRUE(gaps.empty()) << gaps.size() << " without a row, the first " << (gaps.empty() ? 0 : gaps.front());

  // Dated between the first three messages, below every row of the burst.
  std::string late = message(2000, "Late delivery");
  late.replace(late.find("10:0"), 8, "10:02:30");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(deliver_by_lmtp(late));
  constexpr std::uint32_t late_uid = total + 1;
  const auto placed = [&] { return row_record(late_uid) && row_of_uid(late_uid) == row_of_uid(3) + 1; };
  const bool shown = wait_until(placed, 30000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_TRUE(shown) << "hung: the late delivery not at its place after " << took.count() << " ms (row "
                     << row_of_uid(late_uid) << ", the row dated before it " << row_of_uid(3) << ")";
  until_loaded();
  EXPECT_EQ(row_of_uid(2), row_of_uid(late_uid) + 1);
  EXPECT_EQ(controller_->model().count(), total + 1);

  EXPECT_EQ(resets.count(), 0) << "the rows change in place, so the view keeps its scroll position";
  EXPECT_EQ(controller_->state().open_key, helpers::message_row_key(kAccount, "INBOX", 2));
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), row_of_uid(2));
}

TEST_F(ListLive, ActionsTakenOfflineReachTheServerOnceItIsBack) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  start_watchers();
  until_loaded();
  const auto* two = entry_of_uid("INBOX", 2);
  ASSERT_NE(two, nullptr);
  ASSERT_FALSE(two->item.seen);
  ASSERT_FALSE(two->item.flagged);

  stop_server();
  // Starred from the reader, read from the list's selection bar.
  auto starred = shim::block_on([]() { return reader::set_message_flagged(*handle_, kAccount, "INBOX", 2, true); });
  ASSERT_TRUE(starred && *starred) << "a star taken offline is kept, not refused";
  ASSERT_TRUE(wait_until([&] { return row_record(2) && row_record(2)->pending && row_record(2)->starred; }, 5000))
      << "the reader's star shows on the row at once, waiting";
  controller_->selection().row_clicked(row_of_uid(2), true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("seen", actions_->checked_targets());
  ASSERT_TRUE(wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000));
  EXPECT_EQ(toast().text, QStringLiteral("queued")) << "never shown as done";
  EXPECT_EQ(queued(), 2u);
  ASSERT_TRUE(wait_until([&] { return row_record(2) && row_record(2)->pending; }, 5000));
  EXPECT_TRUE(row_record(2)->starred);
  EXPECT_FALSE(row_record(2)->unread);
  // A reload while the server is away keeps showing both, still waiting.
  controller_->request_list_reload();
  until_loaded();
  ASSERT_NE(row_record(2), nullptr);
  EXPECT_TRUE(row_record(2)->pending);
  EXPECT_TRUE(row_record(2)->starred);

  start_server();
  // The watcher signs in again (or the retry comes first) and the queue
  // empties in order.
  ASSERT_TRUE(wait_until([&] { return queued() == 0; }, 90000)) << queued() << " still queued";
  const std::string flags = server_flags("INBOX", 2);
  EXPECT_NE(flags.find("\\Flagged"), std::string::npos) << flags;
  EXPECT_NE(flags.find("\\Seen"), std::string::npos) << flags;
  // The row never showed the server's old state meanwhile, and now
  // shows it done.
  ASSERT_TRUE(wait_until([&] { return row_record(2) && !row_record(2)->pending; }, 10000));
  EXPECT_TRUE(row_record(2)->starred);
  EXPECT_FALSE(row_record(2)->unread);
}

// The user's refresh while the server is stopped, after the list and the
// watcher have left signed-in sessions for reuse: the list says it could not
// refresh (soon, not after a long wait on a dead session), and the notice
// goes with the first refresh once the server is back.
TEST_F(ListLive, ARefreshWhileTheServerIsStoppedSaysSoUntilItIsBack) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  start_watchers();
  until_loaded();
  auto notice_kind = [&] { return window_->property_value("list_notice").value<ui::Notice>().kind; };
  const int refresh_failed = static_cast<int>(texts::NoticeKind::RefreshFailed);
  ASSERT_NE(notice_kind(), refresh_failed);

  stop_server();
  controller_->live().refresh_by_user();
  EXPECT_TRUE(wait_until([&] { return notice_kind() == refresh_failed; }, 20000))
      << "no refresh notice; still loading: " << loading();
  EXPECT_FALSE(loading());

  start_server();
  ASSERT_TRUE(wait_until(
      [&] {
        auto s = shim::block_on([]() -> asio::awaitable<bool> { co_return (co_await connect()).has_value(); });
        return s.value_or(false);
      },
      20000));
  controller_->live().refresh_by_user();
  EXPECT_TRUE(wait_until([&] { return notice_kind() == 0 && !loading(); }, 30000));
  EXPECT_GT(controller_->model().count(), 0);
}

TEST_F(ListLive, QueuedActionsTheServerRefusesAreTakenBackWithANotice) {
  // The message of "Gone" is cached once its folder was shown.
  controller_->show_folder(kAccount, "Gone");
  until_loaded();
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  ASSERT_NE(row_record(3), nullptr);
  start_watchers();
  until_loaded();
  stop_server();
  // A read mark in a folder the server then refuses to open, and a move to
  // a folder the server does not have.
  auto read = shim::block_on([]() { return reader::mark_message_seen(*handle_, kAccount, "Gone", 1, true); });
  ASSERT_TRUE(read && *read);
  auto gone_seen = [&]() -> std::optional<bool> {
    auto page = shim::block_on([]() { return cached_folder_page(kAccount, "Gone", 0); });
    if (!page || !*page) return std::nullopt;
    for (const auto& m : **page)
      if (m.uid == 1) return m.seen;
    return std::nullopt;
  };
  EXPECT_EQ(gone_seen(), true) << "a queued mark shows in the cache at once";
  window_->set_toast_visible(false);
  actions_->move_to(actions::targets_of(controller_->state().entries_of_rows({*controller_->state().row_key(row_of_uid(3))}), {}),
                    {actions::MoveDestination::Kind::Folder, {}, "Nowhere"}, "moved-to");
  ASSERT_TRUE(wait_until([&] { return queued() == 2; }, 60000));
  ASSERT_TRUE(wait_until([&] { return row_record(3) && row_record(3)->pending; }, 10000))
      << "the message waiting to move stays listed, shown waiting";
  // The server's mail user may no longer read the folder's directory: it
  // is still listed, but SELECT is refused. (A folder deleted elsewhere
  // takes its rows and queued marks out of the cache at the next folder
  // list, whether before or after the replay.)
  const auto gone_dir = server_->maildir() / ".Gone";
  const auto gone_perms = std::filesystem::status(gone_dir).permissions();
  std::filesystem::permissions(gone_dir, std::filesystem::perms::none);
  window_->set_toast_visible(false);
  start_server();
  ASSERT_TRUE(wait_until([&] { return queued() == 0; }, 90000));
  ASSERT_TRUE(wait_until([&] { return toast().text == QStringLiteral("pending-refused"); }, 10000));
  EXPECT_EQ(window_->globals().mail_list().get_toast_count(), 2);
  EXPECT_FALSE(toast().detail.isEmpty()) << "the server's answer is shown";
  EXPECT_EQ(gone_seen(), false) << "the read mark is taken back in the cache";
  ASSERT_TRUE(wait_until([&] { return row_record(3) && !row_record(3)->pending; }, 10000))
      << "the message that could not move is listed where it is";
  EXPECT_NE(doveadm("fetch -u " + std::string(DovecotServer::user) + " uid mailbox INBOX uid 3").find("uid: 3"),
            std::string::npos);
  std::filesystem::permissions(gone_dir, gone_perms);
}

TEST_F(ListLive, TheSidebarTheHeaderAndTheTrayShowTheServersUnreadFigure) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  start_watchers();
  // Mail read and unread elsewhere, then one more message: after the pass
  // the watcher's report starts, the three figures are the server's.
  // More unread mail than the list loads at once: the header cannot count
  // it from its rows.
  with_other_client("INBOX", [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
    for (int n = 10; n < 70; ++n) {
      const std::string raw = message(n, "Bulk " + std::to_string(n));
      auto r = co_await c.append("INBOX", "()", std::nullopt, raw, 10s);
      if (!r) co_return false;
    }
    auto read = co_await c.uid_store("1:*", "-FLAGS", "(\\Seen)", 10s);
    if (!read) co_return false;
    auto one = co_await c.uid_store("2", "+FLAGS", "(\\Seen)", 10s);
    if (!one) co_return false;
    const std::string raw = message(7, "Another one");
    auto r = co_await c.append("INBOX", "()", std::nullopt, raw, 10s);
    co_return r.has_value();
  });
  const std::string status =
      doveadm("mailbox status -u " + std::string(DovecotServer::user) + " unseen INBOX");
  const auto at = status.find("unseen=");
  ASSERT_NE(at, std::string::npos) << status;
  const int server_unseen = std::stoi(status.substr(at + 7));
  ASSERT_GT(server_unseen, 0);
  auto sidebar_figure = [] {
    return sidebar::navigation_state().with([](const sidebar::NavigationState& s) {
      auto it = s.inbox_unread.find(kAccount);
      return it == s.inbox_unread.end() ? -1 : static_cast<int>(it->second);
    });
  };
  ASSERT_TRUE(wait_until(
      [&] {
        return sidebar_figure() == server_unseen && window_->property_value("list_header_number").toInt() == server_unseen &&
               desktop::unread_total_of(*window_) == server_unseen;
      },
      30000))
      << "server " << server_unseen << ", sidebar " << sidebar_figure() << ", header "
      << window_->property_value("list_header_number").toInt() << ", tray " << desktop::unread_total_of(*window_);
  EXPECT_FALSE(window_->property_value("list_header_flag").toBool()) << "an exact figure, not a lower bound";
}


// After a send the list shows what the server holds now, read again where
// the user is: the sending account's Sent folder at once, and the view (or
// the search) shown a moment after a message to oneself. The further pages
// stay, the open message stays open at its row, a search stays shown with
// its results, and the rows change in place.
TEST_F(ListLive, ASendReadsTheViewAgainWhereTheUserIs) {
  const struct {
    const char* what;
    const char* folder;
    const char* search;
    bool to_self;
  } cases[] = {
      {"its Sent folder shown, mail to others", "Sent", "", false},
      {"its Sent folder shown, mail to oneself", "Sent", "", true},
      {"a search shown, mail to oneself", "INBOX", "Topic", true},
  };
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool searching = *c.search != '\0';
    controller_->show_folder(kAccount, c.folder);
    until_loaded();
    if (searching) {
      // The messages the reader fetched whole are the ones a search finds.
      for (std::uint32_t uid = 1; uid <= 3; ++uid) {
        core::records::MailDetail m;
        m.uid = uid;
        m.messageId = "<live" + std::to_string(uid) + "@example.org>";
        m.from = core::records::EmailAddress{"Sender " + std::to_string(uid), "s" + std::to_string(uid) + "@example.org"};
        m.subject = "Topic " + std::to_string(uid);
        m.bodyText = "Body " + std::to_string(uid) + ".";
        auto stored = core::storage::messages_store_full(**db_, kAccount, "INBOX", m);
        ASSERT_TRUE(stored) << stored.error().text();
      }
      controller_->loader().submit_search(c.search);
      until_loaded();
      ASSERT_GT(controller_->model().count(), 0);
    } else {
      controller_->loader().request_more_messages(true);
      until_loaded();
      ASSERT_GT(controller_->model().count(), 50) << "two pages listed";
    }
    // The last row: on the second page, or the last result.
    controller_->selection().row_clicked(controller_->model().count() - 1, false, false);
    const auto open = controller_->state().open_key;
    ASSERT_TRUE(open.has_value());
    const int listed = controller_->model().count();
    // What the message sent left on the server, which only a read of the
    // folder brings to the list.
    const std::string subject = "Just sent " + std::to_string(++sent);
    if (!searching) {
      with_other_client(c.folder, [&](core::mail::imap::ImapClient& client) -> asio::awaitable<bool> {
        const std::string raw = message(300 + sent, subject);
        auto r = co_await client.append(c.folder, "(\\Seen)", std::nullopt, raw, 10s);
        co_return r.has_value();
      });
    }
    QSignalSpy resets(&controller_->model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(&controller_->model(), &QAbstractItemModel::rowsRemoved);
    controller_->message_sent(kAccount, c.to_self);
    if (!searching) {
      EXPECT_TRUE(wait_until(
          [&] {
            return std::any_of(controller_->state().entries().begin(), controller_->state().entries().end(),
                               [&](const ListEntry& e) { return e.item.subject == subject; });
          },
          30000))
          << "the folder was read again";
    }
    // The look for mail sent to oneself comes 1.5 s later.
    if (c.to_self) wait_until([] { return false; }, 2500);
    until_loaded();
    EXPECT_EQ(resets.count(), 0) << "the rows change in place, so the view keeps its scroll position";
    EXPECT_GE(controller_->model().count(), listed) << "the further pages stay";
    EXPECT_EQ(controller_->state().open_key, open);
    EXPECT_TRUE(window_->property_value("message_open").toBool());
    const auto row = controller_->state().row_holding_key(*open);
    EXPECT_TRUE(row.has_value()) << "the open message is still listed";
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), row.value_or(-2));
    if (searching) {
      EXPECT_EQ(removed.count(), 0) << "the results stay listed while the search runs again";
      EXPECT_EQ(controller_->state().search_query, c.search);
      EXPECT_TRUE(window_->property_value("search_active").toBool());
      controller_->loader().leave_search();
      until_loaded();
    }
  }
}

// Messages read while the server is away lower every unread figure of their
// folder at once and together: the list's header, the sidebar's row and
// the inbox categories; counted in conversations or in messages.
TEST_F(ListLive, MessagesReadOfflineMoveEveryUnreadFigureTogether) {
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  // Every message unread on the server, and the list and the folder
  // figures read again.
  with_other_client("INBOX", [](core::mail::imap::ImapClient& c) -> asio::awaitable<bool> {
    auto r = co_await c.uid_store("1:*", "-FLAGS", "(\\Seen)", 10s);
    co_return r.has_value();
  });
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  auto sidebar_figure = [] {
    return sidebar::navigation_state().with([](const sidebar::NavigationState& s) {
      auto it = s.inbox_unread.find(kAccount);
      return it == s.inbox_unread.end() ? -1 : static_cast<int>(it->second);
    });
  };
  auto header_figure = [&] { return window_->property_value("list_header_number").toInt(); };
  auto primary_figure = [&] {
    auto* rows = dynamic_cast<ui::RowModel<ui::CategoryRow>*>(window_->globals().mail_list().get_category_rows());
    if (!rows) return -1;
    for (const auto& r : rows->rows())
      if (r.id == QStringLiteral("primary")) return r.count;
    return -1;
  };
  const struct {
    const char* what;
    bool by_conversation;
  } cases[] = {{"counted in conversations", true}, {"counted in messages", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) {
      n.conversation_view = true;
      n.unread_by_conversation = c.by_conversation;
    });
    controller_->set_conversation_view(true, c.by_conversation);
    sidebar::refresh_account_folders(kAccount);
    ASSERT_TRUE(wait_until([&] { return sidebar_figure() > 1 && header_figure() == sidebar_figure(); }, 30000))
        << "sidebar " << sidebar_figure() << ", header " << header_figure();
    until_loaded();
    wait_until([] { return false; }, 500);
    // An unread message of the rows, read from the reader with the server away.
    const ListEntry* unread = nullptr;
    for (const auto& e : controller_->state().entries()) {
      if (!e.item.seen) {
        unread = &e;
        break;
      }
    }
    ASSERT_NE(unread, nullptr);
    const std::uint32_t uid = unread->item.uid;
    const int sidebar_before = sidebar_figure(), header_before = header_figure(), primary_before = primary_figure();
    ASSERT_GT(primary_before, 0);
    stop_server();
    auto read = shim::block_on([uid]() { return reader::mark_message_seen(*handle_, kAccount, "INBOX", uid, true); });
    ASSERT_TRUE(read && *read);
    controller_->apply_read_to_ui(kAccount, "INBOX", uid);
    const auto moved_together = [&] {
      return primary_figure() == primary_before - 1 && sidebar_figure() == sidebar_before - 1 &&
             header_figure() == header_before - 1;
    };
    EXPECT_TRUE(wait_until(moved_together, 10000))
        << "primary " << primary_before << " -> " << primary_figure() << ", sidebar " << sidebar_before << " -> "
        << sidebar_figure() << ", header " << header_before << " -> " << header_figure();
    // What follows the mark (the queue, the folder events) leaves them so.
    wait_until([] { return false; }, 2000);
    EXPECT_TRUE(moved_together()) << "primary " << primary_figure() << ", sidebar " << sidebar_figure() << ", header "
                                  << header_figure();
    start_server();
    ASSERT_TRUE(wait_until([&] { return queued() == 0; }, 90000)) << queued() << " still queued";
  }
}

// The banner saying that an account's server cannot be reached goes as soon
// as that server answers again: here the queued marks reach it on the
// queue's retry, while nothing else would have told the window (no watcher
// runs, which would report the server back only at its own next try).
TEST_F(ListLive, TheUnreachableBannerGoesOnceTheServerAnswersAgain) {
  desktop::install_connection_banners(*window_);
  auto banners = [&] {
    auto* rows = dynamic_cast<ui::RowModel<ui::ServerProblem>*>(window_->globals().accounts().get_server_problems());
    return rows ? rows->count() : -1;
  };
  controller_->show_folder(kAccount, "INBOX");
  until_loaded();
  stop_server();
  // What the watcher tells after its second try without an answer.
  auto account = core::storage::account_get(**db_, kAccount);
  ASSERT_TRUE(account);
  core::sync::report_account_status(*handle_, *account, core::sync::AccountStatus::Unreachable, "");
  ASSERT_TRUE(wait_until([&] { return banners() == 1; }, 10000)) << banners();
  auto starred = shim::block_on([]() { return reader::set_message_flagged(*handle_, kAccount, "INBOX", 3, true); });
  ASSERT_TRUE(starred && *starred);
  ASSERT_EQ(queued(), 1u);
  start_server();
  // The queue's retry comes 20 s after the mark.
  ASSERT_TRUE(wait_until([&] { return queued() == 0; }, 60000)) << queued() << " still queued";
  EXPECT_NE(server_flags("INBOX", 3).find("\\Flagged"), std::string::npos);
  EXPECT_TRUE(wait_until([&] { return banners() == 0; }, 10000)) << "the banner stays after the server answered";
}


// The program's start with nothing new on the server: the list's load reads
// the inbox from the server once. The watcher's first check still reports
// the inbox changed (other parts of the program follow that report), but
// it saw what the load saw, so the list reads its rows again from the cache
// only. Mail delivered afterwards sends the list to the server for it.
TEST_F(ListLive, AStartWithNothingNewReadsTheInboxFromTheServerOnce) {
  static std::atomic<int> reports{0};
  static const bool counting =
      shell::add_event_handler("mail:inbox_changed", [](const shim::EventPayload&) { ++reports; });
  ASSERT_TRUE(counting);
  const int reports_before = reports.load();
  const auto listings_before = server_listings();
  controller_->show_folder(kAccount, "INBOX");
  start_watchers();
  ASSERT_TRUE(wait_until([&] { return reports.load() > reports_before; }, 30000)) << "the watcher's first report";
  until_loaded();
  // Whatever the report set going has ended too.
  wait_until([] { return false; }, 1000);
  until_loaded();
  EXPECT_EQ(server_listings() - listings_before, 1u) << "page 0 was fetched again for a report of nothing new";
  ASSERT_GT(controller_->model().count(), 0);

  auto listed = [&](const std::string& subject) {
    for (const auto& e : controller_->state().entries())
      if (e.item.subject == subject) return true;
    return false;
  };
  // Dated after every message of the earlier cases, so that it is the
  // newest row.
  std::string fresh = message(39, "Delivered after the start");
  fresh.replace(fresh.find("2025"), 4, "2030");
  ASSERT_TRUE(deliver_by_lmtp(fresh));
  EXPECT_TRUE(wait_until([&] { return listed("Delivered after the start"); }, 30000));
  EXPECT_GT(server_listings() - listings_before, 1u) << "the watcher's report of new mail goes to the server";
}

}  // namespace
}  // namespace kelv::app::list
