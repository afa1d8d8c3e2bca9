// A queued move replayed after the link was lost between the server running
// it and its answer reaching us: one copy in the target, none left in the
// source, with MOVE and with COPY + EXPUNGE. The UID the server gives the
// copy (COPYUID) is what the cache and a replay know the message by.
#include <gtest/gtest.h>

#include "core/commands/messages/action_queue.h"
#include "core/commands/messages/message_moves.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/messages.h"
#include "shim/runtime.h"
#include "support/closed_port.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::messages {
namespace {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;
using test::DovecotServer;

// A message without a Message-ID: nothing but its UID finds it again.
std::string anonymous_message(const std::string& subject) {
  return "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " + subject +
         "\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nbody of " + subject + "\r\n";
}

std::string message(const std::string& id) {
  return "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " + id + "\r\nMessage-ID: <" + id +
         ">\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nbody of " + id + "\r\n";
}

// Dovecot's own list without MOVE.
constexpr const char* kNoMove =
    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND "
    "UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH SEARCHRES WITHIN "
    "LIST-STATUS LITERAL+ SPECIAL-USE\n";
// The same without UIDPLUS either.
constexpr const char* kNoMoveNoUidplus =
    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND "
    "UNSELECT CHILDREN NAMESPACE LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH SEARCHRES WITHIN "
    "LIST-STATUS LITERAL+ SPECIAL-USE\n";

class MoveReplay : public ::testing::TestWithParam<bool> {
 protected:
  bool with_move() const { return GetParam(); }

  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why, {}, false, {}, false, false, with_move() ? "" : kNoMove);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    keyring::session_passwords_clear();
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    handle_.state<state::AppState>().db->publish(db_);
  }
  void TearDown() override {
    keyring::set_keyring_backend(nullptr);
    keyring::session_passwords_clear();
  }

  template <class F>
  void with_session(F body) {
    auto r = shim::block_on([&]() -> asio::awaitable<int> {
      imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
      auto c = co_await imap::connect_imap(target, cred_);
      if (!c) throw std::runtime_error(c.error().text());
      co_await body(*c);
      (void)co_await c->logout(5s);
      co_return 0;
    });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  // A folder "Target" holding one message ("older"), and in INBOX the one
  // to move ("moving"), neither with a Message-ID.
  void target_with_one_older_and_one_moving() {
    with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await c.create("Target", 5s));
      EXPECT_TRUE(co_await c.append("Target", "()", std::nullopt, anonymous_message("older"), 5s));
      EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, anonymous_message("moving"), 5s));
    });
  }
  // The UIDs of the messages of `folder` carrying `id`, those marked
  // deleted left out.
  std::size_t copies(const std::string& folder, const std::string& id) {
    std::size_t n = 999;
    with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await c.examine(folder, 5s));
      auto found = co_await c.uid_search("UNDELETED HEADER Message-ID \"" + id + "\"", 5s);
      EXPECT_TRUE(found);
      if (found) n = found->size();
    });
    return n;
  }

  // The messages of `folder` whose subject holds `subject`, those marked
  // deleted too (a COPY of a message marked deleted is marked so as well).
  std::vector<std::uint32_t> with_subject(const std::string& folder, const std::string& subject) {
    std::vector<std::uint32_t> out;
    with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await c.examine(folder, 5s));
      auto found = co_await c.uid_search("SUBJECT \"" + subject + "\"", 5s);
      EXPECT_TRUE(found);
      if (found) out = *found;
    });
    return out;
  }
  // (folder, uid, subject) of every cached row, in that order.
  std::vector<std::tuple<std::string, std::uint32_t, std::string>> cached_rows() {
    std::vector<std::tuple<std::string, std::uint32_t, std::string>> out;
    auto g = db_->lock();
    auto st = g->prepare("SELECT folder, uid, subject FROM emails_cache ORDER BY folder, uid");
    EXPECT_TRUE(st);
    if (!st) return out;
    while (st->step().value_or(false))
      out.emplace_back(st->text(0).value_or(""), static_cast<std::uint32_t>(st->int64(1).value_or(0)),
                       st->text(2).value_or(""));
    return out;
  }
  // The INBOX message "moving" as the cache lists it, under `uid`.
  void cache_moving_row(std::uint32_t uid) {
    records::MailListItem row;
    row.uid = uid;
    row.folder = "INBOX";
    row.subject = "moving";
    ASSERT_TRUE(storage::envelopes_upsert_with_rule(*db_, "acc", "INBOX", row, std::nullopt));
  }
  void add_account(std::uint16_t port) {
    records::Account a;
    a.id = "acc";
    a.email = DovecotServer::user;
    a.imapHost = "localhost";
    a.imapPort = port;
    ASSERT_TRUE(storage::account_insert(*db_, a));
    ASSERT_TRUE(keyring::secret_set("acc", DovecotServer::password));
  }
  std::unique_ptr<test::ScriptPeer> proxy(const char* drop_answer) { return proxy_with({"--drop-answer", drop_answer}); }
  std::unique_ptr<test::ScriptPeer> proxy_with(std::vector<std::string> fault) {
    std::vector<std::string> argv{"/usr/bin/python3", KELV_IMAP_FAULT_PROXY, "--upstream",
                                  std::to_string(server_->imap_port()), "--cert", server_->cert_file().string(),
                                  "--key", server_->key_file().string(), "--log", (dir_.path() / "proxy.log").string()};
    argv.insert(argv.end(), fault.begin(), fault.end());
    auto p = std::make_unique<test::ScriptPeer>(std::move(argv));
    EXPECT_NE(p->port(), 0);
    return p;
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  const imap::SessionCredential cred_{imap::SessionCredential::Password{DovecotServer::password}};
};

