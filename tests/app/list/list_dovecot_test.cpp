// The message list against a Dovecot of its own holding 5,000 messages in
// threads of five, seen through three accounts: the cached page shows
// before the server's, pages come 50 at a time and grow the model in place,
// a load overtaken by another leaves no trace, conversations are grouped,
// and the combined inbox merges the accounts without duplicates.
#include <functional>

#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/state/watcher_registry.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/messages.h"
#include "core/search/hashed.h"
#include "core/search/indexer.h"
#include "core/storage/search/search_hybrid.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ui/plain_text_walker.h"

#include <QQmlComponent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>

#include "app/actions/list_actions.h"
#include "app/helpers/list_filters.h"
#include "app/list/list_controller.h"
#include "app/list/list_source.h"
#include "app/sidebar/navigation_state.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "list_core.h"
#include "list_window.h"
#include "shell/shell_fixture.h"

namespace kelv::app::list {
namespace {

namespace asio = boost::asio;
using test::DovecotServer;
using test::shell::wait_until;

constexpr int kMessages = 5000;

void prefill(const std::filesystem::path& md) {
  for (int i = 1; i <= kMessages; ++i) {
    const int root = i - (i - 1) % 5;
    const auto path = md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".list:2," +
                                    (i % 3 == 0 ? "" : "S"));
    std::ofstream f(path, std::ios::binary);
    f << "From: Sender " << root << " <s" << root << "@example.org>\r\nTo: alice@example.test\r\nSubject: "
      << (i == root ? "" : "Re: ") << "Topic " << root << "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0200\r\nMessage-ID: <m"
      << i << "@example.org>\r\n";
    if (i != root) f << "In-Reply-To: <m" << (i - 1) << "@example.org>\r\nReferences: <m" << root << "@example.org>\r\n";
    f << "Content-Type: text/plain; charset=utf-8\r\n\r\nBody of message " << i << ".\r\n";
    f.close();
    const auto t = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(kMessages - i);
    std::filesystem::last_write_time(path, t);
  }
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(md / ".Empty" / sub);
}

class ListDovecot : public ::testing::Test {
 protected:
  // One application handle per process (it is set once), so one database
  // and one server for the whole suite; every test starts its own window.
  static void SetUpTestSuite() {
    why_ = start_list_suite(prefill, server_, dir_, handle_, db_);
    if (!why_.empty()) return;
    for (int n = 1; n <= 3; ++n) {
      // Three addresses of one mailbox: the server's login stays the same.
      core::records::Account a;
      a.id = "acc-" + std::to_string(n);
      a.email = "alice" + std::to_string(n) + "@example.test";
      a.imapHost = "localhost";
      a.imapPort = server_->imaps_port();
      if (auto inserted = core::storage::account_insert(**db_, a); !inserted) why_ = inserted.error().text();
      // Listed once, as any account is after its first sign-in: a combined
      // view leaves out an account whose folders it cannot have.
      if (auto put = core::storage::folders_cache_put(**db_, a.id, listed_folders()); !put) why_ = put.error().text();
    }
    set_refresh_options(refresh_options());
  }
  static std::vector<core::records::Folder> listed_folders() {
    // The inbox's figures as the server gives them: every third message unread.
    return {core::records::Folder{"INBOX", "INBOX", kMessages / 3, kMessages, core::records::FolderRole::Inbox, true},
            core::records::Folder{"Empty", "Empty", 0, 0, core::records::FolderRole::Other, true}};
  }
  // The test server for every account; `refused` signs in with a password
  // the server turns down.
  static core::sync::RefreshOptions refresh_options(std::string refused = {}) {
    core::sync::RefreshOptions options;
    options.target = core::mail::imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    options.credentials = [refused](const core::records::Account& a)
        -> asio::awaitable<core::Result<core::mail::imap::SessionCredential>> {
      const std::string password = a.id == refused ? std::string("not the password") : std::string(DovecotServer::password);
      co_return core::mail::imap::SessionCredential{core::mail::imap::SessionCredential::Password{password}};
    };
    return options;
  }
  static void TearDownTestSuite() {
    set_refresh_options({});
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_ && db_ && why_.empty()) << why_;
    window_ = test::shell::new_main_window();
    ASSERT_TRUE(window_);
    window_->set_database_ready(true);
    give_one_account(*window_);
    // The navigation knows the three addresses, as once the stored
    // accounts are read.
    sidebar::navigation_state().with_mut([](sidebar::NavigationState& s) {
      s.accounts.clear();
      for (int n = 1; n <= 3; ++n) {
        core::records::Account a;
        a.id = "acc-" + std::to_string(n);
        a.email = "alice" + std::to_string(n) + "@example.test";
        s.accounts.push_back(a);
      }
    });
    controller_ = ListController::install(*window_);
    actions_ = actions::ListActions::install(*window_, controller_);
  }
  void TearDown() override {
    if (window_) {
      EXPECT_EQ(test::ui::non_plain_texts(*window_->window()), QStringList());
    }
    actions_.reset();
    controller_.reset();
    window_.reset();
  }

  bool loading() { return window_->property_value("list_loading").toBool(); }
  // Runs doveadm against the test's server; true when it exited with 0.
  bool doveadm(const std::string& args, const std::string& input = {}) {
    const std::string cmd = "doveadm -c '" + server_->config_file().string() + "' " + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "w");
    if (!p) return false;
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), p);
    return ::pclose(p) == 0;
  }
  int row_with_subject(const QString& subject) {
    const auto& rows = controller_->model().rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].subject == subject) return static_cast<int>(i);
    }
    return -1;
  }
  // Waits for the current load and anything it posted.
  void until_loaded() {
    ASSERT_TRUE(wait_until([&] { return !loading(); }, 60000));
    test::shell::wait_until([] { return false; }, 100);
  }

  // Kept to the end of the process, as the handle that names them is.
  static inline DovecotServer* server_ = nullptr;
  static inline std::string why_;
  static inline test::TempDir* dir_ = nullptr;
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
  std::shared_ptr<shell::MainWindow> window_;
  std::shared_ptr<ListController> controller_;
  std::shared_ptr<actions::ListActions> actions_;
};

TEST_F(ListDovecot, CachedPageFirstThenPagesOfFiftyInPlace) {
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 50);
  EXPECT_TRUE(window_->property_value("has_more_messages").toBool());
  // The newest fifty, each once.
  std::set<std::uint32_t> uids;
  for (const auto& e : controller_->state().entries()) uids.insert(e.item.uid);
  ASSERT_EQ(uids.size(), 50u);
  EXPECT_EQ(*uids.begin(), 4951u);
  EXPECT_EQ(*uids.rbegin(), 5000u);

  // Shown again (in a fresh model), the cache answers while the server
  // load still runs.
  std::vector<std::pair<int, bool>> resets;
  auto* before = &controller_->model();
  controller_->show_folder("acc-1", "INBOX");
  ASSERT_NE(&controller_->model(), before);
  ASSERT_EQ(controller_->model().count(), 0);
  QObject::connect(&controller_->model(), &QAbstractItemModel::modelReset, [&] {
    resets.emplace_back(controller_->model().count(), loading());
  });
  until_loaded();
  ASSERT_FALSE(resets.empty());
  auto first_rows = std::find_if(resets.begin(), resets.end(), [](const auto& r) { return r.first > 0; });
  ASSERT_NE(first_rows, resets.end());
  EXPECT_EQ(first_rows->first, 50);
  EXPECT_TRUE(first_rows->second) << "the cached rows come while the server is still being asked";

  QSignalSpy reset(&controller_->model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&controller_->model(), &QAbstractItemModel::rowsInserted);
  controller_->loader().request_more_messages();
  EXPECT_TRUE(loading());
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 100);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(inserted.count(), 1);
  controller_->loader().request_more_messages();
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 150);
  EXPECT_EQ(controller_->state().extra_pages, 2u);
  std::set<std::string> keys;
  for (int i = 0; i < 150; ++i) keys.insert(*controller_->state().row_key(i));
  EXPECT_EQ(keys.size(), 150u);
}

