// The list's actions against two Dovecot servers of the test's own, one
// account each: a batch archive of 60 messages where one server cannot
// make an archive folder, the move of the open message and its undo, and
// a read mark the server refuses, rolled back on the row.
#include "core/commands/mailbox/archive_folder.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/pending_actions.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/features/local_prefs.h"
#include "core/api/settings_sync/run.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/temp_dir.h"
#include "support/ui/plain_text_walker.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstdio>
#include <thread>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/actions/list_actions.h"
#include "app/helpers/list_filters.h"
#include "app/actions/print_page.h"
#include "app/actions/reader_menus.h"
#include "app/reader/message_source.h"
#include "app/reader/reader_install.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/ui/row_model.h"
#include "app/list/list_controller.h"
#include "app/list/list_source.h"
#include "app/state/ui_state.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "list/list_window.h"
#include "shell/shell_fixture.h"

namespace kelv::app::actions {
namespace {

namespace asio = boost::asio;
using test::DovecotServer;
using test::shell::wait_until;

constexpr int kPerAccount = 30;

void prefill(const std::filesystem::path& md) {
  for (int i = 1; i <= kPerAccount; ++i) {
    const auto path = md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".act:2,");
    std::ofstream f(path, std::ios::binary);
    f << "From: Sender " << i << " <s" << i << "@example.org>\r\nTo: alice@example.test\r\nSubject: Topic " << i
      << "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0200\r\nMessage-ID: <a" << i << "@example.org>\r\n"
      << "Content-Type: text/plain; charset=utf-8\r\n\r\nBody " << i << ".\r\n";
  }
}

class ActionsDovecot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    for (auto** s : {&first_, &second_}) {
      *s = DovecotServer::start(why, prefill).release();
      if (!*s) {
        why_ = why;
        return;
      }
    }
    dir_ = test::TempDir::until_exit();
    // Both self-signed certificates are trusted.
    const auto bundle = dir_->path() / "certs.pem";
    {
      std::ofstream out(bundle);
      for (auto* s : {first_, second_}) out << std::ifstream(s->cert_file()).rdbuf();
    }
    ::setenv("SSL_CERT_FILE", bundle.string().c_str(), 1);
    // The second server can make no archive folder: plain files stand
    // where the directories of its two possible names would go.
    for (const char* name : {".Archives", ".INBOX.Archives"}) std::ofstream(second_->maildir() / name).close();
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    handle_ = new shim::AppHandle(shim::AppHandle::create(std::make_shared<shell::AppEventListener>()));
    handle_->manage(std::make_shared<core::state::AppState>(dir_->path()));
    shim::set_app_handle(*handle_);
    auto db = core::storage::db_open(dir_->path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    if (!db) {
      why_ = db.error().text();
      return;
    }
    db_ = new std::shared_ptr<core::storage::CacheDb>(*db);
    core::state::app_state(*handle_).db->publish(*db_);
    int n = 0;
    for (auto* s : {first_, second_}) {
      core::records::Account a;
      a.id = n == 0 ? "acc-a" : "acc-b";
      // Dovecot lower-cases the login: the second address signs in as the
      // same user of its own server.
      a.email = n == 0 ? std::string(DovecotServer::user) : std::string("Alice@example.test");
      a.imapHost = "localhost";
      a.imapPort = s->imaps_port();
      a.createdAt = ++n;
      if (auto inserted = core::storage::account_insert(**db_, a); !inserted) why_ = inserted.error().text();
      if (!core::keyring::secret_set(a.id, DovecotServer::password)) why_ = "no secret";
    }
    // The list reads the first server.
    core::sync::RefreshOptions options;
    options.target = core::mail::imap::ImapTarget{"localhost", first_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    options.credentials = [](const core::records::Account&) -> asio::awaitable<core::Result<core::mail::imap::SessionCredential>> {
      co_return core::mail::imap::SessionCredential{core::mail::imap::SessionCredential::Password{DovecotServer::password}};
    };
    list::set_refresh_options(std::move(options));
  }
  static void TearDownTestSuite() {
    list::set_refresh_options({});
    delete first_;
    delete second_;
    first_ = second_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(first_ && second_ && db_ && why_.empty()) << why_;
    restore_first_server();
    window_ = test::shell::new_main_window();
    ASSERT_TRUE(window_);
    window_->set_database_ready(true);
    list::give_one_account(*window_);
    list_ = list::ListController::install(*window_);
    actions_ = ListActions::install(*window_, list_);
    reader_made_ = reader::install_reader(*window_, *handle_);
    ReaderMenusEnv env;
    env.open_page = [this](std::string page) -> std::expected<std::string, std::string> {
      pages_.push_back(std::move(page));
      return std::string("/tmp/printed");
    };
    menus_ = ReaderMenus::install(*window_, list_, actions_, reader_made_.lock().get(), std::move(env));
    window_->window()->show();
  }
  void TearDown() override {
    if (window_) {
      EXPECT_EQ(test::ui::non_plain_texts(*window_->window()), QStringList());
    }
    state::ui_state().with_mut([](state::UiState& u) {
      u.accounts.clear();
      u.folders_by_account.clear();
    });
    sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n.folder_cache.clear(); });
    menus_.reset();
    actions_.reset();
    list_.reset();
    window_.reset();
  }

  // The count of a folder on a server, as doveadm reads it (-1: unknown).
  static int doveadm_count(DovecotServer& s, const std::string& folder) {
    const std::string cmd = "doveadm -c '" + s.config_file().string() + "' -f flow mailbox status -u " +
                            DovecotServer::user + " messages '" + folder + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    const auto at = out.find("messages=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 9);
  }
  // Every UID of the folder of a server, by doveadm.
  static std::vector<std::uint32_t> doveadm_uids(DovecotServer& s, const std::string& folder) {
    const std::string cmd = "doveadm -c '" + s.config_file().string() + "' -f flow fetch -u " + DovecotServer::user +
                            " uid mailbox '" + folder + "' ALL 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::vector<std::uint32_t> uids;
    if (!p) return uids;
    char buf[256] = {};
    while (std::fgets(buf, sizeof buf, p)) {
      if (const char* at = std::strstr(buf, "uid=")) uids.push_back(static_cast<std::uint32_t>(std::atoi(at + 4)));
    }
    ::pclose(p);
    return uids;
  }
  // The first server as it started, whatever the tests before this one did:
  // what they delivered goes, what they moved comes back to the inbox, and
  // the messages there are unread and unmarked again.
  static void restore_first_server() {
    const std::string user = DovecotServer::user;
    doveadm("expunge -u " + user + " mailbox '*' NOT SENTON 1-Jul-2025");
    const std::string list = "doveadm -c '" + first_->config_file().string() + "' mailbox list -u " + user + " 2>/dev/null";
    std::vector<std::string> folders;
    if (FILE* p = ::popen(list.c_str(), "r")) {
      char buf[256] = {};
      while (std::fgets(buf, sizeof buf, p)) {
        std::string name(buf);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty() && name != "INBOX") folders.push_back(name);
      }
      ::pclose(p);
    }
    for (const auto& f : folders) doveadm("move -u " + user + " INBOX mailbox '" + f + "' ALL");
    doveadm("flags remove -u " + user + " '\\Seen \\Flagged \\Answered \\Deleted' mailbox INBOX ALL");
  }
  // Whatever an earlier test archived comes back to the first inbox.
  static void refill_inbox() {
    const std::string cmd = "doveadm -c '" + first_->config_file().string() + "' move -u " + DovecotServer::user +
                            " INBOX mailbox Archives ALL >/dev/null 2>&1";
    if (doveadm_count(*first_, "Archives") > 0) (void)std::system(cmd.c_str());
  }
  QString toast_text() {
    const auto n = window_->property_value("toast_notice").value<ui::Notice>();
    auto& g = window_->globals().mail_list();
    return QString::fromStdString(texts::status_message_text(texts::Lang::En, n.kind, n.text.toStdString(),
                                                             n.detail.toStdString(),
                                                             {g.get_toast_count(), g.get_toast_target().toStdString()}));
  }
  bool wait_toast() {
    return wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 60000);
  }
  bool loading() { return window_->property_value("list_loading").toBool(); }
  void until_loaded() {
    ASSERT_TRUE(wait_until([&] { return !loading(); }, 60000));
    wait_until([] { return false; }, 100);
  }

  static void doveadm(const std::string& args) {
    const std::string cmd = "doveadm -c '" + first_->config_file().string() + "' " + args + " >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
  }
  // The folders the window knows of the first account; POP3 or not.
  void know_folders(bool pop3 = false) {
    using core::records::Folder;
    using core::records::FolderRole;
    const std::vector<Folder> folders = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                         Folder{"Junk", "Junk", 0, 0, FolderRole::Spam, true},
                                         Folder{"Sent", "Sent", 0, 0, FolderRole::Sent, true},
                                         Folder{"Trash", "Trash", 0, 0, FolderRole::Trash, true}};
    state::ui_state().with_mut([&](state::UiState& u) {
      u.accounts = {state::AccountEntry{"acc-a", std::string(DovecotServer::user), pop3}};
      u.folders_by_account["acc-a"] = folders;
    });
    sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { n.folder_cache["acc-a"] = folders; });
  }
  // Shows the folder and opens its first message in the reader.
  void open_first(const std::string& folder) {
    list_->state().conversations = false;
    list_->show_folder("acc-a", folder);
    until_loaded();
    ASSERT_GT(list_->model().count(), 0) << folder;
    list_->selection().row_clicked(0, false, false);
    ASSERT_TRUE(wait_until([this] {
      auto* r = reader_made_.lock().get();
      return r && !r->entries().entries().empty() && r->entries().entries()[0].detail.has_value();
    }, 30000));
    // Another view closed the reader's message first: the bars shown over
    // the message before are rebuilt, and the old ones go for good here
    // rather than at a later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The folders of the first account as the program learns them: the
  // sidebar asks the server (its answer reaches the window in the cell,
  // which takes each test's window once the one before is gone).
  void load_folders_from_server() {
    ASSERT_TRUE(shell::main_window_cell().set(window_));
    state::ui_state().with_mut([](state::UiState& u) {
      u.accounts = {state::AccountEntry{"acc-a", std::string(DovecotServer::user), false}};
    });
    sidebar::refresh_account_folders("acc-a");
    ASSERT_TRUE(wait_until([] {
      return sidebar::navigation_state().with(
          [](const sidebar::NavigationState& n) { return n.folder_cache.contains("acc-a"); });
    }, 30000));
  }
  // Delivered to the first server's inbox.
  static void deliver(const std::string& raw) {
    std::string lf;
    for (char c : raw)
      if (c != '\r') lf += c;
    const std::string cmd = "doveadm -c '" + first_->config_file().string() + "' save -u " + DovecotServer::user +
                            " -m INBOX >/dev/null 2>&1";
    if (FILE* p = ::popen(cmd.c_str(), "w")) {
      std::fwrite(lf.data(), 1, lf.size(), p);
      ::pclose(p);
    }
  }
  // Delivers one message to the first server's inbox and gives its UID (0
  // when none appeared).
  static std::uint32_t deliver_one(const std::string& raw) {
    const auto before = doveadm_uids(*first_, "INBOX");
    deliver(raw);
    for (auto u : doveadm_uids(*first_, "INBOX"))
      if (std::find(before.begin(), before.end(), u) == before.end()) return u;
    return 0;
  }
  // A conversation of three delivered to the first server's inbox, each a
  // reply to the one before, from `sender` 0, 1 and 2 with ids `<tag>1@…`
  // to `<tag>3@…`, an hour apart on `date` (as "Wed, 2 Dec 2026"): the
  // UIDs of the three, oldest first.
  static std::vector<std::uint32_t> deliver_conversation(const std::string& tag, const std::string& sender,
                                                         const std::string& subject, const std::string& date) {
    const auto before = doveadm_uids(*first_, "INBOX");
    const auto id = [&](int n) { return "<" + tag + std::to_string(n) + "@example.org>"; };
    const std::string refs[] = {"", "In-Reply-To: " + id(1) + "\r\nReferences: " + id(1) + "\r\n",
                                "In-Reply-To: " + id(2) + "\r\nReferences: " + id(1) + " " + id(2) + "\r\n"};
    const std::string lower = [&] {
      std::string s = sender;
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }();
    for (int i = 0; i < 3; ++i) {
      deliver("From: " + sender + " " + std::to_string(i) + " <" + lower + std::to_string(i) +
              "@example.org>\r\nTo: alice@example.test\r\nSubject: " + std::string(i == 0 ? "" : "Re: ") + subject +
              "\r\nDate: " + date + " 1" + std::to_string(i) + ":00:00 +0000\r\nMessage-ID: " + id(i + 1) + "\r\n" +
              refs[i] + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + subject + " " + std::to_string(i) +
              ".\r\n");
    }
    std::vector<std::uint32_t> thread;
    for (auto uid : doveadm_uids(*first_, "INBOX"))
      if (std::find(before.begin(), before.end(), uid) == before.end()) thread.push_back(uid);
    return thread;
  }
  // The inbox listed by conversation, its first row opened in the reader
  // with its message read.
  void open_first_conversation() {
    list_->state().conversations = true;
    list_->show_folder("acc-a", "INBOX");
    until_loaded();
    ASSERT_GT(list_->model().count(), 0);
    list_->selection().row_clicked(0, false, false);
    ASSERT_TRUE(wait_until([this] {
      auto* r = reader_made_.lock().get();
      return r && !r->entries().entries().empty() && r->entries().entries()[0].detail.has_value();
    }, 30000));
  }
  // Whether the first server's inbox has the message flagged, or read.
  static bool flag_on_server(std::uint32_t uid, std::string_view flag) {
    const std::string cmd = "doveadm -c '" + first_->config_file().string() + "' -f flow fetch -u " +
                            DovecotServer::user + " flags mailbox INBOX uid " + std::to_string(uid) + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[256] = {};
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    return out.find(flag) != std::string::npos;
  }
  static bool flagged_on_server(std::uint32_t uid) { return flag_on_server(uid, "\\Flagged"); }
  static bool seen_on_server(std::uint32_t uid) { return flag_on_server(uid, "\\Seen"); }
  // Whether a wake-up of the settings synchronisation is waiting (taken
  // by the call).
  static bool settings_sync_requested() {
    auto woke = shim::block_on([]() -> asio::awaitable<bool> {
      using namespace asio::experimental::awaitable_operators;
      auto first = co_await (core::api::settings_sync::settings_sync_wake() ||
                             shim::clock().sleep_for(std::chrono::milliseconds(300)));
      co_return first.index() == 0;
    });
    return woke && *woke;
  }
  bool dialog_open() { return window_->property_value("confirm_dialog_open").toBool(); }
  QQuickItem* item(const char* name) { return test::shell::find_item(window_->window(), name); }
  void press(const char* name) {
    auto* i = item(name);
    ASSERT_NE(i, nullptr) << name;
    QAccessible::queryAccessibleInterface(i)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    wait_until([] { return false; }, 50);
  }

  std::vector<std::string> pages_;
  std::shared_ptr<ReaderMenus> menus_;
  std::weak_ptr<reader::ReaderHandlers> reader_made_;
  static inline DovecotServer* first_ = nullptr;
  static inline DovecotServer* second_ = nullptr;
  static inline std::string why_;
  static inline test::TempDir* dir_ = nullptr;
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
  std::shared_ptr<shell::MainWindow> window_;
  std::shared_ptr<list::ListController> list_;
  std::shared_ptr<ListActions> actions_;
};

