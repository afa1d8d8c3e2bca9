// The mail commands on a real encrypted cache without any server: choosing
// an attachment, pages, folder lists, search bounds, and the local paths of
// POP3 accounts (flags, moves, opening) with the events they send.
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <map>
#include <regex>
#include <thread>

#include "core/commands/messages/action_queue.h"
#include "core/commands/messages/attachment_content.h"
#include "core/commands/messages/cache_upkeep.h"
#include "core/commands/messages/similar_messages.h"
#include "core/commands/messages/draft_check.h"
#include "core/commands/messages/reply_drafts.h"
#include "core/commands/messages/server_drafts.h"
#include "core/keyring/keyring.h"
#include "core/storage/features/reply_drafts.h"
#include "support/scripted_server.h"
#include "shim/clock.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/message_open.h"
#include "core/mail/imap/detail.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/uncached_unseen.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/commands/run_command.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::messages {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using S = test::ScriptStep;

using test::run;

// The attachments differ in name alone, so the choice among them can rest on nothing but name and
// position.
records::Attachment named(std::string name) {
  records::Attachment a;
  a.name = std::move(name);
  a.contentBase64 = "eA==";
  return a;
}

TEST(PickAttachment, IndexIsAHintWhenANameIsGiven) {
  // "c.png" stands at 2 and at 3, so a name alone cannot always decide and the index has to break
  // the tie.
  const std::vector<records::Attachment> list{named("a.pdf"), named("b.txt"), named("c.png"), named("c.png")};
  struct Case {
    const char* what;
    std::size_t index;
    std::optional<std::string> name;
    int expected;  // index into list, -1 none
  };
  // With index 1 and "a.pdf", list[1] is b.txt, so the name is searched for and found at 0. With
  // index 3 and "c.png" the hint fits and 3 is kept; with index 0 it does not, and the search
  // stops at the first match, 2.
  const Case cases[] = {
      {"index and matching name", 1, "b.txt", 1},
      {"name found elsewhere", 1, "a.pdf", 0},
      {"same name twice, wrong index: the first", 0, "c.png", 2},
      {"same name twice, right index", 3, "c.png", 3},
      {"index only", 2, std::nullopt, 2},
      {"index outside, no name", 5, std::nullopt, -1},
      {"index outside, name present", 9, "b.txt", 1},
      {"name nowhere", 0, "z.zip", -1},
      {"name differs by case", 1, "B.TXT", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* got = pick_attachment(list, c.index, c.name);
    // Compares addresses, not contents: the two "c.png" entries are equal in every field, and only
    // the pointer tells which one was picked.
    if (c.expected < 0) EXPECT_EQ(got, nullptr);
    else EXPECT_EQ(got, &list[static_cast<std::size_t>(c.expected)]);
  }
  EXPECT_EQ(pick_attachment({}, 0, std::nullopt), nullptr);
  EXPECT_EQ(pick_attachment({}, 0, "a.pdf"), nullptr);
}

TEST(ServerFlag, OnlySeenMapsToSeen) {
  EXPECT_EQ(server_flag_of_column("seen"), "\\Seen");
  EXPECT_EQ(server_flag_of_column("flagged"), "\\Flagged");
  // The match is exact. "Seen" with a capital is not the column "seen" and falls to \Flagged like
  // any other name.
  EXPECT_EQ(server_flag_of_column("Seen"), "\\Flagged");
}

// Has no mail server of its own. Tests that need one put a socket of their own on a local port and
// give that port to add_account.
class LocalCommands : public ::testing::Test {
 protected:
  // The keyring backend and the published database must stand before the tests add accounts and
  // run commands. No account is added here, because the tests differ in protocol and port.
  void SetUp() override {
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    app().db->publish(db_);
  }
  // Language, backend and session passwords belong to the process and not to the fixture, so they
  // are reset for the test that follows.
  void TearDown() override {
    lang::set_ui_lang(0);
    keyring::set_keyring_backend(nullptr);
    keyring::session_passwords_clear();
  }
  state::AppState& app() { return handle_.state<state::AppState>(); }

  void add_account(const std::string& id, records::IncomingProtocol protocol, std::uint16_t port = 993) {
    records::Account a;
    a.id = id;
    a.email = id + "@example.test";
    a.imapHost = "127.0.0.1";
    a.imapPort = port;
    a.protocol = protocol;
    ASSERT_TRUE(storage::account_insert(*db_, a));
    ASSERT_TRUE(keyring::secret_set(id, "secret"));
  }
  std::uint32_t store_local(const std::string& subject) {
    const std::string raw = "From: Bob <bob@example.org>\r\nTo: pop@example.test\r\nSubject: " + subject +
                            "\r\nMessage-ID: <" + subject + "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 "
                            "+0200\r\n\r\nhello\r\n";
    // UID 0 is a placeholder, since the local store numbers the message itself and returns the
    // UID.
    auto parsed = core::mail::imap::parse_email_detail(0, "INBOX", raw, false, false);
    EXPECT_TRUE(parsed);
    auto uid = storage::local_message_store(
        *db_, "pop", "INBOX",
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), *parsed);
    EXPECT_TRUE(uid) << (uid ? "" : uid.error().text());
    // 0 stands for a failed store.
    return uid ? *uid : 0;
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> out;
    // Name and payload are joined with a space, so one comparison checks both as well as their
    // order.
    for (const auto& [name, payload] : sink_->events) out.push_back(name + " " + payload);
    return out;
  }

  // The UIDs of a cached page of acc's INBOX, as the list reads it.
  std::vector<std::uint32_t> page_uids(std::optional<std::uint32_t> n) {
    auto r = run([&] { return list_cached_emails(app(), "acc", "INBOX", n); });
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    std::vector<std::uint32_t> uids;
    if (r)
      for (const auto& i : *r) uids.push_back(i.uid);
    return uids;
  }

  // The directory is declared first and so destroyed last, after the handle and the database
  // pointer that use the file in it.
  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
};