TEST_F(ListDovecot, AnOvertakenLoadLeavesNoTrace) {
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "INBOX");
  const auto first = controller_->state().generation;
  controller_->show_folder("acc-1", "Empty");
  EXPECT_GT(controller_->state().generation, first);
  until_loaded();
  // Let the first load's results arrive too.
  test::shell::wait_until([] { return false; }, 1500);
  EXPECT_EQ(controller_->model().count(), 0);
  EXPECT_FALSE(window_->property_value("has_more_messages").toBool());
}

TEST_F(ListDovecot, ConversationsGroupTheThreads) {
  controller_->state().conversations = true;
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  // The newest 50 messages are ten threads of five: an inbox of fewer than
  // 15 rows takes the next page by itself, and shows twenty threads.
  ASSERT_EQ(controller_->model().count(), 20);
  EXPECT_EQ(controller_->state().extra_pages, 1u);
  for (const auto& row : controller_->model().rows()) EXPECT_EQ(row.thread_size, 5) << row.subject.toStdString();
  EXPECT_TRUE(controller_->model().rows().front().unread);
  EXPECT_EQ(controller_->model().rows().front().subject, QStringLiteral("Re: Topic 4996"));

  // Muted long before its messages came, the newest thread moves to the
  // end, and says it is muted.
  nlohmann::json prefs = {{"mutedThreads", {" <m4996@example.org>"}}, {"mutedSince", {{"m4996@example.org", 1}}}};
  ASSERT_TRUE(core::storage::save_local_prefs(**db_, prefs));
  controller_->request_list_reload();
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 20);
  EXPECT_EQ(controller_->model().rows().back().subject, QStringLiteral("Re: Topic 4996"));
  EXPECT_TRUE(controller_->model().rows().back().muted);
  EXPECT_FALSE(controller_->model().rows().front().muted);
  ASSERT_TRUE(core::storage::save_local_prefs(**db_, nlohmann::json::object()));
}

TEST_F(ListDovecot, TheCombinedInboxMergesTheAccounts) {
  controller_->state().conversations = false;
  controller_->show_unified_inbox();
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 150);
  std::map<std::string, int> per_account;
  std::set<std::string> keys;
  for (int i = 0; i < 150; ++i) {
    const std::string key = *controller_->state().row_key(i);
    keys.insert(key);
    per_account[key.substr(0, key.find('\0'))]++;
  }
  EXPECT_EQ(keys.size(), 150u);
  EXPECT_EQ(per_account, (std::map<std::string, int>{{"acc-1", 50}, {"acc-2", 50}, {"acc-3", 50}}));
  // Newest first across the accounts.
  const auto& e = controller_->state().entries();
  for (std::size_t i = 1; i < e.size(); ++i) {
    EXPECT_GE(e[i - 1].item.receivedAt.value_or(0), e[i].item.receivedAt.value_or(0));
  }
  // The header counts the unread mail of the three inboxes, as the folder
  // lists the pages brought give it, whatever a filter hides.
  EXPECT_EQ(window_->property_value("list_header_number").toInt(), 3 * (kMessages / 3));
  controller_->state().labels = {ListLabel{"work", "Work", "#2f855a"}};
  controller_->set_label_filter(0);
  EXPECT_EQ(controller_->model().count(), 0) << "no message carries the label";
  EXPECT_EQ(window_->property_value("list_header_number").toInt(), 3 * (kMessages / 3));
  controller_->set_label_filter(-1);
  EXPECT_EQ(controller_->model().count(), 150);
  // A click on a row of another account makes it the selected account.
  const int row = 2;
  controller_->selection().row_clicked(row, false, false);
  EXPECT_EQ(window_->globals().mail_list().get_selected_account_id().toStdString(),
            controller_->state().entries()[controller_->state().visible()[row].headIndex].account_id);

  // An address whose folders are neither stored nor to be had from its
  // server is left out; the others still show, and no kind is missing.
  ASSERT_TRUE(core::storage::folders_cache_put(**db_, "acc-3", {}));
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  controller_->show_unified_inbox();
  until_loaded();
  ASSERT_TRUE(core::storage::folders_cache_put(**db_, "acc-3", listed_folders()));
  per_account.clear();
  for (const auto& entry : controller_->state().entries()) per_account[entry.account_id]++;
  EXPECT_EQ(per_account, (std::map<std::string, int>{{"acc-1", 50}, {"acc-2", 50}}));
  EXPECT_FALSE(window_->globals().mail_list().get_no_folder_of_kind());
}

// Each page of the combined view brings every account's folder list: the
// navigation stores it in place of the one it held, the unread total and
// the combined folder rows follow, and a page overtaken by another load
// still leaves its lists.
TEST_F(ListDovecot, CombinedPagesStoreEachAccountsFoldersAndTheUnreadTotal) {
  controller_->state().conversations = false;
  const auto forget_lists = [] {
    sidebar::navigation_state().with_mut([](sidebar::NavigationState& s) {
      s.accounts.clear();
      for (int n = 1; n <= 3; ++n) {
        core::records::Account a;
        a.id = "acc-" + std::to_string(n);
        s.accounts.push_back(a);
        s.folder_cache[a.id] = {core::records::Folder{"INBOX", "INBOX", 0, 0, core::records::FolderRole::Inbox, true}};
        s.inbox_unread[a.id] = 0;
      }
      s.all_accounts_view = true;
    });
  };
  // What the navigation holds of each account: its folder names, its
  // inbox figure, and the sum of those figures.
  const auto held = [] {
    std::map<std::string, std::pair<std::set<std::string>, std::int64_t>> out;
    std::int64_t sum = 0;
    sidebar::navigation_state().with([&](const sidebar::NavigationState& s) {
      for (const auto& [id, folders] : s.folder_cache) {
        for (const auto& f : folders) out[id].first.insert(f.name);
        const auto unread = s.inbox_unread.find(id);
        out[id].second = unread == s.inbox_unread.end() ? 0 : unread->second;
        sum += out[id].second;
      }
    });
    return std::pair{out, sum};
  };
  // The store knows of unread mail in each inbox; the navigation not yet.
  auto counted = listed_folders();
  counted.front().unread = 7;
  for (const char* id : {"acc-1", "acc-2", "acc-3"}) ASSERT_TRUE(core::storage::folders_cache_put(**db_, id, counted));
  forget_lists();
  window_->globals().mail_list().set_unread_total(0);
  controller_->show_unified_inbox();
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 150);
  auto [lists, sum] = held();
  for (const char* id : {"acc-1", "acc-2", "acc-3"}) {
    EXPECT_EQ(lists[id].first, (std::set<std::string>{"INBOX", "Empty"})) << id;
    EXPECT_GT(lists[id].second, 0) << id;
  }
  EXPECT_EQ(window_->globals().mail_list().get_unread_total(), sum);
  // The six rows of the combined view, the inbox among them chosen.
  auto* rows = qobject_cast<ui::RowModelBase*>(window_->property_value("folders").value<QObject*>());
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->rowCount(), 6);

  // A load overtaken by another one shows nothing of its pages but stores
  // the folder lists they bring.
  forget_lists();
  controller_->show_unified_inbox();
  controller_->show_folder("acc-1", "Empty");
  until_loaded();
  ASSERT_TRUE(wait_until([&] { return held().first["acc-3"].second > 0; }, 60000));
  EXPECT_EQ(held().first["acc-2"].first, (std::set<std::string>{"INBOX", "Empty"}));
  EXPECT_EQ(controller_->model().count(), 0);
  for (const char* id : {"acc-1", "acc-2", "acc-3"}) ASSERT_TRUE(core::storage::folders_cache_put(**db_, id, listed_folders()));
}

