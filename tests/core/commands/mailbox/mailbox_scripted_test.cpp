// The cache kept beside the server, against scripted servers: the archive
// folder found or created once, the last UID announced, and the hidden
// unread counts under their time budgets.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/commands/mailbox/archive_folder.h"
#include "core/commands/mailbox/hidden_unseen.h"
#include "core/commands/mailbox/notified_uid.h"
#include "support/scripted_server.h"
#include "support/scripted_session.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/uncached_unseen.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "core/lang/ui_lang.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::mailbox {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::greeted;
using test::on_server;
using test::ScriptedServer;
using test::wait_out_limit;
using S = test::ScriptStep;
using records::FolderRole;

// A cache in a temporary folder holding the account "acc".
struct CacheWithAccount {
  // Members are built in this order and destroyed in reverse: the folder must exist before db
  // opens a file in it, and must outlive the open database.
  test::TempDir dir;
  Result<std::shared_ptr<storage::CacheDb>> db =
      storage::db_open(dir / "cache.sqlite", std::string(64, 'a'), {}, {});
  // Filled in after db because the initializer inserts the row through it. If the open failed, the
  // insert is skipped and the account is still returned, so each test has to check db before it
  // uses the cache.
  records::Account account = [this] {
    records::Account a;
    a.id = "acc";
    a.email = "me@example.org";
    if (db) {
      EXPECT_TRUE(storage::account_insert(**db, a));
    }
    return a;
  }();
};