TEST_F(ActionsDovecot, ArchiveOfSixtyOnTwoAccountsCountsEachSide) {
  std::vector<ActionTarget> targets;
  for (auto [server, account] : {std::pair{first_, "acc-a"}, std::pair{second_, "acc-b"}}) {
    const auto uids = doveadm_uids(*server, "INBOX");
    ASSERT_EQ(uids.size(), static_cast<std::size_t>(kPerAccount));
    for (auto uid : uids) {
      ActionTarget t;
      t.account = account;
      t.folder = "INBOX";
      t.uid = uid;
      t.key = t.origin_key = std::string(account) + '\0' + "INBOX" + '\0' + std::to_string(uid);
      targets.push_back(t);
    }
  }
  // The counts first, straight from the task.
  auto groups = group_rows_by_folder(targets);
  auto counted = shim::block_on([&]() -> asio::awaitable<BatchResult> {
    // Named first: g++ 12 mishandles temporaries inside co_await.
    FolderSnapshot none;
    MoveDestination archive;
    auto task = move_rows_task(groups, std::move(none), std::move(archive), std::string("archived"));
    co_return co_await std::move(task);
  });
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->successes, 30) << "archived 30";
  EXPECT_EQ(counted->failures, 30) << "failed 30: the second account has no archive folder";
  EXPECT_EQ(counted->accounts, (std::set<std::string, std::less<>>{"acc-a", "acc-b"}));
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), 0);
  EXPECT_EQ(doveadm_count(*second_, "INBOX"), 30) << "nothing moved where no archive folder could be made";
  EXPECT_EQ(doveadm_uids(*second_, "Archives").size(), 0u);
  EXPECT_EQ(doveadm_count(*first_, "Archives"), 30);

  // The same from the selection bar's path: the toast reports the failures.
  window_->set_toast_visible(false);
  std::vector<ActionTarget> rest;
  for (const auto& t : targets) {
    if (t.account == "acc-b") rest.push_back(t);
  }
  actions_->apply_list_action("archive", rest);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("30 emails could not be processed."));
  EXPECT_EQ(doveadm_count(*second_, "INBOX"), 30);
}

TEST_F(ActionsDovecot, OpenMessageArchivedThenPutBackByTheToastsUndo) {
  refill_inbox();
  list_->state().conversations = false;
  const std::string folder = "INBOX";
  list_->show_folder("acc-a", folder);
  until_loaded();
  ASSERT_GT(list_->model().count(), 0);
  window_->set_language(1);
  const int before = doveadm_count(*first_, folder);
  list_->selection().row_clicked(0, false, false);
  ASSERT_TRUE(list_->state().open_key);
  window_->set_toast_visible(false);
  actions_->archive_open_message();
  EXPECT_EQ(list_->model().count(), before - 1) << "the row leaves at once";
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Archived."));
  EXPECT_TRUE(window_->property_value("toast_has_action").toBool());
  EXPECT_EQ(doveadm_count(*first_, folder), before - 1);
  window_->set_toast_visible(false);
  window_->callbacks().toast_action.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Message put back."));
  EXPECT_EQ(doveadm_count(*first_, folder), before) << "the undo restores it on the server";
  // Used once: a second press finds nothing.
  window_->set_toast_visible(false);
  window_->callbacks().toast_action.run();
  wait_until([] { return false; }, 300);
  EXPECT_FALSE(window_->property_value("toast_visible").toBool());

  // An undo whose message left the archive meanwhile (another device put
  // it back) finds nothing to move, and says so rather than "put back".
  list_->selection().row_clicked(0, false, false);
  ASSERT_TRUE(list_->state().open_key);
  window_->set_toast_visible(false);
  actions_->archive_open_message();
  ASSERT_TRUE(wait_toast());
  ASSERT_TRUE(window_->property_value("toast_has_action").toBool());
  ASSERT_TRUE(wait_until([&] { return doveadm_count(*first_, folder) == before - 1; }, 20000));
  refill_inbox();
  window_->set_toast_visible(false);
  window_->callbacks().toast_action.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("The message couldn't be put back."));
  EXPECT_EQ(doveadm_count(*first_, folder), before);
}

// The open message is archived only to the folder the core names: when it
// names none (the message lies in the archive folder it keeps) or fails,
// nothing moves, not even to a folder the window takes for the archive,
// the toast says it could not be archived (with the cause when there is
// one) and the row comes back.
TEST_F(ActionsDovecot, AnArchiveTheCoreCannotNameMovesNothing) {
  using core::records::Folder;
  using core::records::FolderRole;
  refill_inbox();
  for (const char* folder : {"Archives", "Attic"})
    doveadm("mailbox create -u " + std::string(DovecotServer::user) + " " + folder);
  const auto inbox = doveadm_uids(*first_, "INBOX");
  ASSERT_GE(inbox.size(), 2u);
  doveadm("move -u " + std::string(DovecotServer::user) + " Archives mailbox INBOX uid " + std::to_string(inbox.front()));
  // The core keeps "Archives"; the window's folder list marks "Attic".
  core::commands::mailbox::archive_folder_remember(**db_, "acc-a", "Archives", false);
  const std::vector<Folder> folders = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                       Folder{"Archives", "Archives", 0, 0, FolderRole::Other, true},
                                       Folder{"Attic", "Attic", 0, 0, FolderRole::Archive, true},
                                       Folder{"Trash", "Trash", 0, 0, FolderRole::Trash, true}};
  state::ui_state().with_mut([&](state::UiState& u) {
    u.accounts = {state::AccountEntry{"acc-a", std::string(DovecotServer::user), false}};
    u.folders_by_account["acc-a"] = folders;
  });
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { n.folder_cache["acc-a"] = folders; });
  window_->set_language(1);

  struct Case {
    const char* what;
    const char* folder;
    const char* password;  // the one the keyring gives once the message is open
    bool with_cause;
  };
  const Case cases[] = {
      {"the core names no archive folder", "Archives", DovecotServer::password, false},
      {"the server refuses the sign-in", "INBOX", "wrong", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_first(c.folder);
    const int listed = list_->model().count();
    const int on_server = doveadm_count(*first_, c.folder);
    ASSERT_TRUE(core::keyring::secret_set("acc-a", c.password));
    window_->set_toast_visible(false);
    actions_->archive_open_message();
    EXPECT_EQ(list_->model().count(), listed - 1) << "the row leaves at once";
    ASSERT_TRUE(wait_toast());
    const QString shown = toast_text();
    if (c.with_cause) {
      EXPECT_TRUE(shown.startsWith(QStringLiteral("The message couldn't be archived"))) << shown.toStdString();
      EXPECT_GT(shown.size(), QStringLiteral("The message couldn't be archived.").size()) << shown.toStdString();
    } else {
      EXPECT_EQ(shown, QStringLiteral("The message couldn't be archived."));
    }
    EXPECT_FALSE(window_->property_value("toast_has_action").toBool());
    ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
    EXPECT_EQ(doveadm_count(*first_, c.folder), on_server) << "nothing left the folder";
    EXPECT_EQ(doveadm_count(*first_, "Attic"), 0) << "nor went to the window's guess";
    EXPECT_TRUE(wait_until([&] { return !loading() && list_->model().count() == listed; }, 30000))
        << "the list read again shows the message back";
  }
  refill_inbox();
}

