// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The cache stays true to a real Dovecot after the server changed: a folder
// recreated under a new UIDVALIDITY, flags changed by another client (with
// CONDSTORE and without it), a renamed and a deleted folder, messages whose
// structure is very deep or very wide, and one session for a whole pass.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <map>

#include "core/commands/mailbox/folder_rows.h"
#include "core/mail/imap/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/sqlite.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/offline_download.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::sync {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;
using test::DovecotServer;

std::string message(const std::string& id, const std::string& extra_headers = {}, const std::string& body = {}) {
  return "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " + id + "\r\nMessage-ID: <" + id +
         "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n" + extra_headers + "\r\n" +
         (body.empty() ? "body of " + id + "\r\n" : body);
}

// A message whose multiparts nest `depth` levels deep.
std::string nested_message(const std::string& id, int depth) {
  std::string headers, body;
  for (int i = 0; i < depth; ++i) {
    const std::string b = "b" + std::to_string(i);
    const std::string type = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n";
    if (i == 0) headers = "MIME-Version: 1.0\r\n" + type;
    else body += type + "\r\n";
    body += "--" + b + "\r\n";
  }
  body += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
  for (int i = depth - 1; i >= 0; --i) body += "--b" + std::to_string(i) + "--\r\n";
  return message(id, headers, body);
}

// A message of `parts` small text parts.
std::string wide_message(const std::string& id, int parts) {
  std::string body;
  for (int i = 0; i < parts; ++i) body += "--w\r\nContent-Type: text/plain\r\n\r\np" + std::to_string(i) + "\r\n";
  body += "--w--\r\n";
  return message(id, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"w\"\r\n", body);
}

// Dovecot's own list without CONDSTORE and QRESYNC.
constexpr const char* kNoCondstore =
    "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND "
    "UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 ESEARCH SEARCHRES WITHIN LIST-STATUS MOVE "
    "LITERAL+ SPECIAL-USE\n";

class DovecotTruth : public ::testing::Test {
 protected:
  void start(const std::string& extra_config = {}) {
    std::string why;
    server_ = DovecotServer::start(why, {}, false, {}, false, false, extra_config);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = mail::imap::ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    handle_.state<state::AppState>().db->publish(db_);
    account_.id = "acc-1";
    account_.email = DovecotServer::user;
    account_.imapHost = "localhost";
    account_.imapPort = server_->imaps_port();
    ASSERT_TRUE(storage::account_insert(*db_, account_));
  }

