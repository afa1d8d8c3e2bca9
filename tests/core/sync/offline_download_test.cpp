// The offline download's steps against scripted servers, one per session
// the pass opens: what each folder shape leaves in the cache and which
// events it sends, without a real server.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/lang/ui_lang.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/db/cache_db.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/folder_state.h"
#include "core/sync/offline_download.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kelv::core::sync {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using S = test::ScriptStep;
using Script = std::vector<S>;

const std::string kOk = "{tag} OK\r\n";

// A CAPABILITY and its answer: no extension the pass would use.
Script capabilities() { return {S::expect("CAPABILITY"), S::send("* CAPABILITY IMAP4rev1\r\n" + kOk)}; }

// The greeting and the capabilities every session starts with.
Script session(Script steps) {
  const Script start = capabilities();
  steps.insert(steps.begin(), start.begin(), start.end());
  steps.insert(steps.begin(), S::send("* OK ready\r\n"));
  return steps;
}

std::string message_text(std::uint32_t uid) {
  return "From: Bob <bob@example.org>\r\nSubject: m" + std::to_string(uid) + "\r\nMessage-ID: <m" +
         std::to_string(uid) + "@example.org>\r\nDate: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nbody of m" +
         std::to_string(uid) + "\r\n";
}

// The summary of one message, as the list fetch reads it.
std::string summary(std::uint32_t uid) {
  const std::string id = "m" + std::to_string(uid);
  const std::string preview = "body of " + id;
  return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " FLAGS () ENVELOPE (\"Mon, 30 Jun 2025 "
         "09:15:00 +0200\" \"" + id + "\" ((\"Bob\" NIL \"bob\" \"example.org\")) NIL NIL NIL NIL NIL NIL \"<" + id +
         "@example.org>\") RFC822.SIZE " + std::to_string(message_text(uid).size()) +
         " BODYSTRUCTURE (\"TEXT\" \"PLAIN\" (\"CHARSET\" \"utf-8\") NIL NIL \"7BIT\" " +
         std::to_string(preview.size()) + " 1) BODY[1]<0> {" + std::to_string(preview.size()) + "}\r\n" + preview +
         ")\r\n";
}

// The whole message, as the bodies fetch reads it.
std::string whole(std::uint32_t uid) {
  const std::string text = message_text(uid);
  return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " FLAGS () BODY[] {" +
         std::to_string(text.size()) + "}\r\n" + text + ")\r\n";
}

std::string summaries(const std::vector<std::uint32_t>& uids) {
  std::string out;
  for (auto u : uids) out += summary(u);
  return out + kOk;
}
std::string wholes(const std::vector<std::uint32_t>& uids) {
  std::string out;
  for (auto u : uids) out += whole(u);
  return out + kOk;
}

// A pass over scripted servers: each new session of the pass takes the
// next one.
struct ScriptedPass {
  test::TempDir dir;
  std::shared_ptr<test::EventRecorder> sink = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle = shim::AppHandle::create(sink);
  std::shared_ptr<storage::CacheDb> db;
  records::Account account;
  std::vector<std::unique_ptr<test::ScriptedServer>> servers;
  std::atomic<std::size_t> next{0};