// The reader's delete goes through the list's actions: a toast with an
// undo, and the next row opens; a move to a folder from a row's menu can
// be undone as well.
TEST_F(ActionsDovecot, DeleteAndFolderMovesShowAToastWithUndoAndMoveOn) {
  using core::records::Folder;
  using core::records::FolderRole;
  refill_inbox();
  window_->set_language(1);
  doveadm("mailbox create -u " + std::string(DovecotServer::user) + " Work");
  know_folders();
  const Folder work{"Work", "Work", 0, 0, FolderRole::Other, true};
  state::ui_state().with_mut([&](state::UiState& u) { u.folders_by_account["acc-a"].push_back(work); });
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { n.folder_cache["acc-a"].push_back(work); });
  open_first("INBOX");
  const int trash = doveadm_count(*first_, "Trash");
  const auto first_uid = reader_made_.lock().get()->entries().entries()[0].uid;
  window_->set_toast_visible(false);
  window_->globals().reader().invoke_reader_action(QStringLiteral("delete"));
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Moved to Trash."));
  EXPECT_TRUE(window_->property_value("toast_has_action").toBool());
  EXPECT_TRUE(wait_until([&] { return doveadm_count(*first_, "Trash") == trash + 1; }, 20000));
  // The row below took its place and is open.
  ASSERT_TRUE(list_->state().open_key);
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), 0);
  EXPECT_TRUE(wait_until([&] {
    const auto& e = reader_made_.lock().get()->entries().entries();
    return !e.empty() && e[0].uid != first_uid;
  }, 20000));

  // "Move to…" of a row's menu, nothing checked: that row goes to Work.
  const int moved_from = doveadm_count(*first_, "INBOX");
  auto& g = window_->globals().mail_list();
  g.invoke_row_menu_requested(1);
  g.invoke_prepare_list_menu();
  auto* folders = dynamic_cast<ui::RowModel<ui::MenuRow>*>(g.get_menu_folders());
  ASSERT_NE(folders, nullptr);
  int work_row = -1;
  for (int i = 0; i < folders->count(); ++i)
    if (folders->get(i).value<ui::MenuRow>().name == QStringLiteral("Work")) work_row = i;
  ASSERT_GE(work_row, 0);
  window_->set_toast_visible(false);
  g.invoke_menu_move_to(work_row);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Moved to \u201CWork\u201D."));
  EXPECT_TRUE(window_->property_value("toast_has_action").toBool());
  EXPECT_EQ(doveadm_count(*first_, "Work"), 1);
  window_->set_toast_visible(false);
  window_->callbacks().toast_action.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Message put back."));
  EXPECT_EQ(doveadm_count(*first_, "Work"), 0);
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), moved_from);
}

// What opens once the open message leaves the list follows the
// "afterRemove" preference, whichever way it left: "Move to…" of its row's
// menu, or the reader's own archive of it.
TEST_F(ActionsDovecot, TheOpenMessageGivesWayAsTheAfterRemovePreferenceSays) {
  using core::records::Folder;
  using core::records::FolderRole;
  const std::string user(DovecotServer::user);
  doveadm("mailbox create -u " + user + " Work");
  know_folders();
  const Folder work{"Work", "Work", 0, 0, FolderRole::Other, true};
  state::ui_state().with_mut([&](state::UiState& u) { u.folders_by_account["acc-a"].push_back(work); });
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { n.folder_cache["acc-a"].push_back(work); });
  struct Case {
    const char* name;
    const char* stored;  // none: the key is missing
    bool from_reader;
    int opens;  // the row, counted before the removal, that opens; -1 none
  };
  const Case cases[] = {
      {"missing: the row below", nullptr, false, 2}, {"next", "next", false, 2},
      {"previous", "previous", false, 0},         {"list", "list", false, -1},
      {"next, from the reader", "next", true, 2},  {"previous, from the reader", "previous", true, 0},
      {"list, from the reader", "list", true, -1},
  };
  auto* reader = reader_made_.lock().get();
  auto primary_uid = [&]() -> std::int64_t {
    const auto& e = reader->entries().entries();
    return e.empty() ? -1 : static_cast<std::int64_t>(e[0].uid);
  };
  for (const auto& c : cases) {
    refill_inbox();
    doveadm("move -u " + user + " INBOX mailbox Work ALL");
    {
      auto stored = core::storage::load_local_prefs(**db_);
      ASSERT_TRUE(stored) << c.name;
      nlohmann::json prefs = stored->value_or(nlohmann::json::object());
      if (c.stored) prefs["afterRemove"] = c.stored;
      else prefs.erase("afterRemove");
      ASSERT_TRUE(core::storage::save_local_prefs(**db_, prefs)) << c.name;
    }
    list_->state().conversations = false;
    list_->show_folder("acc-a", "INBOX");
    until_loaded();
    auto& state = list_->state();
    ASSERT_GE(state.visible_count(), 3u) << c.name;
    std::vector<std::uint32_t> uids;
    for (int i = 0; i < 3; ++i) uids.push_back(state.entries()[state.visible()[static_cast<std::size_t>(i)].headIndex].item.uid);
    list_->selection().row_clicked(1, false, false);
    ASSERT_TRUE(wait_until([&] { return primary_uid() == uids[1] && reader->entries().entries()[0].detail; }, 30000))
        << c.name;
    const int archived = doveadm_count(*first_, "Archives");
    const int in_work = doveadm_count(*first_, "Work");
    window_->set_toast_visible(false);
    if (c.from_reader) {
      window_->globals().reader().invoke_message_action(0, QStringLiteral("archive"));
    } else {
      auto& g = window_->globals().mail_list();
      g.invoke_row_menu_requested(1);
      g.invoke_prepare_list_menu();
      auto* folders = dynamic_cast<ui::RowModel<ui::MenuRow>*>(g.get_menu_folders());
      ASSERT_NE(folders, nullptr);
      int work_row = -1;
      for (int i = 0; i < folders->count(); ++i)
        if (folders->get(i).value<ui::MenuRow>().name == QStringLiteral("Work")) work_row = i;
      ASSERT_GE(work_row, 0);
      g.invoke_menu_move_to(work_row);
    }
    EXPECT_TRUE(wait_until([&] {
      return c.from_reader ? doveadm_count(*first_, "Archives") == archived + 1 : doveadm_count(*first_, "Work") == in_work + 1;
    }, 20000)) << c.name;
    if (c.opens < 0) {
      EXPECT_TRUE(wait_until([&] { return primary_uid() == -1; }, 20000)) << c.name << ": the reader empties";
      EXPECT_FALSE(state.open_key) << c.name;
      EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1) << c.name;
    } else {
      const auto wanted = uids[static_cast<std::size_t>(c.opens)];
      EXPECT_TRUE(wait_until([&] { return primary_uid() == wanted; }, 20000)) << c.name << ": " << primary_uid();
      ASSERT_TRUE(state.open_key) << c.name;
      EXPECT_EQ(*state.open_key, helpers::message_row_key("acc-a", "INBOX", wanted)) << c.name;
      // The row above keeps its place; the one below moved up into the gap.
      EXPECT_EQ(window_->property_value("selected_message_index").toInt(), c.opens == 0 ? 0 : 1) << c.name;
    }
    // The last toast's undo is not wanted by the next case.
    wait_until([] { return false; }, 300);
  }
}

// The reader's delete with the folders the program itself learns: the
// sidebar asks the server for them once the account is there (as after a
// setup), and nothing else tells the actions where the trash is.
TEST_F(ActionsDovecot, TheReadersDeleteReachesTheServerWithTheFoldersTheSidebarLoaded) {
  refill_inbox();
  load_folders_from_server();
  open_first("INBOX");
  const int inbox = doveadm_count(*first_, "INBOX");
  const int trash = doveadm_count(*first_, "Trash");
  const auto& open = reader_made_.lock().get()->entries().entries()[0];
  const auto uid = open.uid;
  const auto subject = QString::fromStdString(open.summary.subject.value_or(""));
  window_->set_toast_visible(false);
  window_->globals().reader().invoke_reader_action(QStringLiteral("delete"));
  EXPECT_TRUE(wait_until([&] { return doveadm_count(*first_, "Trash") == trash + 1; }, 20000));
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox - 1);
  const auto left = doveadm_uids(*first_, "INBOX");
  EXPECT_EQ(std::find(left.begin(), left.end(), uid), left.end()) << "the open message left the inbox";
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Moved to Trash."));
  // The list read again keeps it out.
  list_->request_list_reload();
  until_loaded();
  for (const auto& row : list_->model().rows()) EXPECT_NE(row.subject, subject);
}

// The reader's trash, archive, move to a folder and permanent deletion,
// taken while the server is stopped: each is kept in the store's queue,
// said so (never shown done), and its row stays listed, shown waiting;
// once the server is back the queue empties in order and the server holds
// each message where it was sent.
TEST_F(ActionsDovecot, TheReadersMovesTakenOfflineReachTheServerOnceItIsBack) {
  refill_inbox();
  for (const char* folder : {"Work", "Archives"}) doveadm("mailbox create -u " + std::string(DovecotServer::user) + " " + folder);
  // One message waits in the trash, its folder shown once (so cached).
  const auto first = doveadm_uids(*first_, "INBOX");
  ASSERT_GE(first.size(), 4u);
  doveadm("move -u " + std::string(DovecotServer::user) + " Trash mailbox INBOX uid " + std::to_string(first.front()));
  load_folders_from_server();
  list_->state().conversations = false;
  list_->show_folder("acc-a", "Trash");
  until_loaded();
  open_first("INBOX");
  // Moves and deletions waiting (opening a message queues its read mark
  // too).
  auto queued = [](bool moves_only = true) {
    auto q = core::storage::pending_actions_list(**db_, "acc-a");
    if (!q) return std::size_t{999};
    return static_cast<std::size_t>(std::count_if(q->begin(), q->end(), [&](const core::storage::PendingAction& a) {
      return !moves_only || a.kind == "move" || a.kind == "delete";
    }));
  };
  ASSERT_EQ(queued(false), 0u);
  auto subject_of_open = [this] {
    const auto& e = reader_made_.lock().get()->entries().entries();
    return e.empty() ? std::string() : e[0].summary.subject.value_or("");
  };
  // Subjects share beginnings ("Topic 1", "Topic 12"): the server is asked
  // by Message-ID.
  auto id_of_open = [this] {
    const auto& e = reader_made_.lock().get()->entries().entries();
    return e.empty() ? std::string() : e[0].summary.messageId.value_or("");
  };
  auto shown_pending = [&](const std::string& subject) {
    for (const auto& row : list_->model().rows())
      if (row.subject.toStdString() == subject) return row.pending;
    return false;
  };

  doveadm("stop");
  // Whatever fails below, the tests after this one find the server running.
  struct StartedAgain {
    ~StartedAgain() {
      if (doveadm_count(*first_, "INBOX") >= 0) return;
      const auto pid = first_->config_file().parent_path() / "run" / "master.pid";
      wait_until([&] { return !std::filesystem::exists(pid); }, 20000);
      EXPECT_EQ(first_->start_again(), "");
    }
  } started_again;
  ASSERT_TRUE(wait_until([&] { return doveadm_count(*first_, "INBOX") < 0; }, 20000)) << "the server stopped";
  struct Case {
    const char* what;
    const char* destination;  // where the server holds the message afterwards; none: gone
    std::function<void()> act;
  };
  auto& reader = window_->globals().reader();
  const std::vector<Case> cases = {
      {"the toolbar's delete", "Trash", [&] { reader.invoke_reader_action(QStringLiteral("delete")); }},
      {"the toolbar's archive", "Archives", [&] { reader.invoke_reader_action(QStringLiteral("archive")); }},
      {"the menu's move to a folder", "Work",
       [&] {
         reader.invoke_prepare_reader_menu();
         auto* rows = dynamic_cast<ui::RowModel<ui::MenuRow>*>(reader.get_move_folders());
         ASSERT_NE(rows, nullptr);
         for (int i = 0; i < rows->count(); ++i)
           if (rows->get(i).value<ui::MenuRow>().name == QStringLiteral("Work")) reader.invoke_move_to_folder(i);
       }},
  };
  std::vector<std::pair<std::string, const char*>> sent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(wait_until([&] { return !subject_of_open().empty(); }, 20000));
    const std::string subject = subject_of_open();
    const std::string id = id_of_open();
    const auto before = queued();
    window_->set_toast_visible(false);
    c.act();
    ASSERT_TRUE(wait_until([&] { return queued() == before + 1; }, 30000)) << "kept in the queue";
    ASSERT_TRUE(wait_toast());
    EXPECT_EQ(toast_text().toStdString(), "Server out of reach: the action will be carried out once it is back.")
        << "never shown done";
    EXPECT_TRUE(wait_until([&] { return !loading() && shown_pending(subject); }, 30000)) << "its row shows it waiting";
    sent.emplace_back(id, c.destination);
    // The next message is opened for the next case.
    if (subject_of_open() == subject || subject_of_open().empty()) {
      list_->show_folder("acc-a", "INBOX");
      until_loaded();
      for (int i = 0; i < list_->model().count(); ++i)
        if (!list_->model().rows()[static_cast<std::size_t>(i)].pending) {
          list_->selection().row_clicked(i, false, false);
          break;
        }
    }
  }
  // A message the reader shows without a row of the list (opened from a
  // notice) goes through the reader's own move, queued the same way.
  {
    ASSERT_TRUE(wait_until([&] { return !id_of_open().empty(); }, 20000));
    const auto& open = reader_made_.lock().get()->entries().entries()[0];
    const std::string id = id_of_open();
    const auto uid = open.uid;
    const auto before = queued();
    auto trashed = shim::block_on([uid]() { return reader::move_to_trash(*handle_, "acc-a", "INBOX", uid); });
    ASSERT_TRUE(trashed && *trashed && **trashed) << "taken, to be carried out later";
    EXPECT_EQ(queued(), before + 1);
    sent.emplace_back(id, "Trash");
  }
  // The message in the trash, deleted for good once the user agreed.
  list_->show_folder("acc-a", "Trash");
  until_loaded();
  ASSERT_GT(list_->model().count(), 0);
  list_->selection().row_clicked(0, false, false);
  ASSERT_TRUE(wait_until([&] { return !subject_of_open().empty(); }, 20000));
  const std::string doomed = id_of_open();
  const auto before = queued();
  reader.invoke_reader_action(QStringLiteral("delete"));
  ASSERT_TRUE(dialog_open());
  window_->callbacks().confirm_accepted.run();
  ASSERT_TRUE(wait_until([&] { return queued() == before + 1; }, 30000)) << "the deletion is kept in the queue";

  // The master goes last: a start before it has gone finds it running.
  const auto pid = first_->config_file().parent_path() / "run" / "master.pid";
  ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(pid); }, 20000)) << "the old server is still there";
  ASSERT_EQ(first_->start_again(), "");
  ASSERT_TRUE(wait_until([&] { return queued(false) == 0; }, 90000)) << queued(false) << " still queued";
  auto holds = [](const char* folder, const std::string& id) {
    const std::string search = "doveadm -c '" + first_->config_file().string() + "' search -u " +
                               DovecotServer::user + " mailbox '" + folder + "' header message-id '" + id +
                               "' 2>/dev/null";
    FILE* p = ::popen(search.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return !out.empty();
  };
  ASSERT_EQ(sent.size(), cases.size() + 1);
  for (const auto& [id, folder] : sent) {
    EXPECT_TRUE(holds(folder, id)) << id << " in " << folder;
    EXPECT_FALSE(holds("INBOX", id)) << id << " left the inbox";
  }
  EXPECT_FALSE(holds("Trash", doomed)) << "deleted for good";
  EXPECT_FALSE(holds("INBOX", doomed));
  for (const char* folder : {"Work", "Archives"})
    doveadm("move -u " + std::string(DovecotServer::user) + " INBOX mailbox " + folder + " ALL");
  doveadm("move -u " + std::string(DovecotServer::user) + " INBOX mailbox Trash ALL");
}