// An account whose server turns the refresh down keeps its cached page in
// the combined inbox beside the others' fresh pages, and the list notice
// says that a server failed.
TEST_F(ListDovecot, AnAccountWhoseServerFailsKeepsItsCachedPageInTheCombinedInbox) {
  controller_->state().conversations = false;
  controller_->show_unified_inbox();
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 150);
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, 0);

  set_refresh_options(refresh_options("acc-2"));
  test::LogCapture logs("list", spdlog::level::warn);
  controller_->request_list_reload();
  until_loaded();
  set_refresh_options(refresh_options());
  std::map<std::string, int> per_account;
  for (const auto& e : controller_->state().entries()) per_account[e.account_id]++;
  EXPECT_EQ(per_account, (std::map<std::string, int>{{"acc-1", 50}, {"acc-2", 50}, {"acc-3", 50}}));
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, 12);
  // One warning, naming the account whose server failed.
  std::vector<std::string> warnings;
  for (const auto& l : logs.lines()) {
    if (l.find("boîte unifiée") != std::string::npos) warnings.push_back(l);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("warning boîte unifiée : acc-2 : ", 0), 0u) << warnings[0];
}

// The list's refresh asks for news of every account: the watchers waiting
// out a pause try again at once, and the folder list of the one account
// shown is asked of its server (the combined inbox has no one account).
// The refresh from the server reads only the folders shown again: no
// watcher is woken and no folder list asked for.
TEST_F(ListDovecot, TheRefreshWakesTheWatchersAndTheServerRefreshReadsOnlyTheShownFolders) {
  enum class Request { Refresh, ServerRefresh };
  const struct {
    const char* name;
    bool one_account;
    Request request;
    bool wakes;
    bool asks_folders;
    const char* reread;  // the log line of the folders read again, if any
  } cases[] = {
      {"refresh, one account", true, Request::Refresh, true, true, nullptr},
      {"refresh, combined inbox", false, Request::Refresh, true, false, nullptr},
      {"server refresh, one account", true, Request::ServerRefresh, false, false, "liste relue"},
      {"server refresh, combined inbox", false, Request::ServerRefresh, false, false, "boîte unifiée (inbox) relue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller_->state().conversations = false;
    if (c.one_account) controller_->show_folder("acc-1", "INBOX");
    else controller_->show_unified_inbox();
    until_loaded();
    auto woken = std::make_shared<std::atomic<bool>>(false);
    shim::spawn_detached([woken]() -> asio::awaitable<void> {
      co_await core::state::watcher_wake_signal().wait();
      woken->store(true);
    });
    wait_until([] { return false; }, 100);
    test::LogCapture logs("app", spdlog::level::info);
    test::LogCapture list_logs("list", spdlog::level::info);
    if (c.request == Request::Refresh) window_->check_mail();
    else window_->callbacks().server_refresh_requested.run();
    EXPECT_TRUE(loading()) << "the list is read again";
    if (c.wakes) {
      EXPECT_TRUE(wait_until([&] { return woken->load(); }, 5000)) << "no watcher woken";
    }
    until_loaded();
    if (c.reread) {
      EXPECT_TRUE(list_logs.wait_for(c.reread)) << "the shown rows were not read from the server";
    }
    if (c.asks_folders) {
      // Asked whatever the server answers: the list received, or why not.
      EXPECT_TRUE(logs.wait_for("dossiers")) << "no folder list asked";
    } else {
      wait_until([] { return false; }, 500);
      for (const auto& line : logs.lines()) EXPECT_EQ(line.find("dossiers"), std::string::npos) << line;
    }
    if (!c.wakes) {
      EXPECT_FALSE(woken->load()) << "a watcher was woken";
      // The waiting task ends before the next case, not with the process.
      core::state::watcher_wake_signal().notify_all();
      EXPECT_TRUE(wait_until([&] { return woken->load(); }, 5000));
    }
  }
}

TEST_F(ListDovecot, AVanishedAccountGivesWayToTheStartView) {
  controller_->state().conversations = false;
  controller_->show_folder("acc-2", "INBOX");
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 50);
  EXPECT_EQ(window_->globals().mail_list().get_selected_account_id(), QStringLiteral("acc-2"));
  // The shown account was removed: the marks go and the start view shows
  // (the combined inbox of the accounts left).
  controller_->selection().row_clicked(3, true, false);
  controller_->accounts_changed({"acc-1", "acc-3"});
  EXPECT_TRUE(controller_->state().checked.empty());
  EXPECT_TRUE(controller_->state().unified);
  until_loaded();
  EXPECT_GT(controller_->model().count(), 0);
}

// Fully fetched messages are the ones the search index holds: the five of
// one thread, as the reader would have stored them.
void store_thread_4991(core::storage::CacheDb& db) {
  for (std::uint32_t uid = 4991; uid <= 4995; ++uid) {
    core::records::MailDetail m;
    m.uid = uid;
    m.messageId = "<m" + std::to_string(uid) + "@example.org>";
    if (uid != 4991) m.references = {"<m4991@example.org>"};
    m.from = core::records::EmailAddress{"Sender 4991", "s4991@example.org"};
    m.subject = std::string(uid == 4991 ? "" : "Re: ") + "Topic 4991";
    m.bodyText = "Body of message " + std::to_string(uid) + ".";
    m.seen = true;
    auto stored = core::storage::messages_store_full(db, "acc-1", "INBOX", m);
    ASSERT_TRUE(stored) << stored.error().text();
  }
}

TEST_F(ListDovecot, SearchResultsAreGroupedByConversation) {
  controller_->state().conversations = true;
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  store_thread_4991(**db_);
  if (HasFatalFailure()) return;
  controller_->loader().submit_search("  Topic 4991  ");
  EXPECT_TRUE(window_->property_value("search_active").toBool());
  until_loaded();
  // The five messages of the thread are one row telling how many were found.
  ASSERT_EQ(controller_->model().count(), 1);
  const auto& row = controller_->model().rows().front();
  EXPECT_EQ(row.match_count, 5);
  EXPECT_EQ(row.folder_name, QStringLiteral("INBOX"));
  EXPECT_EQ(row.thread_size, 0) << "search rows are messages, not conversations";
  // A search overtaken by a folder switch leaves no trace; an empty text
  // ends the search and reloads the folder.
  controller_->loader().submit_search("Topic");
  controller_->show_folder("acc-1", "Empty");
  until_loaded();
  test::shell::wait_until([] { return false; }, 500);
  EXPECT_EQ(controller_->model().count(), 0);
  EXPECT_FALSE(window_->property_value("search_active").toBool());
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  controller_->loader().submit_search("Topic 4991");
  until_loaded();
  controller_->loader().submit_search("   ");
  until_loaded();
  EXPECT_FALSE(window_->property_value("search_active").toBool());
  EXPECT_EQ(controller_->model().count(), 20);
}

// Emptying the search field by hand ends the search shown, and the message
// opened from its results closes with it; a text still typed, or an empty
// field while no search is shown, leaves the open message as it is.
TEST_F(ListDovecot, EmptyingTheSearchFieldEndsTheSearchAndClosesItsMessage) {
  controller_->state().conversations = true;
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  store_thread_4991(**db_);
  if (HasFatalFailure()) return;
  int closed = 0;
  window_->callbacks().message_list.message_closed.install([&] { ++closed; });
  const struct {
    const char* what;
    bool searching;
    const char* typed;
    bool ends;
  } cases[] = {
      {"emptied during a search", true, "", true},
      {"still holding a text", true, "Topic", false},
      {"emptied with no search shown", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.searching) {
      controller_->loader().submit_search("Topic 4991");
      until_loaded();
      ASSERT_TRUE(window_->property_value("search_active").toBool());
    }
    controller_->selection().row_clicked(0, false, false);
    ASSERT_TRUE(controller_->state().open_key.has_value());
    closed = 0;
    window_->search_edited(QString::fromUtf8(c.typed));
    until_loaded();
    EXPECT_EQ(!controller_->state().open_key.has_value(), c.ends);
    EXPECT_EQ(closed, c.ends ? 1 : 0);
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), c.ends ? -1 : 0);
    EXPECT_EQ(window_->property_value("search_active").toBool(), c.searching && !c.ends);
    if (c.ends) {
      EXPECT_EQ(controller_->model().count(), 20) << "the folder is read again, with its next page";
    }
    if (!controller_->state().search_query.empty()) controller_->loader().leave_search();
    until_loaded();
  }
  window_->callbacks().message_list.message_closed.install({});
}

