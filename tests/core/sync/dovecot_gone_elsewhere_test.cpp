// What another client removed leaves the cache at the regular pass, whatever
// the server offers: messages expunged far below a folder's first page and
// a message moved away to another folder are gone from the cache once that
// page is refreshed, with QRESYNC (VANISHED), with CONDSTORE alone and with
// neither (the folder's UIDs compared), and the folder's counts read as the
// server's; a folder deleted elsewhere loses its rows at the next folder
// list, and one renamed keeps them under its new name.
#include <filesystem>
#include <fstream>

#include "core/commands/mailbox/gone_folders.h"
#include "core/commands/mailbox/hidden_unseen.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/folders.h"
#include "core/storage/db/sqlite.h"
#include "core/sync/truth_fixture.h"

namespace kelv::core::sync {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Dovecot's own list without QRESYNC: CONDSTORE tells the flags changed,
// not the messages expunged.
constexpr const char* kCondstoreOnly =
    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND "
    "UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 CONDSTORE ESEARCH SEARCHRES WITHIN LIST-STATUS "
    "MOVE LITERAL+ SPECIAL-USE\n";
// Without CONDSTORE, QRESYNC and ESEARCH: the folder's UIDs come as one
// plain SEARCH answer.
constexpr const char* kPlainSearch =
    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND "
    "UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 LIST-STATUS MOVE LITERAL+ SPECIAL-USE\n";

struct Server {
  const char* name;
  const char* config;
  bool vanished;  // the server reports expunges (QRESYNC)
  friend void PrintTo(const Server& s, std::ostream* os) { *os << s.name; }
};
const Server kServers[] = {
    {"Qresync", "", true},
    {"CondstoreOnly", kCondstoreOnly, false},
    {"Neither", kNoCondstore, false},
    {"NeitherNorEsearch", kPlainSearch, false},
};

// `count` small messages written into folder `name` before the server
// starts, one in `unread_every` unread (the first among them), the others
// read.
void prefill_folder(const fs::path& maildir, const std::string& name, int count, int unread_every) {
  const fs::path dir = maildir / ("." + name);
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / sub);
  std::ofstream(dir / "maildirfolder").flush();
  for (int n = 1; n <= count; ++n) {
    const bool unread = (n - 1) % unread_every == 0;
    const std::string file = "1700000000.M" + std::to_string(n) + "P1." + name + (unread ? ":2," : ":2,S");
    std::ofstream out(dir / "cur" / file, std::ios::binary);
    out << message(name + std::to_string(n));
  }
}

class GoneElsewhere : public DovecotTruth, public ::testing::WithParamInterface<Server> {
 protected:
  // Page 0 of `folder` refreshed as the list does it, through `proxy`.
  void refresh_first_page(const std::string& folder, const test::ScriptPeer& proxy) {
    RefreshOptions opts;
    opts.target = via(proxy);
    opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    auto rows =
        shim::block_on([&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, folder, 0, opts); });
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_TRUE(*rows) << (*rows).error().text();
  }
  static std::map<std::uint32_t, Row> without_bodies(std::map<std::uint32_t, Row> rows) {
    for (auto& [uid, row] : rows) row.body = false;
    return rows;
  }
  // (unread, total) of the folder as the cache counts them.
  std::pair<std::uint32_t, std::uint32_t> cached_counts(const std::string& folder) {
    auto counts = storage::folder_counts_list(*db_, account_.id);
    EXPECT_TRUE(counts);
    if (counts)
      for (const auto& c : *counts)
        if (c.folder == folder) return {c.unread, c.total};
    return {0, 0};
  }
  // The same as the server's STATUS gives them.
  std::pair<std::uint32_t, std::uint32_t> server_counts(const std::string& folder) {
    std::pair<std::uint32_t, std::uint32_t> out{999, 999};
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      auto st = co_await c.status(folder, "(MESSAGES UNSEEN)", 5s);
      EXPECT_TRUE(st);
      if (!st) co_return;
      for (const auto& [name, value] : st->items) {
        if (name == "UNSEEN") out.first = static_cast<std::uint32_t>(value);
        if (name == "MESSAGES") out.second = static_cast<std::uint32_t>(value);
      }
    });
    return out;
  }
};

