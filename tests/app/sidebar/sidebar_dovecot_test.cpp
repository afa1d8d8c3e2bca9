// The folders of a real Dovecot account in the sidebar: special-use roles,
// a folder that only holds others, a slash child and a name with a dot,
// in sidebar order and depth, with unread numbers that follow a new list;
// and from a change made on the server to the sidebar's figures through
// the folder event and the refresh; and a message moved through the move
// menu and back by a drop on a folder row; and a refresh that shows the
// cached folders before a server out of reach fails.
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/dovecot_session.h"
#include "core/mail/imap/folders.h"
#include "core/state/app_state.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/message_reads.h"
#include "app/sidebar/folder_lists.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "sidebar_fixture.h"
#include "support/env_guard.h"
#include "support/process_handle.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "app/sidebar/navigation_store.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/texts/status_texts.h"

namespace kelv::test::sidebar {
namespace {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;

constexpr const char* kMessage =
    "From: Zoe <zoe@example.org>\r\nTo: alice@example.test\r\nSubject: Devis\r\n"
    "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\nMessage-ID: <m-{}@example.org>\r\n\r\nBonjour\r\n";

// The badge of the folder row showing `label` (-1 without one).
// An IMAP account whose server never answers (nothing listens on port 1 of
// the loopback).
core::records::Account unreachable_account(std::string id, std::string email) {
  core::records::Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  a.imapHost = "127.0.0.1";
  a.imapPort = 1;
  a.imapSecurity = core::records::Security::Ssl;
  return a;
}

int folder_badge(SidebarWindow& s, const char* label) {
  for (int row = 0; row < 20; ++row) {
    QQuickItem* item = named(s.item(("folder_row_" + std::to_string(row)).c_str()), "folder_item");
    if (item && item->property("label").toString() == QString::fromUtf8(label)) return item->property("count").toInt();
  }
  return -1;
}

class SidebarDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why, {}, false, {}, /*fs_layout=*/true);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  }

  template <class F>
  void session(F body) {
    test::with_imap_session(target_, cred_, std::move(body));
  }

  std::vector<core::records::Folder> listed() {
    std::vector<core::records::Folder> out;
    session([&](imap::ImapClient& c) -> asio::awaitable<void> {
      auto folders = co_await imap::list_folders_on(c, 10s);
      EXPECT_TRUE(folders) << (folders ? "" : folders.error().text());
      if (folders) out = std::move(*folders);
    });
    return out;
  }

  // The server's user as an account of the program.
  core::records::Account alice() const {
    core::records::Account a;
    a.id = "acc-alice";
    a.email = DovecotServer::user;
    a.imapHost = "localhost";
    a.imapPort = server_->imaps_port();
    a.imapSecurity = core::records::Security::Ssl;
    return a;
  }

  std::unique_ptr<DovecotServer> server_;
  EnvGuard env_;
  imap::ImapTarget target_;
  const imap::SessionCredential cred_{imap::SessionCredential::Password{DovecotServer::password}};
};

struct Expected {
  const char* label;
  const char* icon;
  int indent;
  int count;
};

