// The private Dovecot, cache and account of the sync tests that compare
// the cache with the server after a pass of the program's download.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <pwd.h>
#include <unistd.h>

#include "core/commands/mailbox/folder_rows.h"
#include "core/mail/imap/protocol/connect.h"
#include "proxy_log.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/search/search_merge.h"
#include "core/storage/db/sqlite.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/offline_download.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::sync::test_support {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;
using test::DovecotServer;

// Sets up a private Dovecot, a cache database and an account, runs the program's download between
// them, and reads both sides into maps of the same Row type, so that a test can compare cache and
// server UID by UID. start() comes first, since it fills the server, target, store and account
// that the sessions, downloads and reads use. with_session() talks to the server directly to
// prepare or inspect it, while download() goes through the program, straight or through a fault
// proxy whose target via() gives. The free functions build messages, fill the inbox before the
// server starts and check a complete download.
inline std::string message(const std::string& id, const std::string& extra_headers = {}, const std::string& body = {}) {
  // The id serves as subject, Message-ID and default body, so a row can be traced to its message.
  // Each extra header must end with its own CRLF, because the blank line that ends the headers
  // follows directly. An empty body means the default one.
  return "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " + id + "\r\nMessage-ID: <" + id +
         "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n" + extra_headers + "\r\n" +
         (body.empty() ? "body of " + id + "\r\n" : body);
}

// A message whose multiparts nest `depth` levels deep.
inline std::string nested_message(const std::string& id, int depth) {
  // With a depth of 2 the headers name b0, and the body runs: --b0, the type naming b1, a blank
  // line, --b1, the text part, --b1--, --b0--. The depth must be at least 1, or no multipart
  // header is written at all.
  std::string headers, body;
  for (int i = 0; i < depth; ++i) {
    const std::string b = "b" + std::to_string(i);
    const std::string type = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n";
    // The outermost type belongs to the message's own headers, where message() adds the blank line
    // after it; each deeper type heads the part just opened in the body and needs its own blank
    // line.
    if (i == 0) headers = "MIME-Version: 1.0\r\n" + type;
    else body += type + "\r\n";
    body += "--" + b + "\r\n";
  }
  body += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
  // Closed from the innermost outwards, as a boundary may only end after those nested in it.
  for (int i = depth - 1; i >= 0; --i) body += "--b" + std::to_string(i) + "--\r\n";
  return message(id, headers, body);
}

// A message of `parts` small text parts.
inline std::string wide_message(const std::string& id, int parts) {
  // Two parts give p0 and p1, each under its own --w line, and then the closing --w--.
  std::string body;
  for (int i = 0; i < parts; ++i) body += "--w\r\nContent-Type: text/plain\r\n\r\np" + std::to_string(i) + "\r\n";
  body += "--w--\r\n";
  return message(id, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"w\"\r\n", body);
}

// Dovecot's own list without CONDSTORE and QRESYNC.
inline constexpr const char* kNoCondstore =
    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND "
    "UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 ESEARCH SEARCHRES WITHIN LIST-STATUS MOVE "
    "LITERAL+ SPECIAL-USE\n";

// Public: the shared checks below drive it from outside.
class DovecotTruth : public ::testing::Test {
 public:
  // Called by each test rather than from SetUp, because the extra configuration and the prefilled
  // mail must be known before the server starts.
  void start(const std::string& extra_config = {},
             const std::function<void(const std::filesystem::path&)>& prefill = {}, bool shared = false) {
    std::string why;
    server_ = DovecotServer::start(why, prefill, false, {}, false, false, extra_config, shared);
    ASSERT_TRUE(server_) << why;
    // OpenSSL takes its trusted certificates from this variable, so it is set before the first
    // connection. The fault proxy is given the same certificate and is therefore accepted too.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = mail::imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // A download is handed only the app handle, an account id and its options, so it shares this
    // store with cached() through the app state.
    handle_.state<state::AppState>().db->publish(db_);
    account_.id = "acc-1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    ASSERT_TRUE(storage::account_insert(*db_, account_));
  }

