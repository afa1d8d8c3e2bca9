// Folder listing, new-message fetches, flags, moves, deletion and the Sent
// copy against a real Dovecot.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/lang/ui_lang.h"
#include "core/mail/imap/archive.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/folders.h"
#include "core/sync/live_session.h"
#include "core/mail/imap/sent_copy.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using records::FolderRole;
using test::DovecotServer;

// Runs the mail operations built on top of the IMAP client against a live server and checks their
// effect through separate sessions. Numbered messages are appended to an empty folder, so message
// n gets UID n and its subject tells which message a row came from. Operations that connect by
// themselves run under block_on and give two layers of result: the outer one for the run, the
// inner one for the operation. Checks on server state go through with_session, which connects,
// runs a body and logs out, so no selected folder carries over from one call to the next.
std::string message(int n, const std::string& extra_headers = {}) {
  // extra_headers goes in just before the blank line that ends the header, so it must be empty or
  // made of whole lines that each end in CRLF; otherwise the body would run into the header.
  return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
         "@example.org>\r\nTo: alice@example.test\r\nSubject: number " + std::to_string(n) +
         "\r\nMessage-ID: <m" + std::to_string(n) + "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n" +
         extra_headers + "\r\nbody " + std::to_string(n) + "\r\n";
}

class DovecotOps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  }

  // T must be default constructible, because T{} is what the caller gets when the session fails.
  // The failure is already recorded by then, so the test goes on with an empty value.
  template <class T, class F>
  T with_session(F body) {
    auto r = shim::block_on([&]() -> asio::awaitable<T> {
      auto c = co_await connect_imap(target_, cred_);
      // The body's T has no room for an error, so a failed connection leaves by exception and
      // shows up in the result of block_on.
      if (!c) throw std::runtime_error(c.error().text());
      T out = co_await body(*c);
      (void)co_await c->logout(5s);
      co_return out;
    });
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r ? std::move(*r) : T{};
  }

  // Numbering starts at 1 to match the UIDs a new folder hands out. A second call on the same
  // folder repeats the texts from message 1 under higher UIDs.
  void append_all(const std::string& folder, int count, const char* flags = "()") {
    with_session<int>([&](ImapClient& c) -> asio::awaitable<int> {
      for (int i = 1; i <= count; ++i) {
        auto a = co_await c.append(folder, flags, std::nullopt, message(i), 5s);
        EXPECT_TRUE(a) << (a ? "" : a.error().text());
      }
      co_return 0;
    });
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  ImapTarget target_;
  const SessionCredential cred_{SessionCredential::Password{DovecotServer::password}};
};

// The folders are created in an order unlike the expected one, so the role order can't come about
// by chance. Sent and Trash are expected without being created here, so the server must have them
// from the start.
TEST_F(DovecotOps, FolderListInRoleOrderWithCounts) {
  with_session<int>([&](ImapClient& c) -> asio::awaitable<int> {
    for (const char* name : {"Zeta", "Junk", "Archive", "Drafts", "Entw&APw-rfe", "Projects/2025"})
      EXPECT_TRUE(co_await c.create(name, 5s)) << name;
    // One read and one unread message tell total from unread: INBOX must show 2 and 1.
    EXPECT_TRUE(co_await c.append("INBOX", "(\\Seen)", std::nullopt, message(1), 5s));
    EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, message(2), 5s));
    EXPECT_TRUE(co_await c.append("Zeta", "()", std::nullopt, message(3), 5s));
    co_return 0;
  });
  auto folders = shim::block_on([&]() { return list_imap_folders(target_, cred_); });
  ASSERT_TRUE(folders && *folders) << (folders && !*folders ? (*folders).error().text() : "");
  std::vector<std::string> names;
  for (const auto& f : **folders) names.push_back(f.name);
  // Inbox, sent, drafts, archive, spam, trash, then the rest in the
  // server's order.
  ASSERT_GE(names.size(), 7u);
  // The six names with a role have a fixed order; the size check before this keeps begin() + 6
  // inside the vector.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"INBOX", "Sent", "Drafts", "Archive", "Junk", "Trash"}));
  for (const auto& f : **folders) {
    SCOPED_TRACE(f.name);
    if (f.name == "INBOX") {
      EXPECT_EQ(f.role, FolderRole::Inbox);
      EXPECT_EQ(f.total, 2u);
      EXPECT_EQ(f.unread, 1u);
    } else if (f.name == "Zeta") {
      EXPECT_EQ(f.total, 1u);
      EXPECT_EQ(f.unread, 1u);
      EXPECT_EQ(f.role, FolderRole::Other);
    } else if (f.name == "Entw&APw-rfe") {
      // Folder names travel in modified UTF-7, where "&APw-" is "ü". The name must stay in that
      // form, since it is the one the server knows.
      EXPECT_EQ(f.displayName, "Entwürfe") << "shown decoded, kept encoded";
    } else if (f.name == "Projects/2025") {
      // Only the part after the last separator is shown.
      EXPECT_EQ(f.displayName, "2025");
    }
  }
}