  ScriptedPass() {
    handle.manage(std::make_shared<state::AppState>(dir.path()));
    auto opened = storage::db_open(dir.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    EXPECT_TRUE(opened) << opened.error().text();
    if (!opened) return;
    db = *opened;
    handle.state<state::AppState>().db->publish(db);
    account.id = "acc";
    account.email = "me@example.org";
    account.imapHost = "127.0.0.1";
    EXPECT_TRUE(storage::account_insert(*db, account));
  }

  // Runs one pass over `scripts`, one per session; the retry pauses pass on
  // the manual clock, the servers answer at once.
  void run(std::vector<Script> scripts) {
    for (auto& s : scripts) servers.push_back(std::make_unique<test::ScriptedServer>(std::move(s)));
    OfflineOptions opts;
    opts.target = mail::imap::ImapTarget{"127.0.0.1", 1, "ssl", std::nullopt, "me"};
    opts.credentials = [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{"pw"}};
    };
    opts.open = [this]() -> asio::awaitable<Result<mail::imap::ImapClient>> {
      const std::size_t at = next++;
      if (at >= servers.size()) co_return fail(CoreError::message("no scripted server left"));
      std::optional<mail::imap::ImapClient> c;
      try {
        c.emplace(co_await test::plain_imap_client(servers[at]->port()));
      } catch (const std::exception& e) {
        co_return fail(CoreError::message(e.what()));
      }
      co_return std::move(*c);
    };
    shim::ScopedManualClock clock;
    auto job = start_offline_download(handle, account.id, opts);
    ASSERT_TRUE(job.valid());
    // Only the short sleeps (the pauses before a retry, looked at every
    // 100 ms) are moved through; a session waiting for its server keeps
    // its limits, unless the pass hangs.
    auto hang_after = std::chrono::steady_clock::now() + 60s;
    while (!job.is_finished()) {
      if (clock->pending() > 0 && clock->next_due_in() <= 100ms) {
        clock->advance(std::max<shim::Clock::Duration>(clock->next_due_in(), 1ms));
      } else if (std::chrono::steady_clock::now() > hang_after) {
        ADD_FAILURE() << "the pass hangs; " << received();
        clock->advance(10min);
        hang_after = std::chrono::steady_clock::now() + 60s;
      }
      std::this_thread::sleep_for(2ms);
    }
    (void)job.wait();
    for (auto& s : servers) EXPECT_EQ(s->failure(), "") << received();
  }

  std::string received() {
    std::string out;
    for (std::size_t i = 0; i < servers.size(); ++i) {
      out += "\n-- session " + std::to_string(i) + ":";
      for (const auto& line : servers[i]->received()) out += "\n  " + line.substr(0, 160);
    }
    return out;
  }

  // The mail:download events, one line each: phase, folder, done/total.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    std::lock_guard lock(sink->mutex);
    for (const auto& [name, payload] : sink->events) {
      if (name != "mail:download") continue;
      const auto j = nlohmann::json::parse(payload);
      std::string line = j.value("phase", "") + " " + j.value("folder", "") + " " +
                         std::to_string(j.value("done", 0)) + "/" + std::to_string(j.value("total", 0));
      if (j.contains("error") && j["error"].is_string()) line += " (" + j["error"].get<std::string>() + ")";
      out.push_back(line);
    }
    return out;
  }

  // The cached rows of `folder`: UID → its subject, with " +body" when its
  // body is stored.
  std::map<std::uint32_t, std::string> cached(const std::string& folder) {
    std::map<std::uint32_t, std::string> out;
    auto g = db->lock();
    auto st = g->prepare(
        "SELECT uid, COALESCE(subject, ''), body_cached_at IS NOT NULL FROM emails_cache "
        "WHERE account_id = ?1 AND folder = ?2");
    EXPECT_TRUE(st);
    if (!st) return out;
    EXPECT_TRUE(st->bind_all(account.id, folder));
    while (st->step().value_or(false))
      out[static_cast<std::uint32_t>(*st->int64(0))] = *st->text(1) + (*st->int64(2) != 0 ? " +body" : "");
    return out;
  }
};

// The commands of a pass and their answers, in the order it asks them.

// LIST with its STATUS answers: (name, message count) each.
Script listing(const std::vector<std::pair<std::string, int>>& folders) {
  std::string list;
  for (const auto& [name, count] : folders) list += "* LIST () \"/\" " + name + "\r\n";
  Script out{S::expect("LIST \"\" \"*\""), S::send(list + kOk)};
  for (const auto& [name, count] : folders) {
    out.push_back(S::expect("STATUS \"" + name + "\""));
    out.push_back(S::send("* STATUS " + name + " (MESSAGES " + std::to_string(count) + " UNSEEN 0)\r\n" + kOk));
  }
  return out;
}