TEST_F(SidebarDovecot, FoldersShowTheirRolesDepthsAndOrderAndFollowANewList) {
  int sent = 0;
  auto put = [&](imap::ImapClient& c, std::string mailbox, int n) -> asio::awaitable<void> {
    for (int i = 0; i < n; ++i) {
      std::string raw = kMessage;
      raw.replace(raw.find("{}"), 2, std::to_string(++sent));
      auto r = co_await c.append(mailbox, "()", std::nullopt, raw, 10s);
      EXPECT_TRUE(r) << mailbox;
    }
  };
  session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    for (const char* name : {"Work", "Work/2024", "Work.2024", "Projects/Q1"}) {
      auto r = co_await c.create(name, 10s);
      EXPECT_TRUE(r) << name;
    }
    for (auto [name, use] : {std::pair{"Archive", "\\Archive"}, std::pair{"Junk", "\\Junk"},
                             std::pair{"Drafts", "\\Drafts"}}) {
      auto r = co_await c.create_special_use(name, use, 10s);
      EXPECT_TRUE(r) << name;
    }
    co_await put(c, "INBOX", 1);
    co_await put(c, "Work/2024", 2);
  });

  SidebarWindow s;
  auto data = navigation(1);
  data.folders["acc-ana"] = listed();
  s.show(std::move(data));
  s.window().set_language(1);
  const Expected expected[] = {
      {"Inbox", "inbox", 0, 1},    {"Drafts", "file_text", 0, 0}, {"Sent", "send", 0, 0},
      {"Archive", "archive", 0, 0}, {"Spam", "ban", 0, 0},        {"Trash", "trash", 0, 0},
      // Projects only holds Q1 (the server cannot open it): no row of its
      // own, and Q1 shows its whole path at the top level.
      {"Projects / Q1", "folder", 0, 0}, {"Work", "folder", 0, 0},
      // Work.2024 then Work/2024: the same path segments, "." before "/".
      {"2024", "folder", 18, 0},   {"2024", "folder", 18, 2},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    QQuickItem* item = named(s.item(("folder_row_" + std::to_string(i)).c_str()), "folder_item");
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->property("label").toString(), QString::fromUtf8(expected[i].label)) << i;
    EXPECT_EQ(item->property("icon").toString(), QString::fromUtf8(expected[i].icon)) << i;
    EXPECT_EQ(item->property("indent").toInt(), expected[i].indent) << i;
    EXPECT_EQ(item->property("count").toInt(), expected[i].count) << i;
  }
  EXPECT_EQ(s.item("folder_row_10"), nullptr);

  // New mail in Work/2024: the list the refresh brings moves its badge.
  session([&](imap::ImapClient& c) -> asio::awaitable<void> { co_await put(c, "Work/2024", 3); });
  app::sidebar::apply_folder_list(s.window(), "acc-ana", listed());
  s.settle();
  EXPECT_EQ(named(s.item("folder_row_9"), "folder_item")->property("count").toInt(), 5);
}

// What doveadm prints for `args` against the test's server.
std::string doveadm_output(const DovecotServer& server, const std::string& args) {
  const std::string cmd = "doveadm -c '" + server.config_file().string() + "' " + args + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Runs doveadm against the test's server; true when it exited with 0.
bool doveadm(const DovecotServer& server, const std::string& args, const std::string& input = {}) {
  const std::string cmd = "doveadm -c '" + server.config_file().string() + "' " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), input.empty() ? "r" : "w");
  if (!p) return false;
  if (!input.empty()) std::fwrite(input.data(), 1, input.size(), p);
  return pclose(p) == 0;
}