// The order of attempts is the point. Each candidate name is tried with the USE clause and, when
// that is refused, once more without it, before the next name comes up. In the slash case that
// gives "Archives" with USE, "Archives" plain, then "INBOX/Archives" with USE, which succeeds and
// is subscribed. In the dot case the first candidate already sits under INBOX, like the listed
// Sent and Trash.
TEST(ArchiveFolder, CreatedInTheServersHierarchyOnce) {
  const std::string caps_special = "* CAPABILITY IMAP4rev1 CREATE-SPECIAL-USE\r\n{tag} OK\r\n";
  struct Case {
    const char* name;
    std::string list;
    std::vector<S> creates;
    // No value means that no folder could be made; the test body then runs the second call and
    // looks for the recorded failure.
    std::optional<std::string> folder;
  } cases[] = {
      {"dot hierarchy under the inbox",
       "* LIST () \".\" INBOX\r\n* LIST () \".\" INBOX.Sent\r\n* LIST () \".\" INBOX.Trash\r\n",
       {S::expect("CREATE \"INBOX.Archives\" (USE (\\Archive))"), S::send("{tag} NO [USEATTR] not supported\r\n"),
        S::expect("CREATE \"INBOX.Archives\""), S::send("{tag} OK\r\n"), S::expect("SUBSCRIBE \"INBOX.Archives\""),
        S::send("{tag} OK\r\n")},
       "INBOX.Archives"},
      {"slash hierarchy at the top",
       "* LIST () \"/\" INBOX\r\n* LIST () \"/\" Sent\r\n* LIST () \"/\" Trash\r\n",
       {S::expect("CREATE \"Archives\" (USE (\\Archive))"), S::send("{tag} NO no\r\n"),
        S::expect("CREATE \"Archives\""), S::send("{tag} NO [CANNOT] no\r\n"),
        S::expect("CREATE \"INBOX/Archives\" (USE (\\Archive))"), S::send("{tag} OK\r\n"), S::expect("SUBSCRIBE"),
        S::send("{tag} OK\r\n")},
       "INBOX/Archives"},
      // Made since the listing (by a second archiving at the same moment):
      // that folder is the archive, no second one is made beside it.
      {"a folder that appeared since the listing",
       "* LIST () \"/\" INBOX\r\n* LIST () \"/\" Sent\r\n* LIST () \"/\" Trash\r\n",
       {S::expect("CREATE \"Archives\" (USE (\\Archive))"), S::send("{tag} NO [ALREADYEXISTS] Mailbox exists\r\n"),
        S::expect("SUBSCRIBE \"Archives\""), S::send("{tag} OK\r\n")},
       "Archives"},
      // One the listing gave as unusable is no archive, whatever CREATE says.
      {"a listed unusable folder of that name",
       "* LIST () \"/\" INBOX\r\n* LIST (\\Noselect) \"/\" Archives\r\n* LIST () \"/\" Sent\r\n",
       {S::expect("CREATE \"Archives\" (USE (\\Archive))"), S::send("{tag} NO [ALREADYEXISTS] exists\r\n"),
        S::expect("CREATE \"Archives\""), S::send("{tag} NO [ALREADYEXISTS] exists\r\n"),
        S::expect("CREATE \"INBOX/Archives\" (USE (\\Archive))"), S::send("{tag} OK\r\n"), S::expect("SUBSCRIBE"),
        S::send("{tag} OK\r\n")},
       "INBOX/Archives"},
      {"every candidate refused",
       "* LIST () \"/\" INBOX\r\n",
       {S::expect("CREATE \"Archives\" (USE"), S::send("{tag} NO no\r\n"), S::expect("CREATE \"Archives\""),
        S::send("{tag} NO no\r\n"), S::expect("CREATE \"INBOX/Archives\" (USE"), S::send("{tag} NO no\r\n"),
        S::expect("CREATE \"INBOX/Archives\""), S::send("{tag} NO no\r\n"),
        // The next call lists again but creates nothing within the day.
        S::expect("LIST"), S::send("* LIST () \"/\" INBOX\r\n{tag} OK\r\n"), S::expect("CAPABILITY"),
        S::send("* CAPABILITY IMAP4rev1 CREATE-SPECIAL-USE\r\n{tag} OK\r\n"), S::expect("NOOP"),
        S::send("{tag} OK\r\n")},
       std::nullopt},
  };
  for (const auto& k : cases) {
    CacheWithAccount cache;
    ASSERT_TRUE(cache.db);
    auto& db = cache.db;
    const auto& account = cache.account;
    // Each call to ensure_archive_folder opens with these two exchanges. The refused case
    // therefore carries a second LIST and CAPABILITY inside its own creates, for the repeated
    // call.
    std::vector<S> script{S::expect("LIST"), S::send(k.list + "{tag} OK\r\n"), S::expect("CAPABILITY"),
                          S::send(caps_special)};
    script.insert(script.end(), k.creates.begin(), k.creates.end());
    ScriptedServer srv(greeted(script));
    auto got = on_server<std::optional<std::string>>(
        srv, [&](mail::imap::ImapClient& c) -> asio::awaitable<std::optional<std::string>> {
          auto r = co_await ensure_archive_folder(c, **db, account, false);
          // The closing NOOP matches the script's next step after CAPABILITY. Had the second call
          // sent a CREATE, the server would have received it where it expects NOOP, and failure()
          // would report it.
          if (!k.folder) {
            // A second, unforced call within the day sends no CREATE.
            auto again = co_await ensure_archive_folder(c, **db, account, false);
            EXPECT_FALSE(again);
            (void)co_await c.execute("NOOP", 2s);
          }
          co_return r;
        });
    EXPECT_EQ(got, k.folder) << k.name;
    EXPECT_EQ(srv.failure(), "") << k.name;
    // The cache started without a folder list, so the stored one holds the archive alone although
    // LIST named up to three folders. The display name is "Archives" even when the folder itself
    // is "INBOX.Archives" or "INBOX/Archives".
    if (k.folder) {
      EXPECT_EQ(archive_folder_get(**db, "acc"), k.folder) << "remembered";
      auto cached = storage::folders_cache_get(**db, "acc");
      ASSERT_TRUE(cached && *cached);
      ASSERT_EQ((*cached)->size(), 1u);
      EXPECT_EQ((*cached)->front().role, FolderRole::Archive);
      EXPECT_EQ((*cached)->front().displayName, "Archives");
    } else {
      // The failure is kept as a setting of the account, which is what lets a later call know
      // about the refusal without asking the server.
      auto failed = storage::kv_setting_get(**db, "archiveCreateFailed:acc");
      ASSERT_TRUE(failed && *failed);
    }
  }
}