Script selected(const std::string& folder, int exists, int validity) {
  return {S::expect("SELECT \"" + folder + "\""),
          S::send("* " + std::to_string(exists) + " EXISTS\r\n* OK [UIDVALIDITY " + std::to_string(validity) +
                  "] v\r\n{tag} OK [READ-WRITE] s\r\n")};
}

Script searched(const std::string& uids) {
  return {S::expect("UID SEARCH ALL"), S::send("* SEARCH" + (uids.empty() ? "" : " " + uids) + "\r\n" + kOk)};
}

Script sizes(const std::string& set, const std::vector<std::uint32_t>& uids) {
  std::string out;
  for (auto u : uids)
    out += "* " + std::to_string(u) + " FETCH (UID " + std::to_string(u) + " RFC822.SIZE " +
           std::to_string(message_text(u).size()) + ")\r\n";
  return {S::expect("UID FETCH " + set + " (UID RFC822.SIZE)"), S::send(out + kOk)};
}

Script bodies(const std::string& set, const std::string& answer) {
  return {S::expect("UID FETCH " + set + " (UID FLAGS BODY.PEEK[])"), S::send(answer)};
}

Script previews(const std::string& set, const std::string& answer) {
  return {S::expect("UID FETCH " + set + " (UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[1]<0.1024>"),
          S::send(answer)};
}

Script summaries_without_preview(const std::string& set, const std::string& answer) {
  return {S::expect("UID FETCH " + set + " (UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER"),
          S::send(answer)};
}

// The flags of the cached rows, as the server holds them (no CONDSTORE).
Script flags(const std::string& set, const std::vector<std::uint32_t>& uids) {
  std::string out;
  for (auto u : uids) out += "* " + std::to_string(u) + " FETCH (UID " + std::to_string(u) + " FLAGS ())\r\n";
  return {S::expect("UID FETCH " + set + " (UID FLAGS)"), S::send(out + kOk)};
}

Script logout() { return {S::expect("LOGOUT"), S::send("* BYE\r\n" + kOk)}; }