// The whole way of a change made on the server: a folder event for the
// account, the refresh it starts against the server, and the badges, the
// account row and the unread total that follow.
TEST_F(SidebarDovecot, AServerChangeReachesTheSidebarThroughTheFolderEvent) {
  session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Work", 10s));
    std::string raw = kMessage;
    raw.replace(raw.find("{}"), 2, "first");
    EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, raw, 10s));
  });

  SidebarWindow s;
  auto& events = process_events();
  auto& handle = process_handle_with_fresh_state();
  core::state::app_state(handle).db->publish(s.db_ptr());
  const core::records::Account a = alice();
  ASSERT_TRUE(core::storage::account_insert(s.db(), a));
  ASSERT_TRUE(core::keyring::secret_keep_in_memory(a.id, DovecotServer::password));

  // An account whose sign-in the server refused is marked on its row until
  // the accounts are read again after a repair.
  auto& app = core::state::app_state(handle);
  app.mark_credentials_refused(a.id);
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  auto row = [&] {
    auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(s.window().globals().accounts().get_accounts());
    return rows && rows->count() == 1 ? rows->rows()[0] : app::ui::AccountRow{};
  };
  EXPECT_TRUE(row().sign_in_refused);
  EXPECT_TRUE(row().needs_sign_in);
  EXPECT_EQ(row().sign_in_problem, 0);
  app.clear_credentials_refused(a.id);

  // Showing the account asks the server for its folders.
  loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  EXPECT_FALSE(row().sign_in_refused);
  EXPECT_FALSE(row().needs_sign_in);
  auto badge = [&](const char* label) { return folder_badge(s, label); };
  s.window().set_language(1);
  ASSERT_TRUE(test::shell::wait_until([&] { return badge("Inbox") == 1 && badge("Work") == 0; }, 20000));

  // Two new messages in Work and the first one read, all on the server.
  std::string more = kMessage;
  more.replace(more.find("{}"), 2, "second");
  ASSERT_TRUE(doveadm(*server_, "save -u " + std::string(DovecotServer::user) + " -m Work", more));
  more.replace(more.find("second"), 6, "third");
  ASSERT_TRUE(doveadm(*server_, "save -u " + std::string(DovecotServer::user) + " -m Work", more));
  ASSERT_TRUE(doveadm(*server_, "flags add -u " + std::string(DovecotServer::user) + " '\\Seen' mailbox INBOX all"));
  EXPECT_EQ(badge("Inbox"), 1);

  events->dispatch("mail:folder_changed", nlohmann::json{{"accountId", "acc-alice"}});
  ASSERT_TRUE(test::shell::wait_until([&] { return badge("Inbox") == 0 && badge("Work") == 2; }, 20000))
      << badge("Inbox") << " " << badge("Work");
  EXPECT_EQ(s.item("account_row_0")->property("unread").toInt(), 0);
  app::sidebar::ui_tick_700ms(s.window());
  EXPECT_EQ(s.window().globals().mail_list().get_unread_total(), 0);

  // An event for another account leaves these figures alone.
  events->dispatch("mail:folder_changed", nlohmann::json{{"accountId", "acc-other"}});
  s.settle(300);
  EXPECT_EQ(badge("Work"), 2);

  // The move menu of the inbox's message offers Work; choosing it moves the
  // message on the server and says where it went.
  const std::vector<app::sidebar::MessageRef> first{{"acc-alice", "INBOX", 1}};
  const auto rows = app::sidebar::offer_move_menu(first);
  int work = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NE(rows[i].label, "INBOX");
    if (rows[i].label == "Work") work = static_cast<int>(i);
  }
  ASSERT_GE(work, 0);
  app::sidebar::move_to_menu_row(s.window(), work, first);
  const std::string status = "mailbox status -u " + std::string(DovecotServer::user) + " messages ";
  ASSERT_TRUE(test::shell::wait_until(
      [&] { return doveadm_output(*server_, status + "INBOX") == "INBOX messages=0\n" &&
                   doveadm_output(*server_, status + "Work") == "Work messages=3\n"; },
      20000))
      << doveadm_output(*server_, status + "INBOX") << doveadm_output(*server_, status + "Work")
      << s.window().property_value("toast_notice").value<app::ui::Notice>().text.toStdString();
  ASSERT_TRUE(test::shell::wait_until([&] { return s.window().property_value("toast_visible").toBool(); }, 5000));
  EXPECT_EQ(s.window().globals().mail_list().get_toast_target(), QStringLiteral("Work"));

  // Dropped on the inbox's row, it goes back (the third UID of Work); the
  // drafts row and a row past the end take nothing.
  s.window().set_property("toast_visible", false);
  app::sidebar::move_to_folder_row(s.window(), 99, {{"acc-alice", "Work", 3}});
  app::sidebar::move_to_folder_row(s.window(), 0, {{"acc-alice", "Work", 3}});
  ASSERT_TRUE(test::shell::wait_until(
      [&] { return doveadm_output(*server_, status + "INBOX") == "INBOX messages=1\n" &&
                   doveadm_output(*server_, status + "Work") == "Work messages=2\n"; },
      20000))
      << doveadm_output(*server_, status + "INBOX") << doveadm_output(*server_, status + "Work");
  ASSERT_TRUE(test::shell::wait_until([&] { return s.window().property_value("toast_visible").toBool(); }, 5000));
  // The toast names the inbox in the window's language.
  s.window().set_language(1);
  const auto notice = s.window().property_value("toast_notice").value<app::ui::Notice>();
  EXPECT_EQ(notice.detail, QStringLiteral("inbox"));
}