TEST_F(DovecotOps, NewMessagesSinceAUid) {
  // UIDs 101, 103 and 105 remain of 105 appended messages.
  append_all("INBOX", 105);
  with_session<int>([&](ImapClient& c) -> asio::awaitable<int> {
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    // Removing 102 of the 105 messages leaves gaps and makes sequence numbers differ from UIDs:
    // UID 105 is now message 3. Code that mixes the two up fails in the cases below.
    EXPECT_TRUE(co_await c.uid_store("1:100,102,104", "+FLAGS.SILENT", "(\\Deleted)", 5s));
    EXPECT_TRUE(co_await c.execute("EXPUNGE", 10s));
    co_return 0;
  });
  struct Case {
    // The lowest UID wanted, itself included: 101 returns message 101, while 102, which is gone,
    // starts at 103. It has 64 bits so that 4294967296, one past the largest UID, can be given.
    std::uint64_t since;
    std::vector<std::uint32_t> uids;
    // Where the next call should start: the highest UID found plus one, or since itself when
    // nothing was found, so the mark never moves back.
    std::uint64_t next;
  } cases[] = {
      {101, {101, 103, 105}, 106},
      {102, {103, 105}, 106},
      {106, {}, 106},  // the server answers 105 for "106:*"
      {5000, {}, 5000},
      {4294967296ull, {}, 4294967296ull},  // past the largest UID: nothing asked
  };
  for (const auto& k : cases) {
    auto got = with_session<std::pair<std::vector<std::uint32_t>, std::uint64_t>>(
        [&](ImapClient& c) -> asio::awaitable<std::pair<std::vector<std::uint32_t>, std::uint64_t>> {
          EXPECT_TRUE(co_await c.select("INBOX", 5s));
          auto r = co_await fetch_new_since(c, "INBOX", k.since);
          EXPECT_TRUE(r) << (r ? "" : r.error().text());
          std::vector<std::uint32_t> uids;
          // No case expects a next of 0, so a failed fetch can't pass for an empty answer.
          if (!r) co_return std::pair{uids, std::uint64_t{0}};
          for (const auto& row : r->rows) {
            uids.push_back(row.uid);
            // Ties the row's content to its UID, which holds because message n was the nth one
            // appended.
            EXPECT_EQ(row.subject, "number " + std::to_string(row.uid));
            // This fetch reads no message text, so a row comes without a snippet.
            EXPECT_FALSE(row.snippet);
          }
          co_return std::pair{uids, r->next};
        });
    EXPECT_EQ(got.first, k.uids) << k.since;
    EXPECT_EQ(got.second, k.next) << k.since;
  }
}

TEST_F(DovecotOps, WholeMessagesPeekUnlessOpened) {
  append_all("INBOX", 3);
  // Asks the server through a new session, so the answer is the stored flag and not what the
  // earlier fetch returned.
  auto seen_of = [&](std::uint32_t uid) {
    return with_session<bool>([&](ImapClient& c) -> asio::awaitable<bool> {
      // Opened read-only, so looking at the flag can't change it.
      EXPECT_TRUE(co_await c.examine("INBOX", 5s));
      const std::uint32_t one[] = {uid};
      auto r = co_await c.uid_fetch(one, "(UID FLAGS)", 5s);
      co_return r && !r->empty() && r->front() && r->front()->has_flag("\\Seen");
    });
  };
  auto peek = shim::block_on([&]() { return fetch_rfc822(target_, cred_, "INBOX", 1, ReadMark::Peek); });
  ASSERT_TRUE(peek && *peek);
  EXPECT_EQ((*peek)->subject, "number 1");
  EXPECT_FALSE((*peek)->seen);
  EXPECT_FALSE(seen_of(1)) << "a peek leaves the message unread";

  auto open = shim::block_on([&]() { return fetch_rfc822(target_, cred_, "INBOX", 2, ReadMark::MarkSeen); });
  ASSERT_TRUE(open && *open);
  EXPECT_TRUE((*open)->seen);
  EXPECT_TRUE(seen_of(2)) << "opening marks it read";

  // A UID that doesn't exist is an error of the operation, not of the run: the outer result holds,
  // the inner one fails.
  auto gone = shim::block_on([&]() { return fetch_rfc822(target_, cred_, "INBOX", 77); });
  ASSERT_TRUE(gone);
  ASSERT_FALSE(*gone);
  EXPECT_EQ(gone->error().text(), "not found: message uid=77");

  // Asked for 3, 9 and 1, the call gives the bodies of 1 and 3: in UID order, with the absent 9
  // left out and no error.
  auto raw = shim::block_on([&]() { return fetch_raw_bodies(target_, cred_, "INBOX", {3, 9, 1}); });
  ASSERT_TRUE(raw && *raw);
  EXPECT_EQ(**raw, (std::vector<std::string>{message(1), message(3)}));
  EXPECT_FALSE(seen_of(3));
}

