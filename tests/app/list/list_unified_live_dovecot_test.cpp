// The combined inbox of two accounts (two users of one Dovecot of the
// test's own) as the program wires it: its controller on the main window,
// the program's event sink and the accounts' own watchers signing in with
// their stored secrets. Mail that arrives in both inboxes while the combined
// list is shown, more than a page of each, all reaches the list at its
// place with the next live reloads, without a click, without scrolling and
// keeping the open message.
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/state/watcher_registry.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/sync/watcher_start.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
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
#include <thread>

#include "app/helpers/list_filters.h"
#include "app/list/list_controller.h"
#include "app/list/list_source.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "list_core.h"
#include "list_window.h"
#include "shell/shell_fixture.h"

namespace kelv::app::list {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;
using test::shell::wait_until;

struct Mailbox {
  const char* account;
  const char* user;
  const char* password;
};
const Mailbox kAlice{"acc-alice", DovecotServer::user, DovecotServer::password};
const Mailbox kBob{"acc-bob", DovecotServer::other_user, DovecotServer::other_password};

// Message `n` of a mailbox, dated at `clock` ("HH:MM:SS") on one day.
std::string message(const std::string& who, int n, const std::string& clock) {
  return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
         "@example.org>\r\nTo: " + who + "\r\nSubject: Note " + std::to_string(n) + " for " + who +
         "\r\nDate: Tue, 1 Jul 2025 " + clock + " +0200\r\nMessage-ID: <unified" + std::to_string(n) + "." + who +
         ">\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody " + std::to_string(n) + ".\r\n";
}

std::string clock_at(int seconds) {
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", 10 + seconds / 3600, seconds / 60 % 60, seconds % 60);
  return out;
}

class ListLiveUnified : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    // The second user comes with the server's shared folders.
    server_ = DovecotServer::start(why, {}, false, {}, false, false, {}, true).release();
    if (!server_) {
      why_ = why;
      return;
    }
    ::setenv("SSL_CERT_FILE", server_->cert_file().string().c_str(), 1);
    dir_ = test::TempDir::until_exit();
    why_ = start_list_core(dir_->path(), handle_, db_);
    if (!why_.empty()) return;
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    for (const auto& m : {kAlice, kBob}) {
      core::records::Account a;
      a.id = m.account;
      a.email = m.user;
      a.imapHost = "localhost";
      a.imapPort = server_->imaps_port();
      if (auto inserted = core::storage::account_insert(**db_, a); !inserted) why_ = inserted.error().text();
      if (auto stored = core::keyring::secret_set(m.account, m.password); !stored) why_ = stored.error().text();
    }
    auto& window = test::shell::process_main_window();
    sidebar::install_sidebar_handlers(window, core::state::app_state(*handle_).db);
    window.set_database_ready(true);
    give_one_account(window);
    sidebar::load_navigation_async(core::state::app_state(*handle_).db, std::string(kAlice.account));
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
      for (const auto& m : {kAlice, kBob})
        u.folders_by_account[m.account] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true}};
    });
    window_ = &test::shell::process_main_window();
    controller_ = ListController::install(*window_);
    controller_->state().conversations = false;
  }
  void TearDown() override {
    shim::block_on([]() -> asio::awaitable<void> {
      for (const auto& m : {kAlice, kBob})
        co_await core::state::stop_account_watcher(core::state::app_state(*handle_), m.account);
    });
    controller_.reset();
  }

  bool loading() { return window_->property_value("list_loading").toBool(); }
  void until_loaded() {
    ASSERT_TRUE(wait_until([&] { return !loading(); }, 60000));
    wait_until([] { return false; }, 100);
  }
  // Appends the messages `first`..`first + count - 1` to the mailbox's
  // INBOX as another client of it, each dated `at(n)` seconds after ten.
  static void append(const Mailbox& m, int first, int count, const std::function<int(int)>& at) {
    auto done = shim::block_on([&]() -> asio::awaitable<bool> {
      const core::mail::imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt, m.user};
      const core::mail::imap::SessionCredential credential{core::mail::imap::SessionCredential::Password{m.password}};
      auto s = co_await core::mail::imap::connect_imap(target, credential);
      if (!s) co_return false;
      for (int n = first; n < first + count; ++n) {
        const std::string raw = message(m.user, n, clock_at(at(n)));
        auto r = co_await s->append("INBOX", "()", std::nullopt, raw, 10s);
        if (!r) co_return false;
      }
      (void)co_await s->logout(5s);
      co_return true;
    });
    ASSERT_TRUE(done && *done) << m.user;
  }
  const ListEntry* entry_of(const Mailbox& m, std::uint32_t uid) {
    for (const auto& e : controller_->state().entries())
      if (e.account_id == m.account && e.item.uid == uid && e.item.folder == "INBOX") return &e;
    return nullptr;
  }
  int row_of(const Mailbox& m, std::uint32_t uid) {
    const auto& s = controller_->state();
    for (int i = 0; i < static_cast<int>(s.visible_count()); ++i) {
      const auto& e = s.entries()[s.visible()[static_cast<std::size_t>(i)].headIndex];
      if (e.account_id == m.account && e.item.uid == uid) return i;
    }
    return -1;
  }
  // The UIDs 1..`total` of the mailbox without a row in the window's list.
  std::vector<std::uint32_t> missing(const Mailbox& m, std::uint32_t total) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t uid = 1; uid <= total; ++uid)
      if (row_of(m, uid) < 0) out.push_back(uid);
    return out;
  }

  static inline DovecotServer* server_ = nullptr;
  static inline std::string why_;
  static inline test::TempDir* dir_ = nullptr;
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
  shell::MainWindow* window_ = nullptr;
  std::shared_ptr<ListController> controller_;
};