TEST_F(ActionsDovecot, RefusedReadMarkRollsTheRowBack) {
  refill_inbox();
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_GT(list_->model().count(), 1);
  const bool was = list_->model().rows().front().unread;
  // The server refuses the sign-in from now on.
  ASSERT_TRUE(core::keyring::secret_set("acc-a", "wrong"));
  list_->selection().row_clicked(0, true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("seen", actions_->checked_targets());
  EXPECT_NE(list_->model().rows().front().unread, was) << "the row changes at once";
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("1 email could not be processed."));
  EXPECT_EQ(list_->model().rows().front().unread, was) << "and goes back when the server refuses";
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  until_loaded();
}

// The open message's read mark and star refused by the server: the row
// shows the old mark again and the toast names the server's answer, for
// either mark, from the toolbar or from the reader's card.
TEST_F(ActionsDovecot, ARefusedMarkOfTheOpenMessageNamesTheServersAnswer) {
  refill_inbox();
  know_folders();
  open_first("INBOX");
  struct Case {
    const char* mark;
    std::function<void()> toggle;
    std::function<bool()> shown;
  };
  const Case cases[] = {
      {"star", [&] { actions_->toggle_open_star(); }, [&] { return list_->model().rows().front().starred; }},
      {"read", [&] { actions_->toggle_open_read(); }, [&] { return list_->model().rows().front().unread; }},
      // The card's own menu in the reader: the list row follows it too.
      {"card read", [&] { window_->globals().reader().invoke_message_action(0, QStringLiteral("unread")); },
       [&] { return list_->model().rows().front().unread; }},
  };
  // The server refuses the sign-in from now on.
  ASSERT_TRUE(core::keyring::secret_set("acc-a", "wrong"));
  for (const auto& c : cases) {
    until_loaded();
    const bool was = c.shown();
    window_->set_toast_visible(false);
    c.toggle();
    EXPECT_NE(c.shown(), was) << c.mark << ": the row changes at once";
    ASSERT_TRUE(wait_toast()) << c.mark;
    const QString lead = QStringLiteral("Couldn't change the message");
    EXPECT_TRUE(toast_text().startsWith(lead)) << toast_text().toStdString();
    EXPECT_GT(toast_text().size(), lead.size() + 2) << c.mark << ": with the server's answer";
    EXPECT_EQ(c.shown(), was) << c.mark << ": and goes back when the server refuses";
  }
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  until_loaded();
}

// A read mark changed here moves the folder's unread figure at once, from
// the open message or from checked rows, and an unread message that leaves
// the folder takes its unit with it; figures counted in conversations wait
// for the server's listing instead.
TEST_F(ActionsDovecot, LocalChangesMoveTheFolderFigureAtOnce) {
  refill_inbox();
  know_folders();
  constexpr std::uint32_t kStart = 7;
  const auto set_figure = [](std::uint32_t n) {
    sidebar::navigation_state().with_mut([&](sidebar::NavigationState& s) {
      for (auto& f : s.folder_cache["acc-a"])
        if (f.name == "INBOX") f.unread = n;
      s.inbox_unread["acc-a"] = n;
    });
  };
  const auto figure = [] {
    return sidebar::navigation_state().with([](const sidebar::NavigationState& s) {
      const auto& folders = s.folder_cache.at("acc-a");
      const auto inbox = std::find_if(folders.begin(), folders.end(), [](const auto& f) { return f.name == "INBOX"; });
      const auto shown = s.inbox_unread.find("acc-a");
      EXPECT_TRUE(shown != s.inbox_unread.end() && shown->second == inbox->unread) << "the inbox figure follows";
      return static_cast<int>(inbox->unread);
    });
  };
  const auto set_counting = [](bool by_conversation) {
    sidebar::navigation_state().with_mut([&](sidebar::NavigationState& s) {
      s.conversation_view = by_conversation;
      s.unread_by_conversation = by_conversation;
    });
  };
  open_first("INBOX");
  const struct {
    const char* what;
    bool by_conversation;
    std::function<void()> toggle;
  } cases[] = {
      {"the open message", false, [&] { actions_->toggle_open_read(); }},
      {"checked rows", false,
       [&] {
         list_->selection().row_clicked(0, true, false);
         actions_->apply_list_action("seen", actions_->checked_targets());
         // The row stays checked; the cases after this one act on their own.
         list_->selection().clear_checked_rows();
       }},
      {"counted in conversations", true, [&] { actions_->toggle_open_read(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    until_loaded();
    set_counting(c.by_conversation);
    set_figure(kStart);
    const bool unread = list_->model().rows().front().unread;
    window_->set_toast_visible(false);
    c.toggle();
    ASSERT_NE(list_->model().rows().front().unread, unread);
    const int moved = c.by_conversation ? 0 : unread ? -1 : 1;
    EXPECT_EQ(figure(), static_cast<int>(kStart) + moved);
    // The server's answer first (a mark of the open message says nothing
    // when it is kept).
    wait_until([] { return false; }, 1500);
    set_counting(false);
  }
  // An unread checked row archived (the open message stays): its unit
  // leaves the figure before the server answers.
  until_loaded();
  ASSERT_GT(list_->model().count(), 1);
  ASSERT_TRUE(list_->model().rows()[1].unread);
  set_figure(kStart);
  window_->set_toast_visible(false);
  list_->selection().row_clicked(1, true, false);
  actions_->apply_list_action("archive", actions_->checked_targets());
  EXPECT_EQ(figure(), static_cast<int>(kStart) - 1);
  ASSERT_TRUE(wait_toast());
  refill_inbox();
}

// Checked rows of an account whose folder list is not known yet: they are
// not taken for rows without a trash, so nothing asks to delete them for
// good and nothing leaves the server.
TEST_F(ActionsDovecot, RowsOfAnAccountWithUnknownFoldersAreNotDeletedForGood) {
  refill_inbox();
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  const int inbox = doveadm_count(*first_, "INBOX");
  ASSERT_GT(inbox, 0);
  state::ui_state().with_mut([](state::UiState& u) { u.folders_by_account.erase("acc-a"); });
  list_->selection().row_clicked(0, true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("trash", actions_->checked_targets());
  EXPECT_FALSE(dialog_open());
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("1 email could not be processed."));
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox);
  know_folders();
}

// The open message goes for good only once the user agreed: already in the
// trash, or on a POP3 account even with a trash. Escape, the backdrop and
// Cancel leave it; Delete removes it from the server.
TEST_F(ActionsDovecot, PermanentDeletionOnlyOnceConfirmed) {
  QAccessible::setActive(true);
  refill_inbox();
  window_->set_language(1);
  know_folders();
  const auto uids = doveadm_uids(*first_, "INBOX");
  ASSERT_FALSE(uids.empty());
  doveadm("move -u " + std::string(DovecotServer::user) + " Trash mailbox INBOX uid " + std::to_string(uids.front()));
  const int in_trash = doveadm_count(*first_, "Trash");
  ASSERT_GT(in_trash, 0);
  // The top bar's delete says when it removes the open message for good.
  auto delete_label = [&] {
    auto* button = item("reader_delete");
    return button ? QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name) : QString();
  };
  open_first("INBOX");
  EXPECT_TRUE(wait_until([&] { return delete_label() == QStringLiteral("Delete (#)"); }, 5000)) << delete_label().toStdString();
  open_first("Trash");
  EXPECT_TRUE(wait_until([&] { return delete_label() == QStringLiteral("Delete permanently (#)"); }, 5000))
      << delete_label().toStdString();
  window_->set_language(2);
  EXPECT_EQ(delete_label(), QStringLiteral("Endgültig löschen (#)"));
  window_->set_language(1);
  auto cancel_by = [&](const std::function<void()>& how) {
    actions_->trash_open_message();
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(window_->globals().reader().get_confirm_dialog_kind(), 0);
    EXPECT_EQ(window_->globals().mail_list().get_delete_confirm_count(), 0);
    ASSERT_TRUE(wait_until([&] { return item("confirm_dialog") != nullptr; }, 5000));
    EXPECT_EQ(item("confirm_body")->property("text").toString(),
              QStringLiteral("This message will be permanently deleted from the server."));
    how();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(doveadm_count(*first_, "Trash"), in_trash);
    // The closed dialog's items go for good before the next one opens.
    wait_until([] { return false; }, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  cancel_by([&] { QTest::keyClick(window_->window(), Qt::Key_Escape); });
  cancel_by([&] { QTest::mouseClick(window_->window(), Qt::LeftButton, {}, QPoint(4, 4)); });
  cancel_by([&] { press("confirm_cancel"); });
  EXPECT_EQ(window_->globals().reader().get_confirm_dialog_kind(), 0);
  window_->set_toast_visible(false);
  actions_->trash_open_message();
  ASSERT_TRUE(wait_until([&] { return item("confirm_accept") != nullptr; }, 5000));
  press("confirm_accept");
  EXPECT_FALSE(dialog_open());
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("1 email permanently deleted"));
  EXPECT_EQ(doveadm_count(*first_, "Trash"), in_trash - 1);

  // Checked rows already in the trash: one question for all of them.
  doveadm("move -u " + std::string(DovecotServer::user) + " Trash mailbox INBOX ALL");
  const int batch = doveadm_count(*first_, "Trash");
  ASSERT_GE(batch, 2);
  list_->show_folder("acc-a", "Trash");
  until_loaded();
  list_->selection().row_clicked(0, true, false);
  list_->selection().row_clicked(1, true, false);
  actions_->apply_list_action("trash", actions_->checked_targets());
  ASSERT_TRUE(dialog_open());
  EXPECT_EQ(window_->globals().mail_list().get_delete_confirm_count(), 2);
  window_->set_toast_visible(false);
  window_->callbacks().confirm_accepted.run();
  EXPECT_EQ(window_->globals().mail_list().get_delete_confirm_count(), 0);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("2 emails permanently deleted"));
  EXPECT_EQ(doveadm_count(*first_, "Trash"), batch - 2);
  doveadm("move -u " + std::string(DovecotServer::user) + " INBOX mailbox Trash ALL");

  // POP3: its trash would end the only copy; asked even from the inbox.
  know_folders(true);
  const int inbox = doveadm_count(*first_, "INBOX");
  open_first("INBOX");
  actions_->trash_open_message();
  EXPECT_TRUE(dialog_open());
  window_->callbacks().confirm_cancelled.run();
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox);
}