// The day's pause after refused creations, and a CAPABILITY that fails:
// it lists nothing, whatever the session announced before.
TEST(ArchiveFolder, CreationAfterARefusalAndWithoutCapabilities) {
  // This test runs without a manual clock, so time goes on between this reading and the call. The
  // case at now - 86390 leaves ten seconds before the day of 86400 seconds is over; a smaller
  // margin could fail on a slow machine. The case at now - 86400 is already a full day old,
  // however late the call comes.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  const std::string inbox = "* LIST () \"/\" INBOX\r\n";
  const std::string plain_caps = "* CAPABILITY IMAP4rev1\r\n{tag} OK\r\n";
  const std::vector<S> create{S::expect("CREATE \"Archives\""), S::send("{tag} OK\r\n"),
                              S::expect("SUBSCRIBE \"Archives\""), S::send("{tag} OK\r\n")};
  // A plain CREATE refused is followed by the next name, never by the same
  // name again.
  const std::vector<S> plain_then_next{S::expect("CREATE \"Archives\""), S::send("{tag} NO no\r\n"),
                                       S::expect("CREATE \"INBOX/Archives\""), S::send("{tag} OK\r\n"),
                                       S::expect("SUBSCRIBE \"INBOX/Archives\""), S::send("{tag} OK\r\n")};
  const std::vector<S> none;
  struct Case {
    const char* name;
    std::string list;
    std::string caps;
    // Text of the setting exactly as stored, so that malformed values can be tried too. Text that
    // is no time counts as no refusal, and creation goes ahead. No value leaves the setting
    // unwritten.
    std::optional<std::string> refused_at;
    bool force;
    std::vector<S> creates;
    std::optional<std::string> want;
  } cases[] = {
      {"never refused", inbox, plain_caps, std::nullopt, false, create, "Archives"},
      {"refused just now", inbox, plain_caps, std::to_string(now), false, none, std::nullopt},
      {"refused just now, signed", inbox, plain_caps, "+" + std::to_string(now), false, none, std::nullopt},
      {"refused just under a day ago", inbox, plain_caps, std::to_string(now - 86390), false, none, std::nullopt},
      {"refused a day ago", inbox, plain_caps, std::to_string(now - 86400), false, create, "Archives"},
      {"refused just now, forced", inbox, plain_caps, std::to_string(now), true, create, "Archives"},
      {"two signs are no time", inbox, plain_caps, "+-" + std::to_string(now), false, create, "Archives"},
      {"not a number", inbox, plain_caps, "yesterday", false, create, "Archives"},
      // The refused CAPABILITY still names the Gmail extension and the USE
      // clause: neither counts, so the \All folder is not taken and the
      // creation is a plain one.
      {"failed CAPABILITY", inbox + "* LIST (\\All) \"/\" \"[Gmail]/All Mail\"\r\n",
       "* CAPABILITY IMAP4rev1 X-GM-EXT-1 CREATE-SPECIAL-USE\r\n{tag} NO busy\r\n", std::nullopt, false,
       plain_then_next, "INBOX/Archives"},
  };
  for (const auto& k : cases) {
    CacheWithAccount cache;
    ASSERT_TRUE(cache.db);
    auto& db = cache.db;
    if (k.refused_at) {
      ASSERT_TRUE(storage::kv_setting_set(**db, archive_failure_key("acc"), *k.refused_at));
    }
    std::vector<S> script{S::expect("LIST \"\" *"), S::send(k.list + "{tag} OK\r\n"), S::expect("CAPABILITY"),
                          S::send(k.caps)};
    // A refused CREATE with the USE clause is retried under the same name, as the previous test
    // shows. In the failed CAPABILITY case the second CREATE is expected for "INBOX/Archives", so
    // a first attempt with the clause would be followed by "Archives" again and break the script.
    script.insert(script.end(), k.creates.begin(), k.creates.end());
    // The NOOP gives every script a known end. Where creates is empty it comes straight after
    // CAPABILITY, so a CREATE sent during the pause shows up as a mismatch.
    script.insert(script.end(), {S::expect("NOOP"), S::send("{tag} OK\r\n")});
    ScriptedServer srv(greeted(script));
    auto got = on_server<std::optional<std::string>>(
        srv, [&](mail::imap::ImapClient& c) -> asio::awaitable<std::optional<std::string>> {
          auto r = co_await ensure_archive_folder(c, **db, cache.account, k.force);
          (void)co_await c.execute("NOOP", 2s);
          co_return r;
        });
    EXPECT_EQ(got, k.want) << k.name;
    EXPECT_EQ(srv.failure(), "") << k.name;
  }
}

