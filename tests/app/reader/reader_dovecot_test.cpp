// The reader against a private Dovecot: a message the cache lacks is
// fetched from the server and shown, and the read mark the preference asks
// for reaches the server, as doveadm reports it.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/cache/folders_cache.h"
#include "reader_fixture.h"
#include "shim/clock.h"
#include "support/env_guard.h"

namespace {

using namespace kelv;
using test::DovecotServer;
using test::reader::sample_message;

// Makes one shell word of the string for the command line doveadm() builds. Nothing inside is
// escaped, so the string must not hold a single quote itself.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Gives each test a Dovecot of its own, so the first message delivered in a test has uid 1, and
// adds doveadm as a second view of the mailbox that does not pass through the reader.
class ReaderOnServer : public test::reader::ReaderFixture {
 protected:
  // The server starts before the base SetUp so that server_account() has a port to hand out as
  // soon as the base asks. When it does not start, GTEST_SKIP returns here with the reason and the
  // base is not set up.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    if (!server_) GTEST_SKIP() << why;
    // SSL_CERT_FILE is where OpenSSL looks for trusted certificates. It names the server's own
    // certificate before the base SetUp can lead to any connection.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    ReaderFixture::SetUp();
  }
  test::reader::ServerAccount server_account() override {
    return {"localhost", server_->imaps_port(), DovecotServer::user};
  }

  // Runs one doveadm command through the shell and returns what it printed, errors included
  // because of 2>&1. With input the pipe is opened for writing instead, so the output is not
  // caught and the result is empty. A failed popen gives the text "popen".
  std::string doveadm(const std::string& args, const std::string& input = {}) {
    const std::string cmd = "doveadm -c " + quoted(server_->config_file().string()) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), input.empty() ? "r" : "w");
    if (p == nullptr) return "popen";
    std::string out;
    if (input.empty()) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
    } else {
      std::fwrite(input.data(), 1, input.size(), p);
    }
    // pclose waits for the command to end, so a message passed to deliver() is stored by the time
    // that call returns.
    pclose(p);
    return out;
  }
  // Delivered to the server's inbox; Dovecot numbers them 1, 2, 3 …
  void deliver(const std::string& raw) {
    // Each carriage return is dropped, so doveadm save receives plain LF line ends.
    std::string lf;
    for (char c : raw)
      if (c != '\r') lf += c;
    doveadm("save -u " + quoted(DovecotServer::user) + " -m INBOX", lf);
  }
  std::string server_flags(std::uint32_t uid) {
    return doveadm("-f flow fetch -u " + quoted(DovecotServer::user) + " flags mailbox INBOX uid " +
                   std::to_string(uid));
  }
  bool seen_on_server(std::uint32_t uid) { return server_flags(uid).find("\\Seen") != std::string::npos; }

  test::EnvGuard env_;
  std::unique_ptr<DovecotServer> server_;
};

// cache() is not called here, so the body can come from nowhere but the server.
TEST_F(ReaderOnServer, OpensAMessageTheCacheLacksFromTheServer) {
  deliver(sample_message("Only on the server"));
  set_mark_read("open");
  open(1, "Only on the server");
  // A failed load ends the wait too, so that the next check reports the reader's own notice
  // instead of a timeout of 20 seconds.
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty() || row(0).load_state == app::ui::MessageLoadState::Failed; }, 20000));
  EXPECT_EQ(row(0).load_state, app::ui::MessageLoadState::Loaded) << row(0).notice_text.toStdString();
  EXPECT_EQ(row(0).subject, QStringLiteral("Only on the server"));
  EXPECT_EQ(row(0).to_text, QStringLiteral("Me <me@example.org>"));
  // Kept for the next opening.
  EXPECT_TRUE(wait_for([&] { return seen_in_store(1); }, 5000));
  // Asked once, without a wait: by the time the store has the mark, the server is expected to have
  // it as well.
  EXPECT_TRUE(seen_on_server(1));
}

// The three modes share one server and one mailbox, so each round delivers a new message and uid
// counts along with Dovecot's numbering.
TEST_F(ReaderOnServer, MarksReadOnTheServerAsThePreferenceSays) {
  struct Case {
    const char* mode;
    bool seen_at_once;
    bool seen_after_delay;
  };
  std::uint32_t uid = 0;
  for (const auto& c : {Case{"open", true, true}, Case{"never", false, false}, Case{"delay", false, true}}) {
    SCOPED_TRACE(c.mode);
    ++uid;
    const auto raw = sample_message(c.mode, std::string(c.mode) + "@example.org");
    deliver(raw);
    // Stored locally as well, so that opening needs no fetch and the round is about the mark
    // alone.
    cache(uid, raw);
    ASSERT_FALSE(seen_on_server(uid)) << server_flags(uid);
    // In place before the message opens, so that the delay is measured on the clock the test moves
    // by hand.
    shim::ScopedManualClock clock;
    set_mark_read(c.mode);
    open(uid, c.mode);
    ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; })) << row(0).notice_text.toStdString();
    // Where a mark is due, the test waits for it. Where none is due there is nothing to wait for,
    // so a fixed pause gives a wrong mark the time to appear.
    if (c.seen_at_once) ASSERT_TRUE(wait_for([&] { return seen_in_store(uid); }));
    else settle(300);
    EXPECT_EQ(seen_on_server(uid), c.seen_at_once) << server_flags(uid);
    EXPECT_EQ(row(0).seen, c.seen_at_once);
    // The two steps close in on the delay: at 1900 ms nothing may have changed, and at 1900 + 200
    // = 2100 ms the "delay" case must be marked.
    clock->advance(std::chrono::milliseconds(1900));
    settle(200);
    EXPECT_EQ(seen_on_server(uid), c.seen_at_once);
    clock->advance(std::chrono::milliseconds(200));
    // For "open" and "never" this already holds and the wait ends at once; "delay" is the case
    // that has to wait for the store.
    wait_for([&] { return seen_in_store(uid) == c.seen_after_delay; }, 5000);
    EXPECT_EQ(seen_in_store(uid), c.seen_after_delay);
    EXPECT_EQ(seen_on_server(uid), c.seen_after_delay) << server_flags(uid);
    EXPECT_EQ(row(0).seen, c.seen_after_delay);
  }
}

