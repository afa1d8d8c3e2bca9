// The list at the program's start, wired as the program wires it: the
// sidebar's handlers before the list's, the navigation read from the store
// on the database thread, then the ready state that asks the list for its
// start view. Whatever the accounts and the remembered view, the list ends
// on the view the navigation shows and reads each of its folders' first
// cached page once.
#include "core/keyring/keyring.h"
#include "core/state/app_state.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "shim/app_handle.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "core/startup/first_paint_gate.h"
#include "app/list/list_controller.h"
#include "app/list/list_source.h"
#include "app/common/account_groups.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/navigation_store.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "list_window.h"
#include "shell/shell_fixture.h"

namespace kelv::app::list {
namespace {

using core::records::Folder;
using core::records::FolderRole;
using test::shell::wait_until;

constexpr int kPerFolder = 60;  // more than a page

// One account's store: its inbox and an archive, both cached. Its server
// is a closed loopback port without a stored password, so that every load
// ends on the cached rows.
void store_account(core::storage::CacheDb& db, const std::string& id, int n) {
  core::records::Account a;
  a.id = id;
  a.email = "user" + std::to_string(n) + "@example.test";
  a.imapHost = a.smtpHost = "127.0.0.1";
  a.imapPort = a.smtpPort = 9;
  ASSERT_TRUE(core::storage::account_insert(db, a));
  ASSERT_TRUE(core::storage::folders_cache_put(db, id, {Folder{"INBOX", "INBOX", 0, kPerFolder, FolderRole::Inbox, true},
                                                        Folder{"Archive", "Archive", 0, kPerFolder, FolderRole::Archive, true}}));
  for (const char* folder : {"INBOX", "Archive"}) {
    std::vector<core::records::MailListItem> items;
    for (int i = 1; i <= kPerFolder; ++i) {
      core::records::MailListItem m;
      m.uid = static_cast<std::uint32_t>(i);
      m.folder = folder;
      m.fromAddr = "sender" + std::to_string(i) + "@example.org";
      m.subject = std::string(folder) + " " + std::to_string(i) + " of " + id;
      m.receivedAt = 1'700'000'000 + i * 60 + n;
      m.seen = true;
      m.messageId = "<" + id + "." + folder + "." + std::to_string(i) + "@example.org>";
      items.push_back(std::move(m));
    }
    ASSERT_TRUE(core::storage::envelopes_upsert_batch_with_rules(db, id, folder, items,
                                                                 std::vector<std::optional<std::string>>(items.size())));
  }
}

class ListStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = new shim::AppHandle(shim::AppHandle::create(std::make_shared<shell::AppEventListener>()));
    handle_->manage(std::make_shared<core::state::AppState>(home_.path()));
    shim::set_app_handle(*handle_);
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    auto opened = core::storage::db_open(home_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(opened) << opened.error().text();
    db_ = new std::shared_ptr<core::storage::CacheDb>(*opened);
    core::state::app_state(*handle_).db->publish(*db_);
    auto& window = test::shell::process_main_window();
    sidebar::install_sidebar_handlers(window, core::state::app_state(*handle_).db);
    window.set_database_ready(true);
    give_one_account(window);
  }

  static inline test::TempDir home_;
  // Kept to the end of the process, as the handle that names them is.
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
};

TEST_F(ListStart, TheStartShowsTheNavigationsViewReadingEachFolderOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> accounts;
    std::optional<common::ListView> remembered;
    bool navigation_read;  // false: the store's navigation could not be read
    std::optional<std::string> shown_account;  // none: the combined inbox
    std::uint64_t reads;
  };
  const std::vector<Case> cases = {
      {"one account", {"acc-a"}, std::nullopt, true, "acc-a", 1},
      {"one account, no navigation", {"acc-a"}, std::nullopt, false, "acc-a", 1},
      {"two accounts: the combined inbox", {"acc-a", "acc-b"}, std::nullopt, true, std::nullopt, 2},
      {"two accounts, the second remembered",
       {"acc-a", "acc-b"},
       common::ListView{common::ListView::Kind::Account, "acc-b"},
       true,
       "acc-b",
       1},
      {"two accounts, no navigation", {"acc-a", "acc-b"}, std::nullopt, false, std::nullopt, 2},
  };
  auto& window = test::shell::process_main_window();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store holds the case's accounts only.
    auto& db = **db_;
    auto stored = core::storage::account_list(db);
    ASSERT_TRUE(stored);
    for (const auto& a : *stored) ASSERT_TRUE(core::storage::account_delete(db, a.id));
    for (std::size_t i = 0; i < c.accounts.size(); ++i) store_account(db, c.accounts[i], static_cast<int>(i) + 1);
    ASSERT_TRUE(sidebar::save_last_view(db, common::last_view_json(c.remembered.value_or(common::ListView{}))));
    sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n = {}; });
    state::ui_state().with_mut([](state::UiState& u) { u.folders_by_account.clear(); });

    auto controller = ListController::install(window);
    controller->state().conversations = false;
    const auto before = cached_page_reads();
    if (c.navigation_read) sidebar::read_navigation(db);
    shell::main_window_cell().post([controller](shell::MainWindow&) { controller->show_start_view(); });

    const auto expected_rows = static_cast<int>(c.shown_account ? 50 : 50 * c.accounts.size());
    EXPECT_TRUE(wait_until(
        [&] { return controller->model().count() == expected_rows && !window.property_value("list_loading").toBool(); },
        20000))
        << controller->model().count() << " rows";
    // Anything the start posted has run.
    wait_until([] { return false; }, 500);

    EXPECT_EQ(cached_page_reads() - before, c.reads);
    const auto& st = controller->state();
    if (c.shown_account) {
      EXPECT_FALSE(st.unified);
      EXPECT_EQ(st.account_id, c.shown_account);
      EXPECT_EQ(st.folder, std::optional<std::string>("INBOX"));
    } else {
      EXPECT_TRUE(st.unified);
      EXPECT_EQ(st.combined_kind, "inbox");
    }
    // The rows of the shown inboxes, not those of an archive.
    for (const auto& e : st.entries()) EXPECT_EQ(e.item.folder, "INBOX");
    controller.reset();
  }
}