// Two bursts of more than a page in each inbox, dated so that the two
// accounts' messages alternate: the first delivered before the watchers
// report anything (the next reload must carry it all), the second while
// the watchers follow both inboxes and the list reloads. Every message of
// both accounts ends in the list, in date order across the accounts, and
// the open message stays selected with the rows changed in place.
TEST_F(ListLiveUnified, BurstsInBothInboxesAreAllListedAtTheirPlace) {
  // Alice's three and Bob's two, interleaved in the first minute.
  append(kAlice, 1, 3, [](int n) { return 2 * n; });
  append(kBob, 1, 2, [](int n) { return 2 * n + 1; });
  controller_->show_unified_inbox();
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 5);
  controller_->selection().row_clicked(row_of(kAlice, 2), false, false);
  ASSERT_EQ(controller_->state().open_key, helpers::message_row_key(kAlice.account, "INBOX", 2));
  QSignalSpy resets(&controller_->model(), &QAbstractItemModel::modelReset);

  constexpr int kBurst = 70;  // more than a page of each account
  // An hour later, Alice's on the even seconds and Bob's on the odd ones.
  append(kAlice, 4, kBurst, [](int n) { return 3600 + 2 * n; });
  append(kBob, 3, kBurst, [](int n) { return 3600 + 2 * n + 1; });
  ASSERT_EQ(controller_->model().count(), 5) << "nothing reloaded the list meanwhile";
  auto started = shim::block_on([]() { return core::sync::start_account_watchers(*handle_); });
  ASSERT_TRUE(started && *started);
  const std::uint32_t alice_total = 3 + kBurst, bob_total = 2 + kBurst;
  const auto all_listed = [&] { return missing(kAlice, alice_total).empty() && missing(kBob, bob_total).empty(); };
  wait_until(all_listed, 30000);
  until_loaded();
  const auto check = [&](const char* when, std::uint32_t alice, std::uint32_t bob) {
    for (const auto& [m, total] : {std::pair(kAlice, alice), std::pair(kBob, bob)}) {
      const auto gaps = missing(m, total);
      EXPECT_TRUE(gaps.empty()) << when << ": " << gaps.size() << " of " << m.user << " without a row, the first "
                                << (gaps.empty() ? 0 : gaps.front()) << ", the last " << (gaps.empty() ? 0 : gaps.back());
    }
    EXPECT_EQ(controller_->model().count(), static_cast<int>(alice + bob)) << when;
    const auto& e = controller_->state().entries();
    for (std::size_t i = 1; i < e.size(); ++i)
      EXPECT_FALSE(listed_before(e[i], e[i - 1])) << when << ": " << e[i].item.subject.value_or("")
                                                  << " is listed below " << e[i - 1].item.subject.value_or("");
    EXPECT_EQ(resets.count(), 0) << when << ": the rows change in place, so the view keeps its scroll position";
    EXPECT_EQ(controller_->state().open_key, helpers::message_row_key(kAlice.account, "INBOX", 2)) << when;
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), row_of(kAlice, 2)) << when;
  };
  check("after the burst before the watchers", alice_total, bob_total);

  // Delivered from another thread while both watchers follow their inbox,
  // so that the window goes on reloading meanwhile.
  std::atomic<bool> delivered = false;
  std::thread burst([&] {
    append(kAlice, alice_total + 1, kBurst, [](int n) { return 7200 + 2 * n; });
    append(kBob, bob_total + 1, kBurst, [](int n) { return 7200 + 2 * n + 1; });
    delivered = true;
  });
  wait_until([&] { return delivered.load(); }, 120000);
  burst.join();
  const std::uint32_t alice_after = alice_total + kBurst, bob_after = bob_total + kBurst;
  wait_until([&] { return missing(kAlice, alice_after).empty() && missing(kBob, bob_after).empty(); }, 30000);
  until_loaded();
  check("after the burst while live", alice_after, bob_after);
}

}  // namespace
}  // namespace kelv::app::list