TEST_P(MoveReplay, AMoveWhoseAnswerWasLostLeavesOneCopy) {
  with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Target", 5s));
    for (const char* id : {"m1@example.org", "m2@example.org"})
      EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, message(id), 5s));
  });
  const char* verb = with_move() ? "MOVE" : "COPY";
  test::ScriptPeer proxy({"/usr/bin/python3", KELV_IMAP_FAULT_PROXY, "--upstream", std::to_string(server_->imap_port()),
                          "--cert", server_->cert_file().string(), "--key", server_->key_file().string(), "--log",
                          (dir_.path() / "proxy.log").string(), "--drop-answer", verb});
  ASSERT_NE(proxy.port(), 0);
  records::Account a;
  a.id = "acc";
  a.email = DovecotServer::user;
  a.imapHost = "localhost";
  a.imapPort = proxy.port();
  ASSERT_TRUE(storage::account_insert(*db_, a));
  ASSERT_TRUE(keyring::secret_set("acc", DovecotServer::password));
  auto& app = handle_.state<state::AppState>();

  auto first = shim::block_on([&] { return run_or_queue(handle_, app, message_action("acc", "INBOX", 1, "move", false, "Target")); });
  ASSERT_TRUE(first);
  ASSERT_TRUE(*first) << first->error().text();
  EXPECT_EQ(**first, ActionOutcome::Queued) << "the answer never came: the move waits";
  // The server did run it.
  EXPECT_EQ(copies("Target", "m1@example.org"), 1u);

  auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
  ASSERT_TRUE(replay);
  ASSERT_TRUE(*replay) << replay->error().text();
  EXPECT_EQ((*replay)->done, 1u);
  EXPECT_TRUE((*replay)->refused.empty());
  EXPECT_EQ((*replay)->left, 0u);
  EXPECT_EQ(copies("Target", "m1@example.org"), 1u) << verb << ": one copy in the target";
  EXPECT_EQ(copies("INBOX", "m1@example.org"), 0u) << verb << ": none left in the source";
  EXPECT_EQ(copies("INBOX", "m2@example.org"), 1u) << "the other message stays";
}

// A moved message is cached in the target under the UID the server gave
// its copy, without a search and without waiting for the target's refresh;
// the source folder no longer lists it.
TEST_P(MoveReplay, AMovedMessageIsCachedUnderItsNewUid) {
  with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Target", 5s));
    for (const char* subject : {"older one", "older two"})
      EXPECT_TRUE(co_await c.append("Target", "()", std::nullopt, anonymous_message(subject), 5s));
    EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, anonymous_message("moving"), 5s));
  });
  add_account(server_->imaps_port());
  cache_moving_row(1);
  auto& app = handle_.state<state::AppState>();

  auto moved = shim::block_on([&] { return move_emails(handle_, app, "acc", "INBOX", 1, "Target"); });
  ASSERT_TRUE(moved);
  ASSERT_TRUE(*moved) << moved->error().text();
  const auto there = with_subject("Target", "moving");
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0], 3u) << "two messages were there before";
  using Row = std::tuple<std::string, std::uint32_t, std::string>;
  EXPECT_EQ(cached_rows(), (std::vector<Row>{{"Target", there[0], "moving"}}));
}