// The unread figure of an inbox whose unread mail the cache does not hold:
// 600 unseen messages in 100 conversations of six, none cached. The first
// refresh reads what the server has of them and counts 100 unread
// conversations; at the next start the address's row reads 100 at once,
// before any refresh of its own (another address is shown), and again after
// one.
TEST_F(SidebarDovecot, UnreadConversationsReadFromTheServerCountTheSameAtTheNextStart) {
  constexpr int kConversations = 100, kEach = 6;
  session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    for (int k = 0; k < kConversations; ++k) {
      std::string references;
      for (int j = 0; j < kEach; ++j) {
        const std::string id = "<c" + std::to_string(k) + "-" + std::to_string(j) + "@example.org>";
        std::string raw = "From: Zoe <zoe@example.org>\r\nTo: alice@example.test\r\nSubject: " +
                          std::string(j ? "Re: " : "") + "Sujet " + std::to_string(k) +
                          "\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\nMessage-ID: " + id + "\r\n";
        if (j) raw += "In-Reply-To: " + references.substr(references.rfind('<')) + "\r\nReferences: " + references + "\r\n";
        raw += "\r\nBonjour\r\n";
        EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, raw, 10s));
        references += (references.empty() ? "" : " ") + id;
      }
    }
  });

  SidebarWindow s;
  auto& handle = process_handle_with_fresh_state();
  core::state::app_state(handle).db->publish(s.db_ptr());
  const core::records::Account a = alice();
  ASSERT_TRUE(core::storage::account_insert(s.db(), a));
  ASSERT_TRUE(core::keyring::secret_keep_in_memory(a.id, DovecotServer::password));
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  s.window().set_language(1);
  ASSERT_TRUE(test::shell::wait_until([&] { return folder_badge(s, "Inbox") == kConversations; }, 30000))
      << folder_badge(s, "Inbox");

  // The next start, with a second address shown: nothing asks the server
  // for this one's folders.
  const auto other = unreachable_account("acc-other", "other@example.test");
  ASSERT_TRUE(core::storage::account_insert(s.db(), other));
  const auto alice_row = [&] {
    auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(s.window().globals().accounts().get_accounts());
    if (rows)
      for (const auto& r : rows->rows())
        if (r.id == QStringLiteral("acc-alice")) return r.unread;
    return -1;
  };
  loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  loaded->view = app::common::ListView{app::common::ListView::Kind::Account, "acc-other"};
  s.show(std::move(*loaded));
  EXPECT_EQ(alice_row(), kConversations) << "before a refresh";
  app::sidebar::refresh_account_folders(a.id);
  s.settle(300);
  ASSERT_TRUE(test::shell::wait_until([&] { return alice_row() == kConversations; }, 20000)) << alice_row();
  // The adjustment is kept for the process: the next test's account starts
  // without one.
  app::sidebar::apply_folder_list(s.window(), "acc-alice", {}, app::sidebar::UnreadAdjustment{});
}

// A refresh of an account's folders shows what the cache holds first (here
// a folder a command stored meanwhile, with its unread conversations
// counted once), then asks the server; a server out of reach leaves the
// cached list shown and says so above the list of the account shown.
TEST(SidebarFolderRefresh, TheCachedFoldersShowFirstAndAnUnreachableServerIsNoticed) {
  SidebarWindow s;
  auto& handle = process_handle_with_fresh_state();
  core::state::app_state(handle).db->publish(s.db_ptr());
  // The server stage fails at once.
  const auto a = unreachable_account("acc-cached", "cached@example.test");
  ASSERT_TRUE(core::storage::account_insert(s.db(), a));
  ASSERT_TRUE(core::keyring::secret_keep_in_memory(a.id, "mot de passe"));
  ASSERT_TRUE(core::storage::folders_cache_put(s.db(), a.id, {folder("INBOX", core::records::FolderRole::Inbox, 3)}));
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  auto badge = [&](const char* label) { return folder_badge(s, label); };
  s.window().set_language(1);
  ASSERT_TRUE(test::shell::wait_until([&] { return badge("Inbox") == 3; }, 5000));
  ASSERT_EQ(badge("Projets"), -1);

  // A command (the archive's, say) stored a longer list meanwhile.
  ASSERT_TRUE(core::storage::folders_cache_put(
      s.db(), a.id, {folder("INBOX", core::records::FolderRole::Inbox, 3), folder("Projets", core::records::FolderRole::Other, 4)}));
  s.window().set_property("list_notice", QVariant::fromValue(app::ui::Notice{}));
  app::sidebar::refresh_account_folders(a.id);
  ASSERT_TRUE(test::shell::wait_until([&] { return badge("Projets") == 4; }, 5000));
  EXPECT_EQ(badge("Inbox"), 3);
  ASSERT_TRUE(test::shell::wait_until(
      [&] { return s.window().property_value("list_notice").value<app::ui::Notice>().kind != 0; }, 20000));
  EXPECT_EQ(s.window().property_value("list_notice").value<app::ui::Notice>().kind,
            static_cast<int>(app::texts::NoticeKind::FoldersUnavailable));
  // The failed server stage takes nothing away.
  EXPECT_EQ(badge("Projets"), 4);

  // The list's page failed in the same refresh: its notice, which says the
  // refresh failed, is not replaced by the folders' failure arriving after it.
  app::ui::Notice refresh_failed;
  refresh_failed.kind = static_cast<int>(app::texts::NoticeKind::RefreshFailed);
  refresh_failed.text = QStringLiteral("refresh failed");
  s.window().set_property("list_notice", QVariant::fromValue(refresh_failed));
  app::sidebar::refresh_account_folders(a.id);
  ASSERT_TRUE(test::shell::wait_until([&] { return badge("Projets") == 4; }, 5000));
  // The server stage fails at once; give its answer the time to arrive.
  test::shell::wait_until([] { return false; }, 1500);
  EXPECT_EQ(s.window().property_value("list_notice").value<app::ui::Notice>().kind,
            static_cast<int>(app::texts::NoticeKind::RefreshFailed));
}