// Deleting for good outside the trash (an account without one) takes the
// open message alone: the rest of its conversation was never put in a
// trash, and the user was asked about one message.
TEST_F(ActionsDovecot, OutsideTheTrashOnlyTheOpenMessageIsDeletedForGood) {
  refill_inbox();
  know_folders();
  auto without_trash = [](std::vector<core::records::Folder>& folders) {
    std::erase_if(folders, [](const core::records::Folder& f) { return f.role == core::records::FolderRole::Trash; });
  };
  state::ui_state().with_mut([&](state::UiState& u) { without_trash(u.folders_by_account["acc-a"]); });
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { without_trash(n.folder_cache["acc-a"]); });
  auto mail = [](int i, const std::string& refs) {
    return "From: Ann <ann@example.org>\r\nTo: alice@example.test\r\nSubject: " + std::string(i == 1 ? "" : "Re: ") +
           "Last word\r\nDate: Mon, 2 Dec 2030 1" + std::to_string(i) + ":00:00 +0000\r\nMessage-ID: <last" +
           std::to_string(i) + "@example.org>\r\n" + refs + "Content-Type: text/plain; charset=utf-8\r\n\r\nWord " +
           std::to_string(i) + ".\r\n";
  };
  const auto before = doveadm_uids(*first_, "INBOX");
  deliver(mail(1, ""));
  deliver(mail(2, "In-Reply-To: <last1@example.org>\r\nReferences: <last1@example.org>\r\n"));
  std::vector<std::uint32_t> fresh;
  for (auto uid : doveadm_uids(*first_, "INBOX"))
    if (std::find(before.begin(), before.end(), uid) == before.end()) fresh.push_back(uid);
  ASSERT_EQ(fresh.size(), 2U);

  list_->state().conversations = true;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  list_->selection().row_clicked(0, false, false);
  ASSERT_EQ(list_->state().open_key, helpers::message_row_key("acc-a", "INBOX", fresh[1]));
  window_->set_toast_visible(false);
  actions_->trash_open_message();
  ASSERT_TRUE(dialog_open());
  window_->callbacks().confirm_accepted.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("1 email permanently deleted"));
  const auto left = doveadm_uids(*first_, "INBOX");
  EXPECT_EQ(std::find(left.begin(), left.end(), fresh[1]), left.end()) << "the open message is gone";
  EXPECT_NE(std::find(left.begin(), left.end(), fresh[0]), left.end()) << "the rest of its conversation stays";
  know_folders();
}

// Every callback of the reader's header and menus and of the confirmation
// has its handler once the window's reader and actions are installed.
TEST_F(ActionsDovecot, EveryHeaderAndMenuCallbackIsAnswered) {
  const auto missing = window_->globals().reader().callbacks_without_handler();
  for (const char* name : {"prepare_reader_menu", "reader_menu_action", "move_to_folder", "toggle_message_details",
                           "open_header_link", "expired_offers_action", "message_action", "reader_action"})
    EXPECT_FALSE(missing.contains(QString::fromLatin1(name))) << name;
  EXPECT_TRUE(window_->callbacks().confirm_accepted.installed());
  EXPECT_TRUE(window_->callbacks().confirm_cancelled.installed());
  EXPECT_TRUE(window_->callbacks().list_key.installed());
  EXPECT_TRUE(window_->callbacks().archive_open.installed());
  EXPECT_TRUE(window_->callbacks().star_open.installed());
  EXPECT_TRUE(window_->callbacks().toggle_read_open.installed());
  EXPECT_TRUE(window_->callbacks().trash_open.installed());
}

// The reader's bar acts on the open message as the window's actions do:
// its star marks the list's row and the server, its archive is the list's
// move, with the toast's undo.
TEST_F(ActionsDovecot, TheReadersBarReachesTheWindowsOpenMessageActions) {
  QAccessible::setActive(true);
  refill_inbox();
  know_folders();
  open_first("INBOX");
  const auto uid = reader_made_.lock().get()->entries().entries()[0].uid;
  ASSERT_FALSE(flagged_on_server(uid));
  press("reader_star");
  EXPECT_TRUE(wait_until([&] { return flagged_on_server(uid); }, 20000));
  EXPECT_TRUE(list_->model().rows().front().starred) << "the list's row follows";
  const int before = doveadm_count(*first_, "INBOX");
  window_->set_toast_visible(false);
  press("reader_archive");
  ASSERT_TRUE(wait_toast());
  EXPECT_TRUE(window_->property_value("toast_has_action").toBool()) << "the list's move, with its undo";
  EXPECT_TRUE(wait_until([&] { return doveadm_count(*first_, "INBOX") == before - 1; }, 20000));
}

// A yes with nothing waiting runs nothing, says so and leaves the dialog as
// it is; a yes after a question runs its action once, and a second yes
// finds nothing left.
TEST_F(ActionsDovecot, AConfirmationRunsWhatWaitsOnce) {
  EXPECT_FALSE(menus_->confirm_reader_action());
  EXPECT_FALSE(dialog_open());
  window_->set_property("confirm_dialog_open", true);
  window_->globals().reader().set_confirm_dialog_kind(3);
  EXPECT_FALSE(menus_->confirm_reader_action());
  EXPECT_TRUE(dialog_open());
  EXPECT_EQ(window_->globals().reader().get_confirm_dialog_kind(), 3);
  window_->set_property("confirm_dialog_open", false);
  window_->globals().reader().set_confirm_dialog_kind(0);
  int runs = 0;
  menus_->ask_reader_confirmation(2, {}, 0, [&runs] { ++runs; });
  EXPECT_TRUE(dialog_open());
  EXPECT_EQ(window_->globals().reader().get_confirm_dialog_kind(), 2);
  // The window's accept and cancel do nothing from a worker thread.
  std::thread([&] { window_->callbacks().confirm_accepted.run(); }).join();
  std::thread([&] { window_->callbacks().confirm_cancelled.run(); }).join();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(dialog_open());
  EXPECT_TRUE(menus_->confirm_reader_action());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(window_->globals().reader().get_confirm_dialog_kind(), 0);
  EXPECT_FALSE(menus_->confirm_reader_action());
  EXPECT_EQ(runs, 1);
}

// "Delete this copy" of a message already in the trash asks (kind 2) and
// deletes it on the server once confirmed.
TEST_F(ActionsDovecot, DeleteThisCopyInTheTrashAsksFirst) {
  refill_inbox();
  know_folders();
  const auto uids = doveadm_uids(*first_, "INBOX");
  ASSERT_FALSE(uids.empty());
  doveadm("move -u " + std::string(DovecotServer::user) + " Trash mailbox INBOX uid " + std::to_string(uids.back()));
  const int in_trash = doveadm_count(*first_, "Trash");
  open_first("Trash");
  window_->globals().reader().invoke_message_action(0, QStringLiteral("delete-copy"));
  ASSERT_TRUE(wait_until([&] { return dialog_open(); }, 20000));
  EXPECT_EQ(window_->globals().reader().get_confirm_dialog_kind(), 2);
  EXPECT_EQ(doveadm_count(*first_, "Trash"), in_trash) << "nothing before the answer";
  window_->callbacks().confirm_accepted.run();
  EXPECT_FALSE(dialog_open());
  EXPECT_TRUE(wait_until([&] { return doveadm_count(*first_, "Trash") == in_trash - 1; }, 20000));
}

// "Delete this copy" from a message's menu says what became of it: moved
// to the trash, then, from the trash and once confirmed, deleted for good.
TEST_F(ActionsDovecot, DeleteThisCopySaysWhereTheMessageWent) {
  refill_inbox();
  load_folders_from_server();
  ASSERT_FALSE(doveadm_uids(*first_, "INBOX").empty());
  const int in_trash = doveadm_count(*first_, "Trash");
  open_first("INBOX");
  window_->set_toast_visible(false);
  window_->globals().reader().invoke_message_action(0, QStringLiteral("delete-copy"));
  ASSERT_TRUE(wait_until([&] { return doveadm_count(*first_, "Trash") == in_trash + 1; }, 20000));
  ASSERT_TRUE(wait_toast()) << "no toast once the message is in the trash";
  EXPECT_EQ(toast_text(), QStringLiteral("Moved to Trash."));

  open_first("Trash");
  window_->set_toast_visible(false);
  window_->globals().reader().invoke_message_action(0, QStringLiteral("delete-copy"));
  ASSERT_TRUE(wait_until([&] { return dialog_open(); }, 20000));
  window_->callbacks().confirm_accepted.run();
  ASSERT_TRUE(wait_until([&] { return doveadm_count(*first_, "Trash") == in_trash; }, 20000));
  ASSERT_TRUE(wait_toast()) << "no toast once the message is deleted";
  EXPECT_EQ(toast_text(), QStringLiteral("Message deleted."));
}

// The server refuses the move to the trash: the message stays on the
// server and in the reader, and the toast says it could not be moved,
// with the server's answer.
TEST_F(ActionsDovecot, ARefusedDeleteThisCopyKeepsTheCardAndSaysSo) {
  refill_inbox();
  load_folders_from_server();
  open_first("INBOX");
  const int inbox = doveadm_count(*first_, "INBOX");
  const auto uid = reader_made_.lock().get()->entries().entries()[0].uid;
  // The server refuses the sign-in from now on.
  ASSERT_TRUE(core::keyring::secret_set("acc-a", "wrong"));
  window_->set_toast_visible(false);
  window_->globals().reader().invoke_message_action(0, QStringLiteral("delete-copy"));
  ASSERT_TRUE(wait_toast());
  const QString lead = QStringLiteral("The message couldn't be moved");
  EXPECT_TRUE(toast_text().startsWith(lead)) << toast_text().toStdString();
  EXPECT_GT(toast_text().size(), lead.size() + 2) << "with the server's answer";
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox);
  const auto& entries = reader_made_.lock().get()->entries().entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].uid, uid) << "the card stays";
  until_loaded();

  // The same refusal of the bar's delete, which the list's actions carry
  // out: its toast gives the server's answer too, and the row comes back.
  ASSERT_TRUE(list_->state().open_key);
  ASSERT_TRUE(core::keyring::secret_set("acc-a", "wrong"));
  window_->set_toast_visible(false);
  window_->callbacks().trash_open.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_TRUE(toast_text().startsWith(lead)) << toast_text().toStdString();
  EXPECT_GT(toast_text().size(), lead.size() + 2) << "with the server's answer";
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox);
  until_loaded();

  // Deleting the open message for good, refused: the toast says it could
  // not be deleted, with the server's answer, not a count of failures.
  know_folders();
  doveadm("move -u " + std::string(DovecotServer::user) + " Trash mailbox INBOX uid " + std::to_string(uid));
  const int in_trash = doveadm_count(*first_, "Trash");
  ASSERT_GT(in_trash, 0);
  open_first("Trash");
  ASSERT_TRUE(core::keyring::secret_set("acc-a", "wrong"));
  window_->set_toast_visible(false);
  actions_->trash_open_message();
  ASSERT_TRUE(dialog_open());
  window_->callbacks().confirm_accepted.run();
  ASSERT_TRUE(wait_toast());
  const QString not_deleted = QStringLiteral("The message couldn't be deleted");
  EXPECT_TRUE(toast_text().startsWith(not_deleted)) << toast_text().toStdString();
  EXPECT_GT(toast_text().size(), not_deleted.size() + 2) << "with the server's answer";
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  EXPECT_EQ(doveadm_count(*first_, "Trash"), in_trash);
  doveadm("move -u " + std::string(DovecotServer::user) + " INBOX mailbox Trash ALL");
  until_loaded();
}