  template <class F>
  void with_session(F body) {
    auto r = shim::block_on([&]() -> asio::awaitable<int> {
      auto c = co_await mail::imap::connect_imap(target_, cred_);
      if (!c) throw std::runtime_error(c.error().text());
      co_await body(*c);
      (void)co_await c->logout(5s);
      co_return 0;
    });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  void append_all(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& messages) {
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      for (const auto& [flags, text] : messages) {
        auto a = co_await c.append(folder, flags, std::nullopt, text, 30s);
        EXPECT_TRUE(a) << (a ? "" : a.error().text());
      }
    });
  }
  void run_commands(const std::vector<std::string>& commands, const std::string& folder = {}) {
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      if (!folder.empty()) {
        EXPECT_TRUE(co_await c.select(folder, 5s));
      }
      for (const auto& cmd : commands) {
        auto t = co_await c.execute(cmd, 10s);
        EXPECT_TRUE(t && t->status.status == mail::imap::Status::Ok) << cmd;
      }
    });
  }

  // One pass of the program's download, through `target` when given.
  void download(std::optional<mail::imap::ImapTarget> target = std::nullopt) {
    OfflineOptions opts;
    opts.target = target ? *target : target_;
    opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    auto job = start_offline_download(handle_, account_.id, opts);
    ASSERT_TRUE(job.valid());
    ASSERT_TRUE(job.wait());
    std::lock_guard lock(sink_->mutex);
    ASSERT_FALSE(sink_->events.empty());
    EXPECT_NE(sink_->events.back().second.find("\"phase\":\"done\""), std::string::npos) << sink_->events.back().second;
  }

  // (uid, message id, seen, flagged, answered, forwarded, has body) of the cached folder, by UID.
  struct Row {
    std::string message_id;
    bool seen = false, flagged = false, answered = false, forwarded = false, body = false;
    bool operator==(const Row&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Row& r) {
      return o << r.message_id << (r.seen ? " seen" : "") << (r.flagged ? " flagged" : "")
               << (r.answered ? " answered" : "") << (r.forwarded ? " forwarded" : "") << (r.body ? " body" : "");
    }
  };
  // Message ids without their angle brackets, as the rows keep most.
  static std::string bare_id(std::string id) {
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    return id;
  }
  std::map<std::uint32_t, Row> cached(const std::string& folder) {
    std::map<std::uint32_t, Row> out;
    auto g = db_->lock();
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
  // The same facts as the server holds them.
  std::map<std::uint32_t, Row> on_server(const std::string& folder) {
    std::map<std::uint32_t, Row> out;
    with_session([&](ImapClient& c) -> asio::awaitable<void> {
      EXPECT_TRUE(co_await c.select(folder, 5s));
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
        row.forwarded = o->has_flag("$Forwarded");
        row.body = true;
        out[*o->uid] = row;
      }
    });
    return out;
  }

  std::unique_ptr<test::ScriptPeer> fault_proxy() {
    std::vector<std::string> argv = {"/usr/bin/python3", KELV_IMAP_FAULT_PROXY, "--upstream",
                                     std::to_string(server_->imap_port()), "--cert", server_->cert_file().string(),
                                     "--key", server_->key_file().string(), "--log", proxy_log_path().string()};
    std::filesystem::remove(proxy_log_path());
    auto p = std::make_unique<test::ScriptPeer>(argv);
    EXPECT_NE(p->port(), 0);
    return p;
  }
  std::filesystem::path proxy_log_path() { return dir_.path() / "proxy.log"; }
  std::vector<std::string> proxy_log() {
    std::vector<std::string> out;
    std::ifstream f(proxy_log_path());
    for (std::string line; std::getline(f, line);) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  mail::imap::ImapTarget via(const test::ScriptPeer& proxy) {
    auto t = target_;
    t.port = proxy.port();
    return t;
  }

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

// The rows a cached folder keeps compared with the server: message ids
// and flags only (bodies are checked apart).
std::map<std::uint32_t, std::string> ids_of(const auto& rows) {
  std::map<std::uint32_t, std::string> out;
  for (const auto& [uid, r] : rows) out[uid] = r.message_id;
  return out;
}

TEST_F(DovecotTruth, AFolderRecreatedUnderANewUidvalidityEndsEqualToTheServer) {
  start();
  run_commands({"CREATE \"Box\""});
  append_all("Box", {{"()", message("old1")}, {"(\\Seen)", message("old2")}, {"()", message("old3")}});
  download();
  ASSERT_EQ(ids_of(cached("Box")), ids_of(on_server("Box")));
  run_commands({"DELETE \"Box\"", "CREATE \"Box\""});
  append_all("Box", {{"(\\Flagged)", message("new1")}, {"()", message("new2")}});
  download();
  const auto rows = cached("Box");
  auto server = on_server("Box");
  EXPECT_EQ(rows, server) << "every row names the server's message with its flags and body";
  ASSERT_EQ(rows.size(), 2u);
  auto first = storage::message_get(*db_, account_.id, "Box", rows.begin()->first);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(bare_id((*first)->messageId.value_or("")), "new1@example.org");
}

// Flags changed by a second client: additions and removals of each flag
// the rows model, equal after one pass, whether the server offers
// CONDSTORE (only the changes are fetched) or not (a sweep).
class FlagsSetElsewhere : public DovecotTruth, public ::testing::WithParamInterface<bool> {};

TEST_P(FlagsSetElsewhere, AreEqualAfterOnePass) {
  const bool condstore = GetParam();
  start(condstore ? std::string() : std::string(kNoCondstore));
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 12; ++i)
    mail.push_back({i > 6 ? "(\\Seen \\Flagged)" : "()", message("m" + std::to_string(i))});
  append_all("INBOX", mail);
  download();
  ASSERT_EQ(cached("INBOX"), on_server("INBOX"));
  run_commands({"UID STORE 1:3 +FLAGS (\\Seen)", "UID STORE 4 +FLAGS (\\Flagged \\Answered)",
                "UID STORE 7:8 -FLAGS (\\Seen)", "UID STORE 9 -FLAGS (\\Flagged)", "UID STORE 10 +FLAGS ($Forwarded)"},
               "INBOX");
  auto proxy = fault_proxy();
  download(via(*proxy));
  EXPECT_EQ(cached("INBOX"), on_server("INBOX"));
  std::size_t changedsince = 0;
  for (const auto& line : proxy_log()) changedsince += line.find("CHANGEDSINCE") != std::string::npos;
  EXPECT_EQ(changedsince, condstore ? 1u : 0u);
  EXPECT_EQ(commands::mailbox::folder_number_get(*db_, commands::mailbox::folder_modseq_key(account_.id, "INBOX")) > 0,
            condstore);
  // Nothing changed since: with CONDSTORE no flag is asked for again.
  download(via(*proxy));
  EXPECT_EQ(cached("INBOX"), on_server("INBOX"));
}