  // `as`: another user's sign-in (user, password) instead of the account's.
  template <class F>
  void with_session(F body, std::optional<std::pair<std::string, std::string>> as = std::nullopt) {
    // Copies, so that another user's sign-in does not stay behind in the fixture.
    auto target = target_;
    auto cred = cred_;
    if (as) {
      target.user = as->first;
      cred = mail::imap::SessionCredential{mail::imap::SessionCredential::Password{as->second}};
    }
    // Blocks until the coroutine has ended, which is what makes capturing the locals by reference
    // valid.
    auto r = shim::block_on([&]() -> asio::awaitable<int> {
      auto c = co_await mail::imap::connect_imap(target, cred);
      // The ASSERT macros leave with a plain return, which a coroutine does not allow; throwing
      // also keeps the body from running without a client.
      if (!c) throw std::runtime_error(c.error().text());
      // The client belongs to this coroutine, so the body must not keep its reference. The body
      // itself is held by value for the whole call, since a coroutine lambda reads its captures
      // from the lambda object.
      co_await body(*c);
      (void)co_await c->logout(5s);
      co_return 0;
    });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  using SignIn = std::optional<std::pair<std::string, std::string>>;
  void append_all(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& messages,
                  SignIn as = std::nullopt) {
    with_session(
        [&](ImapClient& c) -> asio::awaitable<void> {
          // One session appends in the order given, so in a folder nobody else writes to, the UIDs
          // rise in that same order. A failed append is recorded and the next one still tried.
          for (const auto& [flags, text] : messages) {
            auto a = co_await c.append(folder, flags, std::nullopt, text, 30s);
            EXPECT_TRUE(a) << (a ? "" : a.error().text());
          }
        },
        as);
  }
  void run_commands(const std::vector<std::string>& commands, const std::string& folder = {},
                    SignIn as = std::nullopt) {
    with_session(
        [&](ImapClient& c) -> asio::awaitable<void> {
          // Without a folder no mailbox is selected, which suits commands such as CREATE that need
          // none.
          if (!folder.empty()) {
            EXPECT_TRUE(co_await c.select(folder, 5s));
          }
          for (const auto& cmd : commands) {
            auto t = co_await c.execute(cmd, 10s);
            // Both a failed exchange and a tagged NO or BAD count as failure; the commands after
            // it still run.
            EXPECT_TRUE(t && t->status.status == mail::imap::Status::Ok) << cmd;
          }
        },
        as);
  }

  // One pass of the program's download, through `target` when given.
  void download(std::optional<mail::imap::ImapTarget> target = std::nullopt, bool expect_done = true) {
    OfflineOptions opts;
    opts.target = target ? *target : target_;
    opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    auto job = start_offline_download(handle_, account_.id, opts);
    ASSERT_TRUE(job.valid());
    // The pass has to be over before its events are read, or the last one would only be a progress
    // report.
    ASSERT_TRUE(job.wait());
    std::lock_guard lock(sink_->mutex);
    ASSERT_FALSE(sink_->events.empty());
    if (expect_done) {
      // Events are not cleared between passes, so only the last one tells how this pass ended. A
      // test whose pass is meant to end otherwise gives expect_done as false.
      EXPECT_NE(sink_->events.back().second.find("\"phase\":\"done\""), std::string::npos)
          << sink_->events.back().second;
    }
  }

  // A download through a fault proxy started with `proxy_args` (one that
  // stalls), on a manual clock: once a command holding `stalled` has gone
  // out, the clock goes 5 s forward every 20 ms until the pass ends.
  void download_past_a_stall(const std::vector<std::string>& proxy_args, std::string_view stalled) {
    auto proxy = fault_proxy(proxy_args);
    OfflineOptions opts;
    opts.target = via(*proxy);
    opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    // Installed before the job starts, so that the waits of the download run on this clock from
    // the beginning.
    shim::ScopedManualClock clock;
    auto job = start_offline_download(handle_, account_.id, opts);
    ASSERT_TRUE(job.valid());
    // Waits in real time, about 10 s at most, until the stalled command is in the log. Moving the
    // clock earlier could run out the time limit of a step before it.
    for (int i = 0; i < 2000 && proxy_log_count(stalled) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(proxy_log_count(stalled), 0u);
    // At most 600 steps of 5 s, so 3000 s on the manual clock in some 12 s of real time. The short
    // real sleep lets replies that do arrive be handled before the next jump.
    for (int i = 0; i < 600 && !job.is_finished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      clock->advance(std::chrono::seconds(5));
    }
    ASSERT_TRUE(job.is_finished()) << "the stalled pass ended";
    (void)job.wait();
  }

  // (uid, message id, seen, flagged, answered, forwarded, has body) of the cached folder, by UID.
  struct Row {
    std::string message_id;
    bool seen = false, flagged = false, answered = false, forwarded = false, body = false;
    // Compares every field, which lets whole maps from cached() and on_server() be compared with
    // one EXPECT_EQ.
    bool operator==(const Row&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Row& r) {
      return o << r.message_id << (r.seen ? " seen" : "") << (r.flagged ? " flagged" : "")
               << (r.answered ? " answered" : "") << (r.forwarded ? " forwarded" : "") << (r.body ? " body" : "");
    }
  };
  // Message ids without their angle brackets, as the rows keep most.
  static std::string bare_id(std::string id) {
    // The length is tested first because front() and back() need a non-empty string. <a@b> becomes
    // a@b; an id with only one bracket stays as it is.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    return id;
  }
  std::map<std::uint32_t, Row> cached(const std::string& folder) {
    std::map<std::uint32_t, Row> out;
    auto g = db_->lock();
    // COALESCE turns a missing message id into empty text, so that every column read below holds a
    // value. The order of the columns must match the indexes used there.
    auto st = g->prepare(
        "SELECT uid, COALESCE(message_id, ''), seen, flagged, answered, forwarded, body_cached_at IS NOT NULL "
        "FROM emails_cache WHERE account_id = ?1 AND folder = ?2");
    EXPECT_TRUE(st);
    if (!st) return out;
    EXPECT_TRUE(st->bind_all(account_.id, folder));
    while (st->step().value_or(false))
      out[static_cast<std::uint32_t>(*st->int64(0))] = Row{bare_id(*st->text(1)), *st->int64(2) != 0, *st->int64(3) != 0,
                                                           *st->int64(4) != 0, *st->int64(5) != 0, *st->int64(6) != 0};
    return out;
  }
  // The UIDs of a page of the folder (0 the newest) as the server lists it
  // now, in ascending order.
  std::vector<std::uint32_t> server_page_uids(const std::string& folder, std::uint32_t page) {
    std::vector<std::uint32_t> uids;
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      auto info = co_await c.select(folder, 5s);
      EXPECT_TRUE(info);
      if (!info) co_return;
      // Uses the program's own page arithmetic, so that both sides mean the same page; when it
      // gives no range, the list stays empty.
      const auto range = core::sync::page_range(info->exists, page);
      if (!range) co_return;
      // The range counts positions in the folder, derived from EXISTS, so it is sent as sequence
      // numbers; the UIDs come from the reply.
      auto r = co_await c.fetch(std::to_string(range->start) + ":" + std::to_string(range->end), "(UID)", false, 10s);
      EXPECT_TRUE(r);
      if (r)
        for (const auto& o : *r)
          if (o && o->uid) uids.push_back(*o->uid);
    });
    // IMAP does not promise the order of FETCH replies.
    std::sort(uids.begin(), uids.end());
    return uids;
  }
  // The same facts as the server holds them.
  std::map<std::uint32_t, Row> on_server(const std::string& folder) {
    std::map<std::uint32_t, Row> out;
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await c.select(folder, 5s));
      // PEEK matters: a plain BODY fetch would set the Seen flag and so change what is being
      // compared.
      auto r = co_await c.fetch("1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])", false, 10s);
      EXPECT_TRUE(r);
      if (!r) co_return;
      for (auto& o : *r) {
        if (!o || !o->uid) continue;
        Row row;
        for (const auto& sec : o->sections) {
          const std::string bytes = sec.data.value_or("");
          auto lt = bytes.find('<'), gt = bytes.find('>');
          if (lt != std::string::npos && gt != std::string::npos) row.message_id = bytes.substr(lt + 1, gt - lt - 1);
        }
        row.seen = o->has_flag("\\Seen");
        row.flagged = o->has_flag("\\Flagged");
        row.answered = o->has_flag("\\Answered");
        // A keyword rather than a system flag, hence no backslash.
        row.forwarded = o->has_flag("$Forwarded");
        // The server holds each message whole, so equality with cached() also demands that every
        // body was downloaded.
        row.body = true;
        out[*o->uid] = row;
      }
    });
    return out;
  }

  std::unique_ptr<test::ScriptPeer> fault_proxy(const std::vector<std::string>& faults = {}) {
    // The proxy connects onward to imap_port, not to the imaps_port in target_, and presents the
    // server's own certificate and key to the client.
    std::vector<std::string> argv = {"/usr/bin/python3", KELV_IMAP_FAULT_PROXY, "--upstream",
                                     std::to_string(server_->imap_port()), "--cert", server_->cert_file().string(),
                                     "--key", server_->key_file().string(), "--log", proxy_log_path().string()};
    argv.insert(argv.end(), faults.begin(), faults.end());
    // Removed before the new proxy starts, so that the counts cover this proxy alone. All proxies
    // of a test share this one path.
    std::filesystem::remove(proxy_log_path());
    auto p = std::make_unique<test::ScriptPeer>(argv);
    EXPECT_NE(p->port(), 0);
    return p;
  }
  std::filesystem::path proxy_log_path() { return dir_.path() / "proxy.log"; }
  std::vector<std::string> proxy_log() { return ::kelv::test::read_proxy_log(proxy_log_path()); }
  // The logged commands holding `text`.
  std::size_t proxy_log_count(std::string_view text) {
    std::size_t n = 0;
    // Adds one for each line that holds the text, however often it occurs there. The log is read
    // anew on each call, and one not yet written counts as empty, so this can be polled.
    for (const auto& line : proxy_log()) n += line.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::pair<int, std::string>> proxy_log_by_connection() {
    return ::kelv::test::read_proxy_log_by_connection(proxy_log_path());
  }
  mail::imap::ImapTarget via(const test::ScriptPeer& proxy) {
    // Only the port differs: host name and user stay, so the certificate and sign-in work as they
    // do without the proxy.
    auto t = target_;
    t.port = proxy.port();
    return t;
  }

  // Members are destroyed in reverse order, so the store and app handle go before the temporary
  // directory that holds their files, and the server goes last.
  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  test::TempDir dir_;
  mail::imap::ImapTarget target_;
  const mail::imap::SessionCredential cred_{mail::imap::SessionCredential::Password{DovecotServer::password}};
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  records::Account account_;
};