// The More menu on the server: its rows by the message's folder and the
// account, spam and back, the folder page, the block's confirmation, the
// printable page.
TEST_F(ActionsDovecot, MoreMenuActsOnTheOpenMessage) {
  refill_inbox();
  window_->set_language(1);
  doveadm("mailbox create -u " + std::string(DovecotServer::user) + " Junk");
  know_folders();
  auto& r = window_->globals().reader();
  open_first("INBOX");
  r.invoke_prepare_reader_menu();
  EXPECT_TRUE(r.get_menu_offers_spam());
  EXPECT_FALSE(r.get_menu_offers_not_spam());
  EXPECT_TRUE(r.get_menu_offers_move());
  EXPECT_TRUE(r.get_menu_offers_block());
  EXPECT_TRUE(r.get_menu_offers_similar());
  EXPECT_FALSE(r.get_menu_offers_mute()) << "one message, no conversation";
  EXPECT_TRUE(r.get_reply_list_label().isEmpty());
  auto* folders = dynamic_cast<ui::RowModel<ui::MenuRow>*>(r.get_move_folders());
  ASSERT_NE(folders, nullptr);
  ASSERT_GT(folders->count(), 0);

  // Printed: the page of its text, the script allowed by its hash alone.
  r.invoke_reader_menu_action(QStringLiteral("print"));
  ASSERT_TRUE(wait_until([&] { return !pages_.empty(); }, 10000));
  EXPECT_NE(pages_[0].find("<h1>Topic "), std::string::npos);
  EXPECT_NE(pages_[0].find(std::string(kPrintScriptHash)), std::string::npos);
  EXPECT_EQ(pages_[0].find("'unsafe-inline'; script-src 'unsafe-inline'"), std::string::npos);

  // Block asks first, naming the sender; cancelled, nothing is stored.
  r.invoke_reader_menu_action(QStringLiteral("block"));
  ASSERT_TRUE(dialog_open());
  EXPECT_EQ(r.get_confirm_dialog_kind(), 1);
  EXPECT_TRUE(r.get_confirm_dialog_target().endsWith(QStringLiteral("@example.org")));
  window_->callbacks().confirm_cancelled.run();
  EXPECT_FALSE(dialog_open());

  const int junk = doveadm_count(*first_, "Junk");
  window_->set_toast_visible(false);
  r.invoke_reader_menu_action(QStringLiteral("spam"));
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Reported as spam."));
  EXPECT_EQ(doveadm_count(*first_, "Junk"), junk + 1);

  open_first("Junk");
  r.invoke_prepare_reader_menu();
  EXPECT_FALSE(r.get_menu_offers_spam());
  EXPECT_TRUE(r.get_menu_offers_not_spam());
  window_->set_toast_visible(false);
  r.invoke_reader_menu_action(QStringLiteral("not-spam"));
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Moved back to the inbox."));
  EXPECT_EQ(doveadm_count(*first_, "Junk"), junk);

  // The folder page: the trash row moves it there.
  open_first("INBOX");
  r.invoke_prepare_reader_menu();
  int trash_row = -1;
  for (int i = 0; i < folders->count(); ++i)
    if (folders->get(i).value<ui::MenuRow>().role == QStringLiteral("trash")) trash_row = i;
  ASSERT_GE(trash_row, 0);
  // A row the page does not have leaves the open message where it is,
  // listed and open.
  const auto open_before = list_->state().open_key;
  const auto shown_before = list_->state().visible_count();
  ASSERT_TRUE(open_before);
  for (const int outside : {-1, folders->count()}) {
    r.invoke_move_to_folder(outside);
    EXPECT_EQ(list_->state().open_key, open_before) << outside;
    EXPECT_EQ(list_->state().visible_count(), shown_before) << outside;
  }
  const int trash = doveadm_count(*first_, "Trash");
  r.invoke_move_to_folder(trash_row);
  EXPECT_TRUE(wait_until([&] { return doveadm_count(*first_, "Trash") == trash + 1; }, 20000));

  // POP3: neither spam row, no folder page, no block.
  know_folders(true);
  open_first("INBOX");
  r.invoke_prepare_reader_menu();
  EXPECT_FALSE(r.get_menu_offers_spam());
  EXPECT_FALSE(r.get_menu_offers_move());
  EXPECT_FALSE(r.get_menu_offers_block());
  EXPECT_TRUE(r.get_menu_offers_similar());
}

// Checked rows of the list reported as spam land in the spam folder; a
// sender blocked from the list is kept and his message swept to spam on
// the server, the toast naming him and the count; a second block of the
// same sender finds nothing left and says so without a count.
TEST_F(ActionsDovecot, SpamAndBlockFromTheListAsABatch) {
  using core::records::Folder;
  using core::records::FolderRole;
  refill_inbox();
  window_->set_language(1);
  doveadm("mailbox create -u " + std::string(DovecotServer::user) + " Junk");
  know_folders();
  ASSERT_TRUE(core::storage::folders_cache_put(**db_, "acc-a",
                                               {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                                Folder{"Junk", "Junk", 0, 0, FolderRole::Spam, true},
                                                Folder{"Trash", "Trash", 0, 0, FolderRole::Trash, true}}));
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_GT(list_->model().count(), 3);
  const int inbox = doveadm_count(*first_, "INBOX");
  const int junk = doveadm_count(*first_, "Junk");
  const int other = doveadm_count(*second_, "INBOX");

  list_->selection().row_clicked(0, true, false);
  list_->selection().row_clicked(1, true, false);
  auto checked = actions_->checked_targets();
  ASSERT_EQ(checked.size(), 2u);
  window_->set_toast_visible(false);
  actions_->apply_list_action("spam", checked);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("2 emails reported as spam"));
  EXPECT_EQ(doveadm_count(*first_, "Junk"), junk + 2);
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox - 2);
  until_loaded();

  list_->selection().row_clicked(0, true, false);
  checked = actions_->checked_targets();
  ASSERT_EQ(checked.size(), 1u);
  ASSERT_TRUE(checked[0].sender.has_value());
  const QString sender = QString::fromStdString(*checked[0].sender);
  (void)settings_sync_requested();
  window_->set_toast_visible(false);
  actions_->apply_list_action("block", checked);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), sender + QStringLiteral(" blocked: 1 message moved to Spam."));
  EXPECT_TRUE(settings_sync_requested()) << "the other devices learn of the block at once";
  EXPECT_EQ(doveadm_count(*first_, "Junk"), junk + 3);
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox - 3);
  EXPECT_EQ(doveadm_count(*second_, "INBOX"), other) << "an account without a spam folder keeps its copy";

  // Blocked again: nothing left to sweep, the toast only names him.
  window_->set_toast_visible(false);
  actions_->apply_list_action("block", checked);
  ASSERT_TRUE(wait_toast());
  EXPECT_FALSE(toast_text().contains(QStringLiteral("moved"))) << toast_text().toStdString();
  EXPECT_TRUE(toast_text().startsWith(sender)) << toast_text().toStdString();
  EXPECT_EQ(doveadm_count(*first_, "Junk"), junk + 3);
}

// Checked rows of a POP3 mailbox reported as spam: there is no server
// folder to report them to, so nothing moves, the toast counts them as not
// done and the list is read again with them in it.
TEST_F(ActionsDovecot, SpamOfAPop3MailboxMovesNothingAndCountsAsFailed) {
  refill_inbox();
  window_->set_language(1);
  doveadm("mailbox create -u " + std::string(DovecotServer::user) + " Junk");
  know_folders(true);
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  const int rows = list_->model().count();
  ASSERT_GT(rows, 3);
  const int inbox = doveadm_count(*first_, "INBOX");
  const int junk = doveadm_count(*first_, "Junk");
  list_->selection().row_clicked(0, true, false);
  list_->selection().row_clicked(1, true, false);
  const auto checked = actions_->checked_targets();
  ASSERT_EQ(checked.size(), 2u);
  window_->set_toast_visible(false);
  actions_->apply_list_action("spam", checked);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("2 emails could not be processed."));
  EXPECT_EQ(doveadm_count(*first_, "Junk"), junk);
  EXPECT_EQ(doveadm_count(*first_, "INBOX"), inbox);
  until_loaded();
  EXPECT_TRUE(wait_until([&] { return list_->model().count() == rows; }, 10000)) << list_->model().count();
}

// Checked rows muted from the list: their conversations are kept muted in
// the preferences, the rows stay checked and the batch bar offers to unmute
// them; muted again, they are all unmuted.
TEST_F(ActionsDovecot, MuteFromTheListAsABatch) {
  refill_inbox();
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_GT(list_->model().count(), 2);
  list_->selection().row_clicked(0, true, false);
  list_->selection().row_clicked(1, true, false);
  const auto checked = actions_->checked_targets();
  ASSERT_EQ(checked.size(), 2u);
  auto stored = [&] {
    std::set<std::string> out;
    auto prefs = core::storage::load_local_prefs(**db_);
    if (prefs && *prefs && (*prefs)->contains("mutedThreads"))
      for (const auto& id : (**prefs)["mutedThreads"]) out.insert(id.get<std::string>());
    return out;
  };
  std::set<std::string> ids;
  for (const auto& t : checked) {
    ASSERT_TRUE(t.thread_key.has_value());
    ids.insert(list::normalise_message_id(*t.thread_key));
  }
  // The preferences are written by their edit queue, off this thread; the
  // rows follow once the value is stored.
  actions_->apply_list_action("mute", checked);
  EXPECT_TRUE(wait_until([&] { return stored() == ids; }, 15000));
  auto& g = window_->globals().mail_list();
  EXPECT_TRUE(wait_until([&] { return g.get_selection_flag_c(); }, 15000)) << "the bar offers to unmute them";
  EXPECT_EQ(actions_->checked_targets(), checked) << "the rows stay checked";
  EXPECT_EQ(g.get_selection_count(), 2);
  actions_->apply_list_action("mute", actions_->checked_targets());
  EXPECT_TRUE(wait_until([&] { return stored().empty(); }, 15000)) << "all muted: the same action unmutes them";
  EXPECT_TRUE(wait_until([&] { return !g.get_selection_flag_c(); }, 15000));
  EXPECT_EQ(g.get_selection_count(), 2);
}