// Without a readable CAPABILITY answer the move is a copy, a deletion
// mark and an expunge; a refused message is skipped and the next is moved.
// The cached folder list takes the archive role for the remembered folder;
// a list that cannot be read is left alone rather than replaced by one
// holding the archive folder only.
TEST(ArchiveFolder, RememberedInTheCachedList) {
  // Listed folders carry nonzero numbers so that a change to them is noticed: "Old" keeps its name
  // and its 1 and 2 when it becomes the archive, and only its display name and role change. A
  // folder that was not listed starts with zeros.
  records::Folder inbox{"INBOX", "Inbox", 3, 9, FolderRole::Inbox, true};
  records::Folder old{"Old", "Old", 1, 2, FolderRole::Other, true};
  const records::Folder added{"Archives", "Archives", 0, 0, FolderRole::Archive, true};
  struct Case {
    const char* name;
    // No value means that nothing was ever stored, which is not the same as an empty list; want
    // makes the same distinction.
    std::optional<std::vector<records::Folder>> cached;
    std::string folder;
    // When false, the folder name is still written to the settings and only the cached list is
    // left as it was.
    bool mark;
    std::optional<std::vector<records::Folder>> want;
  } cases[] = {
      {"no list yet: that folder alone", std::nullopt, "Archives", true, std::vector{added}},
      {"absent folder appended", std::vector{inbox}, "Archives", true, std::vector{inbox, added}},
      {"listed folder takes the role", std::vector{inbox, old}, "Old", true,
       std::vector{inbox, records::Folder{"Old", "Archives", 1, 2, FolderRole::Archive, true}}},
      {"exact name only", std::vector{inbox, old}, "old", true,
       std::vector{inbox, old, records::Folder{"old", "Archives", 0, 0, FolderRole::Archive, true}}},
      {"unmarked: list untouched", std::vector{inbox}, "Archives", false, std::vector{inbox}},
  };
  for (const auto& k : cases) {
    CacheWithAccount c;
    ASSERT_TRUE(c.db);
    if (k.cached) {
      ASSERT_TRUE(storage::folders_cache_put(**c.db, "acc", *k.cached));
    }
    archive_folder_remember(**c.db, "acc", k.folder, k.mark);
    // A failed read is turned into an absent value here, so an error and a missing setting both
    // fail the comparison.
    EXPECT_EQ(storage::kv_setting_get(**c.db, "archiveFolder:acc").value_or(std::nullopt), k.folder) << k.name;
    auto after = storage::folders_cache_get(**c.db, "acc");
    ASSERT_TRUE(after) << k.name;
    EXPECT_EQ(*after, k.want) << k.name;
  }

  CacheWithAccount c;
  ASSERT_TRUE(c.db);
  ASSERT_TRUE(storage::folders_cache_put(**c.db, "acc", std::vector{inbox}));
  // A stored value of the wrong type: reading the list fails.
  ASSERT_TRUE((*c.db)->lock()->exec("UPDATE folders_cache SET json = X'5B5D'"));
  // A read that fails differs from a read that finds no list, which succeeds with an empty
  // optional. This check makes sure the failing kind is in place; otherwise the last expectation
  // would prove nothing.
  ASSERT_FALSE(storage::folders_cache_get(**c.db, "acc"));
  archive_folder_remember(**c.db, "acc", "Archives", true);
  // The setting does not depend on the list: the folder is remembered even though its role could
  // not be recorded there.
  EXPECT_EQ(storage::kv_setting_get(**c.db, "archiveFolder:acc").value_or(std::nullopt), "Archives");
  EXPECT_FALSE(storage::folders_cache_get(**c.db, "acc")) << "the unreadable list was replaced";
}