TEST_F(ReaderOnServer, ADelayedMarkIsDroppedWhenAnotherMessageOpens) {
  shim::ScopedManualClock clock;
  set_mark_read("delay");
  for (std::uint32_t uid : {1U, 2U}) {
    const auto raw = sample_message("m" + std::to_string(uid), "m" + std::to_string(uid) + "@example.org");
    deliver(raw);
    // Message 2 is cached as read, so message 1 is the one with a mark waiting when the second
    // opens.
    cache(uid, raw, /*seen=*/uid == 2);
  }
  open(1);
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  open(2);
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  // Three seconds is well past the 2100 ms by which the test above expects a delayed mark, so one
  // still pending would show up now.
  clock->advance(std::chrono::seconds(3));
  settle(500);
  EXPECT_FALSE(seen_in_store(1));
  EXPECT_FALSE(seen_on_server(1)) << server_flags(1);
}

// The bar's star and read-state buttons and the message menu's "Delete
// this copy", pressed as assistive technology does, and the bar's archive:
// each reaches the server.
TEST_F(ReaderOnServer, BarAndMenuActionsReachTheServer) {
  // Switches accessibility on before the items are looked up through it in press().
  QAccessible::setActive(true);
  // With automatic marking off, a \Seen flag found below comes from the read-state button.
  set_mark_read("never");
  doveadm("mailbox create -u " + quoted(DovecotServer::user) + " Trash");
  // The folder made on the server is also entered in the local folder list with its Trash role,
  // which is how the app can know where a deleted message goes.
  ASSERT_TRUE(core::storage::folders_cache_put(
      *db_, test::reader::kAccount,
      {core::records::Folder{"INBOX", "Inbox", 0, 2, core::records::FolderRole::Inbox, true},
       core::records::Folder{"Trash", "Trash", 0, 0, core::records::FolderRole::Trash, true}}));
  for (std::uint32_t uid : {1U, 2U}) {
    const auto raw = sample_message("act " + std::to_string(uid), "act" + std::to_string(uid) + "@example.org");
    deliver(raw);
    cache(uid, raw);
  }
  // Finds the item by name and triggers its accessible press action instead of sending a mouse
  // click. A failed ASSERT in here leaves the lambda only; the test itself goes on.
  auto press = [&](const char* name) {
    QQuickItem* item = find_named(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    auto* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr) << name;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  auto flags_have = [&](std::uint32_t uid, const char* flag) {
    return server_flags(uid).find(flag) != std::string::npos;
  };
  open(1, "act 1");
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  settle(100);

  press("reader_star");
  EXPECT_TRUE(wait_for([&] { return flags_have(1, "\\Flagged"); }, 10000)) << server_flags(1);
  EXPECT_TRUE(open_message_starred());
  press("reader_read_state");
  EXPECT_TRUE(wait_for([&] { return flags_have(1, "\\Seen"); }, 10000)) << server_flags(1);
  EXPECT_TRUE(row(0).seen);
  // The same button works both ways: the first press set \Seen, this one has to take it off again.
  press("reader_read_state");
  EXPECT_TRUE(wait_for([&] { return !flags_have(1, "\\Seen"); }, 10000)) << server_flags(1);

  // The menu has to be open before its entry can be found by name, hence the short pause between
  // the two presses.
  press("reader_message_actions");
  settle(50);
  press("menu_delete_copy");
  ASSERT_TRUE(wait_for([&] { return row_count() == 0; }, 10000)) << "the reader still shows the message";
  EXPECT_NE(doveadm("-f flow mailbox status -u " + quoted(DovecotServer::user) + " messages Trash")
                .find("messages=1"), std::string::npos);
  // Uid 1 has left INBOX, so the fetch prints nothing. As errors are part of the text, an empty
  // string also means that doveadm reported none.
  EXPECT_EQ(server_flags(1), "");

  open(2, "act 2");
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == app::ui::MessageLoadState::Loaded; }));
  press("reader_archive");
  ASSERT_TRUE(wait_for([&] { return row_count() == 0; }, 10000)) << "the reader still shows the message";
  // Message 1 was deleted and message 2 archived, so INBOX has to be empty. Where the archived
  // copy went is not checked.
  EXPECT_NE(doveadm("-f flow mailbox status -u " + quoted(DovecotServer::user) + " messages INBOX").find("messages=0"),
            std::string::npos);
}

}  // namespace