// The message open in the reader belongs to the view it was opened from:
// another folder or the view over all addresses closes it (and with it
// the reader and what lies over it).
TEST_F(ListDovecot, AnotherViewClosesTheOpenMessage) {
  int closed = 0;
  window_->callbacks().message_list.message_closed.install([&] { ++closed; });
  const struct {
    const char* what;
    std::function<void()> switch_view;
  } cases[] = {
      {"another folder", [&] { controller_->show_folder("acc-1", "Empty"); }},
      {"the view over all addresses", [&] { controller_->show_unified_inbox(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller_->show_folder("acc-1", "INBOX");
    until_loaded();
    controller_->selection().row_clicked(0, false, false);
    ASSERT_TRUE(controller_->state().open_key.has_value());
    closed = 0;
    c.switch_view();
    until_loaded();
    EXPECT_FALSE(controller_->state().open_key.has_value());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1);
  }
  window_->callbacks().message_list.message_closed.install({});
}

TEST_F(ListDovecot, EachRowShowsWhichPassFoundIt) {
  // Four messages on the server; showing their folder caches them in full
  // (the refresh fetches the bodies a page lacks), and the indexer running
  // as in the program gives them their vectors. The row's mark says how the
  // search found its first hit.
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Notes"));
  const char* subjects[] = {"Quarterly budget forecast", "Holiday photos from the lake", "Printer toner order",
                            "Team lunch on Friday"};
  int n = 0;
  for (const char* subject : subjects) {
    const std::string raw = "From: Sender <s@example.org>\r\nSubject: " + std::string(subject) +
                            "\r\nMessage-ID: <note-" + std::to_string(++n) +
                            "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\n" + subject +
                            ", as discussed.\r\n";
    ASSERT_TRUE(doveadm("save -u " + user + " -m Notes", raw));
  }
  // Wired as the database-opening thread does: stored bodies wake it.
  core::storage::db_set_index_signal(**db_, std::make_shared<shim::WakeSignal>());
  core::storage::register_index_counter(**db_, std::make_shared<core::storage::IndexCounter>());
  core::search::start_indexer_into(core::state::app_state(*handle_), *db_, (*db_)->index_signal());
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "Notes");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 4);
  // Every message has its body, its full-text row and its vector, read in
  // one statement: the bodies arrive while this waits, and a count of the
  // rows waiting for their vector taken before another of the rows would
  // see the rows of bodies stored in between as indexed already.
  ASSERT_TRUE(wait_until(
      [&] {
        auto g = (*db_)->lock();
        auto ready = core::storage::query_int64(
            g.conn(), "SELECT count(*) FROM emails_search_meta m JOIN emails_cache c ON c.id = m.cache_id "
                      "WHERE c.folder = 'Notes' AND c.body_cached_at IS NOT NULL AND m.indexed_at IS NOT NULL "
                      "AND EXISTS (SELECT 1 FROM emails_vec v WHERE v.rowid = m.rowid)");
        return ready && *ready == 4;
      },
      30000));

  struct Case {
    const char* query;
    const char* first;  // the first row
    int kind;           // its mark: 1 by its vector only, 2 by its words and its vector
  };
  const Case cases[] = {
      // No message holds a word beginning with each of these: the vectors,
      // through the words' character trigrams, put the message that holds
      // the words less their last letter first.
      {"forecasts budgets", "Quarterly budget forecast", 1},
      {"holiday lakes", "Holiday photos from the lake", 1},
      {"toner", "Printer toner order", 2},
  };
  for (const auto& c : cases) {
    controller_->loader().submit_search(c.query);
    until_loaded();
    // The vector pass gives every message with a vector a place.
    ASSERT_EQ(controller_->model().count(), 4) << c.query;
    const auto& rows = controller_->model().rows();
    EXPECT_EQ(rows.front().subject, QString::fromUtf8(c.first)) << c.query;
    EXPECT_EQ(rows.front().match_kind, c.kind) << c.query;
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].match_kind, 1) << c.query << " " << i;
  }
}

// Mail that came while the folder was not followed shows as soon as the
// user switches following on: the switch reads the folder again at once.
TEST_F(ListDovecot, SwitchingLiveOnReadsTheFolderAgainAtOnce) {
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Quiet"));
  ASSERT_TRUE(doveadm("save -u " + user + " -m Quiet",
                      "From: Zoe <zoe@example.org>\r\nSubject: Known\r\nMessage-ID: <quiet-1@example.org>\r\n"
                      "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nHello\r\n"));
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "Quiet");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 1);
  ASSERT_TRUE(doveadm("save -u " + user + " -m Quiet",
                      "From: Yann <yann@example.org>\r\nSubject: Came meanwhile\r\nMessage-ID: <quiet-2@example.org>\r\n"
                      "Date: Mon, 30 Jun 2025 09:20:00 +0200\r\n\r\nNew\r\n"));
  controller_->live().toggle_live_following();
  EXPECT_TRUE(loading()) << "the switch starts a read of the folder";
  until_loaded();
  EXPECT_GE(row_with_subject(QStringLiteral("Came meanwhile")), 0);
  controller_->live().toggle_live_following();
}