// The capability answer names MOVE but ends in NO, so it is not believed and each message takes
// the longer path. The copy has to succeed before anything is deleted: UID 7, whose copy is
// refused, gets neither STORE nor EXPUNGE and stays where it was. UID EXPUNGE 9 names its message,
// where a bare EXPUNGE would remove whatever else carries the \Deleted flag.
TEST(BlockedMove, RefusedCapabilityMeansNoMove) {
  ScriptedServer srv(greeted({
      S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1 MOVE UIDPLUS\r\n{tag} NO busy\r\n"),
      S::expect("UID COPY 7 \"Junk\""), S::send("{tag} NO [OVERQUOTA] full\r\n"),
      S::expect("UID COPY 9 \"Junk\""), S::send("{tag} OK\r\n"),
      S::expect("UID STORE 9 +FLAGS (\\Deleted)"), S::send("{tag} OK\r\n"),
      S::expect("UID EXPUNGE 9"), S::send("{tag} OK\r\n"),
  }));
  // Installed before the move starts, so that the warning about UID 7 is caught.
  test::LogCapture logs("kelvaran_core::mail::imap", spdlog::level::warn);
  auto moved = on_server<std::vector<std::uint32_t>>(
      srv, [&](mail::imap::ImapClient& c) { return mail::imap::move_blocked_uids(c, {7, 9}, "Junk"); });
  // The result lists only the messages that really moved. The refusal of UID 7 shows in its
  // absence and in the log, not as an error for the whole call.
  EXPECT_EQ(moved, (std::vector<std::uint32_t>{9}));
  EXPECT_EQ(srv.failure(), "");
  EXPECT_TRUE(logs.wait_for("expéditeur bloqué : déplacement de l'UID 7 impossible"));
}

TEST(NotifiedUid, MovesUpOnly) {
  test::TempDir dir;
  auto db = storage::db_open(dir / "cache.sqlite", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                             {}, {});
  ASSERT_TRUE(db);
  // Stored mark, UID announced, mark expected afterwards. With 10 stored, UID 7 changes nothing,
  // while 12 moves a mark of +10 up. Text that is no number, or one too large for 32 bits such as
  // 99999999999, counts as no mark, so even the low UIDs 3 and 4 replace it.
  const std::tuple<std::optional<std::string>, std::uint32_t, std::string> marks[] = {
      {std::nullopt, 10, "10"}, {"10", 7, "10"}, {"+10", 12, "12"}, {"junk", 3, "3"}, {"99999999999", 4, "4"},
  };
  for (const auto& [before, uid, after] : marks) {
    // All entries share one database and one key. The entry without a mark works only because it
    // comes first; further down it would find the value left by the entry before it.
    if (before) {
      ASSERT_TRUE(storage::kv_setting_set(**db, "notified_uid:acc", *before));
    }
    advance_notified_uid(**db, "acc", uid);
    EXPECT_EQ(*storage::kv_setting_get(**db, "notified_uid:acc"), after) << uid;
  }
}