INSTANTIATE_TEST_SUITE_P(Servers, GoneElsewhere, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.name); });

// 1,000 of 1,200 cached messages expunged elsewhere, all below the first
// page (the newest 50): gone from the cache after that page's refresh,
// with the folder's unread and total figures the server's. With QRESYNC the
// refresh learns them from VANISHED and lists no UIDs, now or on the next
// refresh; otherwise it compares the folder's UIDs once.
TEST_P(GoneElsewhere, MessagesExpungedBelowTheFirstPageLeaveTheCacheAtItsRefresh) {
  const Server& server = GetParam();
  start(server.config, [](const fs::path& maildir) { prefill_folder(maildir, "Work", 1200, 10); });
  download();
  ASSERT_EQ(cached("Work").size(), 1200u);
  run_commands({"UID STORE 1:1000 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 1:1000"}, "Work");
  const auto figures = server_counts("Work");
  ASSERT_EQ(figures.second, 200u);
  ASSERT_NE(cached_counts("Work"), figures);

  auto proxy = fault_proxy();
  refresh_first_page("Work", *proxy);
  EXPECT_EQ(cached("Work"), on_server("Work"));
  EXPECT_EQ(cached_counts("Work"), figures) << "unread and total as the server counts them";
  EXPECT_EQ(proxy_log_count("VANISHED"), server.vanished ? 1u : 0u);
  EXPECT_EQ(proxy_log_count("UID SEARCH"), server.vanished ? 0u : 1u);

  refresh_first_page("Work", *proxy);
  EXPECT_EQ(cached("Work"), on_server("Work"));
  if (server.vanished) {
    EXPECT_EQ(proxy_log_count("UID SEARCH"), 0u) << "nothing expunged since: no UIDs listed";
  }
}

// Another client moves a cached message from below the first page to
// another folder: its row leaves the source at the source's refresh, and
// the target's refresh shows it there once.
TEST_P(GoneElsewhere, AMessageMovedAwayLeavesItsFolderAndShowsOnceInTheOther) {
  const Server& server = GetParam();
  start(server.config, [](const fs::path& maildir) {
    prefill_folder(maildir, "Work", 80, 4);
    prefill_folder(maildir, "Archive", 1, 1);
  });
  download();
  const auto before = cached("Work");
  ASSERT_EQ(before.size(), 80u);
  ASSERT_TRUE(before.contains(5));
  const std::string moving = before.at(5).message_id;
  run_commands({"UID MOVE 5 \"Archive\""}, "Work");

  auto proxy = fault_proxy();
  refresh_first_page("Work", *proxy);
  const auto work = cached("Work");
  EXPECT_EQ(work, on_server("Work"));
  EXPECT_FALSE(work.contains(5));
  EXPECT_EQ(cached_counts("Work"), server_counts("Work"));
  refresh_first_page("Archive", *proxy);
  // The moved message's body comes later, from the refresh's prefetch.
  const auto archive = without_bodies(cached("Archive"));
  EXPECT_EQ(archive, without_bodies(on_server("Archive")));
  std::size_t moved = 0;
  for (const auto& [uid, row] : archive) moved += row.message_id == moving;
  EXPECT_EQ(moved, 1u);
}