TEST_F(ListDovecot, AFolderFollowedLiveShowsNewMailAndFlagChanges) {
  // The core's events reach the handlers of the window in the cell (set
  // once a process: this test runs in a process of its own).
  ASSERT_TRUE(shell::main_window_cell().set(window_));
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Live"));
  const std::string first =
      "From: Zoe <zoe@example.org>\r\nSubject: Before\r\nMessage-ID: <live-1@example.org>\r\n"
      "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nHello\r\n";
  ASSERT_TRUE(doveadm("save -u " + user + " -m Live", first));
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "Live");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 1);
  EXPECT_TRUE(controller_->model().rows().front().unread);

  auto& mail_list = window_->globals().mail_list();
  test::LogCapture logs("list", spdlog::level::info);
  controller_->live().toggle_live_following();
  EXPECT_GT(mail_list.get_live_state(), 0);
  // The session selects the folder and waits in IDLE; a failed start would
  // switch the button back.
  wait_until([] { return false; }, 1500);
  ASSERT_GT(mail_list.get_live_state(), 0);

  const std::string second =
      "From: Yann <yann@example.org>\r\nSubject: Arrived live\r\nMessage-ID: <live-2@example.org>\r\n"
      "Date: Mon, 30 Jun 2025 09:20:00 +0200\r\n\r\nNew\r\n";
  ASSERT_TRUE(doveadm("save -u " + user + " -m Live", second));
  auto shown = [&] { return row_with_subject(QStringLiteral("Arrived live")) >= 0; };
  if (!wait_until(shown, 10000)) {
    // On a loaded machine the session may have selected the folder only
    // after that message came: the next change must still bring both.
    ASSERT_TRUE(doveadm("save -u " + user + " -m Live",
                        "From: Yann <yann@example.org>\r\nSubject: Nudge\r\nMessage-ID: <live-3@example.org>\r\n\r\nx\r\n"));
  }
  ASSERT_TRUE(wait_until(shown, 30000)) << "the new message appears without a reload asked by the user";
  until_loaded();
  EXPECT_GE(controller_->model().count(), 2);

  // A flag set by another client shows on its row.
  ASSERT_TRUE(doveadm("flags add -u " + user + " '\\Seen' mailbox Live HEADER Subject Before"));
  ASSERT_TRUE(wait_until(
      [&] {
        const int row = row_with_subject(QStringLiteral("Before"));
        return row >= 0 && !controller_->model().rows()[static_cast<std::size_t>(row)].unread;
      },
      30000));
  EXPECT_EQ(mail_list.get_live_state(), 3) << "the server pushes its changes";

  // The events reach the handlers through the window's event loop.
  auto logged = [&](std::string_view part) {
    return wait_until(
        [&] {
          const auto lines = logs.lines();
          return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
        },
        5000);
  };
  EXPECT_TRUE(logged("en direct : mail:folder_changed acc-1/Live (suivi : true)"));
  // An event that names no folder follows none: not the inbox of the
  // account, and a payload that is not an object gives the same defaults.
  app::shell::AppEventListener events;
  events.dispatch("mail:folder_changed", {{"accountId", "acc-1"}});
  EXPECT_TRUE(logged("en direct : mail:folder_changed acc-1/ (suivi : false)"));
  events.dispatch("mail:folder_changed", shim::EventPayload::array({"acc-1", "Live"}));
  EXPECT_TRUE(logged("en direct : mail:folder_changed / (suivi : false)"));
  events.dispatch("mail:inbox_changed", shim::EventPayload("acc-1"));
  EXPECT_TRUE(logged("en direct : changement signalé pour  (mode"));
  events.dispatch("mail:live_ended", {{"accountId", "acc-2"}, {"folder", "Live"}});
  EXPECT_TRUE(logged("en direct : mail:live_ended acc-2/Live (max, suivi : false)"));

  // The end of another folder's session leaves the followed one on; the
  // followed one's refused sign-in switches live mode off and says so.
  events.dispatch("mail:live_ended", {{"accountId", "acc-1"}, {"folder", "Elsewhere"}, {"reason", "auth"}});
  ASSERT_TRUE(logged("en direct : mail:live_ended acc-1/Elsewhere (auth, suivi : false)"));
  wait_until([] { return false; }, 200);
  EXPECT_EQ(mail_list.get_live_state(), 3);
  events.dispatch("mail:live_ended", {{"accountId", "acc-1"}, {"folder", "Live"}, {"reason", "auth"}});
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() == 0; }, 5000));
  EXPECT_TRUE(logged("en direct : mail:live_ended acc-1/Live (auth, suivi : true)"));
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("live-auth"));
  window_->set_toast_visible(false);
  controller_->live().toggle_live_following();
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() >= 2; }, 10000));
  EXPECT_TRUE(window_->property_value("toast_visible").toBool()) << "the user's switch says live mode is on";
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("live-started"));

  // The time limit restarts it quietly.
  window_->set_toast_visible(false);
  const auto before_restart = controller_->state().live_generation;
  events.dispatch("mail:live_ended", {{"accountId", "acc-1"}, {"folder", "Live"}, {"reason", "max"}});
  ASSERT_TRUE(wait_until(
      [&] { return controller_->state().live_generation > before_restart && mail_list.get_live_state() >= 2; }, 10000));
  EXPECT_FALSE(window_->property_value("toast_visible").toBool()) << "a restart says nothing";

  // The followed folder gone from the server: live mode stops and is not
  // started again on it.
  events.dispatch("mail:live_ended", {{"accountId", "acc-1"}, {"folder", "Live"}, {"reason", "gone"}});
  ASSERT_TRUE(logged("en direct : mail:live_ended acc-1/Live (gone, suivi : true)"));
  wait_until([] { return false; }, 1500);
  EXPECT_EQ(mail_list.get_live_state(), 0);
  controller_->live().toggle_live_following();
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() >= 2; }, 10000));

  // Switched off, later changes wait for the next load.
  controller_->live().toggle_live_following();
  EXPECT_EQ(mail_list.get_live_state(), 0);
  ASSERT_TRUE(doveadm("flags add -u " + user + " '\\Flagged' mailbox Live HEADER Subject Arrived"));
  wait_until([] { return false; }, 2500);
  const int arrived = row_with_subject(QStringLiteral("Arrived live"));
  ASSERT_GE(arrived, 0);
  EXPECT_FALSE(controller_->model().rows()[static_cast<std::size_t>(arrived)].starred);
}

// Following a view of several accounts starts each account in turn: one
// whose start fails is logged by name and the others still start, and the
// view is pushed when one of them is.
TEST_F(ListDovecot, LiveModeOverSeveralAccountsStartsEachInTurn) {
  auto options = refresh_options();
  options.credentials = [](const core::records::Account& a)
      -> asio::awaitable<core::Result<core::mail::imap::SessionCredential>> {
    const bool refused = a.id != "acc-2";
    co_return core::mail::imap::SessionCredential{core::mail::imap::SessionCredential::Password{
        refused ? std::string("not the password") : std::string(DovecotServer::password)}};
  };
  set_refresh_options(options);
  controller_->state().conversations = false;
  controller_->show_unified_inbox();
  until_loaded();
  auto& mail_list = window_->globals().mail_list();
  test::LogCapture logs("list", spdlog::level::warn);
  controller_->live().toggle_live_following();
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() != 1; }, 30000));
  EXPECT_EQ(mail_list.get_live_state(), 3) << "the account that started makes the view followed";
  std::vector<std::string> refused;
  for (const auto& line : logs.lines()) {
    if (line.find("en direct acc-") != std::string::npos) refused.push_back(line.substr(line.find("acc-"), 11));
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"acc-1/INBOX", "acc-3/INBOX"}));
  controller_->live().toggle_live_following();
  set_refresh_options(refresh_options());
}

// Following live goes on with the view opened next, without a word: on
// another folder at once, before its rows come; on a combined view once its
// load named each account's folder. A view where nothing can be followed,
// or a folder that cannot be opened, ends following and says so rather
// than turn the switch off unseen.
TEST_F(ListDovecot, LiveFollowingGoesOnWithTheViewOpenedNext) {
  const std::string user = DovecotServer::user;
  for (const char* box : {"Onward", "Onward2"}) {
    ASSERT_TRUE(doveadm(std::string("mailbox create -u ") + user + " " + box));
    ASSERT_TRUE(doveadm(std::string("save -u ") + user + " -m " + box,
                        std::string("From: Zoe <zoe@example.org>\r\nSubject: In ") + box +
                            "\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nHello\r\n"));
  }
  controller_->state().conversations = false;
  auto& mail_list = window_->globals().mail_list();
  auto& s = controller_->state();
  const auto followed = [&] { return s.live_folder.value_or(std::pair<std::string, std::string>{}); };
  auto follow = [&](const std::string& folder) {
    controller_->show_folder("acc-1", folder);
    until_loaded();
    if (mail_list.get_live_state() == 0) controller_->live().toggle_live_following();
    ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() == 3; }, 30000));
    window_->set_toast_visible(false);
  };
  const auto toast = [&] { return window_->property_value("toast_notice").value<ui::Notice>().text; };

  follow("Onward");
  const auto before = s.live_generation;
  controller_->show_folder("acc-1", "Onward2");
  EXPECT_TRUE(loading()) << "the folder's own load runs";
  EXPECT_EQ(mail_list.get_live_state(), 1) << "restarting on the new folder, not waiting for its rows";
  const std::pair<std::string, std::string> onward2{"acc-1", "Onward2"};
  EXPECT_EQ(followed(), onward2);
  EXPECT_GT(s.live_generation, before);
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() == 3; }, 30000));
  EXPECT_FALSE(window_->property_value("toast_visible").toBool()) << "a restart says nothing";
  ASSERT_NE(controller_->live().live_refresh_timer(), nullptr);
  EXPECT_TRUE(controller_->live().live_refresh_timer()->isActive());
  until_loaded();
  EXPECT_GE(row_with_subject(QStringLiteral("In Onward2")), 0);

  // The combined inbox: its accounts' inboxes come with its load.
  controller_->show_unified_inbox();
  EXPECT_EQ(mail_list.get_live_state(), 1);
  EXPECT_FALSE(s.live_folder.has_value()) << "the folder left is no longer followed";
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() == 3; }, 30000));
  EXPECT_EQ(followed().second, "INBOX");
  EXPECT_FALSE(window_->property_value("toast_visible").toBool());
  until_loaded();

  // No account has a sent folder: nothing to follow.
  controller_->show_combined("sent", {});
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() == 0; }, 30000));
  EXPECT_FALSE(s.live_folder.has_value());
  EXPECT_TRUE(window_->property_value("toast_visible").toBool());
  EXPECT_EQ(toast(), QStringLiteral("live-failed"));
  EXPECT_EQ(controller_->live().live_refresh_timer(), nullptr);
  until_loaded();

  // A folder the server does not have: its load fails, and so does
  // following it.
  follow("Onward");
  controller_->show_folder("acc-1", "Nowhere");
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() == 0; }, 30000));
  EXPECT_TRUE(window_->property_value("toast_visible").toBool());
  EXPECT_EQ(toast(), QStringLiteral("live-failed"));
  until_loaded();
  EXPECT_NE(window_->property_value("list_notice").value<ui::Notice>().kind, 0) << "the load's own failure";
}

