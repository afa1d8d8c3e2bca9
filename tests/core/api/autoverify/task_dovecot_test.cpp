// The verification task end to end: requests registered as the account
// commands do, a private Dovecot holding the directory's mails, and the
// directory stand-in checking the codes; time moves by hand.
#include "core/api/autoverify/task.h"

#include <gtest/gtest.h>

#include <thread>

#include "../api_fixture.h"
#include "core/api/directory/directory_errors.h"
#include "core/lang/ui_lang.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "support/directory_stand_in.h"
#include "mailbox_fixture.h"
#include "support/event_recorder.h"

namespace kelv::core::api::autoverify {
namespace {

namespace asio = boost::asio;
namespace imap = mail::imap;
using namespace std::chrono_literals;
using test::DovecotServer;

// The same value goes into the request and into each delivered mail. It alone ties the two
// together, as the mails come from a stranger's address.
constexpr const char* kNonce = "9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b";

class AutoverifyTask : public test::api::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A fatal failure inside `start` returns from `start` only. The wrapper ends SetUp as well,
    // before `target()` reads the port of a server that never came up.
    ASSERT_NO_FATAL_FAILURE(mailbox_.start());
    records::Account a;
    a.id = "acc";
    a.email = DovecotServer::user;
    a.imapHost = "localhost";
    a.imapPort = mailbox_.target().port;
    a.smtpHost = "localhost";
    a.smtpPort = 25;
    ASSERT_TRUE(storage::account_insert(*db, a));
    app_ = std::make_shared<state::AppState>(dir.path() / "app");
    // The app gets the fixture's own database, so what a task writes is what the tests read
    // through `db`.
    ASSERT_TRUE(app_->db->publish(db));
    handle_ = shim::AppHandle::create(events_);
    handle_.manage(app_);
    stand_in_.set_verification_code(DovecotServer::user, "222222");
  }
  void TearDown() override {
    // The handles are released before the base fixture is taken down, because their tasks work on
    // its database.
    tasks_.clear();
    ApiTest::TearDown();
  }

  // The sender and the default subject say nothing about a verification, so such a mail can be
  // found by its two X- headers only.
  void deliver(const std::string& folder, const std::string& code, const std::string& subject = "Hello") {
    const std::string raw = "From: someone@else.test\r\nTo: alice@example.test\r\nSubject: " + subject +
                            "\r\nDate: Mon, 13 Nov 2023 22:13:20 +0000\r\nX-Kelvaran-Verify-Nonce: " + kNonce +
                            "\r\nX-Kelvaran-Code: " + code + "\r\n\r\nHello.\r\n";
    mailbox_.append(folder, {raw});
  }
  std::vector<std::uint32_t> seen_uids(const std::string& folder) { return mailbox_.seen_uids(folder); }
  imap::ImapTarget target() const { return mailbox_.target(); }

  // Registers a request made `age` seconds before the clock's now; the task
  // runs against the test server.
  bool request(std::int64_t age) {
    // The time comes from the shim clock, so a ScopedManualClock has to be in place before this
    // call for `age` to be exact.
    const std::int64_t now = shim::clock().unix_millis() / 1000;
    return register_autoverify_request(
        *db, stand_in_.directory_url() + "/", DovecotServer::user, "Kelvaran <verify@dir.test>", now - age, kNonce,
        [this](records::Account account, AutoverifyJob job, shim::CancelToken token, std::uint64_t n, std::string key) {
          // The mailbox target and the credential source are handed in here, so the task logs in
          // to the private server with the fixture's password. The credential is copied into the
          // lambda and does not refer back to the fixture.
          AutoverifyTaskInputs in{handle_, std::move(account), std::move(job), token, n, std::move(key), target(),
                                  [cred = mailbox_.credential()](const records::Account&)
                                      -> asio::awaitable<Result<imap::SessionCredential>> { co_return cred; }};
          // `mutable` lets the closure move its inputs on into the task, so it can run only once.
          tasks_.push_back(shim::spawn([in = std::move(in)]() mutable { return run_autoverify(std::move(in)); }));
        });
  }
  // Waits until the task sleeps between passes (or has ended).
  void until_waiting(shim::ManualClock& clock, std::size_t task) {
    // The manual clock stands still, so this polls in real time, for at most 1000 x 10 ms = 10 s.
    // A next timer due in exactly 5 s or 20 s is one of the two pauses from `autoverify_wait`;
    // with any other value the pass is taken to be still at work.
    for (int i = 0; i < 1000 && !tasks_[task].is_finished() && clock.next_due_in() != 5s && clock.next_due_in() != 20s;
         ++i)
      std::this_thread::sleep_for(10ms);
  }
  std::vector<std::string> outcomes() {
    // Tasks may still be emitting events while a test reads them, so the payloads are copied under
    // the recorder's lock.
    std::lock_guard lock(events_->mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events_->events)
      if (name == "kelvpass:auto_verify") out.push_back(payload);
    return out;
  }