// A message opened that the client cannot hold says why in a sentence of
// its own: past the framer's literal cap for good, past what the memory
// budget has left beside the other sessions' answers for now.
TEST_F(DovecotOps, AWholeMessageTooLargeToHoldIsRefusedWithASentence) {
  // The sentences are compared word for word, so the language is fixed first; 0 is set again at
  // the end.
  lang::set_ui_lang(1);
  append_all("INBOX", 1);
  with_session<int>([&](ImapClient& c) -> asio::awaitable<int> {
    // Each added line is 1000 bytes with its CRLF, and growth stops at the first size above the
    // cap, so the message is at most 1000 bytes too long. It becomes UID 2.
    std::string large = message(2);
    const std::string line = std::string(998, 'x') + "\r\n";
    while (large.size() <= FramingLimits{}.max_literal) large += line;
    auto a = co_await c.append("INBOX", "()", std::nullopt, large, 60s);
    EXPECT_TRUE(a) << (a ? "" : a.error().text());
    co_return 0;
  });
  const struct Case {
    const char* what;
    std::uint32_t uid;
    // Bytes charged to the process budget before the fetch starts. With all but 16 taken, even the
    // short message with UID 1 no longer fits.
    std::uint64_t held_elsewhere;
    const char* text;
  } cases[] = {
      {"past the literal cap", 2, 0, "IMAP: message too large to read (over 64 MB)"},
      {"beside answers that fill the budget", 1, ResponseBudget::kProcessBytes - 16,
       "IMAP: message too large to read now: with the answers being read it would pass 160 MB of memory; try "
       "again once the downloads under way are done"},
  };
  for (const auto& k : cases) {
    // Lives for one round of the loop, so its charge is given back before the next case makes its
    // own.
    ResponseCharge other(ResponseBudget::process());
    ASSERT_TRUE(other.add(k.held_elsewhere)) << k.what;
    auto r = shim::block_on([&]() { return fetch_rfc822(target_, cred_, "INBOX", k.uid, ReadMark::Peek); });
    ASSERT_TRUE(r) << k.what;
    ASSERT_FALSE(*r) << k.what;
    EXPECT_EQ(r->error().text(), k.text) << k.what;
  }
  // Refused fetches must return what they had charged too, or the budget would shrink with each
  // refusal.
  EXPECT_EQ(ResponseBudget::process().held(), 0u);
  lang::set_ui_lang(0);
}