// While a folder is followed live the view is also read again on a steady
// beat, whether or not the server says anything; not while a search is
// shown, and no more once following stops.
TEST_F(ListDovecot, AFollowedFolderIsReadAgainOnASteadyBeat) {
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Beat"));
  ASSERT_TRUE(doveadm("save -u " + user + " -m Beat",
                      "From: Zoe <zoe@example.org>\r\nSubject: Steady\r\nMessage-ID: <beat-1@example.org>\r\n"
                      "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nHello\r\n"));
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "Beat");
  until_loaded();
  EXPECT_EQ(controller_->live().live_refresh_timer(), nullptr);
  auto& mail_list = window_->globals().mail_list();
  controller_->live().toggle_live_following();
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() >= 2; }, 10000));
  QTimer* beat = controller_->live().live_refresh_timer();
  ASSERT_NE(beat, nullptr);
  EXPECT_TRUE(beat->isActive());
  EXPECT_FALSE(beat->isSingleShot());
  EXPECT_EQ(beat->interval(), 10000);
  // Shortened here so the test need not wait ten seconds per beat.
  beat->setInterval(100);
  until_loaded();
  const auto before = controller_->state().generation;
  ASSERT_TRUE(wait_until([&] { return controller_->state().generation >= before + 2; }, 10000))
      << "reloaded on each beat without a word from the server";
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 1);

  controller_->loader().submit_search("Steady");
  ASSERT_TRUE(wait_until([&] { return !window_->property_value("list_loading").toBool(); }, 10000));
  const auto searched = controller_->state().generation;
  wait_until([] { return false; }, 600);
  EXPECT_EQ(controller_->state().generation, searched) << "a search shown is left as it was found";
  controller_->loader().leave_search();
  until_loaded();

  controller_->live().toggle_live_following();
  EXPECT_EQ(mail_list.get_live_state(), 0);
  EXPECT_EQ(controller_->live().live_refresh_timer(), nullptr);
}

// A folder on a server without IDLE is followed by polling: the switch
// stays on and says the changes are polled for, and the steady read of the
// view brings new mail; the time limit's restart keeps it so, quietly.
TEST_F(ListDovecot, AFolderOnAServerWithoutIdleIsFollowedByPolling) {
  std::string why;
  // Dovecot's own list without IDLE.
  auto quiet = DovecotServer::start(why, {}, false, {}, false, false,
                                    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE SORT "
                                    "THREAD=REFERENCES MULTIAPPEND UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED "
                                    "I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH SEARCHRES WITHIN LIST-STATUS MOVE LITERAL+ "
                                    "SPECIAL-USE\n");
  ASSERT_TRUE(quiet) << why;
  auto on_quiet = [&](const std::string& args, const std::string& input = {}) {
    const std::string cmd = "doveadm -c '" + quiet->config_file().string() + "' " + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "w");
    if (!p) return false;
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), p);
    return ::pclose(p) == 0;
  };
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(on_quiet("mailbox create -u " + user + " Polled"));
  ASSERT_TRUE(on_quiet("save -u " + user + " -m Polled",
                       "From: Zoe <zoe@example.org>\r\nSubject: Already there\r\nMessage-ID: <poll-1@example.org>\r\n"
                       "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nHello\r\n"));
  auto options = refresh_options();
  options.target = core::mail::imap::ImapTarget{"localhost", quiet->imaps_port(), "ssl", quiet->cert_sha256(), user};
  set_refresh_options(options);
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "Polled");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 1);

  auto& mail_list = window_->globals().mail_list();
  test::LogCapture logs("list", spdlog::level::info);
  window_->set_toast_visible(false);
  controller_->live().toggle_live_following();
  ASSERT_TRUE(wait_until([&] { return mail_list.get_live_state() != 1; }, 30000));
  EXPECT_EQ(mail_list.get_live_state(), 2) << "on, polled for";
  EXPECT_TRUE(logs.wait_for("en direct : mode relève (poll)"));
  EXPECT_TRUE(window_->property_value("toast_visible").toBool());
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("live-started"));
  QTimer* beat = controller_->live().live_refresh_timer();
  ASSERT_NE(beat, nullptr) << "the steady read is what follows the folder";
  EXPECT_TRUE(beat->isActive());
  EXPECT_EQ(beat->interval(), 10000);
  // Shortened here so the test need not wait ten seconds.
  beat->setInterval(100);
  ASSERT_TRUE(on_quiet("save -u " + user + " -m Polled",
                       "From: Yann <yann@example.org>\r\nSubject: Came by polling\r\nMessage-ID: <poll-2@example.org>\r\n"
                       "Date: Mon, 30 Jun 2025 09:20:00 +0200\r\n\r\nNew\r\n"));
  EXPECT_TRUE(wait_until([&] { return row_with_subject(QStringLiteral("Came by polling")) >= 0; }, 30000))
      << "the new message appears without a reload asked by the user";

  // The time limit's end restarts it polled, without a word.
  window_->set_toast_visible(false);
  const auto before = controller_->state().live_generation;
  controller_->live().on_live_ended("acc-1", "Polled", "max");
  ASSERT_TRUE(wait_until(
      [&] { return controller_->state().live_generation > before && mail_list.get_live_state() == 2; }, 30000));
  EXPECT_FALSE(window_->property_value("toast_visible").toBool());

  controller_->live().toggle_live_following();
  EXPECT_EQ(mail_list.get_live_state(), 0);
  EXPECT_EQ(controller_->live().live_refresh_timer(), nullptr);
  until_loaded();
  set_refresh_options(refresh_options());
}

