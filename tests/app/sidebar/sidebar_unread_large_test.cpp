// The unread figure of an inbox of 100,000 unseen messages in conversations,
// on a real Dovecot whose maildir is written straight to disk: the figure the
// sidebar shows after the first refresh, at the next start before any
// refresh and after one, against the count made from the server's own
// headers. An account counts unread conversations unless told otherwise;
// nothing here tells it otherwise. Long (minutes): labelled slow.
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "shim/app_handle.h"
#include "sidebar_fixture.h"
#include "support/env_guard.h"
#include "support/process_handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "app/sidebar/navigation_store.h"
#include "app/sidebar/sidebar_handlers.h"

namespace kelv::test::sidebar {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 100000;

// Conversations of 1 to 9 messages, by a fixed rule, so that some are
// single messages and most are not: every message after a conversation's
// first answers the one before it.
int conversation_length(int k) { return 1 + (k * 7) % 9; }

void write_maildir(const std::filesystem::path& maildir) {
  int n = 0;
  for (int k = 0; n < kMessages; ++k) {
    std::string references;
    for (int j = 0; j < conversation_length(k) && n < kMessages; ++j, ++n) {
      const std::string id = "<c" + std::to_string(k) + "-" + std::to_string(j) + "@example.org>";
      std::string raw = "From: Zoe <zoe@example.org>\r\nTo: alice@example.test\r\nSubject: " +
                        std::string(j ? "Re: " : "") + "Sujet " + std::to_string(k) +
                        "\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\nMessage-ID: " + id + "\r\n";
      if (j) raw += "In-Reply-To: " + references.substr(references.rfind('<')) + "\r\nReferences: " + references + "\r\n";
      raw += "\r\nBonjour\r\n";
      references += (references.empty() ? "" : " ") + id;
      // No flag in the name: unseen.
      std::ofstream(maildir / "cur" / (std::to_string(1700000000 + n) + ".m" + std::to_string(n) + ".kelv:2,"),
                    std::ios::binary)
          << raw;
    }
  }
}

// The unread conversations as the server's headers make them: the unseen
// messages, joined when one names another in In-Reply-To or References.
std::size_t server_unread_conversations(const DovecotServer& server) {
  const std::string command = "doveadm -c '" + server.config_file().string() + "' fetch -u " + DovecotServer::user +
                              " 'hdr.message-id hdr.in-reply-to hdr.references' mailbox INBOX unseen";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return 0;
  std::string text;
  char buf[65536];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, got);
  ::pclose(out);
  std::map<std::string, std::string> parent;
  const auto find = [&](std::string x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  const auto add = [&](const std::string& x) { parent.try_emplace(x, x); };
  std::set<std::string> messages;
  std::string current;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto field = line.substr(0, colon);
    std::istringstream ids(line.substr(colon + 1));
    if (field == "hdr.message-id") {
      ids >> current;
      add(current);
      messages.insert(current);
    } else if (field == "hdr.in-reply-to" || field == "hdr.references") {
      for (std::string id; ids >> id;) {
        add(id);
        parent[find(id)] = find(current);
      }
    }
  }
  std::set<std::string> roots;
  for (const auto& m : messages) roots.insert(find(m));
  return messages.size() == kMessages ? roots.size() : 0;
}

int folder_badge(SidebarWindow& s, const char* label) {
  for (int row = 0; row < 20; ++row) {
    QQuickItem* item = named(s.item(("folder_row_" + std::to_string(row)).c_str()), "folder_item");
    if (item && item->property("label").toString() == QString::fromUtf8(label)) return item->property("count").toInt();
  }
  return -1;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(SidebarUnreadLarge, TheUnreadFigureOf100000UnseenMessagesIsTheServersCountBeforeAndAfterARefresh) {
  const auto began = Clock::now();
  std::string why;
  auto server = DovecotServer::start(why, write_maildir, false, {}, false, /*sole_writer=*/true);
  ASSERT_TRUE(server) << why;
  EnvGuard env;
  env.set("SSL_CERT_FILE", server->cert_file().string());
  const auto expected = server_unread_conversations(*server);
  ASSERT_GT(expected, 0u) << "the server's headers were not read";
  std::fprintf(stderr, "%d unseen messages written and indexed, %zu unread conversations on the server (%.1f s)\n",
               kMessages, expected, seconds_since(began));

  SidebarWindow s;
  core::state::app_state(process_handle_with_fresh_state()).db->publish(s.db_ptr());
  core::records::Account a;
  a.id = "acc-alice";
  a.email = DovecotServer::user;
  a.imapHost = "localhost";
  a.imapPort = server->imaps_port();
  a.imapSecurity = core::records::Security::Ssl;
  ASSERT_TRUE(core::storage::account_insert(s.db(), a));
  ASSERT_TRUE(core::keyring::secret_keep_in_memory(a.id, DovecotServer::password));

  // The first start: nothing cached. Every figure the inbox shows on the
  // way is noted.
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  s.window().set_language(1);
  const auto first = Clock::now();
  // Every figure the inbox shows, with when it came, until the expected
  // one or until the first refresh has long settled on another.
  std::vector<std::pair<int, double>> shown;
  const auto note = [&](int badge, Clock::time_point since) {
    if (shown.empty() || shown.back().first != badge) shown.emplace_back(badge, seconds_since(since));
  };
  test::shell::wait_until(
      [&] {
        note(folder_badge(s, "Inbox"), first);
        return shown.back().first == static_cast<int>(expected) ||
               (shown.back().first > 0 && seconds_since(first) - shown.back().second > 60);
      },
      900000);
  const auto seen = [&] {
    std::string out;
    for (const auto& [b, t] : shown) out += (out.empty() ? "" : ", ") + std::to_string(b) + " at " + std::to_string(t) + " s";
    return out;
  };
  std::fprintf(stderr, "first start: the inbox showed %s\n", seen().c_str());
  EXPECT_EQ(shown.back().first, static_cast<int>(expected)) << "after the first refresh: " << seen();
  for (const auto& [b, t] : shown)
    EXPECT_TRUE(b <= 0 || b == static_cast<int>(expected)) << "a figure other than the conversations: " << seen();

  // The next start: the figure read from the cache before any refresh,
  // then after one.
  const auto alice_row = [&] {
    auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(s.window().globals().accounts().get_accounts());
    if (rows)
      for (const auto& r : rows->rows())
        if (r.id == QStringLiteral("acc-alice")) return r.unread;
    return -1;
  };
  loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  s.show(std::move(*loaded));
  const int before = alice_row();
  const auto again = Clock::now();
  app::sidebar::refresh_account_folders(a.id);
  s.settle(300);
  shown.clear();
  test::shell::wait_until(
      [&] {
        note(alice_row(), again);
        return false;
      },
      60000);
  std::fprintf(stderr, "next start: %d before the refresh, then %s; the whole test %.1f s\n", before, seen().c_str(),
               seconds_since(began));
  EXPECT_EQ(before, static_cast<int>(expected)) << "before the refresh";
  for (const auto& [b, t] : shown) EXPECT_EQ(b, static_cast<int>(expected)) << "during or after the refresh: " << seen();
  app::sidebar::apply_folder_list(s.window(), "acc-alice", {}, app::sidebar::UnreadAdjustment{});
}

}  // namespace
}  // namespace kelv::test::sidebar