TEST_F(DovecotOps, SequenceFetchesKeepOneSessionAndOpenANewOneAfterALoss) {
  append_all("INBOX", 3);
  // A failed fetch gives an empty list. An item without a UID gives 0, which is no valid UID and
  // so can't match an expected one.
  auto uids_of = [](const Result<std::vector<FetchItem>>& r) {
    std::vector<std::uint32_t> out;
    if (r)
      for (const auto& it : *r) out.push_back(it.uid.value_or(0));
    return out;
  };
  // Both records start without a session; the first fetch on each has to connect and select the
  // folder.
  LazyFolderSession missing{target_, cred_, "Nowhere", std::nullopt};
  LazyFolderSession lazy{target_, cred_, "INBOX", std::nullopt};
  // Ends the user's sessions from the server's side. The config path picks this test's own server,
  // and the quotes keep a path with spaces whole.
  const std::string kick = "doveadm -c '" + server_->config_file().string() + "' kick " + DovecotServer::user +
                           " >/dev/null 2>&1";
  // What each call gave, and whether the record held a session after it.
  std::vector<std::vector<std::uint32_t>> got;
  // Results are gathered here and checked after the coroutine, where ASSERT can be used.
  std::vector<bool> held;
  bool refused = false, lost = false;
  auto r = shim::block_on([&]() -> asio::awaitable<int> {
    auto first = co_await fetch_by_sequence(missing, "1:*", "(UID)");
    refused = !first;
    held.push_back(missing.session.has_value());
    for (const char* set : {"1:2", "3"}) {
      auto some = co_await fetch_by_sequence(lazy, set, "(UID)");
      got.push_back(uids_of(some));
      held.push_back(lazy.session.has_value());
    }
    // The server ends the session under the record's feet: the next call
    // fails, and the one after it connects and selects again by itself.
    EXPECT_EQ(std::system(kick.c_str()), 0);
    auto after_kick = co_await fetch_by_sequence(lazy, "1:*", "(UID)");
    lost = !after_kick;
    held.push_back(lazy.session.has_value());
    auto again = co_await fetch_by_sequence(lazy, "1:*", "(UID)");
    got.push_back(uids_of(again));
    held.push_back(lazy.session.has_value());
    co_return 0;
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(refused) << "no such folder";
  EXPECT_TRUE(lost) << "a session the server closed is a failure, not an empty answer";
  const std::vector<std::vector<std::uint32_t>> want{{1, 2}, {3}, {1, 2, 3}};
  EXPECT_EQ(got, want);
  // In call order: the missing folder keeps no session, the two fetches on INBOX keep theirs, the
  // fetch after the kick drops it and the last one holds a new one.
  EXPECT_EQ(held, (std::vector<bool>{false, true, true, false, true}));
}

TEST_F(DovecotOps, FlagsMovesAndDeletion) {
  append_all("INBOX", 3);
  with_session<int>([&](ImapClient& c) -> asio::awaitable<int> {
    // The name holds both characters that need escaping in a quoted IMAP string, the double quote
    // and the backslash.
    EXPECT_TRUE(co_await c.create("Saved \"quotes\" \\ here", 5s));
    co_return 0;
  });
  auto flagged = shim::block_on([&]() { return store_flag(target_, cred_, "INBOX", 1, "\\Flagged", true); });
  ASSERT_TRUE(flagged && *flagged);
  // Stored in lower case on purpose, for the lookup that follows.
  auto mdn = shim::block_on([&]() { return store_flag(target_, cred_, "INBOX", 1, "$mdnsent", true); });
  ASSERT_TRUE(mdn && *mdn);
  auto has = shim::block_on([&]() { return server_has_mdn_sent(target_, cred_, "INBOX", 1); });
  ASSERT_TRUE(has && *has);
  EXPECT_TRUE(**has) << "keyword found whatever its letter case";
  auto not_yet = shim::block_on([&]() { return server_has_mdn_sent(target_, cred_, "INBOX", 2); });
  ASSERT_TRUE(not_yet && *not_yet);
  EXPECT_FALSE(**not_yet);

  auto refused = shim::block_on([&]() { return store_flag(target_, cred_, "No such folder", 1, "\\Seen", true); });
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);

  auto moved = with_session<std::vector<bool>>([&](ImapClient& c) -> asio::awaitable<std::vector<bool>> {
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    std::vector<bool> out;
    // The two moves differ in the last argument, and both ways must end with the message in the
    // target. Messages are named by UID, so moving 2 doesn't renumber 3.
    out.push_back(static_cast<bool>(co_await move_uids(c, "Saved \"quotes\" \\ here", 2, true)));
    out.push_back(static_cast<bool>(co_await move_uids(c, "Saved \"quotes\" \\ here", 3, false)));
    // The refused move must leave UID 1 where it is; the count of 1 for INBOX further down depends
    // on that.
    out.push_back(static_cast<bool>(co_await move_uids(c, "Missing", 1, false)));
    co_return out;
  });
  EXPECT_EQ(moved, (std::vector<bool>{true, true, false}));
  auto count = [&](const char* folder) {
    return with_session<std::uint32_t>([&](ImapClient& c) -> asio::awaitable<std::uint32_t> {
      auto st = co_await c.status(folder, "(MESSAGES)", 5s);
      // 99 marks a failed STATUS, a number that none of the expected counts equals.
      co_return st && !st->items.empty() ? static_cast<std::uint32_t>(st->items.front().second) : 99u;
    });
  };
  EXPECT_EQ(count("INBOX"), 1u);
  EXPECT_EQ(count("Saved \"quotes\" \\ here"), 2u);
}

// The identifier is passed without the angle brackets that the header has. The first copy must be
// found by the second call, which then appends nothing.
TEST_F(DovecotOps, SentCopyOnceThenAlreadyPresent) {
  records::Account account;
  account.email = DovecotServer::user;
  account.smtpHost = "localhost";
  const std::string raw = message(42);
  auto first = shim::block_on([&]() { return copy_to_sent(account, target_, cred_, "m42@example.org", raw); });
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, records::SentCopyOutcome::Saved);
  auto second = shim::block_on([&]() { return copy_to_sent(account, target_, cred_, "m42@example.org", raw); });
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, records::SentCopyOutcome::AlreadyPresent);
  // An identifier that cannot be a search key is appended without a search.
  auto third = shim::block_on([&]() { return copy_to_sent(account, target_, cred_, "odd\"id", raw); });
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, records::SentCopyOutcome::Saved);
  auto total = with_session<std::uint64_t>([&](ImapClient& c) -> asio::awaitable<std::uint64_t> {
    auto st = co_await c.status("Sent", "(MESSAGES UNSEEN)", 5s);
    // Packs two counts in one number, messages times ten plus unread: two read copies give 20, one
    // of them unread would give 21, and a failed STATUS gives 999.
    co_return st ? st->items.front().second * 10 + st->items.back().second : 999;
  });
  EXPECT_EQ(total, 20u) << "two copies, both read";

  // The provider alone changes here, so the different outcome comes from it and not from the
  // copies already in the folder.
  account.provider = "google";
  auto skipped = shim::block_on([&]() { return copy_to_sent(account, target_, cred_, "m42@example.org", raw); });
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped, records::SentCopyOutcome::ProviderSaves);
}