TEST_F(ListDovecot, CombinedViewsOfAGroupOrAFolderKindPageTogether) {
  using core::records::Folder;
  using core::records::FolderRole;
  ASSERT_TRUE(core::storage::folders_cache_put(**db_, "acc-1",
                                               {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                                Folder{"Empty", "Empty", 0, 0, FolderRole::Archive, true}}));
  controller_->state().conversations = false;
  // A group of one address: only its inbox, and its next page on request.
  controller_->show_combined("inbox", {"acc-2"});
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 50);
  for (const auto& e : controller_->state().entries()) EXPECT_EQ(e.account_id, "acc-2");
  EXPECT_TRUE(window_->property_value("has_more_messages").toBool());
  controller_->loader().request_more_messages();
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 100);
  EXPECT_EQ(controller_->state().entries().back().item.uid, 4901u);
  EXPECT_EQ(window_->property_value("list_header_number").toInt(), kMessages / 3) << "the unread figure of the group's inbox";

  // The archives of every address: one has such a folder (empty here).
  window_->globals().mail_list().set_group_view(true);
  controller_->show_combined("archive", {});
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 0);
  EXPECT_FALSE(window_->globals().mail_list().get_no_folder_of_kind());
  // No address has a spam folder: the list says so.
  window_->set_language(1);
  controller_->show_combined("spam", {});
  until_loaded();
  EXPECT_TRUE(window_->globals().mail_list().get_no_folder_of_kind());
  // The archive view's empty line, dropped while the spam view loaded, is
  // gone once the loop has deleted it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* empty = test::shell::find_item(window_->window(), "list_empty_text");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->property("text").toString(), QStringLiteral("No address has a folder of this kind."));
  ASSERT_TRUE(core::storage::folders_cache_put(**db_, "acc-1", listed_folders()));
}

TEST_F(ListDovecot, CheckedRowsAreMarkedAndMovedOnTheServerAndHeadsCompleteTheirConversations) {
  // An address signing in with the mailbox's own login, so that the mail
  // commands reach the server with the account's stored secret.
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  core::records::Account a;
  a.id = "acc-4";
  a.email = DovecotServer::user;
  a.imapHost = "localhost";
  a.imapPort = server_->imaps_port();
  ASSERT_TRUE(core::storage::account_insert(**db_, a));
  ASSERT_TRUE(core::keyring::secret_set("acc-4", DovecotServer::password));
  using core::records::Folder;
  using core::records::FolderRole;
  state::ui_state().with_mut([](state::UiState& u) {
    u.folders_by_account["acc-4"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                     Folder{"Trash", "Trash", 0, 0, FolderRole::Trash, true}};
  });
  auto row_of_uid = [&](std::uint32_t uid) -> int {
    const auto& s = controller_->state();
    for (int i = 0; i < static_cast<int>(s.visible_count()); ++i) {
      if (s.entries()[s.visible()[static_cast<std::size_t>(i)].headIndex].item.uid == uid) return i;
    }
    return -1;
  };
  auto entry_of_uid = [&](std::uint32_t uid) -> const ListEntry* {
    for (const auto& e : controller_->state().entries()) {
      if (e.item.uid == uid) return &e;
    }
    return nullptr;
  };

  controller_->state().conversations = false;
  controller_->show_folder("acc-4", "INBOX");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 50);
  ASSERT_FALSE(entry_of_uid(4998)->item.seen);
  // One unread among the checked: all become read, on the server too.
  controller_->selection().row_clicked(row_of_uid(5000), true, false);
  controller_->selection().row_clicked(row_of_uid(4998), true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("seen", actions_->checked_targets());
  EXPECT_EQ(controller_->state().checked.size(), 2u) << "the rows stay checked";
  EXPECT_TRUE(entry_of_uid(4998)->item.seen) << "the row changes at once";
  // Done when its outcome shows.
  ASSERT_TRUE(wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000));
  EXPECT_TRUE(window_->property_value("list_notice").value<ui::Notice>().text.isEmpty());
  controller_->request_list_reload();
  until_loaded();
  ASSERT_NE(entry_of_uid(4998), nullptr);
  EXPECT_TRUE(entry_of_uid(4998)->item.seen) << "read on the server";
  // All read now: the same action on the rows still checked marks them
  // unread.
  ASSERT_EQ(controller_->state().checked.size(), 2u) << "the reload kept the checks";
  window_->set_toast_visible(false);
  actions_->apply_list_action("seen", actions_->checked_targets());
  // Done when its outcome shows.
  ASSERT_TRUE(wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000));
  controller_->request_list_reload();
  until_loaded();
  EXPECT_FALSE(entry_of_uid(4998)->item.seen);
  EXPECT_FALSE(entry_of_uid(5000)->item.seen);

  // The newest message goes to the archive folder, one more to the trash.
  controller_->selection().clear_checked_rows();
  controller_->selection().row_clicked(row_of_uid(5000), true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("archive", actions_->checked_targets());
  // Done when its outcome shows.
  ASSERT_TRUE(wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000));
  EXPECT_EQ(entry_of_uid(5000), nullptr);
  EXPECT_EQ(controller_->model().count(), 49);
  controller_->selection().row_clicked(row_of_uid(4951), true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("trash", actions_->checked_targets());
  // Done when its outcome shows.
  ASSERT_TRUE(wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000));
  EXPECT_EQ(entry_of_uid(4951), nullptr);
  controller_->request_list_reload();
  until_loaded();
  EXPECT_EQ(entry_of_uid(5000), nullptr) << "gone from the server's inbox";
  EXPECT_EQ(entry_of_uid(4951), nullptr);
  controller_->show_folder("acc-4", "Trash");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 1);
  EXPECT_EQ(controller_->model().rows().front().subject, QStringLiteral("Topic 4951"));

  // The archived message is cached once its folder was shown; back in the
  // inbox its conversation has four of five messages listed, and the head
  // read in the background counts all five.
  auto archive = shim::block_on([]() { return archive_folder_for("acc-4", "INBOX"); });
  ASSERT_TRUE(archive && *archive && **archive) << "the archive folder exists now";
  controller_->show_folder("acc-4", ***archive);
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 1);
  controller_->state().conversations = true;
  controller_->show_folder("acc-4", "INBOX");
  until_loaded();
  const int row = row_of_uid(4999);
  ASSERT_GE(row, 0);
  ASSERT_TRUE(wait_until([&] { return !controller_->state().heads.empty(); }, 10000));
  test::shell::wait_until([] { return false; }, 100);
  const auto& shown = controller_->model().rows()[static_cast<std::size_t>(row)];
  EXPECT_EQ(shown.thread_size, 5);
  ASSERT_TRUE(entry_of_uid(4999)->item.threadId);
  const auto head = controller_->state().heads.find(head_key("acc-4", *entry_of_uid(4999)->item.threadId));
  ASSERT_NE(head, controller_->state().heads.end());
  EXPECT_EQ(head->second.size, 5u) << "the archived copy counts";
  EXPECT_EQ(controller_->state().visible()[static_cast<std::size_t>(row)].memberIndices.size(), 4u);
  core::keyring::set_keyring_backend(nullptr);
}

// Putting the expired offers away moves them to the account's archive on
// the server, leaves the offer still running where it is, and then says how
// many went.
TEST_F(ListDovecot, PuttingExpiredOffersAwaySaysHowManyWent) {
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  (void)core::storage::account_delete(**db_, "acc-4");
  core::records::Account a;
  a.id = "acc-4";
  a.email = DovecotServer::user;
  a.imapHost = "localhost";
  a.imapPort = server_->imaps_port();
  ASSERT_TRUE(core::storage::account_insert(**db_, a));
  ASSERT_TRUE(core::keyring::secret_set("acc-4", DovecotServer::password));
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Offers"));
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Kept"));
  const struct {
    const char* subject;
    const char* expires;
  } offers[] = {{"Spring sale", "Mon, 2 Jun 2025 00:00:00 +0000"},
                {"Free shipping week", "Tue, 3 Jun 2025 00:00:00 +0000"},
                {"Offer for next century", "Fri, 1 Jan 2100 00:00:00 +0000"}};
  int n = 0;
  for (const auto& o : offers) {
    ASSERT_TRUE(doveadm("save -u " + user + " -m Offers",
                        "From: Shop <shop@example.org>\r\nSubject: " + std::string(o.subject) +
                            "\r\nMessage-ID: <offer-" + std::to_string(++n) +
                            "@example.org>\r\nDate: Sun, 1 Jun 2025 09:00:00 +0200\r\nExpires: " + o.expires +
                            "\r\n\r\nDeals.\r\n"));
  }
  using core::records::Folder;
  using core::records::FolderRole;
  state::ui_state().with_mut([](state::UiState& u) {
    u.folders_by_account["acc-4"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                     Folder{"Offers", "Offers", 0, 0, FolderRole::Other, true},
                                     Folder{"Kept", "Kept", 0, 0, FolderRole::Archive, true}};
  });
  controller_->state().conversations = false;
  controller_->show_folder("acc-4", "Offers");
  until_loaded();
  ASSERT_EQ(controller_->model().count(), 3);
  ASSERT_EQ(window_->property_value("expired_offer_count").toInt(), 2);

  window_->set_toast_visible(false);
  controller_->menu().put_away_expired_offers();
  ASSERT_TRUE(wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000))
      << "no notice after the offers were put away";
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("expired-cleaned"));
  EXPECT_EQ(window_->property_value("toast_text").toString(), QStringLiteral("2 offres expirées rangées"));
  EXPECT_TRUE(window_->property_value("list_notice").value<ui::Notice>().text.isEmpty());
  ASSERT_EQ(controller_->model().count(), 1);
  EXPECT_EQ(controller_->model().rows().front().subject, QStringLiteral("Offer for next century"));
  controller_->show_folder("acc-4", "Kept");
  until_loaded();
  EXPECT_EQ(controller_->model().count(), 2) << "both are in the archive on the server";

  state::ui_state().with_mut([](state::UiState& u) { u.folders_by_account.erase("acc-4"); });
  core::keyring::set_keyring_backend(nullptr);
}