TEST(HiddenUnread, BudgetsOnASilentServer) {
  // Budgets are measured on this clock, which moves only when the test advances it, so the 5 s
  // limit need not pass in real time.
  shim::ScopedManualClock clock;
  ScriptedServer srv(greeted({S::expect("EXAMINE \"INBOX\""), S::sleep(3s)}));
  CacheWithAccount cache;
  ASSERT_TRUE(cache.db);
  auto& db = cache.db;
  const auto& account = cache.account;
  auto remembered = [](std::uint32_t uid, bool hidden) {
    records::Uncached u;
    u.uid = uid;
    u.hidden = hidden;
    return u;
  };
  // INBOX starts with two hidden messages, 40 and 41, and an ordinary one, 42. As the scan brings
  // no news, its 12 unread become 12 - 2 = 10 from these records alone.
  ASSERT_TRUE(
      storage::uncached_unseen_save(**db, "acc",
                                    {{"INBOX", {remembered(40, true), remembered(41, true), remembered(42, false)}},
                                     {"Gone", {remembered(7, true)}}}));
  std::vector<records::Folder> folders(3);
  folders[0].name = "INBOX";
  folders[0].unread = 12;
  // Sent keeps its 4, and the script has no EXAMINE for it: INBOX is the one folder opened.
  folders[1].name = "Sent";
  folders[1].role = FolderRole::Sent;
  folders[1].unread = 4;
  folders[2].name = "Gone";
  folders[2].role = FolderRole::Other;
  auto port = srv.port();
  // The lambda is a coroutine, and its captured port lives in the closure rather than in the
  // coroutine's frame. The opener must therefore stay alive until the task using it has ended.
  SessionOpener open = [port]() -> asio::awaitable<Result<mail::imap::ImapClient>> {
    auto c = co_await test::plain_imap_client(port);
    co_return Result<mail::imap::ImapClient>(std::move(c));
  };
  // Spawned rather than run with block_on, because this thread has to stay free to move the manual
  // clock. Blocking here would wait for a budget that nobody lets expire.
  auto task = shim::spawn([&]() -> asio::awaitable<std::vector<records::Folder>> {
    return correct_hidden_unseen(*db, account, folders, open);
  });
  // The scan of INBOX waits on the silent server: its 5 s budget ends it.
  auto r = wait_out_limit(*clock, srv, 1, task, 5s);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].unread, 10u) << "the two remembered hidden ones are taken out, the ordinary one counts";
  EXPECT_EQ((*r)[1].unread, 4u);
  auto stored = storage::uncached_unseen_load(**db, "acc");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 1u) << "INBOX kept (still a candidate), Gone dropped";
  EXPECT_EQ(stored->count("INBOX"), 1u);

  // No session at all: nothing is stored this time.
  ASSERT_TRUE(storage::uncached_unseen_save(**db, "acc", {{"Gone", {remembered(7, true)}}}));
  SessionOpener refused = []() -> asio::awaitable<Result<mail::imap::ImapClient>> {
    co_return fail(CoreError::imap("refused"));
  };
  // The opener fails at once and no time has to pass, so blocking is fine here even though the
  // manual clock stands still.
  auto again = shim::block_on([&]() -> asio::awaitable<std::vector<records::Folder>> {
    return correct_hidden_unseen(*db, account, folders, refused);
  });
  ASSERT_TRUE(again);
  // The pass above dropped "Gone" once it had a session. Without one the stored records stay as
  // they are, so a server out of reach does not erase what is known.
  EXPECT_EQ(storage::uncached_unseen_load(**db, "acc")->count("Gone"), 1u);
}