TEST_F(LocalCommands, PagesOfFiftyNewestFirst) {
  add_account("acc", records::IncomingProtocol::Imap);
  for (std::uint32_t uid = 1; uid <= 120; ++uid) {
    records::MailListItem item;
    item.uid = uid;
    item.folder = "INBOX";
    item.subject = "n" + std::to_string(uid);
    // The date rises with the UID, so newest first means from 120 down to 1.
    item.receivedAt = 1'700'000'000 + uid;
    ASSERT_TRUE(storage::envelopes_upsert(*db_, "acc", "INBOX", item));
  }
  auto page = [&](std::optional<std::uint32_t> n) { return page_uids(n); };
  const auto first = page(std::nullopt);
  // 120 rows make pages 120 to 71, 70 to 21 and 20 to 1. The page number counts from zero, so page
  // 2 is the third and holds the last 20.
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first.front(), 120u);
  EXPECT_EQ(page(0), first);
  const auto third = page(2);
  ASSERT_EQ(third.size(), 20u);
  EXPECT_EQ(third.front(), 20u);
  EXPECT_EQ(third.back(), 1u);
  // 4,294,967,295 pages of 50 rows do not fit in 32 bits. An offset that wrapped round would show
  // rows again instead of none.
  EXPECT_TRUE(page(UINT32_MAX).empty()) << "an offset past any page is an empty page";
}