// Without MOVE a move is a COPY, then the source's removal. When the link
// drops after the copy's answer (which names the copy's UID) but before the
// removal's, the replay finds the copy by that UID and only removes the
// source, even for a message no Message-ID finds again.
TEST_P(MoveReplay, AReplayAfterALostRemovalFindsTheCopyByItsUid) {
  if (with_move()) GTEST_SKIP() << "with MOVE the copy and the removal are one command";
  target_with_one_older_and_one_moving();
  auto peer = proxy("STORE");
  add_account(peer->port());
  auto& app = handle_.state<state::AppState>();

  auto first = shim::block_on([&] { return run_or_queue(handle_, app, message_action("acc", "INBOX", 1, "move", false, "Target")); });
  ASSERT_TRUE(first);
  ASSERT_TRUE(*first) << first->error().text();
  EXPECT_EQ(**first, ActionOutcome::Queued) << "the removal's answer never came: the move waits";
  ASSERT_EQ(with_subject("Target", "moving").size(), 1u) << "the copy was made";

  auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
  ASSERT_TRUE(replay);
  ASSERT_TRUE(*replay) << replay->error().text();
  EXPECT_EQ((*replay)->done, 1u);
  EXPECT_EQ((*replay)->left, 0u);
  EXPECT_EQ(with_subject("Target", "moving"), (std::vector<std::uint32_t>{2})) << "one copy, the first one";
  EXPECT_TRUE(with_subject("INBOX", "moving").empty()) << "none left in the source";
}

// With MOVE the server names the copy in an untagged answer before the
// command's completion. When only the completion is lost, the move has
// still told where the message went: the replay finds the source gone and
// the cached message follows it to the target under its new UID, instead
// of leaving the cache until the target's next refresh.
TEST_P(MoveReplay, AMoveWhoseCompletionWasLostKeepsTheCopysUid) {
  if (!with_move()) GTEST_SKIP() << "without MOVE the copy's UID comes in the completion itself";
  target_with_one_older_and_one_moving();
  auto peer = proxy("MOVE");
  add_account(peer->port());
  cache_moving_row(1);
  auto& app = handle_.state<state::AppState>();

  auto first = shim::block_on([&] { return run_or_queue(handle_, app, message_action("acc", "INBOX", 1, "move", false, "Target")); });
  ASSERT_TRUE(first);
  ASSERT_TRUE(*first) << first->error().text();
  EXPECT_EQ(**first, ActionOutcome::Queued) << "the completion never came: the move waits";
  ASSERT_EQ(with_subject("Target", "moving"), (std::vector<std::uint32_t>{2})) << "the server moved it";

  auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
  ASSERT_TRUE(replay);
  ASSERT_TRUE(*replay) << replay->error().text();
  EXPECT_EQ((*replay)->done, 1u);
  EXPECT_EQ((*replay)->left, 0u);
  EXPECT_EQ(with_subject("Target", "moving"), (std::vector<std::uint32_t>{2})) << "one copy";
  EXPECT_TRUE(with_subject("INBOX", "moving").empty());
  using Row = std::tuple<std::string, std::uint32_t, std::string>;
  EXPECT_EQ(cached_rows(), (std::vector<Row>{{"Target", 2, "moving"}})) << "the cached message followed the move";
}

// A replayed move finds its own message, never another one. Each case
// queues one move of "moving" from INBOX to a Target that already holds
// "older": a message with the same Message-ID (an older draft, a second
// delivery) or, for messages without one, a message of the same shape.
// The move is queued with the server unreachable (never sent), or sent
// through a link that drops at its COPY or MOVE: before the command reaches
// the server, or after the server ran it and before its answer. After the
// replay, "moving" is in the target exactly once and gone from INBOX, and
// "older" is untouched.
struct ReplayCase {
  const char* name;
  bool with_message_id;
  const char* fault;  // the proxy's option; nullptr: queued while the server was down
};