struct CountingSink : shim::EventSink {
  // Atomic because the test thread polls it while the live session runs as a spawned task.
  std::atomic<int> changed{0};
  void dispatch(std::string_view name, shim::EventPayload) override {
    if (name == "mail:folder_changed") ++changed;
  }
};

TEST_F(DovecotOps, LiveModeSeesAnAppendFromAnotherClient) {
  auto sink = std::make_shared<CountingSink>();
  sync::LiveInputs in;
  in.handle = shim::AppHandle::create(sink);
  in.account.id = "acc";
  in.account.email = DovecotServer::user;
  in.folder = "INBOX";
  in.target = target_;
  // A local copy, so that the lambda holds the credential by value and doesn't reach into the
  // fixture.
  auto cred = cred_;
  in.credentials = [cred](const records::Account&) -> asio::awaitable<Result<SessionCredential>> { co_return cred; };
  // Must be taken before in is moved into the task; firing this copy later is what stops the
  // session.
  auto cancel = in.cancel;
  // mutable is needed for the inner move: in a const lambda std::move(in) would not move.
  auto task = shim::spawn([in = std::move(in)]() mutable -> asio::awaitable<sync::LiveEnd> {
    return sync::live_session(std::move(in));
  });
  // Deliveries from a second client. What arrives before the server took
  // the session's IDLE is no wake-up, and a loaded machine can hold the
  // session back for a while: one more is delivered every few seconds
  // until one is seen (the first, unless the machine is very busy).
  int appends = 0;
  // Ten tries of up to 3 seconds each, after a first pause of 1.5 seconds for the session to reach
  // IDLE, bound the wait at a little over half a minute plus the appends.
  for (; appends < 10 && sink->changed == 0; ++appends) {
    std::this_thread::sleep_for(appends == 0 ? 1500ms : 0ms);
    append_all("INBOX", 1);
    const auto appended = std::chrono::steady_clock::now();
    while (sink->changed == 0 && std::chrono::steady_clock::now() - appended < 3s) std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(sink->changed, 1) << "hung: no event for " << appends << " deliveries";
  // Gives surplus events time to arrive before the count is taken; without it a doubled event
  // could come too late to be noticed.
  std::this_thread::sleep_for(300ms);
  const int seen = sink->changed;
  EXPECT_LE(seen, appends) << "one event for each delivery";
  cancel.fire();
  auto r = task.wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, sync::LiveEnd::Stopped);
  EXPECT_EQ(sink->changed, seen) << "stopping gives no event";
}

}  // namespace
}  // namespace kelv::core::mail::imap