// The list reads its pages in turn; between two of them mail arrives or
// goes. Each next page continues after the last row the one before showed:
// no row shown twice, none passed by, whatever moved above it, where an
// offset counted from the top repeats a row for each arrival and passes
// one by for each deletion. A page read out of turn is counted from the
// top, as it always was.
TEST_F(LocalCommands, NextPagesContinueAfterTheLastRowShown) {
  add_account("acc", records::IncomingProtocol::Imap);
  // Dates in runs of ten equal values, so that ties straddle the borders.
  auto date_of = [](std::uint32_t uid) { return std::int64_t{1'700'000'000} + uid / 10; };
  auto store = [&](std::uint32_t uid, std::int64_t at) {
    records::MailListItem item;
    item.uid = uid;
    item.folder = "INBOX";
    item.subject = "same";
    item.receivedAt = at;
    ASSERT_TRUE(storage::envelopes_upsert(*db_, "acc", "INBOX", item));
  };
  auto page = [&](std::uint32_t n) { return page_uids(n); };
  // The folder's rows in the list's order, as this test orders them.
  auto in_order = [&](std::map<std::uint32_t, std::int64_t> rows) {
    // Sorts by date and then by UID, both falling, by sorting the pairs through reverse iterators.
    // Among equal dates the higher UID comes first, which is the order the list must have as well.
    std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
    for (auto [uid, at] : rows) keyed.emplace_back(at, uid);
    std::sort(keyed.rbegin(), keyed.rend());
    std::vector<std::uint32_t> out;
    for (auto [at, uid] : keyed) out.push_back(uid);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::int64_t>> arrive;  // (uid, date)
    std::vector<std::uint32_t> deleted;
  };
  // The border is UID 131. A new 1004 with the same date ranks above it and must not appear on
  // later pages; 1005, dated like UID 20, ranks below and must. Deleting 131 itself shows that the
  // list goes on from the place and not from the row.
  const Case cases[] = {
      {"nothing changes", {}, {}},
      {"three arrive at the top", {{1001, 1'800'000'000}, {1002, 1'800'000'000}, {1003, 1'800'000'001}}, {}},
      {"one arrives tied with the border", {{1004, date_of(131)}}, {}},
      {"an old one arrives below", {{1005, date_of(20)}}, {}},
      {"two rows shown go", {}, {175, 160}},
      {"the last row shown goes", {}, {131}},
      {"a row not shown yet goes", {}, {40}},
      {"both", {{1006, 1'800'000'000}, {1007, date_of(60)}}, {170, 131, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block gives the lock back before `store` writes to the same database.
      auto g = db_->lock();
      ASSERT_TRUE(g->exec("DELETE FROM emails_cache"));
    }
    std::map<std::uint32_t, std::int64_t> rows;
    // `rows` mirrors the table: each change below is made in both, so the expected order can be
    // worked out without reading the cache.
    for (std::uint32_t uid = 1; uid <= 180; ++uid) store(uid, rows[uid] = date_of(uid));
    const auto first = page(0);
    const auto before = in_order(rows);
    ASSERT_EQ(first, std::vector<std::uint32_t>(before.begin(), before.begin() + 50));
    const std::uint32_t last_shown = first.back();
    // Taken before the changes, because 131 may be erased from `rows`, and reading it through []
    // afterwards would insert it with date 0.
    const std::pair<std::int64_t, std::uint32_t> border{rows[last_shown], last_shown};
    for (auto [uid, at] : c.arrive) store(uid, rows[uid] = at);
    for (auto uid : c.deleted) {
      ASSERT_TRUE(storage::messages_delete(*db_, "acc", "INBOX", uid));
      rows.erase(uid);
    }
    std::vector<std::uint32_t> next;
    // At most 131 rows are left below the border, 130 old ones and one arrival. Pages 1 to 3 hold
    // them, and page 4 must add nothing.
    for (std::uint32_t n = 1; n <= 4; ++n) {
      const auto got = page(n);
      next.insert(next.end(), got.begin(), got.end());
    }
    // What follows the last row shown, in the folder as it is now.
    std::vector<std::uint32_t> expected;
    // A smaller pair of date and UID means a later place in the list. With no changes this gives
    // UIDs 130 down to 1.
    for (auto uid : in_order(rows))
      if (std::pair{rows[uid], uid} < border) expected.push_back(uid);
    EXPECT_EQ(next, expected);
    for (auto uid : first) EXPECT_EQ(std::count(next.begin(), next.end(), uid), 0) << uid << " shown twice";
    // Looks at the original rows that still exist and were not on the first page. A count of 1
    // excludes both a gap and a repeat between later pages.
    for (std::uint32_t uid = 1; uid <= 180; ++uid)
      if (rows.contains(uid) && std::find(first.begin(), first.end(), uid) == first.end()) {
        EXPECT_EQ(std::count(next.begin(), next.end(), uid), 1) << uid << " passed by";
      }
  }

  // Out of turn, the page is the offset's: page 2 read after page 0, and
  // page 1 read after page 2.
  std::map<std::uint32_t, std::int64_t> rows;
  {
    auto g = db_->lock();
    ASSERT_TRUE(g->exec("DELETE FROM emails_cache"));
  }
  for (std::uint32_t uid = 1; uid <= 180; ++uid) store(uid, rows[uid] = date_of(uid));
  const auto order = in_order(rows);
  (void)page(0);
  // One arrival at the top moves every old row down by one place.
  store(1010, 1'800'000'000);
  // Offset 100 in the new order is index 99 in the old one, UID 81. Page 1 then starts at old
  // index 49, UID 131, which page 0 has shown already; a page read out of turn accepts that.
  EXPECT_EQ(page(2), std::vector<std::uint32_t>(order.begin() + 99, order.begin() + 149));
  EXPECT_EQ(page(1), std::vector<std::uint32_t>(order.begin() + 49, order.begin() + 99));
}

TEST_F(LocalCommands, FolderListsWithoutServer) {
  add_account("imap", records::IncomingProtocol::Imap);
  add_account("pop", records::IncomingProtocol::Pop3);
  // The result holds an optional list. For an IMAP account whose folders were never stored it is
  // empty, so a caller can tell "not known yet" from "no folders".
  auto never_listed = run([&] { return list_folders(app(), "imap"); });
  ASSERT_TRUE(never_listed);
  EXPECT_FALSE(*never_listed) << "none, not an empty list";

  lang::set_ui_lang(1);
  // A POP3 account has an inbox even with no mail stored. Its name stays "INBOX" for the commands,
  // while displayName follows the interface language.
  auto empty_pop = run([&] { return list_folders(app(), "pop"); });
  ASSERT_TRUE(empty_pop && *empty_pop);
  ASSERT_EQ((*empty_pop)->size(), 1u);
  EXPECT_EQ((*empty_pop)->front().name, "INBOX");
  EXPECT_EQ((*empty_pop)->front().displayName, "Inbox");
  EXPECT_EQ((*empty_pop)->front().total, 0u);

  auto unknown = run([&] { return list_folders(app(), "nobody"); });
  EXPECT_FALSE(unknown);
}

// The server counts a reaction or a receipt as unread mail; the list never
// shows one, so the sidebar's count leaves them out. Without that
// correction the stored list is still shown, never an error in its place.
TEST_F(LocalCommands, ImapUnreadCountsLeaveOutMessagesTheListHides) {
  add_account("acc", records::IncomingProtocol::Imap);
  records::Folder inbox;
  inbox.name = "INBOX";
  inbox.unread = 3;
  inbox.total = 10;
  records::Folder archive;
  archive.name = "Archive";
  archive.unread = 1;
  ASSERT_TRUE(storage::folders_cache_put(*db_, "acc", {inbox, archive}));
  // Written straight into the table to set kind and seen freely. r1 is an unread reaction, r2 a
  // hidden message already read, m1 ordinary unread mail; the archive gets two unread reactions
  // against a server count of 1.
  ASSERT_TRUE(db_->lock()->exec(
      "INSERT INTO emails_cache (id, account_id, folder, uid, kind, seen) VALUES "
      "('r1', 'acc', 'INBOX', 7, 'reaction', 0), ('r2', 'acc', 'INBOX', 8, 'calendar-reply', 1), "
      "('r3', 'acc', 'Archive', 9, 'reaction', 0), ('r4', 'acc', 'Archive', 10, 'reaction', 0), "
      "('m1', 'acc', 'INBOX', 11, NULL, 0)"));
  // Remembered from the server without being cached: a hidden one comes off
  // the inbox like the cached reaction, an ordinary one stays unread.
  records::Uncached hidden_receipt, plain_mail;
  hidden_receipt.uid = 50;
  hidden_receipt.hidden = true;
  plain_mail.uid = 51;
  // These two stand for messages known from the server that have no row in the cache, so the
  // correction has to add up both sources.
  ASSERT_TRUE(storage::uncached_unseen_save(*db_, "acc", {{"INBOX", {hidden_receipt, plain_mail}}}));
  const auto unread_of = [&]() {
    auto listed = run([&] { return list_folders(app(), "acc"); });
    EXPECT_TRUE(listed) << (listed ? "" : listed.error().text());
    std::vector<std::pair<std::string, std::uint32_t>> out;
    if (listed && *listed)
      for (const auto& f : **listed) out.emplace_back(f.name, f.unread);
    return out;
  };
  using Counts = std::vector<std::pair<std::string, std::uint32_t>>;
  // INBOX: 3 less the reaction r1 and the hidden UID 50 gives 1; r2 is read and was not in the 3.
  // Archive: 1 less 2 would be -1, which in an unsigned count would be a huge number, so it stops
  // at 0.
  EXPECT_EQ(unread_of(), (Counts{{"INBOX", 1}, {"Archive", 0}}))
      << "the unread reaction and the remembered receipt off the inbox; the archive never goes below zero";

  // With the table renamed the correction's query fails, and the counts must fall back to the
  // stored 3 and 1.
  ASSERT_TRUE(db_->lock()->exec("ALTER TABLE emails_cache RENAME TO emails_cache_away"));
  EXPECT_EQ(unread_of(), (Counts{{"INBOX", 3}, {"Archive", 1}})) << "the stored list, as the server counted";
}

TEST_F(LocalCommands, SearchBounds) {
  add_account("acc", records::IncomingProtocol::Imap);
  // 210 matching messages, more than the highest number a search returns, so the upper bound
  // shows.
  for (std::uint32_t uid = 1; uid <= 210; ++uid) {
    const std::string raw = "From: a@example.org\r\nSubject: budget " + std::to_string(uid) +
                            "\r\nMessage-ID: <b" + std::to_string(uid) + "@example.org>\r\n\r\nbudget figures\r\n";
    auto d = core::mail::imap::parse_email_detail(uid, "INBOX", raw, true, false);
    ASSERT_TRUE(d);
    ASSERT_TRUE(storage::messages_store_full(*db_, "acc", "INBOX", *d));
  }
  // The function that turns text into a vector is passed in, so no model is needed. It gives the
  // same vector for any text and cannot favour one message over another.
  const auto zero = [](std::string_view) { return std::vector<float>(256, 0.0f); };
  struct Case {
    const char* text;
    std::optional<std::uint32_t> limit;
    std::size_t found;
  };
  // No limit gives 50, 1000 is cut to 200, and 0 is raised to 1. A query of blanks finds nothing,
  // whatever the limit.
  for (const Case c : {Case{"budget", std::nullopt, 50}, Case{"budget", 1000, 200}, Case{"budget", 0, 1},
                       Case{" \t ", 1000, 0}}) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.limit.value_or(-1)));
    auto r = run([&] { return search_messages(app(), storage::SearchQuery{.query = c.text, .limit = c.limit}, zero); });
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->size(), c.found);
  }
}

TEST_F(LocalCommands, Pop3FlagsMovesAndOpeningStayLocal) {
  add_account("pop", records::IncomingProtocol::Pop3);
  const auto uid = store_local("first");
  ASSERT_NE(uid, 0u);

  // For a POP3 account the message comes from the local store and is marked read there. The mark
  // changes the inbox, hence one event; the second opening changes nothing and sends none.
  auto opened = run([&] { return get_email(handle_, app(), "pop", "INBOX", uid); });
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_TRUE(opened->seen);
  auto again = run([&] { return get_email(handle_, app(), "pop", "INBOX", uid); });
  ASSERT_TRUE(again);
  EXPECT_EQ(event_names(), std::vector<std::string>{"mail:inbox_changed {\"accountId\":\"pop\"}"})
      << "only the first opening marks it read";

  sink_->events.clear();
  ASSERT_TRUE(run([&] { return set_flagged(handle_, app(), "pop", "INBOX", uid, true); }));
  EXPECT_EQ(event_names().size(), 1u);
  // The list was not cleared after set_flagged, so a size that stays at 1 means that no event was
  // added.
  ASSERT_TRUE(run([&] { return mark_answered_or_forwarded(app(), "pop", "INBOX", uid, ReplyMark::Answered); }));
  EXPECT_EQ(event_names().size(), 1u) << "marking answered sends nothing";

  struct Case {
    const char* target;
    bool moves;
  };
  // "Trash" must come last, because it takes the message out of INBOX. The three refused targets
  // before it have to leave the message in place for the next case.
  for (const Case c : {Case{"INBOX", false}, Case{"Envoyés", false}, Case{"Archives", false}, Case{"Trash", true}}) {
    SCOPED_TRACE(c.target);
    sink_->events.clear();
    auto moved = run([&] { return move_emails(handle_, app(), "pop", "INBOX", uid, c.target); });
    EXPECT_EQ(moved.has_value(), c.moves);
    if (!moved) {
      EXPECT_EQ(moved.error().kind, ErrorKind::Pop3);
    }
    EXPECT_EQ(event_names().size(), c.moves ? 1u : 0u);
    // Reads the local store directly: the message is still in INBOX exactly when the move was
    // refused.
    EXPECT_EQ(core::commands::mailbox::local_message_detail(*db_, "pop", "INBOX", uid).has_value(), !c.moves);
  }

  // For a POP3 account there is no archive folder to name and no search by Message-ID. Both
  // commands answer with an empty value and not with an error.
  auto archive = run([&] { return archive_emails(app(), "pop", "INBOX"); });
  ASSERT_TRUE(archive);
  EXPECT_FALSE(*archive);
  auto by_id = run([&] { return move_by_message_id(handle_, app(), "pop", "INBOX", "<first@example.org>", "Trash"); });
  ASSERT_TRUE(by_id);
  EXPECT_FALSE(*by_id);
}

TEST_F(LocalCommands, CacheUpkeepWithoutServer) {
  add_account("pop", records::IncomingProtocol::Pop3);
  const auto uid = store_local("indexed");
  // uid + 1 is not stored and is missing from the map. The stored UID is there with an empty kind,
  // which means cached and ordinary.
  auto kinds = run([&] { return cached_kinds_or_empty(db_, "pop", "INBOX", {uid, uid + 1}); });
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_FALSE(kinds.at(uid));

  // Runs a query that returns one number. The connection's lock ends with the lambda, so the
  // commands after it can use the database; -1 marks a failed prepare, which no expected count
  // equals.
  auto count = [&](const char* sql) {
    auto g = db_->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st);
    EXPECT_TRUE(st && st->step() && true);
    return st ? st->int64_or(0, -1) : -1;
  };
  // Empties the index but keeps the message, so the rebuild has one row to work from and must
  // report 1.
  ASSERT_TRUE(db_->lock()->exec("DELETE FROM emails_fts; DELETE FROM emails_search_meta;"));
  auto rebuilt = run([&] { return rebuild_search_index(app()); });
  ASSERT_TRUE(rebuilt) << rebuilt.error().text();
  EXPECT_EQ(*rebuilt, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM emails_fts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM emails_search_meta WHERE indexed_at IS NULL"), 1) << "queued for vectors";

  // The vector function returns nothing, as when the feature is off. The command passes this on as
  // an error code of its own, not as an empty list of matches.
  auto smart_off = run([&] {
    return similar_messages_search(app(), "pop", "INBOX", uid, 10, std::nullopt,
                                   [](std::string_view) { return std::optional<std::vector<float>>(); });
  });
  ASSERT_FALSE(smart_off);
  EXPECT_EQ(smart_off.error().text(), "similar:smart_off");

  // A cache that cannot be read answers no UID as cached.
  ASSERT_TRUE(db_->lock()->exec("ALTER TABLE emails_cache RENAME TO emails_gone"));
  EXPECT_TRUE(run([&] { return cached_kinds_or_empty(db_, "pop", "INBOX", {uid}); }).empty());
}

using KindMap = std::unordered_map<std::uint32_t, std::optional<std::string>>;

// The lookup beside a task that only notes that it ran: both halves of the
// && run on the one thread of the task's context, so the second runs before
// the first ends only if the first leaves that thread while it waits.
asio::awaitable<KindMap> lookup_beside(std::shared_ptr<storage::CacheDb> db, std::uint32_t uid,
                                       std::atomic<bool>& ran) {
  using namespace boost::asio::experimental::awaitable_operators;
  // `ran` is handed over as an argument and not captured: the closure is a temporary that is gone
  // once this statement ends, while the coroutine keeps its parameters. Nothing runs yet, as an
  // asio awaitable starts when it is awaited.
  auto beside = [](std::atomic<bool>& r) -> asio::awaitable<void> {
    r = true;
    co_return;
  }(ran);
  auto lookup = cached_kinds_or_empty(std::move(db), "pop", "INBOX", {uid});
  // Starts the lookup first and the marker second. && waits for both and gives the value of the
  // lookup alone, since the other half returns void.
  auto kinds = co_await (std::move(lookup) && std::move(beside));
  co_return kinds;
}

// The cached-kinds lookup waits for the database on the blocking pool: while
// another reader holds the connection the lookup reads on, the task that
// awaits the lookup leaves its thread to the tasks beside it.
TEST_F(LocalCommands, CachedKindsWaitForTheDatabaseOffTheTaskThread) {
  add_account("pop", records::IncomingProtocol::Pop3);
  const auto uid = store_local("held");
  std::atomic<bool> beside_ran{false};
  // Declared outside the block so that the task outlives the lock: the wait for its result has to
  // come after the lock is gone.
  std::optional<shim::JoinHandle<KindMap>> task;
  {
    // Holds the connection for reading, so the lookup cannot finish as long as this block lasts.
    auto held = db_->read_lock();
    task = shim::spawn([db = db_, uid, &beside_ran] { return lookup_beside(db, uid, beside_ran); });
    bool ran = false;
    // Waits up to 500 × 10 ms for the marker. If the lookup blocked its thread, the second half
    // would not get to run and the flag would stay false for the whole time.
    for (int i = 0; i < 500 && !(ran = beside_ran.load()); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ran) << "the lookup held the task's thread while it waited for the database";
  }
  // The lock has been released, so the lookup can end. Waiting inside the block would hang.
  auto kinds = task->wait();
  ASSERT_TRUE(kinds);
  ASSERT_EQ(kinds->size(), 1u);
  EXPECT_EQ(kinds->count(uid), 1u);
}

TEST(ServerDraftReplacement, OneStoreAndOneExpungeForTheEarlierCopies) {
  // A removal on a server with UIDPLUS up to its UID STORE, then `rest`;
  // and the commands it sends up to the STORE, then `more`.
  const auto removal_script = [](std::vector<S> rest) {
    // The shared opening of the removal cases: one folder marked \Drafts, a server with UIDPLUS
    // and one earlier copy with UID 7. It stops right after the STORE is received, so `rest` must
    // begin with the answer to it.
    std::vector<S> s{S::expect("LIST"), S::send("* LIST (\\Drafts) \"/\" Drafts\r\n{tag} OK\r\n"),
                     S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1 UIDPLUS\r\n{tag} OK\r\n"),
                     S::expect("SELECT"), S::send("{tag} OK\r\n"),
                     S::expect("UID SEARCH"), S::send("* SEARCH 7\r\n{tag} OK\r\n"), S::expect("UID STORE")};
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
  };
  const auto removal_sent = [](std::vector<std::string> more) {
    // The commands that match removal_script, without their tags. The search also asks for DRAFT,
    // so a sent message with the same ID is not taken for a draft.
    std::vector<std::string> s{"LIST \"\" \"*\"", "CAPABILITY", "SELECT \"Drafts\"",
                               "UID SEARCH HEADER Message-ID \"<d@example.org>\" DRAFT",
                               "UID STORE 7 +FLAGS.SILENT (\\Deleted)"};
    s.insert(s.end(), more.begin(), more.end());
    return s;
  };
  // In the first case the search runs before the APPEND, so the new copy is not among the UIDs 40
  // and 7, and these are removed only once the upload has succeeded. They go out sorted as "7,40"
  // in one STORE and one EXPUNGE.
  struct Case {
    const char* what;
    std::string message_id;
    // Without a message the earlier copies are only removed; with one, it is uploaded as well.
    std::optional<std::string> message;
    std::vector<S> script;
    std::vector<std::string> sent;
    // true means that the drafts folder was found and dealt with, false that there is none. "Sent
    // drafts" does not count as one.
    std::optional<bool> answer;  // none: the error below
    std::string error = "invalid: Message-ID de brouillon invalide";
  } cases[] = {
      {"save with UIDPLUS: the marked folder wins over a named one",
       " <d@example.org> ",
       "hello",
       {S::expect("LIST"), S::send("* LIST () \"/\" Brouillons\r\n* LIST (\\Drafts) \"/\" Mine\r\n{tag} OK\r\n"),
        S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1 UIDPLUS\r\n{tag} OK\r\n"),
        S::expect("SELECT"), S::send("{tag} OK [READ-WRITE]\r\n"),
        S::expect("UID SEARCH"), S::send("* SEARCH 40 7\r\n{tag} OK\r\n"),
        S::expect("APPEND"), S::send("+ go on\r\n"), S::expect_raw("hello"), S::send("{tag} OK\r\n"),
        S::expect("UID STORE"), S::send("{tag} OK\r\n"),
        S::expect("UID EXPUNGE"), S::send("* 2 EXPUNGE\r\n* 1 EXPUNGE\r\n{tag} OK\r\n")},
       {"LIST \"\" \"*\"", "CAPABILITY", "SELECT \"Mine\"",
        "UID SEARCH HEADER Message-ID \"<d@example.org>\" DRAFT", "APPEND \"Mine\" (\\Draft \\Seen) {5}", "hello",
        "UID STORE 7,40 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 7,40"},
       true},
      {"discard without UIDPLUS: marked, never expunged",
       "d@example.org",
       std::nullopt,
       {S::expect("LIST"), S::send("* LIST () \"/\" INBOX/Drafts\r\n* LIST () \"/\" Drafts\r\n{tag} OK\r\n"),
        S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1\r\n{tag} OK\r\n"),
        S::expect("SELECT"), S::send("{tag} OK\r\n"),
        S::expect("UID SEARCH"), S::send("* SEARCH 7\r\n{tag} OK\r\n"),
        S::expect("UID STORE"), S::send("{tag} OK\r\n"), S::expect("NOOP")},
       removal_sent({}),
       true},
      {"no drafts folder: nothing uploaded",
       "<d@example.org>",
       "hello",
       {S::expect("LIST"), S::send("* LIST () \"/\" INBOX\r\n* LIST () \"/\" Sent drafts\r\n{tag} OK\r\n"),
        S::expect("NOOP")},
       {"LIST \"\" \"*\""},
       false},
      {"Message-ID without @: nothing sent", "<nobody>", "hello", {S::expect("NOOP")}, {}, std::nullopt},
      // Failures of the listing and the removal: the server's refusal in
      // its words, an answer that cannot be read in the interface language.
      {"unreadable LIST answer",
       "d@example.org",
       "hello",
       {S::expect("LIST"), S::send("* LIST (\\Drafts \"/\" Drafts\r\n{tag} OK\r\n"), S::expect("NOOP")},
       {"LIST \"\" \"*\""},
       std::nullopt,
       "réponse du serveur IMAP illisible"},
      {"unreadable UID STORE answer",
       "d@example.org",
       std::nullopt,
       removal_script({S::send("{tag} (((\r\n"), S::expect("NOOP")}),
       removal_sent({}),
       std::nullopt,
       "réponse du serveur IMAP illisible"},
      {"refused UID EXPUNGE",
       "d@example.org",
       std::nullopt,
       removal_script({S::send("{tag} OK\r\n"), S::expect("UID EXPUNGE"), S::send("{tag} NO expunge is off\r\n"),
                       S::expect("NOOP")}),
       removal_sent({"UID EXPUNGE 7"}),
       std::nullopt,
       "IMAP: no response: expunge is off"},
      {"unreadable UID EXPUNGE answer",
       "d@example.org",
       std::nullopt,
       removal_script({S::send("{tag} OK\r\n"), S::expect("UID EXPUNGE"), S::send("* 1 EXPUNGE\r\n{tag} (((\r\n"),
                       S::expect("NOOP")}),
       removal_sent({"UID EXPUNGE 7"}),
       std::nullopt,
       "réponse du serveur IMAP illisible"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An IMAP server speaks first, so the greeting precedes the steps of the case.
    std::vector<S> script{S::send("* OK ready\r\n")};
    script.insert(script.end(), c.script.begin(), c.script.end());
    test::ScriptedServer server(script);
    auto r = shim::block_on([&]() -> asio::awaitable<Result<bool>> {
      auto session = co_await test::plain_imap_client(server.port());
      co_return co_await replace_draft_in_session(session, c.message_id, c.message);
    });
    // `r` says that the coroutine ended, `*r` is the result of the command and `**r` its answer.
    ASSERT_TRUE(r);
    if (c.answer) {
      ASSERT_TRUE(*r) << r->error().text();
      EXPECT_EQ(**r, *c.answer);
    } else {
      ASSERT_FALSE(*r);
      EXPECT_EQ(r->error().text(), c.error);
    }
    std::vector<std::string> sent;
    for (auto& l : server.received()) {
      const auto sp = l.find(' ');
      // Cuts off the tag, which starts with K and ends at the first space: "K7 CAPABILITY" becomes
      // "CAPABILITY". The uploaded text "hello" has no tag and is kept as it is.
      sent.push_back(l.size() > 1 && l[0] == 'K' && sp != std::string::npos ? l.substr(sp + 1) : l);
    }
    // Compares the whole list, so an extra command, a missing one or another order fails the case.
    EXPECT_EQ(sent, c.sent);
  }
}

// Saving goes through the stored draft of the same key: once local-only,
// always local-only (with the earlier encryption choice when the new save
// names none), and an encrypted draft stays on the device.
TEST_F(LocalCommands, ReplyDraftSavesKeepLocalOnlySticky) {
  add_account("pop", records::IncomingProtocol::Pop3);
  records::ReplyDraft plain;
  plain.key = "k1";
  // The variants are copies of one draft and share the key "k1", which is what makes a save meet
  // the stored one.
  records::ReplyDraft encrypted = plain;
  encrypted.encrypted = records::Scheme::Smime;
  records::ReplyDraft stored_local = encrypted;
  stored_local.localOnly = true;
  records::ReplyDraft stored_shared = plain;
  struct Case {
    const char* what;
    records::ReplyDraft draft;
    std::optional<records::ReplyDraft> stored;
    bool local_only;
    std::optional<records::Scheme> scheme;
  } cases[] = {
      {"plain, nothing stored", plain, std::nullopt, false, std::nullopt},
      {"encrypted, nothing stored", encrypted, std::nullopt, true, records::Scheme::Smime},
      {"plain over a shared draft", plain, stored_shared, false, std::nullopt},
      {"plain over a local-only draft keeps its scheme", plain, stored_local, true, records::Scheme::Smime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left, since a stored local-only draft would decide the next
    // save.
    ASSERT_TRUE(db_->lock()->exec("DELETE FROM reply_drafts"));
    if (c.stored) {
      // Written through the storage layer, so the starting state does not depend on the command
      // under test.
      ASSERT_TRUE(storage::reply_draft_save(*db_, "pop", *c.stored));
    }
    // In the last case the new draft names no scheme and is not local-only, but the stored one is
    // both Smime and local-only, and the saved row must keep the two.
    auto saved = run([&] { return save_reply_draft(app(), "pop", c.draft); });
    ASSERT_TRUE(saved) << saved.error().text();
    const auto stored = storage::reply_draft_get(*db_, "pop", "k1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->localOnly, c.local_only);
    EXPECT_EQ(stored->encrypted, c.scheme);
  }
}

TEST_F(LocalCommands, AnUnreadableStoredDraftFailsTheSave) {
  add_account("pop", records::IncomingProtocol::Pop3);
  // SQLite's abs fails with an integer overflow on the smallest 64-bit number, so reading `data`
  // through the view raises an error. The trigger still lets writes through to the kept table, so
  // a save that went on after the failed read would leave a trace.
  ASSERT_TRUE(db_->lock()->exec(
      "ALTER TABLE reply_drafts RENAME TO reply_drafts_kept;"
      "CREATE VIEW reply_drafts AS SELECT account_id, key, abs(-9223372036854775807 - 1) AS data, updated_at "
      "FROM reply_drafts_kept;"
      "CREATE TRIGGER reply_drafts_write INSTEAD OF INSERT ON reply_drafts BEGIN INSERT OR REPLACE INTO "
      "reply_drafts_kept VALUES (NEW.account_id, NEW.key, NEW.data, NEW.updated_at); END;"
      "INSERT INTO reply_drafts_kept VALUES ('pop', 'k1', '{}', 1)"));
  records::ReplyDraft d;
  d.key = "k1";
  d.body = "hi";
  EXPECT_FALSE(run([&] { return save_reply_draft(app(), "pop", d); }));
  // Reads the renamed table directly, past the view, where the row still has its old '{}' if the
  // save stopped in time.
  auto g = db_->lock();
  auto st = g->prepare("SELECT data FROM reply_drafts_kept WHERE key = 'k1'");
  ASSERT_TRUE(st);
  auto row = st->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(st->text(0).value_or(""), "{}") << "nothing written";
}

TEST_F(LocalCommands, AnUnreadableStoredDraftStopsTheDiscardBeforeTheServer) {
  // Port 1 refuses at once: reaching for the server would fail as a
  // connection, not as the store's own failure.
  add_account("imap", records::IncomingProtocol::Imap, 1);
  // The same failing read, here without a trigger, since a discard that stops at the read has
  // nothing to insert.
  ASSERT_TRUE(db_->lock()->exec(
      "ALTER TABLE reply_drafts RENAME TO reply_drafts_kept;"
      "CREATE VIEW reply_drafts AS SELECT account_id, key, abs(-9223372036854775807 - 1) AS data, updated_at "
      "FROM reply_drafts_kept;"
      "INSERT INTO reply_drafts_kept VALUES ('imap', 'k1', '{}', 1)"));
  auto discarded = run([&] { return discard_draft(app(), "imap", "k1", std::string("<other@example.test>")); });
  ASSERT_FALSE(discarded);
  // The kind tells which step failed: Database means that the stored draft was read first and the
  // server was not tried.
  EXPECT_EQ(discarded.error().kind, ErrorKind::Database) << discarded.error().text();
}

TEST_F(LocalCommands, DraftsOfLocalAccountsNeverLeave) {
  add_account("pop", records::IncomingProtocol::Pop3);
  records::ReplyDraft d;
  d.key = "k1";
  d.body = "hi";
  auto saved = run([&] { return save_reply_draft(app(), "pop", d); });
  ASSERT_TRUE(saved) << saved.error().text();
  // A status of its own, not an error: the draft is saved, and a POP3 account has no drafts folder
  // on a server to send it to.
  EXPECT_EQ(*saved, DraftSaveStatus::Pop3Account);
  const auto stored = storage::reply_draft_get(*db_, "pop", "k1");
  ASSERT_TRUE(stored);
  // The draft came without a Message-ID. The save makes one from 32 lower-case hex digits and the
  // domain of the account's address.
  EXPECT_TRUE(std::regex_match(stored->messageId, std::regex("<[0-9a-f]{32}@example\\.test>")))
      << stored->messageId;
  EXPECT_GT(stored->updatedAt, 0);

  auto losses = run([&] { return server_draft_losses(app(), "pop", "Drafts", 1); });
  ASSERT_TRUE(losses);
  // There is no server draft to look into, so the check says that it cannot tell what would be
  // lost. An empty list would claim that nothing is.
  EXPECT_EQ(*losses, std::vector<records::DraftExtra>{records::DraftExtra::Unreadable});

  ASSERT_TRUE(run([&] { return discard_draft(app(), "pop", "k1", std::nullopt); }));
  EXPECT_FALSE(storage::reply_draft_get(*db_, "pop", "k1"));
  // Discarding a key that was never stored succeeds, so the call can be repeated.
  ASSERT_TRUE(run([&] { return discard_draft(app(), "pop", "never", std::nullopt); }));
}

TEST_F(LocalCommands, ASilentServerGivesUploadFailedAtTwentySeconds) {
  asio::io_context io;
  // Listens without accepting. The system still completes the connection, and the client waits for
  // an answer that does not come.
  asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  add_account("imap", records::IncomingProtocol::Imap, silent.local_endpoint().port());
  records::ReplyDraft d;
  d.key = "k1";
  d.messageId = "<r@example.test>";
  d.to = {"bob@example.org"};
  d.body = "hi";

  // Put in place before the task starts, so that the upload's limit is set on this clock and the
  // 20 seconds pass at once.
  shim::ScopedManualClock clock;
  auto task = shim::spawn([&] { return save_reply_draft(app(), "imap", d); });
  // The timer must exist before the clock moves, or its 20 seconds would be counted from a later
  // start.
  for (int i = 0; i < 300 && clock->pending() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(clock->pending(), 1u);
  clock->advance(19s);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(task.is_finished()) << "still trying at 19 s";
  // 19 s + 1 s reaches the limit. The pause before it gave a task that ended too soon the time to
  // show it.
  clock->advance(1s);
  for (int i = 0; i < 500 && !task.is_finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(task.is_finished());
  auto saved = task.wait();
  ASSERT_TRUE(saved && *saved);
  // The command itself succeeds: the draft was stored before the upload began, and the status
  // reports the upload alone.
  EXPECT_EQ(**saved, DraftSaveStatus::UploadFailed);
  EXPECT_TRUE(storage::reply_draft_get(*db_, "imap", "k1")) << "the draft stays on the device";

  // Discarding against the same silent server keeps the draft: its server
  // copy would otherwise be orphaned.
  auto discard = shim::spawn([&] { return discard_draft(app(), "imap", "k1", std::nullopt); });
  for (int i = 0; i < 300 && clock->pending() < 2; ++i) std::this_thread::sleep_for(10ms);
  // The clock already stands at 20 s from the save, and the discard sets its own limit from there,
  // so it needs another full 20.
  clock->advance(20s);
  for (int i = 0; i < 500 && !discard.is_finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(discard.is_finished());
  auto discarded = discard.wait();
  ASSERT_TRUE(discarded);
  ASSERT_FALSE(*discarded);
  // Unlike the save, the discard reports the timeout as an error, in the default language, and
  // leaves the row so that it can be tried again.
  EXPECT_EQ(discarded->error().text(), "délai dépassé");
  EXPECT_TRUE(storage::reply_draft_get(*db_, "imap", "k1"));
}

}  // namespace
}  // namespace kelv::core::commands::messages