constexpr ReplayCase kReplayCases[] = {
    {"queued offline, same Message-ID in the target", true, nullptr},
    {"queued offline, no Message-ID", false, nullptr},
    {"link lost before the command, same Message-ID", true, "--drop"},
    {"link lost before the command, no Message-ID", false, "--drop"},
    {"command ran, its answer lost, same Message-ID", true, "--drop-answer"},
    {"command ran, its answer lost, no Message-ID", false, "--drop-answer"},
};

std::string shaped_message(const std::string& subject, bool with_id) {
  return "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " + subject +
         (with_id ? "\r\nMessage-ID: <draft@example.org>" : "") +
         "\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nbody\r\n";
}

TEST_P(MoveReplay, AReplayedMoveFindsItsOwnMessageNeverAnother) {
  const char* verb = with_move() ? "MOVE" : "COPY";
  auto one_case = [&](const ReplayCase& c) {
    server_.reset();
    std::string why;
    server_ = DovecotServer::start(why, {}, false, {}, false, false, with_move() ? "" : kNoMove);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    with_session([&](imap::ImapClient& s) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await s.create("Target", 5s));
      EXPECT_TRUE(co_await s.append("Target", "()", std::nullopt, shaped_message("older", c.with_message_id), 5s));
      EXPECT_TRUE(co_await s.append("INBOX", "()", std::nullopt, shaped_message("moving", c.with_message_id), 5s));
    });
    std::unique_ptr<test::ScriptPeer> peer;
    if (c.fault) peer = proxy_with({c.fault, verb});
    add_account(peer ? peer->port() : server_->imaps_port());
    auto& app = handle_.state<state::AppState>();
    const auto action = message_action("acc", "INBOX", 1, "move", false, "Target");
    if (c.fault) {
      auto first = shim::block_on([&] { return run_or_queue(handle_, app, action); });
      ASSERT_TRUE(first);
      ASSERT_TRUE(*first) << first->error().text();
      ASSERT_EQ(**first, ActionOutcome::Queued) << "the link dropped: the move waits";
    } else {
      ASSERT_TRUE(storage::pending_action_add(*db_, action));
    }

    auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
    ASSERT_TRUE(replay);
    ASSERT_TRUE(*replay) << replay->error().text();
    EXPECT_EQ((*replay)->done, 1u);
    EXPECT_TRUE((*replay)->refused.empty());
    EXPECT_EQ(with_subject("Target", "moving").size(), 1u) << "the moved message is in the target once";
    EXPECT_EQ(with_subject("Target", "older"), (std::vector<std::uint32_t>{1})) << "the other one is untouched";
    EXPECT_TRUE(with_subject("INBOX", "moving").empty()) << "none left in the source";
  };
  for (const auto& c : kReplayCases) {
    SCOPED_TRACE(c.name);
    one_case(c);
    (void)storage::account_delete(*db_, "acc");
    auto g = db_->lock();
    EXPECT_TRUE(g->exec("DELETE FROM move_copies; DELETE FROM move_attempts; DELETE FROM pending_actions;"));
  }
}