INSTANTIATE_TEST_SUITE_P(Condstore, FlagsSetElsewhere, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Offered" : "Disabled"; });

TEST_F(DovecotTruth, ARenamedFolderKeepsItsRowsAndADeletedOneLosesThem) {
  start();
  run_commands({"CREATE \"Old\"", "CREATE \"Doomed\""});
  append_all("Old", {{"()", message("o1")}, {"(\\Seen)", message("o2")}, {"()", message("o3")}});
  append_all("Doomed", {{"()", message("d1")}, {"()", message("d2")}});
  download();
  const auto before = cached("Old");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(cached("Doomed").size(), 2u);
  run_commands({"RENAME \"Old\" \"New\"", "DELETE \"Doomed\""});
  auto proxy = fault_proxy();
  download(via(*proxy));
  EXPECT_EQ(cached("New"), before) << "same rows, same bodies, under the new name";
  EXPECT_EQ(cached("New"), on_server("New"));
  EXPECT_TRUE(cached("Old").empty());
  EXPECT_TRUE(cached("Doomed").empty());
  std::string selected;
  for (const auto& line : proxy_log()) {
    if (line.rfind("SELECT ", 0) == 0) selected = line;
    if (selected.find("New") != std::string::npos && line.rfind("UID FETCH ", 0) == 0) {
      EXPECT_EQ(line.find("BODY.PEEK[]"), std::string::npos) << "no body fetched again: " << line;
    }
  }
  // No search row or label is left behind for the dropped folder.
  auto g = db_->lock();
  auto left = storage::query_int64(g.conn(), "SELECT COUNT(*) FROM emails_search_meta WHERE cache_id LIKE 'acc-1:Doomed:%'");
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, 0);
}

// A pass over several folders signs in once; a pass with nothing new
// fetches no summary and no body.
TEST_F(DovecotTruth, APassUsesOneSession) {
  start();
  std::vector<std::string> creates;
  for (int i = 1; i <= 6; ++i) creates.push_back("CREATE \"F" + std::to_string(i) + "\"");
  run_commands(creates);
  for (int i = 1; i <= 6; ++i) append_all("F" + std::to_string(i), {{"()", message("f" + std::to_string(i))}});
  download();
  auto proxy = fault_proxy();
  const auto t = via(*proxy);
  const auto opened = mail::imap::imap_sessions_opened(t);
  download(t);
  EXPECT_EQ(mail::imap::imap_sessions_opened(t) - opened, 1u);
  for (const auto& line : proxy_log()) {
    EXPECT_EQ(line.find("ENVELOPE"), std::string::npos) << line;
    EXPECT_EQ(line.find("BODY.PEEK[]"), std::string::npos) << line;
  }
}

// A very deep and a very wide message leave their folder readable, are
// stored once, and are not asked for again on the next pass.
TEST_F(DovecotTruth, DeepAndWideMessagesAreStoredOnce) {
  start();
  run_commands({"CREATE \"Odd\""});
  append_all("Odd", {{"()", message("plain1")},
                     {"()", nested_message("deep", 30)},
                     {"()", wide_message("wide", 10'001)},
                     {"()", message("plain2")}});
  download();
  auto rows = cached("Odd");
  EXPECT_EQ(ids_of(rows), ids_of(on_server("Odd")));
  // The MIME reader's own bound (10,000 parts) keeps the wide message's
  // body out; every other body is stored.
  for (const auto& [uid, r] : rows) EXPECT_TRUE(r.body || r.message_id == "wide@example.org") << r.message_id;
  RefreshOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto page = shim::block_on(
      [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Odd", 0, opts); });
  ASSERT_TRUE(page && *page) << (page && !*page ? (*page).error().text() : "");
  EXPECT_EQ((*page)->size(), 4u);
  auto proxy = fault_proxy();
  download(via(*proxy));
  for (const auto& line : proxy_log()) EXPECT_EQ(line.find("ENVELOPE"), std::string::npos) << line;
  EXPECT_EQ(cached("Odd").size(), 4u);
}

}  // namespace
}  // namespace kelv::core::sync