Script join(std::initializer_list<Script> parts) {
  Script out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A folder cached before the pass: its rows with their bodies, under
// `validity`.
struct Cached {
  std::string folder;
  int validity = 0;
  std::vector<std::uint32_t> uids;
};

void fill(ScriptedPass& pass, const Cached& c) {
  ASSERT_TRUE(folder_validity_check(*pass.db, pass.account.id, c.folder, c.validity, true));
  std::vector<records::MailListItem> rows;
  std::vector<records::MailDetail> details;
  for (auto uid : c.uids) {
    records::MailListItem row;
    row.uid = uid;
    row.folder = c.folder;
    row.subject = "m" + std::to_string(uid);
    row.messageId = "<m" + std::to_string(uid) + "@example.org>";
    rows.push_back(row);
    records::MailDetail d;
    d.uid = uid;
    d.folder = c.folder;
    d.subject = row.subject;
    d.messageId = row.messageId;
    d.bodyText = "body of m" + std::to_string(uid);
    details.push_back(d);
  }
  ASSERT_TRUE(storage::messages_store_with_rows_batch(*pass.db, pass.account.id, c.folder, rows, details));
}

TEST(OfflineDownloadSteps, FolderShapesEndAsTheServerHasThem) {
  const std::string inbox = "Boîte de réception";
  const std::string unreadable(lang::text(lang::CoreText::Sync_unreadable_message));
  // The run's end when `n` messages are still without their body.
  const auto lacking = [](std::uint64_t n) {
    return "error  0/" + std::to_string(n) + " (" + lang::format(lang::CoreText::Sync_messages_not_downloaded, n) + ")";
  };
  struct Case {
    const char* name;
    std::optional<Cached> before;
    std::vector<Script> sessions;
    std::string folder;
    std::map<std::uint32_t, std::string> after;  // as cached() gives it
    std::vector<std::string> events;
  } cases[] = {
      {"every message new: previews, then bodies",
       std::nullopt,
       {session(join({listing({{"INBOX", 2}}), selected("INBOX", 2, 7), searched("1 2"),
                      previews("1:2", summaries({1, 2})), capabilities(),
                      sizes("1:2", {1, 2}), bodies("1:2", wholes({2, 1})), logout()}))},
       "INBOX",
       {{1, "m1 +body"}, {2, "m2 +body"}},
       {"previews " + inbox + " 0/2", "previews " + inbox + " 2/2", "bodies " + inbox + " 0/2",
        "bodies " + inbox + " 2/2", "done  0/0"}},
      // The folder still listed is given up for this pass: its rows stay,
      // its messages count as missing, and the run does not end done.
      {"a refused SELECT of a folder still listed",
       Cached{"Old", 7, {1, 2}},
       {session(join({listing({{"Old", 3}}), {S::expect("SELECT \"Old\""), S::send("{tag} NO [UNAVAILABLE] busy\r\n")},
                      {S::expect("LIST \"\" \"Old\""), S::send("* LIST () \"/\" Old\r\n" + kOk)}, logout()}))},
       "Old",
       {{1, "m1 +body"}, {2, "m2 +body"}},
       {"previews Old 0/0", "bodies Old 0/0", lacking(3)}},
      {"a refused SELECT of a folder no longer listed",
       Cached{"Old", 7, {1, 2}},
       {session(join({listing({{"Old", 3}}), {S::expect("SELECT \"Old\""), S::send("{tag} NO gone\r\n")},
                      {S::expect("LIST \"\" \"Old\""), S::send(kOk)}, logout()}))},
       "Old",
       {},
       {"previews Old 0/0", "bodies Old 0/0", "done  0/0"}},
      // The rows of the old UIDVALIDITY are dropped: UID 1 is a new
      // message, fetched again, and UID 2 is no longer there.
      {"a UIDVALIDITY change",
       Cached{"INBOX", 5, {1, 2}},
       {session(join({listing({{"INBOX", 1}}), selected("INBOX", 1, 7), searched("1"), previews("1", summaries({1})),
                      capabilities(), sizes("1", {1}),
                      bodies("1", wholes({1})), logout()}))},
       "INBOX",
       {{1, "m1 +body"}},
       {"previews " + inbox + " 0/1", "previews " + inbox + " 1/1", "bodies " + inbox + " 0/1",
        "bodies " + inbox + " 1/1", "done  0/0"}},
      // A cached folder the listing no longer names, under the UIDVALIDITY
      // of a new empty one: its rows move there, nothing is fetched again.
      {"a folder renamed elsewhere",
       Cached{"Old", 7, {1, 2}},
       {session(join({listing({{"New", 2}}), selected("New", 2, 7), flags("1:2", {1, 2}), searched("1 2"),
                      logout()}))},
       "New",
       {{1, "m1 +body"}, {2, "m2 +body"}},
       {"previews New 0/0", "bodies New 0/0", "done  0/0"}},
      {"stale copies dropped on a complete listing",
       Cached{"INBOX", 7, {1, 2, 3}},
       {session(join({listing({{"INBOX", 2}}), selected("INBOX", 2, 7), flags("1:3", {1, 3}), searched("1 3"), logout()}))},
       "INBOX",
       {{1, "m1 +body"}, {3, "m3 +body"}},
       {"previews " + inbox + " 0/0", "bodies " + inbox + " 0/0", "done  0/0"}},
      // Three messages announced, one listed: nothing below it is dropped.
      {"stale copies kept on a partial listing",
       Cached{"INBOX", 7, {1, 2, 3}},
       {session(join({listing({{"INBOX", 3}}), selected("INBOX", 3, 7), flags("1:3", {1, 2, 3}), searched("3"), logout()}))},
       "INBOX",
       {{1, "m1 +body"}, {2, "m2 +body"}, {3, "m3 +body"}},
       {"previews " + inbox + " 0/0", "bodies " + inbox + " 0/0", "done  0/0"}},
      // Refused whole, with and without its preview text, the chunk is
      // read message by message on the new session; the message the
      // server cannot describe is kept from its UID, size and flags. Its
      // body, left out of an answer that ends OK, is counted as lacking.
      {"a preview chunk refused, then read message by message",
       std::nullopt,
       {session(join({listing({{"INBOX", 2}}), selected("INBOX", 2, 7), searched("1 2"),
                      previews("1:2", "{tag} NO cannot\r\n")})),
        session(join({selected("INBOX", 2, 7), summaries_without_preview("1:2", "{tag} NO cannot\r\n"),
                      summaries_without_preview("2", summaries({2})), summaries_without_preview("1", "{tag} NO bad\r\n"),
                      {S::expect("UID FETCH 1 (UID FLAGS RFC822.SIZE)"),
                       S::send("* 1 FETCH (UID 1 FLAGS (\\Seen) RFC822.SIZE 90)\r\n" + kOk)},
                      capabilities(), sizes("1:2", {1, 2}),
                      bodies("1:2", wholes({2})), logout()}))},
       "INBOX",
       {{1, unreadable}, {2, "m2 +body"}},
       {"previews " + inbox + " 0/2", "previews " + inbox + " 2/2", "bodies " + inbox + " 0/2",
        "bodies " + inbox + " 2/2", lacking(1)}},
      // What came before the refusal is kept: only the rest is asked
      // again, after the pause, on a new session.
      {"a body batch undelivered, then asked again after the pause",
       std::nullopt,
       {session(join({listing({{"INBOX", 2}}), selected("INBOX", 2, 7), searched("1 2"),
                      previews("1:2", summaries({1, 2})), capabilities(),
                      sizes("1:2", {1, 2}), bodies("1:2", whole(2) + "{tag} NO try later\r\n")})),
        session(join({selected("INBOX", 2, 7), bodies("1", wholes({1})), logout()}))},
       "INBOX",
       {{1, "m1 +body"}, {2, "m2 +body"}},
       {"previews " + inbox + " 0/2", "previews " + inbox + " 2/2", "bodies " + inbox + " 0/2",
        "bodies " + inbox + " 2/2", "done  0/0"}},
      // Refused in the first try and in every retry round: the bodies the
      // device still lacks are counted, and the run ends saying so.
      {"a body batch never delivered",
       std::nullopt,
       {session(join({listing({{"INBOX", 2}}), selected("INBOX", 2, 7), searched("1 2"),
                      previews("1:2", summaries({1, 2})), capabilities(),
                      sizes("1:2", {1, 2}), bodies("1:2", "{tag} NO try later\r\n")})),
        session(join({selected("INBOX", 2, 7), bodies("1:2", "{tag} NO try later\r\n")})),
        session(join({selected("INBOX", 2, 7), bodies("1:2", "{tag} NO try later\r\n")})),
        session(join({selected("INBOX", 2, 7), bodies("1:2", "{tag} NO try later\r\n")}))},
       "INBOX",
       {{1, "m1"}, {2, "m2"}},
       {"previews " + inbox + " 0/2", "previews " + inbox + " 2/2", "bodies " + inbox + " 0/2",
        "bodies " + inbox + " 2/2", lacking(2)}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedPass pass;
    if (k.before) fill(pass, *k.before);
    pass.run(k.sessions);
    EXPECT_EQ(pass.cached(k.folder), k.after);
    EXPECT_EQ(pass.events(), k.events);
  }
}

}  // namespace
}  // namespace kelv::core::sync