  test::autoverify::PrivateMailbox mailbox_;
  test::DirectoryStandIn stand_in_;
  std::shared_ptr<state::AppState> app_;
  std::shared_ptr<test::EventRecorder> events_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  // In the order the tasks were started. A registration that is turned down never calls the hook
  // and adds nothing here, so index 1 is the second successful `request`.
  std::vector<shim::JoinHandle<void>> tasks_;
};

TEST_F(AutoverifyTask, RefusedCodeIsSkippedUntilANewMailBringsTheRightOne) {
  shim::ScopedManualClock clock;
  deliver("INBOX", "111111");
  deliver("INBOX", "333333", "Unrelated");
  ASSERT_TRUE(request(0));
  until_waiting(*clock, 0);
  // A refused code does not end the task: it goes on to the next mail and then waits for new ones.
  ASSERT_FALSE(tasks_[0].is_finished());
  // Both codes were tried and refused; they are kept with the request.
  const auto pending = load_autoverify_pending(*db);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.begin()->second.tried, (std::vector<std::string>{"111111", "333333"}));
  EXPECT_TRUE(outcomes().empty());

  // This is the third message in INBOX and gets UID 3. The first two are passed over because their
  // codes are already in the tried list.
  deliver("INBOX", "222222");
  // Exactly one short pause, enough to wake the task for its next pass.
  clock->advance(5s);
  ASSERT_TRUE(tasks_[0].wait());
  EXPECT_EQ(outcomes(), (std::vector<std::string>{R"({"email":"alice@example.test","verified":true,"error":null})"}));
  EXPECT_EQ(seen_uids("INBOX"), (std::vector<std::uint32_t>{3})) << "only the accepted mail is marked read";
  EXPECT_TRUE(load_autoverify_pending(*db).empty());
  EXPECT_FALSE(release_autoverify_entry(DovecotServer::user, 1)) << "the registry entry is gone";
}

TEST_F(AutoverifyTask, LifetimeEndsAtThirtyMinutes) {
  shim::ScopedManualClock clock;
  deliver("Filed", "222222");  // a secondary folder: found on the first (full) pass
  // 1800 s is the full thirty minutes, so the request has already expired when its task starts,
  // and the right code waiting in "Filed" is not used.
  ASSERT_TRUE(request(1800));
  ASSERT_TRUE(tasks_[0].wait());
  EXPECT_TRUE(outcomes().empty()) << "an abandoned request sends no event";
  EXPECT_TRUE(load_autoverify_pending(*db).empty());

  // One second younger is still alive. The manual clock does not move during the pass, so the age
  // stays at 1799 however long the real work takes.
  ASSERT_TRUE(request(1799));
  ASSERT_TRUE(tasks_[1].wait());
  ASSERT_EQ(outcomes().size(), 1u);
  EXPECT_EQ(seen_uids("Filed"), (std::vector<std::uint32_t>{1}));
}