// Choosing the account or the folder already shown opens it afresh, as
// choosing another would: a search under way ends and the folder's own rows
// are read again, rather than the search being run once more.
TEST_F(ListStart, ChoosingTheShownViewAgainEndsTheSearchAndReadsTheFolder) {
  auto& db = **db_;
  store_account(db, "acc-again", 1);
  auto& window = test::shell::process_main_window();
  auto controller = ListController::install(window);
  controller->state().conversations = false;
  sidebar::read_navigation(db);
  shell::main_window_cell().post([controller](shell::MainWindow&) { controller->show_start_view(); });
  const auto shows_inbox = [&] {
    return controller->model().count() == 50 && !window.property_value("list_loading").toBool() &&
           controller->state().search_query.empty();
  };
  ASSERT_TRUE(wait_until(shows_inbox, 20000));
  const int inbox = sidebar::navigation_state().with([](const sidebar::NavigationState& n) {
    for (std::size_t i = 0; i < n.current_folders.size(); ++i)
      if (n.current_folders[i].name == "INBOX") return static_cast<int>(i);
    return -1;
  });
  ASSERT_GE(inbox, 0);

  struct Case {
    const char* name;
    std::function<void(shell::MainWindow&)> choose;
  };
  const std::vector<Case> cases = {
      {"the shown folder", [inbox](shell::MainWindow& w) { sidebar::view_select_by_index(w, inbox); }},
      {"the shown account", [](shell::MainWindow& w) { sidebar::mailbox_entry_select(w, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell::main_window_cell().post([controller](shell::MainWindow&) { controller->loader().submit_search("Archive 7"); });
    ASSERT_TRUE(wait_until([&] { return window.property_value("search_active").toBool(); }, 5000));
    shell::main_window_cell().post([&c](shell::MainWindow& w) { c.choose(w); });
    EXPECT_TRUE(wait_until(shows_inbox, 20000)) << controller->state().search_query;
    EXPECT_FALSE(window.property_value("search_active").toBool());
    EXPECT_EQ(window.property_value("search_query").toString(), QString());
    EXPECT_EQ(controller->state().folder, std::optional<std::string>("INBOX"));
    for (const auto& e : controller->state().entries()) EXPECT_EQ(e.item.folder, "INBOX");
  }
}

// The work that waits for the first page (watchers, indexer, upkeep) starts
// once cached rows are on screen, even when the server's answer (here a
// refusal, as offline) comes back before that frame. Alone in its process:
// the gate opens once per process.
TEST_F(ListStart, TheWaitingWorkStartsOnceTheCachedRowsArePainted) {
  auto& gate = core::startup::first_paint_gate();
  // CTest runs each test in a process of its own; run with the others in
  // one process, an earlier test's page has opened it already.
  if (gate.is_open()) GTEST_SKIP() << "the gate opened earlier in this process";
  auto& db = **db_;
  store_account(db, "acc-gate", 1);
  auto& window = test::shell::process_main_window();
  window.window()->show();
  std::atomic<int> painted_rows{-1};
  auto controller = ListController::install(window);
  const auto swaps = QObject::connect(window.window(), &QQuickWindow::frameSwapped, window.window(),
                                     [&] { painted_rows = controller->model().count(); });
  // What the rows showed on screen when the waiting work was let go.
  std::atomic<int> rows_at_open{-2};
  std::thread waiter([&] {
    if (gate.wait_open(std::chrono::seconds(20))) rows_at_open = painted_rows.load();
  });
  sidebar::read_navigation(db);
  shell::main_window_cell().post([controller](shell::MainWindow&) { controller->show_start_view(); });
  EXPECT_TRUE(wait_until([&] { return gate.is_open() && !window.property_value("list_loading").toBool(); }, 20000));
  waiter.join();
  EXPECT_EQ(controller->model().count(), 50);
  EXPECT_EQ(rows_at_open.load(), 50) << "the gate opened before the rows were painted";
  QObject::disconnect(swaps);
}

}  // namespace
}  // namespace kelv::app::list