// Folders changed elsewhere, followed at the folder list.
class FoldersGoneElsewhere : public DovecotTruth {
 protected:
  void SetUp() override {
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    keyring::session_passwords_clear();
  }
  void TearDown() override {
    keyring::set_keyring_backend(nullptr);
    keyring::session_passwords_clear();
  }
  std::int64_t search_rows(const std::string& folder) {
    auto g = db_->lock();
    auto st = g->prepare("SELECT COUNT(*) FROM emails_search_meta WHERE substr(cache_id, 1, length(?1)) = ?1");
    EXPECT_TRUE(st);
    if (!st) return -1;
    EXPECT_TRUE(st->bind_all(account_.id + ":" + folder + ":"));
    EXPECT_TRUE(st->step().value_or(false));
    return st->int64(0).value_or(-1);
  }
  // follow_gone_folders on a session of its own, given the folder list.
  commands::mailbox::GoneFolders follow(const std::vector<records::Folder>& listed) {
    commands::mailbox::GoneFolders out{99, 99};
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      auto r = co_await commands::mailbox::follow_gone_folders(c, *db_, account_.id, listed, 5s);
      EXPECT_TRUE(r) << r.error().text();
      if (r) out = *r;
    });
    return out;
  }
  std::vector<records::Folder> server_list() {
    std::vector<records::Folder> out;
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      auto r = co_await mail::imap::list_folders_on(c);
      EXPECT_TRUE(r);
      if (r) out = *r;
    });
    return out;
  }
};

// Deleted elsewhere with its 102 messages: the account's next folder list
// drops its rows and their search rows; a folder renamed meanwhile keeps
// its rows, bodies included, under its new name.
TEST_F(FoldersGoneElsewhere, ADeletedFolderLosesItsRowsAtTheNextFolderList) {
  start({}, [](const fs::path& maildir) {
    prefill_folder(maildir, "Doomed", 102, 3);
    prefill_folder(maildir, "Old", 3, 2);
  });
  ASSERT_TRUE(keyring::secret_set(account_.id, DovecotServer::password));
  download();
  ASSERT_EQ(cached("Doomed").size(), 102u);
  ASSERT_GT(search_rows("Doomed"), 0);
  const auto old = cached("Old");
  ASSERT_EQ(old.size(), 3u);
  run_commands({"DELETE \"Doomed\"", "RENAME \"Old\" \"New\""});

  auto folders = shim::block_on([&]() { return commands::mailbox::hidden_unseen_counts(handle_, account_.id); });
  ASSERT_TRUE(folders);
  ASSERT_TRUE(*folders) << (*folders).error().text();
  EXPECT_TRUE(cached("Doomed").empty());
  EXPECT_EQ(search_rows("Doomed"), 0);
  EXPECT_EQ(cached("New"), old) << "same rows, same bodies, under the new name";
  EXPECT_TRUE(cached("Old").empty());
  const auto counts = storage::folder_counts_list(*db_, account_.id);
  ASSERT_TRUE(counts);
  for (const auto& c : *counts) EXPECT_NE(c.folder, "Doomed");
}

// A list that may be cut short changes nothing: one without INBOX, or one
// that lacks a folder the server still has.
TEST_F(FoldersGoneElsewhere, AListThatMayBeCutShortKeepsTheRows) {
  start({}, [](const fs::path& maildir) {
    prefill_folder(maildir, "Doomed", 4, 2);
    prefill_folder(maildir, "Kept", 2, 2);
  });
  download();
  ASSERT_EQ(cached("Doomed").size(), 4u);
  ASSERT_EQ(cached("Kept").size(), 2u);
  run_commands({"DELETE \"Doomed\""});
  auto listed = server_list();
  ASSERT_FALSE(listed.empty());

  std::vector<records::Folder> without_inbox, without_kept;
  for (const auto& f : listed) {
    if (f.name != "INBOX") without_inbox.push_back(f);
    if (f.name != "Kept") without_kept.push_back(f);
  }
  auto none = follow(without_inbox);
  EXPECT_EQ(none.dropped + none.renamed, 0u);
  EXPECT_EQ(cached("Doomed").size(), 4u) << "a list without INBOX proves nothing";

  auto one = follow(without_kept);
  EXPECT_EQ(one.dropped, 1u);
  EXPECT_EQ(one.renamed, 0u);
  EXPECT_TRUE(cached("Doomed").empty());
  EXPECT_EQ(cached("Kept").size(), 2u) << "still on the server under its own name";
}

}  // namespace
}  // namespace kelv::core::sync