// A scan cut by its budget keeps the headers it read, and the next pass
// fetches only the unread messages not read yet; the records follow the
// server's unread set, and a changed UIDVALIDITY reads everything again.
// INBOX holds two conversations: 1 with its replies 2 and 3, 4 with 5.
TEST(HiddenUnread, AScanCutByItsBudgetGoesOnWhereItStopped) {
  // Builds the answer for one message, with UIDs 1 to 5 as index into the headers; entry 0 is only
  // a filler. The number in braces must be the exact byte count of the block, blank line included:
  // UID 1 has 20 bytes of header and 2 for the blank line, so {22}. A wrong count would make the
  // client misread everything after it. Message 2 names its parent through In-Reply-To and 3
  // through References, so both links are exercised.
  const auto item = [](std::uint32_t uid) {
    static const char* const headers[] = {
        "", "Message-ID: <m1@x>\r\n", "Message-ID: <m2@x>\r\nIn-Reply-To: <m1@x>\r\n",
        "Message-ID: <m3@x>\r\nReferences: <m1@x>\r\n", "Message-ID: <m4@x>\r\n",
        "Message-ID: <m5@x>\r\nIn-Reply-To: <m4@x>\r\n"};
    const std::string block = std::string(headers[uid]) + "\r\n";
    return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
           " BODY[HEADER.FIELDS (MESSAGE-ID IN-REPLY-TO REFERENCES)] {" + std::to_string(block.size()) + "}\r\n" +
           block + ")\r\n";
  };
  // EXAMINE opens the folder read-only, so counting leaves the messages' state on the server
  // alone. The UIDVALIDITY comes with it, before the search, and tells whether stored UIDs still
  // mean the same messages.
  const auto opening = [](int validity, std::string search) {
    return std::vector<S>{S::expect("EXAMINE \"INBOX\""),
                          S::send("* OK [UIDVALIDITY " + std::to_string(validity) + "] ok\r\n{tag} OK\r\n"),
                          S::expect("UID SEARCH UNSEEN"), S::send("* SEARCH " + search + "\r\n{tag} OK\r\n")};
  };
  const auto closing = [] { return std::vector<S>{S::expect("LOGOUT"), S::send("* BYE\r\n{tag} OK\r\n")}; };
  CacheWithAccount cache;
  ASSERT_TRUE(cache.db);
  auto& db = cache.db;
  std::vector<records::Folder> folders(1);
  folders[0].name = "INBOX";
  folders[0].role = FolderRole::Inbox;
  folders[0].unread = 5;
  const auto opener = [](ScriptedServer& srv) {
    return SessionOpener([port = srv.port()]() -> asio::awaitable<Result<mail::imap::ImapClient>> {
      auto c = co_await test::plain_imap_client(port);
      co_return Result<mail::imap::ImapClient>(std::move(c));
    });
  };
  // A failed read or a missing folder gives an empty list, which none of the expectations below
  // accept.
  const auto stored_uids = [&] {
    std::vector<std::uint32_t> out;
    auto stored = storage::uncached_unseen_load(**db, "acc");
    if (stored && stored->contains("INBOX"))
      for (const auto& e : stored->at("INBOX")) out.push_back(e.uid);
    return out;
  };
  // The expected values equal the headers read less the conversations they form: 3 - 1 = 2 after
  // the cut scan, 4 - 2 = 2 after the second pass. Zero stands for a failed read or no entry.
  const auto joined = [&] {
    auto n = storage::unread_threads_by_folder(**db, "acc");
    return n && n->contains("INBOX") ? n->at("INBOX") : 0u;
  };
  // A whole pass: the folder opened under `validity` with `unseen`
  // unread, the fetch of `fetched` answered with `answers`.
  const auto whole_pass = [&](int validity, const char* unseen, const std::string& fetched, const std::string& answers) {
    auto script = opening(validity, unseen);
    // The space ends the UID set, so that "4:5" cannot also match a longer set that begins the
    // same way.
    script.push_back(S::expect("UID FETCH " + fetched + " "));
    script.push_back(S::send(answers + "{tag} OK\r\n"));
    for (auto& step : closing()) script.push_back(step);
    ScriptedServer srv(greeted(script));
    auto open = opener(srv);
    // ASSERT_TRUE returns from this lambda only, not from the test; the checks after each call
    // still run when a pass fails.
    ASSERT_TRUE(shim::block_on([&]() -> asio::awaitable<std::vector<records::Folder>> {
      return correct_hidden_unseen(*db, cache.account, folders, open);
    }));
    // An empty failure means that exactly the expected set was fetched and that the session ended
    // with LOGOUT.
    EXPECT_EQ(srv.failure(), "");
  };

  {
    // Three of five answered, then silence until the budget ends the scan.
    shim::ScopedManualClock clock;
    auto script = opening(5, "1 2 3 4 5");
    script.push_back(S::expect("UID FETCH 1:5 "));
    // No tagged OK follows the three items, so the FETCH stays unfinished and the scan can end
    // only through its budget.
    script.push_back(S::send(item(1) + item(2) + item(3)));
    script.push_back(S::sleep(3s));
    ScriptedServer srv(greeted(script));
    auto open = opener(srv);
    auto task = shim::spawn([&]() -> asio::awaitable<std::vector<records::Folder>> {
      return correct_hidden_unseen(*db, cache.account, folders, open);
    });
    // The three answers reach the client well before the clock moves.
    while (srv.received().size() < 3) std::this_thread::sleep_for(5ms);
    // received() counts the commands that reached the server, which says nothing about answers
    // already read by the client. This pause is in real time; moving the clock too soon could cut
    // the scan with fewer than three headers kept.
    std::this_thread::sleep_for(300ms);
    // The 3 matches the commands of this script, EXAMINE, UID SEARCH and UID FETCH; the silent
    // server above has only its EXAMINE and passes 1.
    ASSERT_TRUE(wait_out_limit(*clock, srv, 3, task, 5s));
  }
  EXPECT_EQ(stored_uids(), (std::vector<std::uint32_t>{1, 2, 3})) << "what the cut scan read is kept";
  EXPECT_EQ(joined(), 2u) << "1, 2 and 3 are one conversation; 4 and 5 unread, not read yet";

  // 2 was read elsewhere meanwhile: only 4 and 5 are fetched.
  whole_pass(5, "1 3 4 5", "4:5", item(4) + item(5));
  // 1 and 3 were not in this pass's answers, so they can only come from the records of the cut
  // scan. 2 is gone because the search no longer lists it.
  EXPECT_EQ(stored_uids(), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(joined(), 2u) << "1 with 3, 4 with 5";

  // Another UIDVALIDITY: the UIDs name other messages, all read again.
  whole_pass(6, "1 2", "1:2", item(1) + item(2));
  // UID 1 was already stored under the old value, yet the fetch asked for 1:2 and not for 2 alone,
  // so the old record was not reused. 3, 4 and 5 went with it.
  EXPECT_EQ(stored_uids(), (std::vector<std::uint32_t>{1, 2})) << "only the answers under the new UIDVALIDITY";
}

// The log is written in French whatever the interface language: a session
// that does not open within its budget is logged with "délai dépassé".
TEST(HiddenUnread, ASessionThatDoesNotOpenIsLoggedInFrench) {
  shim::ScopedManualClock clock;
  CacheWithAccount cache;
  ASSERT_TRUE(cache.db);
  std::vector<records::Folder> folders(1);
  folders[0].name = "INBOX";
  folders[0].unread = 3;
  test::LogCapture log("kelvaran_core::mail::imap", spdlog::level::warn);
  const auto lang = lang::ui_lang();
  // The language is shared by the whole process. It is put back right after the task ends and
  // before the first ASSERT that follows, since a failing ASSERT would leave the test early and
  // pass the changed language on to later tests.
  lang::set_ui_lang(1);
  SessionOpener hanging = []() -> asio::awaitable<Result<mail::imap::ImapClient>> {
    // An hour on the manual clock, of which only ten seconds will pass: the opener never answers
    // by itself, and the time limit has to end the wait.
    co_await shim::clock().sleep_for(std::chrono::hours(1));
    co_return fail(CoreError::imap("late"));
  };
  auto task = shim::spawn([&]() -> asio::awaitable<std::vector<records::Folder>> {
    return correct_hidden_unseen(*cache.db, cache.account, folders, hanging);
  });
  // Waits until two timers are pending, the opener's sleep and the limit around it. If the clock
  // moved before the limit was set, the limit would start from the later time and might not
  // expire. The loop gives up after 2000 rounds of 5 ms, about 10 s.
  for (int i = 0; i < 2000 && clock->pending() < 2; ++i) std::this_thread::sleep_for(5ms);
  clock->advance(10s);
  auto r = task.wait();
  lang::set_ui_lang(lang);
  ASSERT_TRUE(r);
  const auto lines = log.lines();
  // The whole line is compared, level and account id included, so any change to the wording of the
  // log has to be made here as well.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "warning non-lus masqués non vérifiés pour acc : délai dépassé"),
            lines.end())
      << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace kelv::core::commands::mailbox
