// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The list's actions against two Dovecot servers of the test's own, one
// account each: a batch archive of 60 messages where one server cannot
// make an archive folder, the move of the open message and its undo, and
// a read mark the server refuses, rolled back on the row.
#include "core/keyring/keyring.h"
#include "core/mail/imap/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "support/temp_dir.h"
#include "support/ui/plain_text_walker.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/actions/list_actions.h"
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
    dir_ = new test::TempDir;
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
    window_ = test::shell::new_main_window();
    ASSERT_TRUE(window_);
    window_->set_database_ready(true);
    list::give_one_account(*window_);
    list_ = list::ListController::install(*window_);
    actions_ = ListActions::install(*window_, list_);
  }
  void TearDown() override {
    if (window_) {
      EXPECT_EQ(test::ui::non_plain_texts(*window_->window()), QStringList());
    }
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
  auto groups = group_targets(targets);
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
  const int before = doveadm_count(*first_, folder);
  list_->row_clicked(0, false, false);
  ASSERT_TRUE(list_->state().open_key);
  window_->set_toast_visible(false);
  actions_->archive_open();
  EXPECT_EQ(list_->model().count(), before - 1) << "the row leaves at once";
  ASSERT_TRUE(wait_toast());
  EXPECT_TRUE(window_->property_value("toast_has_undo").toBool());
  EXPECT_EQ(doveadm_count(*first_, folder), before - 1);
  window_->set_toast_visible(false);
  window_->callbacks().toast_undo_clicked.run();
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("Message put back."));
  EXPECT_EQ(doveadm_count(*first_, folder), before) << "the undo restores it on the server";
  // Used once: a second press finds nothing.
  window_->set_toast_visible(false);
  window_->callbacks().toast_undo_clicked.run();
  wait_until([] { return false; }, 300);
  EXPECT_FALSE(window_->property_value("toast_visible").toBool());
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
  list_->row_clicked(0, true, false);
  window_->set_toast_visible(false);
  actions_->apply_list_action("seen", actions_->checked_targets());
  EXPECT_NE(list_->model().rows().front().unread, was) << "the row changes at once";
  ASSERT_TRUE(wait_toast());
  EXPECT_EQ(toast_text(), QStringLiteral("1 email could not be processed."));
  EXPECT_EQ(list_->model().rows().front().unread, was) << "and goes back when the server refuses";
  ASSERT_TRUE(core::keyring::secret_set("acc-a", DovecotServer::password));
  until_loaded();
}

}  // namespace
}  // namespace kelv::app::actions