// A message another client puts in the target after the move's attempt,
// with the moved one's Message-ID, size and arrival date (a second
// delivery, a copy another device moves in) but other bytes, is not its
// copy: the replay makes the copy and leaves that other message alone. The
// move is cut before its command reaches the server, so no copy exists.
TEST_P(MoveReplay, AMessageOfTheSameShapeArrivingAfterTheAttemptIsNotItsCopy) {
  const std::string date = "30-Jun-2025 09:15:00 +0200";
  with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Target", 5s));
    EXPECT_TRUE(co_await c.append("INBOX", "()", date, shaped_message("moving", true), 5s));
  });
  auto peer = proxy_with({"--drop", with_move() ? "MOVE" : "COPY"});
  add_account(peer->port());
  cache_moving_row(1);
  auto& app = handle_.state<state::AppState>();

  auto first = shim::block_on([&] { return run_or_queue(handle_, app, message_action("acc", "INBOX", 1, "move", false, "Target")); });
  ASSERT_TRUE(first);
  ASSERT_TRUE(*first) << first->error().text();
  ASSERT_EQ(**first, ActionOutcome::Queued);
  ASSERT_TRUE(with_subject("Target", "moving").empty()) << "the command never reached the server";
  with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    // Same length of subject: the same size.
    EXPECT_TRUE(co_await c.append("Target", "()", date, shaped_message("rivals", true), 5s));
  });

  auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
  ASSERT_TRUE(replay);
  ASSERT_TRUE(*replay) << replay->error().text();
  EXPECT_EQ((*replay)->done, 1u);
  EXPECT_EQ(with_subject("Target", "rivals"), (std::vector<std::uint32_t>{1})) << "the other message is untouched";
  EXPECT_EQ(with_subject("Target", "moving"), (std::vector<std::uint32_t>{2})) << "the moved one copied once";
  EXPECT_EQ(copies("INBOX", "draft@example.org"), 0u) << "none left in the source";
  using Row = std::tuple<std::string, std::uint32_t, std::string>;
  EXPECT_EQ(cached_rows(), (std::vector<Row>{{"Target", 2, "moving"}})) << "the cached row follows its own copy";
}