// Following the shown folder live: a message saved on the server shows
// without a reload asked for, then the switch turns it off. When nothing
// can be followed (the folder is gone from the server) the switch goes back to
// off and a toast says so, instead of a live mode that is not there.
TEST_F(ActionsDovecot, LiveModeShowsNewMailAndFallsBackWhenNothingIsFollowed) {
  // The core's events reach the window in the cell.
  ASSERT_TRUE(shell::main_window_cell().set(window_));
  window_->set_language(1);
  const std::string user = DovecotServer::user;
  doveadm("mailbox create -u " + user + " Live");
  const std::string save = "doveadm -c '" + first_->config_file().string() + "' save -u " + user + " -m Live";
  auto saved = [&](const std::string& subject, const std::string& id) {
    FILE* p = ::popen(save.c_str(), "w");
    if (!p) return false;
    const std::string mail = "From: Zoe <zoe@example.org>\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
                             "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nHello\r\n";
    std::fputs(mail.c_str(), p);
    return ::pclose(p) == 0;
  };
  ASSERT_TRUE(saved("Before", "live-1"));
  list_->state().conversations = false;
  list_->show_folder("acc-a", "Live");
  until_loaded();
  ASSERT_EQ(list_->model().count(), 1);
  auto row_with = [&](const char* subject) {
    for (const auto& r : list_->model().rows())
      if (r.subject == QLatin1String(subject)) return true;
    return false;
  };

  auto& g = window_->globals().mail_list();
  window_->set_toast_visible(false);
  list_->live().toggle_live_following();
  EXPECT_GT(g.get_live_state(), 0);
  EXPECT_FALSE(window_->property_value("toast_visible").toBool()) << "the switch itself says nothing yet";
  ASSERT_TRUE(wait_until([&] { return g.get_live_state() >= 2; }, 30000)) << g.get_live_state();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Live: the folder updates by itself")) << "once it follows, it says so";
  ASSERT_TRUE(saved("Arrived live", "live-2"));
  if (!wait_until([&] { return row_with("Arrived live"); }, 10000)) {
    // On a loaded machine the session may have selected the folder only
    // after that message came: the next change brings both.
    ASSERT_TRUE(saved("Nudge", "live-3"));
  }
  EXPECT_TRUE(wait_until([&] { return row_with("Arrived live"); }, 30000)) << "shown without a reload asked for";
  list_->live().toggle_live_following();
  EXPECT_EQ(g.get_live_state(), 0);
  until_loaded();

  // The folder went away on the server: there is nothing to follow.
  doveadm("mailbox delete -u " + user + " Live");
  window_->set_toast_visible(false);
  list_->live().toggle_live_following();
  ASSERT_TRUE(wait_until([&] { return g.get_live_state() == 0; }, 30000)) << g.get_live_state();
  ASSERT_TRUE(wait_toast());
  const QString failed = toast_text();
  EXPECT_TRUE(failed == QStringLiteral("Live updates are not possible for this folder") ||
              failed == QStringLiteral("Live updates stopped: credentials refused by the server"))
      << failed.toStdString();
  EXPECT_FALSE(list_->state().live_folder);
}

// The open message's keys: "s" stars it on the server, "r", "a", "f"
// reach the composer, "c" the reply in place, "l" the reply to the mailing
// list, "/" the search field.
// "s" on a conversation row stars every message of it, or takes the star
// off them all when one has it, whatever each one's own mark.
TEST_F(ActionsDovecot, TheStarShortcutCoversTheWholeConversation) {
  refill_inbox();
  know_folders();
  const auto thread = deliver_conversation("plan", "Ann", "Plan", "Wed, 2 Dec 2026");
  ASSERT_EQ(thread.size(), 3U);
  doveadm("flags add -u " + std::string(DovecotServer::user) + " '\\Flagged' mailbox INBOX uid " +
          std::to_string(thread[1]));
  ASSERT_TRUE(flagged_on_server(thread[1]));

  ASSERT_NO_FATAL_FAILURE(open_first_conversation());
  auto* w = window_->window();
  item("main_focus_area")->forceActiveFocus();
  // One starred: all lose it; none starred: all get it.
  for (bool starred : {false, true}) {
    QTest::keyClick(w, 's');
    EXPECT_EQ(window_->get_open_message_starred(), starred);
    for (auto uid : thread) {
      EXPECT_TRUE(wait_until([&] { return flagged_on_server(uid) == starred; }, 20000)) << uid << " " << starred;
    }
  }
}

// The open conversation's read mark or star refused by the server: each
// of its messages gets back its own mark from before, not the inverse of
// the new one, so the one message read (and starred) beside two unread
// (and unstarred) ones keeps its marks.
TEST_F(ActionsDovecot, ARefusedMarkOfTheOpenConversationPutsBackEachMessagesOwn) {
  refill_inbox();
  know_folders();
  const auto thread = deliver_conversation("trip", "Bo", "Trip", "Thu, 3 Dec 2026");
  ASSERT_EQ(thread.size(), 3U);
  // The middle one alone is starred.
  doveadm("flags add -u " + std::string(DovecotServer::user) + " '\\Flagged' mailbox INBOX uid " +
          std::to_string(thread[1]));

  ASSERT_NO_FATAL_FAILURE(open_first_conversation());
  const auto mark_of = [&](std::uint32_t uid, bool star) -> std::optional<bool> {
    for (const auto& e : list_->state().entries())
      if (e.item.folder == "INBOX" && e.item.uid == uid) return star ? e.item.flagged : e.item.seen;
    return std::nullopt;
  };
  struct Case {
    const char* mark;
    bool star;
    std::function<void()> toggle;
  };
  const Case cases[] = {
      {"read", false, [&] { actions_->toggle_open_read(); }},
      {"star", true, [&] { actions_->toggle_open_star(); }},
  };
  // The server refuses the sign-in from now on.
  ASSERT_TRUE(core::keyring::secret_set("acc-a", "wrong"));
  // Once the opening's own read mark is done, the oldest message shows
  // unread and the two others read, as after changes made elsewhere.
  wait_until([] { return false; }, 1500);
  const auto key_of = [](std::uint32_t uid) { return helpers::message_row_key("acc-a", "INBOX", uid); };
  list_->state().set_seen_for_keys({key_of(thread[0])}, false, 0);
  list_->state().set_seen_for_keys({key_of(thread[1]), key_of(thread[2])}, true, 0);
  for (const auto& c : cases) {
    std::vector<std::optional<bool>> was;
    for (auto uid : thread) was.push_back(mark_of(uid, c.star));
    ASSERT_EQ(std::count(was.begin(), was.end(), std::optional<bool>(true)), c.star ? 1 : 2) << c.mark;
    ASSERT_EQ(std::count(was.begin(), was.end(), std::optional<bool>(false)), c.star ? 2 : 1) << c.mark;
    window_->set_toast_visible(false);
    c.toggle();
    EXPECT_EQ(mark_of(thread[0], c.star), mark_of(thread[1], c.star)) << c.mark << ": one mark for all at once";
    EXPECT_EQ(mark_of(thread[1], c.star), mark_of(thread[2], c.star)) << c.mark;
    ASSERT_TRUE(wait_toast()) << c.mark;
    EXPECT_TRUE(toast_text().startsWith(QStringLiteral("Couldn't change the message"))) << toast_text().toStdString();
    for (std::size_t i = 0; i < thread.size(); ++i)
      EXPECT_EQ(mark_of(thread[i], c.star), was[i]) << c.mark << ": message " << i << " as it was";
  }
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  until_loaded();
}

// A message without a sender prints with the name the composer gives such
// a sender, in the window's language.
TEST_F(ActionsDovecot, AMessageWithoutSenderPrintsTheFallbackName) {
  refill_inbox();
  know_folders();
  const std::uint32_t uid = deliver_one(
      "To: alice@example.test\r\nSubject: Nobody wrote\r\n"
      "Date: Fri, 1 Jan 2027 10:00:00 +0000\r\nMessage-ID: <nobody@example.org>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nNo sender here.\r\n");
  ASSERT_NE(uid, 0U);
  window_->set_language(1);
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  auto& state = list_->state();
  std::optional<int> row;
  for (std::size_t i = 0; i < state.visible_count() && !row; ++i)
    if (state.entries()[state.visible()[i].headIndex].item.uid == uid) row = static_cast<int>(i);
  ASSERT_TRUE(row.has_value());
  list_->selection().row_clicked(*row, false, false);
  ASSERT_TRUE(wait_until([this, uid] {
    auto* r = reader_made_.lock().get();
    return r && !r->entries().entries().empty() && r->entries().entries()[0].uid == uid &&
           r->entries().entries()[0].detail.has_value();
  }, 30000));
  window_->globals().reader().invoke_reader_menu_action(QStringLiteral("print"));
  ASSERT_TRUE(wait_until([&] { return !pages_.empty(); }, 10000));
  EXPECT_NE(pages_.back().find("<td>the sender</td>"), std::string::npos) << pages_.back();
  EXPECT_EQ(pages_.back().find("Unknown sender"), std::string::npos);
}

// The list's "u" on the open message shows in the reader at once, and the
// reader's own "unread" then flips from what the list set: read, marked
// unread from the list, read again from the reader's menu.
TEST_F(ActionsDovecot, AReadMarkFromTheListShowsInTheReaderAndItsMenuFlipsFromIt) {
  refill_inbox();
  know_folders();
  const std::uint32_t uid = deliver_one(
      "From: Ann <ann@example.org>\r\nTo: alice@example.test\r\nSubject: Read me\r\n"
      "Date: Thu, 3 Dec 2026 10:00:00 +0000\r\nMessage-ID: <readme@example.org>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nRead me.\r\n");
  ASSERT_NE(uid, 0U);
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_GT(list_->model().count(), 0);
  list_->selection().row_clicked(0, false, false);
  ASSERT_TRUE(wait_until([this, uid] {
    auto* r = reader_made_.lock().get();
    return r && !r->entries().entries().empty() && r->entries().entries()[0].uid == uid &&
           r->entries().entries()[0].detail.has_value();
  }, 30000));
  auto& reader = window_->globals().reader();
  // Opened, hence read.
  ASSERT_TRUE(wait_until([&] { return !window_->get_open_message_unread() && seen_on_server(uid); }, 20000));
  item("main_focus_area")->forceActiveFocus();
  QTest::keyClick(window_->window(), 'u');
  EXPECT_FALSE(!window_->get_open_message_unread()) << "the list's mark shows in the reader";
  EXPECT_FALSE(reader_made_.lock().get()->entries().entries()[0].summary.seen);
  EXPECT_TRUE(wait_until([&] { return !seen_on_server(uid); }, 20000));
  reader.invoke_message_action(0, QStringLiteral("unread"));
  EXPECT_TRUE(!window_->get_open_message_unread()) << "the reader flips from the mark the list set";
  EXPECT_TRUE(wait_until([&] { return seen_on_server(uid); }, 20000));
}

// A mark the core announces for the open message (asked for by a browser
// session, or taken back after a refusal) shows in its list row and in the
// reader alike.
TEST_F(ActionsDovecot, AMarkTheCoreAnnouncesShowsInTheListAndTheReader) {
  refill_inbox();
  know_folders();
  list_->state().conversations = false;
  open_first("INBOX");
  auto* opened = reader_made_.lock().get();
  const std::string account = opened->entries().account_id();
  const std::string folder = opened->entries().entries()[0].folder;
  const std::uint32_t uid = opened->entries().entries()[0].uid;
  ASSERT_TRUE(wait_until([&] { return !window_->get_open_message_unread() && seen_on_server(uid); }, 20000));
  ASSERT_FALSE(window_->get_open_message_starred());
  // The core's events reach the window through its cell.
  ASSERT_TRUE(shell::main_window_cell().set(window_));
  auto announce = [&](const char* mark, bool value) {
    (void)handle_->emit("mail:message_marked", nlohmann::ordered_json{{"accountId", account},
                                                                      {"folder", folder},
                                                                      {"uid", uid},
                                                                      {"mark", mark},
                                                                      {"value", value}});
  };
  announce("flagged", true);
  ASSERT_TRUE(wait_until([&] { return window_->get_open_message_starred(); }, 5000));
  EXPECT_TRUE(list_->model().rows().front().starred);
  announce("seen", false);
  ASSERT_TRUE(wait_until([&] { return !!window_->get_open_message_unread(); }, 5000));
  EXPECT_FALSE(reader_made_.lock().get()->entries().entries()[0].summary.seen);
  EXPECT_TRUE(list_->model().rows().front().unread);
}