// Secured mail read from the server previews none of its bytes: S/MIME
// enveloped and opaque-signed mail carry base64 DER as their only part,
// OpenPGP mail starts with its "Version: 1" control part, inline OpenPGP
// mail with its armour (the words before it are shown). Signed mail whose
// text comes first, and plain mail, keep their first words. The paperclip
// marks the sender's files only: an S/MIME envelope, the parts of an
// encryption and a signature sent as attachments are none.
TEST_F(ListDovecot, SecuredMailPreviewsAndClipsNoneOfItsEnvelope) {
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("mailbox create -u " + user + " Secured"));
  const auto head = [](const char* id, const char* subject) {
    return std::string("From: Bea <bea@example.test>\r\nTo: alice1@example.test\r\nSubject: ") + subject +
           "\r\nMessage-ID: <" + id + "@example.test>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\nMIME-Version: 1.0\r\n";
  };
  const std::string der = "MIAGCSqGSIb3DQEHA6CAMIACAQAxggFwMIIBbAIBADBUME8xCzAJBgNVBAYTAkZSMQ4wDAYD\r\n"
                          "VQQIDAVQYXJpczEOMAwGA1UEBwwFUGFyaXMxIDAeBgNVBAoMF0tlbHZhcmFuIHRlc3QgYXV0\r\n";
  const std::string armoured = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA1b2c3d4e5f6ARAAq\r\n-----END PGP MESSAGE-----\r\n";
  const struct {
    const char* subject;
    std::string message;
    const char* snippet;
    bool paperclip;
  } cases[] = {
      {"Enveloped",
       head("env", "Enveloped") +
           "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\r\n"
           "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7m\r\n\r\n" + der,
       "", false},
      {"Opaque",
       head("opq", "Opaque") +
           "Content-Type: application/pkcs7-mime; smime-type=signed-data; name=smime.p7m\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + der,
       "", false},
      {"Pgp",
       head("pgp", "Pgp") +
           "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n\r\n"
           "--b1\r\nContent-Type: application/octet-stream; name=encrypted.asc\r\n"
           "Content-Disposition: attachment; filename=encrypted.asc\r\n\r\n" + armoured + "--b1--\r\n",
       "", false},
      {"Inline", head("inl", "Inline") + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + armoured, "", false},
      {"Inline note",
       head("inn", "Inline note") + "Content-Type: text/plain; charset=utf-8\r\n\r\nPour toi seule :\r\n\r\n" + armoured,
       "Pour toi seule :", false},
      {"Detached",
       head("det", "Detached") +
           "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"b2\"\r\n\r\n"
           "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nLe devis est signé.\r\n"
           "--b2\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=smime.p7s\r\n\r\n" + der + "--b2--\r\n",
       "Le devis est signé.", false},
      {"Signed file",
       head("sgf", "Signed file") +
           "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; micalg=pgp-sha256; boundary=\"b3\"\r\n\r\n"
           "--b3\r\nContent-Type: multipart/mixed; boundary=\"m3\"\r\n\r\n--m3\r\nContent-Type: text/plain\r\n\r\nLe devis.\r\n"
           "--m3\r\nContent-Type: application/pdf; name=devis.pdf\r\nContent-Disposition: attachment; filename=devis.pdf\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--m3--\r\n"
           "--b3\r\nContent-Type: application/pgp-signature; name=signature.asc\r\n"
           "Content-Disposition: attachment; filename=signature.asc\r\n\r\n"
           "-----BEGIN PGP SIGNATURE-----\r\n\r\niQEzBAEBCAAdFiEE\r\n-----END PGP SIGNATURE-----\r\n--b3--\r\n",
       "Le devis.", true},
      {"Plain", head("pln", "Plain") + "Content-Type: text/plain; charset=utf-8\r\n\r\nÀ demain.\r\n", "À demain.", false},
  };
  for (const auto& c : cases) ASSERT_TRUE(doveadm("save -u " + user + " -m Secured", c.message)) << c.subject;
  controller_->state().conversations = false;
  controller_->show_folder("acc-1", "Secured");
  until_loaded();
  for (const auto& c : cases) {
    const int row = row_with_subject(QString::fromUtf8(c.subject));
    ASSERT_GE(row, 0) << c.subject;
    const auto& r = controller_->model().rows()[static_cast<std::size_t>(row)];
    EXPECT_EQ(r.snippet, QString::fromUtf8(c.snippet)) << c.subject;
    EXPECT_EQ(r.has_attachments, c.paperclip) << c.subject;
  }
}

TEST_F(ListDovecot, SentRowsNameTheRecipientsAndInboxRowsTheSender) {
  using core::records::Folder;
  using core::records::FolderRole;
  // Sent mail names the user as its sender: its rows name whom it went to,
  // as the server's summary gives them, in the window's language.
  const std::string user = DovecotServer::user;
  ASSERT_TRUE(doveadm("save -u " + user + " -m Sent",
                      "From: Alice <alice1@example.test>\r\nTo: Bruno Petit <bruno@example.org>, "
                      "carla@example.net\r\nSubject: Devis\r\nMessage-ID: <sent-1@example.test>\r\n"
                      "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nLe devis signé.\r\n"));
  // The folder list as the sidebar keeps it.
  state::ui_state().with_mut([](state::UiState& u) {
    u.folders_by_account["acc-1"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                     Folder{"Sent", "Sent", 0, 0, FolderRole::Sent, true}};
  });
  controller_->state().conversations = false;
  struct Case {
    int lang;
    const char* line;
  } cases[] = {{0, "\u00c0\u00a0: Bruno Petit, carla@example.net"},
               {1, "To: Bruno Petit, carla@example.net"},
               {2, "An: Bruno Petit, carla@example.net"}};
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    controller_->show_folder("acc-1", "Sent");
    until_loaded();
    const int row = row_with_subject(QStringLiteral("Devis"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(controller_->model().rows()[static_cast<std::size_t>(row)].sender, QString::fromUtf8(c.line));
  }
  // The inbox still names who wrote.
  controller_->show_folder("acc-1", "INBOX");
  until_loaded();
  ASSERT_GT(controller_->model().count(), 0);
  for (const auto& r : controller_->model().rows()) EXPECT_TRUE(r.sender.startsWith(QStringLiteral("Sender "))) << r.sender.toStdString();
  ASSERT_TRUE(core::storage::folders_cache_put(**db_, "acc-1", listed_folders()));
}

}  // namespace
}  // namespace kelv::app::list