// `count` small messages written straight into the user's inbox before
// the server starts.
inline void prefill_inbox(const std::filesystem::path& maildir, int count) {
  // Null when the machine has no such user; the files then keep the owner who wrote them.
  const passwd* pw = getpwnam("kelvmail");
  for (int n = 1; n <= count; ++n) {
    const std::string name = "1700000000.M" + std::to_string(n) + "P1.kelv";
    // Written in tmp and renamed into new, as Maildir delivery requires: a reader of new never
    // meets a half-written message. The number in the name keeps the names distinct.
    const auto tmp = maildir / "tmp" / name;
    {
      // The inner block closes the file, so all its bytes are written before it changes owner and
      // moves.
      std::ofstream out(tmp, std::ios::binary);
      out << message("bulk" + std::to_string(n));
    }
    if (pw) (void)chown(tmp.c_str(), pw->pw_uid, pw->pw_gid);
    std::filesystem::rename(tmp, maildir / "new" / name);
  }
}

// A folder of `count` messages downloads completely: every message with
// its body, once.
inline void expect_complete_download(DovecotTruth& t, int count) {
  t.start({}, [&](const std::filesystem::path& maildir) { prefill_inbox(maildir, count); });
  t.download();
  const auto rows = t.cached("INBOX");
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(count));
  std::size_t with_body = 0;
  std::set<std::string> ids;
  for (const auto& [uid, r] : rows) {
    with_body += r.body;
    ids.insert(r.message_id);
  }
  EXPECT_EQ(with_body, rows.size());
  // Each prefilled message has an id of its own, so a message stored under two UIDs makes the set
  // smaller than the rows: bulk1, bulk2, bulk2 are three rows but two ids.
  EXPECT_EQ(ids.size(), rows.size()) << "no message twice";
  // The full-text segments its writes left are merged before it ends: a
  // further merge step finds nothing to do.
  const auto merge = storage::search_merge_step(*t.db_);
  ASSERT_TRUE(merge) << merge.error().text();
  EXPECT_FALSE(*merge) << "full-text segments left unmerged";
}

}  // namespace kelv::core::sync::test_support