TEST_F(AutoverifyTask, ReplacedTaskLeavesEverythingToTheNewOne) {
  shim::ScopedManualClock clock;
  ASSERT_TRUE(request(0));
  until_waiting(*clock, 0);
  ASSERT_TRUE(request(0));
  // The first task sees its cancelled token during its wait.
  ASSERT_TRUE(tasks_[0].wait());
  // Both requests share one address and thus one key. If the ending task removed the entry by
  // address alone, it would take the newer request with it.
  EXPECT_EQ(load_autoverify_pending(*db).size(), 1u) << "the newer task's request stays";
  // The second task has to finish its first, empty pass before the fault and the mail are set up,
  // so that both are met in the pass after the clock moves.
  until_waiting(*clock, 1);
  stand_in_.set_fault("/v1/account/verify", test::DirectoryFault::Html500);
  deliver("INBOX", "222222");
  clock->advance(5s);
  ASSERT_TRUE(tasks_[1].wait());
  const auto out = outcomes();
  ASSERT_EQ(out.size(), 1u);
  const auto outcome = nlohmann::json::parse(out[0]);
  // Unlike a refused code, a 500 answer ends the task: one event with an error text, the mail left
  // unread and the request dropped.
  EXPECT_FALSE(outcome["verified"].get<bool>());
  EXPECT_TRUE(outcome["error"].is_string()) << out[0];
  EXPECT_TRUE(seen_uids("INBOX").empty());
  EXPECT_TRUE(load_autoverify_pending(*db).empty());
}

// Any 2xx answer accepts the code: the answer's body plays no part.
TEST_F(AutoverifyTask, AcceptanceIsTheStatusWhateverTheBody) {
  shim::ScopedManualClock clock;
  stand_in_.set_fault("/v1/account/verify", test::DirectoryFault::TruncatedJson);
  deliver("INBOX", "222222");
  ASSERT_TRUE(request(0));
  // The mail is there before the request, so the first pass finds it and the clock need not move.
  ASSERT_TRUE(tasks_[0].wait());
  EXPECT_EQ(outcomes(), (std::vector<std::string>{R"({"email":"alice@example.test","verified":true,"error":null})"}));
  EXPECT_EQ(seen_uids("INBOX"), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(load_autoverify_pending(*db).empty());
}

TEST(AutoverifyRules, RefusalsFoldersAndWaits) {
  using base::texts::CoreText;
  // The status is 400 here and in the next check; the `error` field of the answer alone decides
  // between the two results.
  EXPECT_EQ(classify_directory_refusal(CoreError::message(directory::directory_error_message(
                400, R"({"error":"already_verified"})"))),
            DirectoryRefusal::AlreadyVerified);
  EXPECT_EQ(classify_directory_refusal(
                CoreError::message(directory::directory_error_message(400, R"({"error":"bad_token"})"))),
            DirectoryRefusal::WrongCode);
  EXPECT_EQ(classify_directory_refusal(CoreError::message(
                base::texts::coded(CoreText::ApiDirectory_connection_to_the_directory_failed, "timed out"))),
            DirectoryRefusal::Unreachable);
  EXPECT_EQ(classify_directory_refusal(CoreError::message("code incorrect : vérifiez-le et réessayez")),
            DirectoryRefusal::Other)
      << "words, not the directory's text";

  auto entry = [](std::string name, std::vector<std::string> attributes) {
    return imap::ListEntry{std::move(attributes), "/", std::move(name)};
  };
  // "inbox" comes out as "INBOX". Junk folders, known by name or by \Junk, and the \All folder
  // join it in the primary list, in listing order. Sent, drafts, trash and \Noselect entries are
  // left out, and what remains is secondary.
  const auto folders = scan_folders_of({entry("inbox", {}), entry("Spam", {}), entry("Archive/2026", {"\\All"}),
                                        entry("Pourriel", {}), entry("Sent", {}),
                                        entry("Brouillons", {}), entry("Bin", {"\\Trash"}), entry("[Gmail]", {"\\Noselect"}),
                                        entry("Rules", {}), entry("Unwanted", {"\\Junk"})});
  EXPECT_EQ(folders.primary, (std::vector<std::string>{"INBOX", "Spam", "Archive/2026", "Pourriel",
                                                        "Unwanted"}));
  EXPECT_EQ(folders.secondary, (std::vector<std::string>{"Rules"}));

  // The longer pause starts at 180 itself. `until_waiting` recognises a sleeping task by these two
  // durations, so a change to either has to be made there too.
  EXPECT_EQ(autoverify_wait(179), 5s);
  EXPECT_EQ(autoverify_wait(180), 20s);
}

}  // namespace
}  // namespace kelv::core::api::autoverify
