// The mail commands on a real encrypted cache without any server: choosing
// an attachment, pages, folder lists, search bounds, and the local paths of
// POP3 accounts (flags, moves, opening) with the events they send.
#include <gtest/gtest.h>

#include "core/commands/messages/attachment_content.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/message_open.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/local_folders.h"
#include "core/state/ui_lang.h"
#include "core/storage/accounts.h"
#include "core/storage/cache_db.h"
#include "core/storage/local_store.h"
#include "core/storage/messages.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::messages {
namespace {

// The command's own outcome (block_on adds the runtime's).
template <class F>
auto run(F make) {
  auto r = shim::block_on(std::move(make));
  if (!r) ADD_FAILURE() << "the task did not finish";
  return std::move(*r);
}

records::Attachment named(std::string name) {
  records::Attachment a;
  a.name = std::move(name);
  a.contentBase64 = "eA==";
  return a;
}

TEST(PickAttachment, IndexIsAHintWhenANameIsGiven) {
  const std::vector<records::Attachment> list{named("a.pdf"), named("b.txt"), named("c.png"), named("c.png")};
  struct Case {
    const char* what;
    std::size_t index;
    std::optional<std::string> name;
    int expected;  // index into list, -1 none
  };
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
    if (c.expected < 0) EXPECT_EQ(got, nullptr);
    else EXPECT_EQ(got, &list[static_cast<std::size_t>(c.expected)]);
  }
  EXPECT_EQ(pick_attachment({}, 0, std::nullopt), nullptr);
  EXPECT_EQ(pick_attachment({}, 0, "a.pdf"), nullptr);
}

TEST(ServerFlag, OnlySeenMapsToSeen) {
  EXPECT_EQ(server_flag_of_column("seen"), "\\Seen");
  EXPECT_EQ(server_flag_of_column("flagged"), "\\Flagged");
  EXPECT_EQ(server_flag_of_column("Seen"), "\\Flagged");
}

class LocalCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    app().db->publish(db_);
  }
  void TearDown() override { state::set_ui_lang(0); }
  state::AppState& app() { return handle_.state<state::AppState>(); }

  void add_account(const std::string& id, records::IncomingProtocol protocol) {
    records::Account a;
    a.id = id;
    a.email = id + "@example.test";
    a.imapHost = "127.0.0.1";
    a.protocol = protocol;
    ASSERT_TRUE(storage::account_insert(*db_, a));
  }
  std::uint32_t store_local(const std::string& subject) {
    const std::string raw = "From: Bob <bob@example.org>\r\nTo: pop@example.test\r\nSubject: " + subject +
                            "\r\nMessage-ID: <" + subject + "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 "
                            "+0200\r\n\r\nhello\r\n";
    auto parsed = core::mail::imap::parse_email_detail(0, "INBOX", raw, false, false);
    EXPECT_TRUE(parsed);
    auto uid = storage::local_message_store(
        *db_, "pop", "INBOX",
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), *parsed);
    EXPECT_TRUE(uid) << (uid ? "" : uid.error().text());
    return uid ? *uid : 0;
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : sink_->events) out.push_back(name + " " + payload);
    return out;
  }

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
    item.receivedAt = 1'700'000'000 + uid;
    ASSERT_TRUE(storage::envelopes_upsert(*db_, "acc", "INBOX", item));
  }
  auto page = [&](std::optional<std::uint32_t> n) {
    auto r = run([&] { return list_cached_emails(app(), "acc", "INBOX", n); });
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    std::vector<std::uint32_t> uids;
    if (r)
      for (const auto& i : *r) uids.push_back(i.uid);
    return uids;
  };
  const auto first = page(std::nullopt);
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first.front(), 120u);
  EXPECT_EQ(page(0), first);
  const auto third = page(2);
  ASSERT_EQ(third.size(), 20u);
  EXPECT_EQ(third.front(), 20u);
  EXPECT_EQ(third.back(), 1u);
  EXPECT_TRUE(page(UINT32_MAX).empty()) << "an offset past any page is an empty page";
}

TEST_F(LocalCommands, FolderListsWithoutServer) {
  add_account("imap", records::IncomingProtocol::Imap);
  add_account("pop", records::IncomingProtocol::Pop3);
  auto never_listed = run([&] { return list_folders(app(), "imap"); });
  ASSERT_TRUE(never_listed);
  EXPECT_FALSE(*never_listed) << "none, not an empty list";

  state::set_ui_lang(1);
  auto empty_pop = run([&] { return list_folders(app(), "pop"); });
  ASSERT_TRUE(empty_pop && *empty_pop);
  ASSERT_EQ((*empty_pop)->size(), 1u);
  EXPECT_EQ((*empty_pop)->front().name, "INBOX");
  EXPECT_EQ((*empty_pop)->front().displayName, "Inbox");
  EXPECT_EQ((*empty_pop)->front().total, 0u);

  auto unknown = run([&] { return list_folders(app(), "nobody"); });
  EXPECT_FALSE(unknown);
}

TEST_F(LocalCommands, BlankSearchFindsNothing) {
  auto r = run([&] {
    return search_messages(app(), storage::SearchQuery{.query = " \t "},
                           [](std::string_view) { return std::vector<float>(256, 0.0f); });
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST_F(LocalCommands, Pop3FlagsMovesAndOpeningStayLocal) {
  add_account("pop", records::IncomingProtocol::Pop3);
  const auto uid = store_local("first");
  ASSERT_NE(uid, 0u);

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
  ASSERT_TRUE(run([&] { return mark_answered_or_forwarded(app(), "pop", "INBOX", uid, ReplyMark::Answered); }));
  EXPECT_EQ(event_names().size(), 1u) << "marking answered sends nothing";

  struct Case {
    const char* target;
    bool moves;
  };
  for (const Case c : {Case{"INBOX", false}, Case{"Envoyés", false}, Case{"Archives", false}, Case{"Trash", true}}) {
    SCOPED_TRACE(c.target);
    sink_->events.clear();
    auto moved = run([&] { return move_emails(handle_, app(), "pop", "INBOX", uid, c.target); });
    EXPECT_EQ(moved.has_value(), c.moves);
    if (!moved) {
      EXPECT_EQ(moved.error().kind, ErrorKind::Pop3);
    }
    EXPECT_EQ(event_names().size(), c.moves ? 1u : 0u);
    EXPECT_EQ(core::mail::imap::local_message_detail(*db_, "pop", "INBOX", uid).has_value(), !c.moves);
  }

  auto archive = run([&] { return archive_emails(app(), "pop", "INBOX"); });
  ASSERT_TRUE(archive);
  EXPECT_FALSE(*archive);
  auto by_id = run([&] { return move_by_message_id(app(), "pop", "INBOX", "<first@example.org>", "Trash"); });
  ASSERT_TRUE(by_id);
  EXPECT_FALSE(*by_id);
}

}  // namespace
}  // namespace kelv::core::commands::messages