// A conversation whose first message lies beyond the loaded page, though
// the cache holds it: archiving the open conversation takes that message
// along (else its row would come back at the next reload), and the undo
// puts all three back.
TEST_F(ActionsDovecot, ArchivingTheOpenConversationTakesItsUnlistedMessagesAlong) {
  refill_inbox();
  know_folders();
  const auto before = doveadm_uids(*first_, "INBOX");
  auto plan = [](int i, const char* date, const char* refs) {
    return "From: Ann <ann@example.org>\r\nTo: alice@example.test\r\nSubject: " + std::string(i == 1 ? "" : "Re: ") +
           "Far plan\r\nDate: " + date + "\r\nMessage-ID: <far" + std::to_string(i) + "@example.org>\r\n" + refs +
           "Content-Type: text/plain; charset=utf-8\r\n\r\nFar plan " + std::to_string(i) + ".\r\n";
  };
  deliver(plan(1, "Thu, 1 Jan 2026 10:00:00 +0000", ""));
  // Enough newer mail to push it off the first page of 50.
  for (int i = 0; i < 49; ++i) {
    deliver("From: Filler <filler@example.org>\r\nTo: alice@example.test\r\nSubject: Filler " + std::to_string(i) +
            "\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\nMessage-ID: <filler" + std::to_string(i) +
            "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nFiller.\r\n");
  }
  deliver(plan(2, "Wed, 2 Dec 2026 10:00:00 +0000", "In-Reply-To: <far1@example.org>\r\nReferences: <far1@example.org>\r\n"));
  deliver(plan(3, "Wed, 2 Dec 2026 11:00:00 +0000",
               "In-Reply-To: <far2@example.org>\r\nReferences: <far1@example.org> <far2@example.org>\r\n"));
  std::vector<std::uint32_t> fresh;
  for (auto uid : doveadm_uids(*first_, "INBOX"))
    if (std::find(before.begin(), before.end(), uid) == before.end()) fresh.push_back(uid);
  ASSERT_EQ(fresh.size(), 52U);
  const std::vector<std::uint32_t> conversation{fresh.front(), fresh[50], fresh[51]};
  auto listed = [&](std::uint32_t uid) {
    const auto& e = list_->state().entries();
    return std::any_of(e.begin(), e.end(), [&](const list::ListEntry& x) { return x.item.uid == uid; });
  };

  list_->state().conversations = true;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  // The second page brings the first message into the cache; shown again,
  // the folder lists its first page only.
  list_->loader().request_more_messages();
  until_loaded();
  ASSERT_TRUE(listed(conversation[0]));
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_FALSE(listed(conversation[0]));
  ASSERT_TRUE(listed(conversation[2]));
  list_->selection().row_clicked(0, false, false);
  ASSERT_EQ(list_->state().open_key, helpers::message_row_key("acc-a", "INBOX", conversation[2]));

  window_->set_toast_visible(false);
  actions_->archive_open_message();
  ASSERT_TRUE(wait_toast());
  EXPECT_TRUE(window_->property_value("toast_has_action").toBool());
  const auto left = doveadm_uids(*first_, "INBOX");
  for (auto uid : conversation)
    EXPECT_EQ(std::find(left.begin(), left.end(), uid), left.end()) << uid << " still in the inbox";
  EXPECT_EQ(doveadm_count(*first_, "Archives"), 3);

  window_->set_toast_visible(false);
  window_->callbacks().toast_action.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(doveadm_count(*first_, "Archives"), 0) << "the undo puts every message back";
}

// A label the mail command refuses (its id is longer than the store
// keeps) is said so, and the rows show the stored labels again.
TEST_F(ActionsDovecot, ALabelTheStoreRefusesShowsAToast) {
  refill_inbox();
  know_folders();
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_GT(list_->model().count(), 2);
  list_->state().labels = {list::ListLabel{std::string(65, 'x'), "Long", "#2f855a"}};
  list_->selection().row_clicked(0, true, false);
  list_->selection().row_clicked(1, true, false);
  window_->set_toast_visible(false);
  list_->menu().toggle_label_on_checked(0);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("label-failed"));
  EXPECT_EQ(window_->globals().mail_list().get_toast_count(), 2);
  EXPECT_EQ(toast_text(), QStringLiteral("Label not saved."));
  until_loaded();
  for (const auto& e : list_->state().entries()) EXPECT_TRUE(e.item.labels.empty()) << e.item.uid;
}

// The label toggle asks the store only for the messages whose label state
// it changes: of two checked rows, one already carrying the label, only the
// other is sent (the store refuses this label, so each request shows in the
// toast's count).
TEST_F(ActionsDovecot, TheLabelToggleSendsOnlyTheRowsItChanges) {
  refill_inbox();
  know_folders();
  list_->state().conversations = false;
  list_->show_folder("acc-a", "INBOX");
  until_loaded();
  ASSERT_GT(list_->model().count(), 2);
  const std::string id(65, 'x');
  list_->state().labels = {list::ListLabel{id, "Long", "#2f855a"}};
  const auto carrying = list_->state().row_key(0);
  ASSERT_TRUE(carrying);
  list_->state().set_label_for_keys({*carrying}, id, true, std::time(nullptr));
  list_->selection().row_clicked(0, true, false);
  list_->selection().row_clicked(1, true, false);
  window_->set_toast_visible(false);
  list_->menu().toggle_label_on_checked(0);
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("label-failed"));
  EXPECT_EQ(window_->globals().mail_list().get_toast_count(), 1) << "the row that had the label is not sent";
  until_loaded();
}

TEST_F(ActionsDovecot, ShortcutsActOnTheOpenMessage) {
  refill_inbox();
  know_folders();
  std::vector<std::string> calls;
  auto& c = window_->globals().composer();
  c.on_reply_clicked([&] { calls.push_back("r"); });
  c.on_reply_all_clicked([&] { calls.push_back("a"); });
  c.on_forward_clicked([&] { calls.push_back("f"); });
  // "c" is a new message even with a message open, never a reply in place.
  c.on_inline_reply_requested([&] { calls.push_back("inline"); });
  window_->globals().create_actions().on_new_mail([&] { calls.push_back("c"); });
  c.on_reply_mode_chosen([&](int mode) { calls.push_back("mode " + std::to_string(mode)); });
  open_first("INBOX");
  const auto uid = reader_made_.lock().get()->entries().entries()[0].uid;
  auto* w = window_->window();
  item("main_focus_area")->forceActiveFocus();
  for (char key : {'r', 'a', 'f', 'c', 'l'}) QTest::keyClick(w, key);
  EXPECT_EQ(calls, (std::vector<std::string>{"r", "a", "f", "c", "mode 2"}));
  QTest::keyClick(w, 's');
  const std::string cmd = "doveadm -c '" + first_->config_file().string() + "' -f flow fetch -u " +
                          DovecotServer::user + " flags mailbox INBOX uid " + std::to_string(uid) + " 2>/dev/null";
  auto flags = [&] {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[256] = {};
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    return out;
  };
  EXPECT_TRUE(wait_until([&] { return flags().find("\\Flagged") != std::string::npos; }, 20000)) << flags();
  QTest::keyClick(w, 's');
  EXPECT_TRUE(wait_until([&] { return flags().find("\\Flagged") == std::string::npos; }, 20000)) << flags();
  QTest::keyClick(w, '/');
  auto* field = item("list_search_field");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(wait_until([&] { return w->activeFocusItem() && field->isAncestorOf(w->activeFocusItem()); }, 10000));
}

}  // namespace
// A label filter chosen since a conversation was opened lists none of it:
// the keys then act on the message the reader shows and on it alone, not
// on the rest of its conversation, and once it is archived the reader
// empties and no row opens in its place.
TEST_F(ActionsDovecot, KeysOnAnOpenMessageTheListNoLongerShowsActOnItAlone) {
  refill_inbox();
  know_folders();
  const auto thread = deliver_conversation("alone", "Bea", "Alone", "Fri, 4 Dec 2026");
  ASSERT_EQ(thread.size(), 3U);
  ASSERT_NO_FATAL_FAILURE(open_first_conversation());
  const auto* primary = reader_made_.lock().get()->entries().primary();
  ASSERT_NE(primary, nullptr);
  const std::uint32_t open_uid = primary->uid;
  const std::string open_id = primary->summary.messageId.value_or("");
  ASSERT_FALSE(open_id.empty());
  std::vector<std::uint32_t> others;
  for (auto uid : thread)
    if (uid != open_uid) others.push_back(uid);
  ASSERT_EQ(others.size(), 2U);
  ASSERT_TRUE(wait_until([&] { return !window_->get_open_message_unread() && seen_on_server(open_uid); }, 20000));
  // The two other messages read on the server, so that a read mark that
  // reached them would show.
  for (auto uid : others)
    doveadm("flags add -u " + std::string(DovecotServer::user) + " '\\Seen' mailbox INBOX uid " + std::to_string(uid));
  for (auto uid : others) ASSERT_TRUE(seen_on_server(uid)) << uid;

  // A label none of the conversation carries: the list shows none of it,
  // and the reader still shows the open message.
  list_->state().labels = {list::ListLabel{"Travel", "Travel", "#2f855a"}};
  list_->set_label_filter(0);
  const int listed = list_->model().count();
  ASSERT_EQ(listed, 0);
  ASSERT_FALSE(list_->state().open_row_lead()) << "the filter does not list the open message";
  ASSERT_TRUE(window_->property_value("message_open").toBool());

  auto* w = window_->window();
  item("main_focus_area")->forceActiveFocus();
  QTest::keyClick(w, 's');
  EXPECT_TRUE(wait_until([&] { return flagged_on_server(open_uid); }, 20000));
  QTest::keyClick(w, 'u');
  EXPECT_TRUE(wait_until([&] { return !seen_on_server(open_uid); }, 20000));
  EXPECT_FALSE(!window_->get_open_message_unread());
  for (auto uid : others) {
    EXPECT_FALSE(flagged_on_server(uid)) << uid;
    EXPECT_TRUE(seen_on_server(uid)) << uid;
  }

  const int archived = std::max(0, doveadm_count(*first_, "Archives"));
  window_->set_toast_visible(false);
  QTest::keyClick(w, 'e');
  EXPECT_FALSE(window_->property_value("message_open").toBool()) << "the reader empties";
  EXPECT_FALSE(list_->state().open_key);
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1) << "no search row opens in its place";
  ASSERT_TRUE(wait_toast());
  EXPECT_TRUE(window_->property_value("toast_has_action").toBool());
  EXPECT_TRUE(wait_until([&] { return doveadm_count(*first_, "Archives") == archived + 1; }, 20000))
      << doveadm_count(*first_, "Archives") << " archived (" << archived << " before)";
  const auto inbox = doveadm_uids(*first_, "INBOX");
  EXPECT_EQ(std::find(inbox.begin(), inbox.end(), open_uid), inbox.end()) << "the open message left the inbox";
  for (auto uid : others) EXPECT_NE(std::find(inbox.begin(), inbox.end(), uid), inbox.end()) << uid << " stays";
  EXPECT_EQ(list_->model().count(), listed) << "the filtered list stays as it was";
  list_->set_label_filter(-1);
}

// "e" with rows checked archives those rows, not the message open in the
// reader, which stays open.
TEST_F(ActionsDovecot, TheArchiveKeyTakesTheCheckedRowsAndLeavesTheOpenMessage) {
  refill_inbox();
  know_folders();
  open_first("INBOX");
  ASSERT_GT(list_->model().count(), 3);
  const auto open_uid = reader_made_.lock().get()->entries().entries()[0].uid;
  const int inbox = doveadm_count(*first_, "INBOX");
  // No Archives folder yet counts as an empty one: the archive makes it.
  const int archived = std::max(0, doveadm_count(*first_, "Archives"));
  list_->selection().row_clicked(1, true, false);
  list_->selection().row_clicked(2, true, false);
  ASSERT_EQ(actions_->checked_targets().size(), 2u);
  auto* w = window_->window();
  item("main_focus_area")->forceActiveFocus();
  QTest::keyClick(w, 'e');
  // The server copies first and expunges after: both counts are waited for.
  EXPECT_TRUE(wait_until([&] {
    return doveadm_count(*first_, "Archives") == archived + 2 && doveadm_count(*first_, "INBOX") == inbox - 2;
  }, 20000)) << doveadm_count(*first_, "Archives") << " archived (" << archived << " before), "
              << doveadm_count(*first_, "INBOX") << " in the inbox (" << inbox << " before)";
  ASSERT_FALSE(reader_made_.lock().get()->entries().entries().empty());
  EXPECT_EQ(reader_made_.lock().get()->entries().entries()[0].uid, open_uid) << "the open message stays";
  EXPECT_TRUE(actions_->checked_targets().empty());
}

}  // namespace kelv::app::actions