// A message opened here is marked read in the cache, its folder's figure
// moved by the list, and the server's echo of the mark announced as
// confirmed: figures counted in conversations are counted again from the
// cache without listing the folders, and come out as a listing would give
// them (a conversation still unread keeps its unit), the account's row and
// the unread total with them.
TEST(SidebarOwnReadMarks, ConfirmedMarksCountTheConversationsAgain) {
  SidebarWindow s;
  auto& handle = process_handle_with_fresh_state();
  core::state::app_state(handle).db->publish(s.db_ptr());
  // No listing can come from a server.
  const auto a = unreachable_account("acc-marks", "marks@example.test");
  ASSERT_TRUE(core::storage::account_insert(s.db(), a));
  // Three unread messages: 1 and 2 in one conversation, 3 alone.
  ASSERT_TRUE(core::storage::folders_cache_put(s.db(), a.id, {folder("INBOX", core::records::FolderRole::Inbox, 3)}));
  {
    auto g = s.db().lock();
    for (const auto& [uid, thread] : {std::pair{1, "t-devis"}, std::pair{2, "t-devis"}, std::pair{3, "t-seul"}}) {
      const std::string id = "acc-marks:INBOX:" + std::to_string(uid);
      const auto linked =
          g->exec("INSERT INTO emails_cache (id, account_id, folder, uid, seen, received_at, thread_id) VALUES ('" + id +
                  "', 'acc-marks', 'INBOX', " + std::to_string(uid) + ", 0, " + std::to_string(1750000000 + uid) +
                  ", '" + thread + "')");
      ASSERT_TRUE(linked) << linked.error().text();
    }
  }
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  s.window().set_language(1);
  const auto figures = [&] {
    app::sidebar::ui_tick_700ms(s.window());
    return std::tuple{folder_badge(s, "Inbox"), s.item("account_row_0")->property("unread").toInt(),
                      s.window().globals().mail_list().get_unread_total()};
  };
  ASSERT_TRUE(test::shell::wait_until([&] { return figures() == std::tuple{2, 2, 2}; }, 5000))
      << folder_badge(s, "Inbox");

  const struct {
    const char* name;
    std::uint32_t uid;
    int shown;
  } cases[] = {
      {"the only unread message of its conversation", 3, 1},
      {"a conversation that keeps an unread message", 1, 1},
      {"the conversation's last unread message", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(core::storage::message_flag_set(s.db(), a.id, "INBOX", c.uid, "seen", true));
    app::sidebar::shift_folder_unread(s.window(), {{a.id, "INBOX", -1}});
    process_events()->dispatch("mail:flags_confirmed", nlohmann::json{{"accountId", a.id}, {"folder", "INBOX"}});
    const auto expected = std::tuple{c.shown, c.shown, c.shown};
    test::shell::wait_until([&] { return figures() == expected; }, 3000);
    // A figure that does not move is read once the recount had its time.
    test::shell::wait_until([] { return false; }, 300);
    EXPECT_EQ(figures(), expected) << folder_badge(s, "Inbox");
  }
}

}  // namespace
}  // namespace kelv::test::sidebar