// Without MOVE the source is marked deleted only once its copy was made.
// A move cut off there (the STORE's answer lost), whose copy another client
// then removed, or whose whole target folder it deleted, is over: the
// replay removes the source and copies nothing again, as the copy's fate
// was the other client's to decide.
TEST_P(MoveReplay, AMoveCutAfterMarkingItsSourceDoesNotCopyAgain) {
  if (with_move()) GTEST_SKIP() << "with MOVE the source is never marked";
  struct Case {
    const char* name;
    const char* folder;                  // selected for what follows, or empty
    std::vector<std::string> elsewhere;  // what the other client does meanwhile
  };
  const Case cases[] = {
      {"the copy expunged", "Target", {"UID STORE 2 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 2"}},
      {"the target deleted", "", {"DELETE \"Target\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    std::string why;
    server_ = DovecotServer::start(why, {}, false, {}, false, false, kNoMove);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_with_one_older_and_one_moving();
    auto peer = proxy("STORE");
    add_account(peer->port());
    auto& app = handle_.state<state::AppState>();
    auto first = shim::block_on([&] { return run_or_queue(handle_, app, message_action("acc", "INBOX", 1, "move", false, "Target")); });
    ASSERT_TRUE(first);
    ASSERT_TRUE(*first) << first->error().text();
    ASSERT_EQ(**first, ActionOutcome::Queued);
    ASSERT_EQ(with_subject("Target", "moving"), (std::vector<std::uint32_t>{2})) << "copied, then the link went";
    with_session([&](imap::ImapClient& s) -> asio::awaitable<void> {
      if (*c.folder) {
        EXPECT_TRUE(co_await s.select(c.folder, 5s));
      }
      for (const auto& command : c.elsewhere) {
        auto done = co_await s.execute(command, 5s);
        EXPECT_TRUE(done && done->status.status == imap::Status::Ok) << command;
      }
    });

    auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
    ASSERT_TRUE(replay);
    ASSERT_TRUE(*replay) << replay->error().text();
    EXPECT_EQ((*replay)->done, 1u);
    EXPECT_TRUE((*replay)->refused.empty()) << "the move was made: nothing to refuse";
    EXPECT_TRUE(with_subject("INBOX", "moving").empty()) << "the source is removed";
    if (*c.folder) {
      EXPECT_TRUE(with_subject("Target", "moving").empty()) << "no second copy";
      EXPECT_EQ(with_subject("Target", "older"), (std::vector<std::uint32_t>{1}));
    }
    (void)storage::account_delete(*db_, "acc");
    auto g = db_->lock();
    EXPECT_TRUE(g->exec("DELETE FROM move_copies; DELETE FROM move_attempts; DELETE FROM pending_actions;"));
  }
}

// The undo of a move goes through the queue like the move: a link lost
// after its command ran leaves it queued and the replay finishes it with
// one copy back. A server out of reach before the message is found is the
// answer, with nothing queued.
TEST_P(MoveReplay, AnUndoIsQueuedAndReplayedAsAMove) {
  with_session([&](imap::ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.create("Target", 5s));
    EXPECT_TRUE(co_await c.append("Target", "()", std::nullopt, message("m1@example.org"), 5s));
  });
  auto peer = proxy(with_move() ? "MOVE" : "COPY");
  add_account(peer->port());
  auto& app = handle_.state<state::AppState>();

  auto undo = shim::block_on([&] { return move_by_message_id(handle_, app, "acc", "Target", "<m1@example.org>", "INBOX"); });
  ASSERT_TRUE(undo);
  ASSERT_TRUE(*undo) << undo->error().text();
  ASSERT_TRUE(**undo);
  EXPECT_EQ(***undo, ActionOutcome::Queued) << "the answer never came: the undo waits";
  auto replay = shim::block_on([&] { return replay_pending_actions(handle_, app, "acc"); });
  ASSERT_TRUE(replay);
  ASSERT_TRUE(*replay) << replay->error().text();
  EXPECT_EQ((*replay)->done, 1u);
  EXPECT_EQ(copies("INBOX", "m1@example.org"), 1u) << "back once";
  EXPECT_EQ(copies("Target", "m1@example.org"), 0u) << "and gone from where it had been moved";

  // The server out of reach before the message was found: nothing is
  // queued, even for a message the cache lists under that Message-ID (the
  // moved one may not be listed yet, and another must not go in its place).
  (void)storage::account_delete(*db_, "acc");
  add_account(test::closed_loopback_port());
  records::MailListItem row;
  row.uid = 7;
  row.folder = "Target";
  row.subject = "older";
  row.messageId = "<m2@example.org>";
  ASSERT_TRUE(storage::envelopes_upsert_with_rule(*db_, "acc", "Target", row, std::nullopt));
  auto offline = shim::block_on([&] { return move_by_message_id(handle_, app, "acc", "Target", "<m2@example.org>", "INBOX"); });
  ASSERT_TRUE(offline);
  ASSERT_FALSE(*offline);
  EXPECT_TRUE(server_unreachable(offline->error())) << offline->error().text();
  EXPECT_EQ(storage::pending_action_count(*db_, "acc").value_or(-1), 0);
}

// A server with neither MOVE nor UIDPLUS refuses UID EXPUNGE: the copy is
// made and the source marked deleted, which every client hides, so the move
// is done; no plain EXPUNGE removes the folder's other deleted messages.
TEST_P(MoveReplay, WithoutUidplusACopiedAndMarkedMoveIsDone) {
  if (with_move()) GTEST_SKIP() << "a server without MOVE";
  server_.reset();
  std::string why;
  server_ = DovecotServer::start(why, {}, false, {}, false, false, kNoMoveNoUidplus);
  ASSERT_TRUE(server_) << why;
  env_.set("SSL_CERT_FILE", server_->cert_file().string());
  with_session([&](imap::ImapClient& s) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await s.create("Target", 5s));
    EXPECT_TRUE(co_await s.append("INBOX", "(\\Deleted)", std::nullopt, anonymous_message("deleted before"), 5s));
    EXPECT_TRUE(co_await s.append("INBOX", "()", std::nullopt, anonymous_message("moving"), 5s));
  });
  auto peer = proxy_with({"--refuse", "EXPUNGE"});
  add_account(peer->port());
  cache_moving_row(2);
  auto& app = handle_.state<state::AppState>();

  auto moved = shim::block_on([&] { return move_emails(handle_, app, "acc", "INBOX", 2, "Target"); });
  ASSERT_TRUE(moved);
  EXPECT_TRUE(*moved) << moved->error().text();
  EXPECT_EQ(with_subject("Target", "moving").size(), 1u);
  std::vector<std::uint32_t> marked;
  with_session([&](imap::ImapClient& s) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await s.examine("INBOX", 5s));
    auto found = co_await s.uid_search("DELETED", 5s);
    EXPECT_TRUE(found);
    if (found) marked = *found;
  });
  EXPECT_EQ(marked, (std::vector<std::uint32_t>{1, 2})) << "the source is marked deleted, the other one kept";
  for (const auto& [folder, uid, subject] : cached_rows()) EXPECT_NE(folder, "INBOX") << subject;
}

INSTANTIATE_TEST_SUITE_P(Server, MoveReplay, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithMove" : "WithoutMove"; });

}  // namespace
}  // namespace kelv::core::commands::messages
