// The cache stays true to a real Dovecot after the server changed: a folder
// recreated under a new UIDVALIDITY, flags changed by another client (with
// CONDSTORE and without it), a renamed and a deleted folder, messages whose
// structure is very deep or very wide, one session shared by the passes,
// refreshes and folder lists of an account, and pages listed one after
// another, each from the server and only its own range.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/summary.h"
#include "core/net/mail_error.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/db/pending_actions.h"
#include "core/storage/db/settings.h"
#include "core/sync/body_store.h"
#include <nlohmann/json.hpp>
#include "core/sync/truth_fixture.h"
#include "shim/clock.h"
#include "support/log_capture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace kelv::core::sync {
namespace {

using namespace test_support;

// The rows a cached folder keeps compared with the server: message ids
// and flags only (bodies are checked apart).
std::map<std::uint32_t, std::string> ids_of(const auto& rows) {
  std::map<std::uint32_t, std::string> out;
  for (const auto& [uid, r] : rows) out[uid] = r.message_id;
  return out;
}

// One folder's steps of a pass as the listener got them.
struct FolderSteps {
  std::string folder;
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> steps;  // phase, done, total
};

// The mail:download events recorded, checked for the order a listener
// relies on: folder after folder in the run's order, each one's previews
// (the first at 0) and then its bodies (the first at 0), counts that only
// grow, and the final event last. Each folder's steps, by position.
std::vector<FolderSteps> download_steps(test::EventRecorder& sink) {
  std::vector<nlohmann::json> events;
  {
    std::lock_guard lock(sink.mutex);
    for (const auto& [name, payload] : sink.events)
      if (name == "mail:download") events.push_back(nlohmann::json::parse(payload));
  }
  std::vector<FolderSteps> out;
  EXPECT_FALSE(events.empty());
  if (events.empty()) return out;
  const auto final_phase = events.back()["phase"].get<std::string>();
  EXPECT_TRUE(final_phase == "done" || final_phase == "cancelled" || final_phase == "error") << final_phase;
  events.pop_back();
  for (const auto& e : events) {
    const auto index = e["folderIndex"].get<std::uint64_t>();
    const auto phase = e["phase"].get<std::string>();
    const auto done = e["done"].get<std::uint64_t>();
    const auto total = e["total"].get<std::uint64_t>();
    EXPECT_TRUE(phase == "previews" || phase == "bodies") << e.dump() << ": only the last event ends the run";
    EXPECT_LE(done, total) << e.dump();
    if (index + 1 == out.size()) {
      auto& [last_phase, last_done, last_total] = out.back().steps.back();
      EXPECT_FALSE(last_phase == "bodies" && phase == "previews") << e.dump() << ": previews after bodies";
      if (phase == last_phase) EXPECT_GE(done, last_done) << e.dump();
      else EXPECT_EQ(done, 0u) << e.dump() << ": a phase starts at 0";
      out.back().steps.emplace_back(phase, done, total);
      continue;
    }
    EXPECT_EQ(index, out.size()) << e.dump() << ": folders go out one after another, in the run's order";
    EXPECT_EQ(phase, "previews") << e.dump();
    EXPECT_EQ(done, 0u) << e.dump();
    if (index != out.size()) return out;
    out.push_back({e["folder"].get<std::string>(), {{phase, done, total}}});
  }
  for (const auto& f : out)
    EXPECT_EQ(std::get<0>(f.steps.back()), "bodies") << f.folder << ": every folder ends with its bodies";
  for (const auto& e : events)
    EXPECT_EQ(e["folderCount"].get<std::uint64_t>(), out.size()) << e.dump() << ": every folder of the run has its steps";
  return out;
}

TEST_F(DovecotTruth, AFolderRecreatedUnderANewUidvalidityEndsEqualToTheServer) {
  start();
  run_commands({"CREATE \"Box\""});
  append_all("Box", {{"()", message("old1")}, {"(\\Seen)", message("old2")}, {"()", message("old3")}});
  download();
  ASSERT_EQ(ids_of(cached("Box")), ids_of(on_server("Box")));
  // An action still waiting for the server on the old UID 1 (the queue's
  // table as the store creates it, when this build has it not yet).
  {
    auto g = db_->lock();
    ASSERT_TRUE(g->exec(
        "CREATE TABLE IF NOT EXISTS pending_actions (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id TEXT NOT NULL,"
        " folder TEXT NOT NULL, uid INTEGER NOT NULL, kind TEXT NOT NULL, value INTEGER NOT NULL DEFAULT 0,"
        " target TEXT, queued_at INTEGER NOT NULL);"
        "INSERT INTO pending_actions (account_id, folder, uid, kind, value, queued_at) VALUES"
        " ('acc-1', 'Box', 1, 'seen', 1, 1), ('acc-1', 'INBOX', 1, 'seen', 1, 1)"));
  }
  run_commands({"DELETE \"Box\"", "CREATE \"Box\""});
  append_all("Box", {{"(\\Flagged)", message("new1")}, {"()", message("new2")}});
  download();
  {
    auto g = db_->lock();
    auto left = storage::query_int64(g.conn(), "SELECT COUNT(*) FROM pending_actions WHERE folder = 'Box'");
    auto kept = storage::query_int64(g.conn(), "SELECT COUNT(*) FROM pending_actions WHERE folder = 'INBOX'");
    ASSERT_TRUE(left && kept);
    EXPECT_EQ(*left, 0) << "the old UID names another message now";
    EXPECT_EQ(*kept, 1) << "another folder's action stays";
  }
  const auto rows = cached("Box");
  auto server = on_server("Box");
  EXPECT_EQ(rows, server) << "every row names the server's message with its flags and body";
  ASSERT_EQ(rows.size(), 2u);
  auto first = storage::message_get(*db_, account_.id, "Box", rows.begin()->first);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(bare_id((*first)->messageId.value_or("")), "new1@example.org");
}

// Flags changed by a second client: additions and removals of each flag
// the rows model, and an expunge, equal after one pass, whether the server
// offers CONDSTORE and QRESYNC (only the changes are fetched) or not (a
// sweep).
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
                "UID STORE 7:8 -FLAGS (\\Seen)", "UID STORE 9 -FLAGS (\\Flagged)", "UID STORE 10 +FLAGS ($Forwarded)",
                "UID STORE 12 +FLAGS.SILENT (\\Deleted)", "EXPUNGE"},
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

// Flags changed elsewhere in a folder other than INBOX, on messages far
// below its first page, are in the cache once that page is refreshed (the
// regular pass), with CONDSTORE and without it.
TEST_P(FlagsSetElsewhere, InAnotherFolderAreEqualAfterItsFirstPageIsRefreshed) {
  const bool condstore = GetParam();
  start(condstore ? std::string() : std::string(kNoCondstore));
  run_commands({"CREATE \"Work\""});
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 80; ++i) mail.push_back({i % 5 ? "()" : "(\\Seen)", message("wk" + std::to_string(i))});
  append_all("Work", mail);
  download();
  ASSERT_EQ(cached("Work"), on_server("Work"));
  // The newest 50 (UIDs 31 to 80) make the first page: these lie below it.
  run_commands({"UID STORE 1:10 +FLAGS (\\Seen)", "UID STORE 11 +FLAGS (\\Flagged \\Answered)",
                "UID STORE 15 -FLAGS (\\Seen)", "UID STORE 20 +FLAGS ($Forwarded)"},
               "Work");
  ASSERT_NE(cached("Work"), on_server("Work"));
  auto proxy = fault_proxy();
  RefreshOptions opts;
  opts.target = via(*proxy);
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto rows = shim::block_on(
      [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Work", 0, opts); });
  ASSERT_TRUE(rows && *rows);
  EXPECT_EQ(cached("Work"), on_server("Work"));
  std::size_t changedsince = 0;
  for (const auto& line : proxy_log()) changedsince += line.find("CHANGEDSINCE") != std::string::npos;
  EXPECT_EQ(changedsince, condstore ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Condstore, FlagsSetElsewhere, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Offered" : "Disabled"; });

// A folder another user shares with the account: that user's flag changes
// (additions and removals) are equal in the account's cache after one
// pass, with CONDSTORE and without it.
TEST_P(FlagsSetElsewhere, ByAnotherUserInASharedFolderAreEqualAfterOnePass) {
  const bool condstore = GetParam();
  start(condstore ? std::string() : std::string(kNoCondstore), {}, true);
  const SignIn bob = std::pair<std::string, std::string>{DovecotServer::other_user, DovecotServer::other_password};
  run_commands({"CREATE \"Team\"", "SETACL \"Team\" \"" + std::string(DovecotServer::user) + "\" lrswi"}, {}, bob);
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 8; ++i) mail.push_back({i > 4 ? "(\\Seen \\Flagged)" : "()", message("t" + std::to_string(i))});
  append_all("Team", mail, bob);
  const std::string shared = "shared/" + std::string(DovecotServer::other_user) + "/Team";
  download();
  ASSERT_EQ(cached(shared).size(), 8u) << "the shared folder is in the account's listing";
  ASSERT_EQ(cached(shared), on_server(shared));
  run_commands({"UID STORE 1:2 +FLAGS (\\Seen)", "UID STORE 3 +FLAGS (\\Flagged \\Answered)",
                "UID STORE 5:6 -FLAGS (\\Seen)", "UID STORE 7 -FLAGS (\\Flagged)"},
               "Team", bob);
  auto proxy = fault_proxy();
  download(via(*proxy));
  const auto rows = cached(shared);
  EXPECT_EQ(rows, on_server(shared));
  std::size_t changedsince = 0;
  for (const auto& line : proxy_log()) changedsince += line.find("CHANGEDSINCE") != std::string::npos;
  EXPECT_EQ(changedsince, condstore ? 1u : 0u) << "only the shared folder changed";
  ASSERT_TRUE(rows.contains(5) && rows.contains(3));
  EXPECT_FALSE(rows.at(5).seen) << "a removal counts as much as an addition";
  EXPECT_TRUE(rows.at(3).answered);
}

TEST_F(DovecotTruth, ARenamedFolderKeepsItsRowsAndADeletedOneLosesThem) {
  start();
  run_commands({"CREATE \"Old\"", "CREATE \"Doomed\""});
  append_all("Old", {{"()", message("o1")}, {"(\\Seen)", message("o2")}, {"()", message("o3")}});
  append_all("Doomed", {{"()", message("d1")}, {"()", message("d2")}});
  download();
  const auto before = cached("Old");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(cached("Doomed").size(), 2u);
  // Actions waiting for the server that name the folder: a read mark of
  // one of its messages, a move out of it and a move into it.
  ASSERT_TRUE(storage::pending_actions_table_create(db_->lock().conn()));
  const auto uid = before.begin()->first;
  const std::vector<storage::PendingAction> waiting = {
      {0, account_.id, "Old", uid, "seen", true, {}, 1},
      {0, account_.id, "Old", uid, "move", false, "INBOX", 2},
      {0, account_.id, "INBOX", 7, "move", false, "Old", 3},
      {0, account_.id, "INBOX", 8, "move", false, "Older", 4},
  };
  for (const auto& a : waiting) ASSERT_TRUE(storage::pending_action_add(*db_, a));
  run_commands({"RENAME \"Old\" \"New\"", "DELETE \"Doomed\""});
  auto proxy = fault_proxy();
  download(via(*proxy));
  auto queue = storage::pending_actions_list(*db_, account_.id);
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->size(), waiting.size()) << "the actions are kept, in their order";
  const std::vector<std::pair<std::string, std::string>> places = {
      {"New", ""}, {"New", "INBOX"}, {"INBOX", "New"}, {"INBOX", "Older"}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ((*queue)[i].folder, places[i].first) << i;
    EXPECT_EQ((*queue)[i].target, places[i].second) << i << ": only the renamed folder's own name changes";
    EXPECT_EQ((*queue)[i].uid, waiting[i].uid) << i;
  }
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

// A refused SELECT ends only its folder: one deleted on the server between
// the folder list and its SELECT loses its rows, one still listed that the
// server cannot open keeps them until a later pass; the other folders are
// synced all the same.
TEST_F(DovecotTruth, AFolderThatCannotBeOpenedEndsOnlyItself) {
  start();
  run_commands({"CREATE \"Doomed\"", "CREATE \"Stuck\"", "CREATE \"Work\""});
  append_all("Doomed", {{"()", message("d1")}, {"()", message("d2")}});
  append_all("Stuck", {{"()", message("s1")}});
  append_all("Work", {{"()", message("w1")}});
  download();
  ASSERT_EQ(cached("Doomed").size(), 2u);
  ASSERT_EQ(cached("Stuck").size(), 1u);
  append_all("Work", {{"(\\Seen)", message("w2")}});
  // The server's mail user may no longer read the folder's directory: it is
  // listed, but SELECT is refused.
  namespace fs = std::filesystem;
  const auto stuck = server_->maildir() / ".Stuck";
  const auto perms = fs::status(stuck).permissions();
  fs::permissions(stuck, fs::perms::none);
  {
    std::lock_guard lock(sink_->mutex);
    sink_->events.clear();
  }
  auto proxy = fault_proxy({"--before", "SELECT \"Doomed\"",
                            "doveadm -c " + server_->config_file().string() + " mailbox delete -u " +
                                DovecotServer::user + " Doomed"});
  download(via(*proxy));
  fs::permissions(stuck, perms);
  EXPECT_TRUE(cached("Doomed").empty());
  EXPECT_EQ(cached("Stuck").size(), 1u) << "a folder still listed keeps its rows";
  EXPECT_EQ(cached("Work"), on_server("Work"));
  EXPECT_EQ(cached("Work").size(), 2u);
  bool asked = false;
  for (const auto& line : proxy_log()) asked = asked || line.find("LIST \"\" \"Doomed\"") != std::string::npos;
  EXPECT_TRUE(asked) << "the refused folder is looked for in the listing";
  // Both refused folders still report their two steps, with nothing to do.
  std::map<std::string, std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>> by_name;
  for (auto& f : download_steps(*sink_)) by_name[f.folder] = f.steps;
  using Steps = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;
  const Steps nothing{{"previews", 0, 0}, {"bodies", 0, 0}};
  EXPECT_EQ(by_name["Doomed"], nothing);
  EXPECT_EQ(by_name["Stuck"], nothing);
  EXPECT_EQ(by_name["Work"], (Steps{{"previews", 0, 1}, {"previews", 1, 1}, {"bodies", 0, 1}, {"bodies", 1, 1}}));
  std::lock_guard lock(sink_->mutex);
  EXPECT_NE(sink_->events.back().second.find("\"phase\":\"done\""), std::string::npos);
}

// A pass over several folders signs in once; a pass with nothing new
// fetches no summary and no body.
// Every table of a store as text, its rows sorted, the columns that hold
// a time of writing left out (two runs never share those), and so the
// full-text index's row numbers, which follow the order of the writes.
std::map<std::string, std::vector<std::string>> store_dump(storage::CacheDb& db) {
  std::map<std::string, std::vector<std::string>> out;
  auto g = db.lock();
  std::vector<std::string> tables;
  {
    auto st = g->prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    EXPECT_TRUE(st);
    while (st && st->step().value_or(false)) tables.push_back(*st->text(0));
  }
  // A full-text index's own tables hold its segments, which follow how its
  // writes were grouped into commits, and its row numbers; the index is
  // compared through its table.
  std::erase_if(tables, [](const std::string& t) {
    return t.ends_with("_data") || t.ends_with("_idx") || t.ends_with("_docsize") || t.ends_with("_config");
  });
  for (const auto& t : tables) {
    auto st = g->prepare("SELECT * FROM \"" + t + "\"");
    if (!st) continue;  // a virtual table of a module not loaded here
    while (st->step().value_or(false)) {
      std::string row;
      for (int i = 0; i < st->column_count(); ++i) {
        const std::string name = sqlite3_column_name(st->raw(), i);
        if (name.ends_with("_at") || (t == "emails_search_meta" && name == "rowid")) continue;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st->raw(), i));
        row += name + "=" +
               (st->is_null(i) ? std::string("NULL")
                               : std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(st->raw(), i)))) +
               "|";
      }
      out[t].push_back(std::move(row));
    }
    std::sort(out[t].begin(), out[t].end());
  }
  return out;
}

// Every row a download stores is the row that fetching the summaries (200
// at a time, with preview) and then the bodies (50 at a time) by hand
// stores for the same messages: the bench corpus and the odd shapes of the
// list-rows cases, every table compared.
TEST_F(DovecotTruth, TheDownloadStoresWhatItsTwoPhasesFetch) {
  start();
  std::vector<std::pair<std::string, std::string>> messages;
  for (const char* dir : {KELV_LIST_ROWS_CASES, KELV_BENCH_CORPUS}) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".eml") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      messages.emplace_back(messages.size() % 3 == 0 ? "(\\Seen)" : "()",
                            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  append_all("INBOX", messages);
  download();

  test::TempDir other_dir;
  auto other = storage::db_open(other_dir.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
  ASSERT_TRUE(other) << other.error().text();
  ASSERT_TRUE(storage::account_insert(**other, account_));
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    auto all = co_await c.uid_search("ALL", 10s);
    EXPECT_TRUE(all);
    if (!all) co_return;
    std::vector<std::uint32_t> uids(all->rbegin(), all->rend());
    for (std::size_t at = 0; at < uids.size(); at += 200) {
      std::vector<std::uint32_t> chunk(uids.begin() + at, uids.begin() + std::min(uids.size(), at + 200));
      auto rows = co_await mail::imap::fetch_list_summaries(c, "INBOX", chunk, true);
      EXPECT_TRUE(rows && storage::envelopes_upsert_batch(**other, account_.id, "INBOX", *rows));
    }
    for (std::size_t at = 0; at < uids.size(); at += 50) {
      std::vector<std::uint32_t> batch(uids.begin() + at, uids.begin() + std::min(uids.size(), at + 50));
      std::vector<records::MailDetail> details;
      auto got = co_await mail::imap::fetch_full_bodies_on(
          c, "INBOX", batch,
          [&](records::MailDetail&& d) -> Result<void> {
            details.push_back(std::move(d));
            return {};
          },
          30s);
      EXPECT_TRUE(got && storage::messages_store_full_batch(**other, account_.id, "INBOX", details));
    }
  });
  // The download assigns the conversations before it ends.
  ASSERT_TRUE(storage::assign_conversations(**other, account_.id));

  const auto one_pass = store_dump(*db_), two_passes = store_dump(**other);
  ASSERT_FALSE(one_pass.empty());
  for (const auto& [table, rows] : two_passes) {
    if (table == "kvpf_settings") continue;  // the pass's own bookkeeping (UIDVALIDITY, ...)
    const auto it = one_pass.find(table);
    ASSERT_NE(it, one_pass.end()) << table;
    ASSERT_EQ(it->second.size(), rows.size()) << table;
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(it->second[i], rows[i]) << table << " row " << i;
  }
}

// The first `n` messages of the bench corpus by file name, unflagged.
std::vector<std::pair<std::string, std::string>> first_of_corpus(std::size_t n) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(KELV_BENCH_CORPUS))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  files.resize(std::min(files.size(), n));
  std::vector<std::pair<std::string, std::string>> messages;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    messages.emplace_back("()", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return messages;
}

// The download ends with every conversation assigned: no row waits for the
// list's first check to be given one, and assigning again changes nothing.
TEST_F(DovecotTruth, ADownloadEndsWithEveryConversationAssigned) {
  start();
  const auto messages = first_of_corpus(60);
  append_all("INBOX", messages);
  download();
  const auto count = [&](const char* sql) {
    auto g = db_->lock();
    return storage::query_int64(g.conn(), sql).value_or(-1);
  };
  EXPECT_EQ(count("SELECT count(*) FROM emails_cache"), static_cast<std::int64_t>(messages.size()));
  EXPECT_EQ(count("SELECT count(*) FROM emails_cache WHERE thread_id IS NULL"), 0);
  // The corpus holds replies: some conversation has more than one message.
  EXPECT_GT(count("SELECT count(*) FROM (SELECT thread_id FROM emails_cache GROUP BY thread_id HAVING count(*) > 1)"),
            0);
  const auto before = store_dump(*db_);
  const auto again = storage::assign_conversations(*db_, account_.id);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, 0u);
  EXPECT_EQ(store_dump(*db_), before);
}

// The conversations a download assigns write by write, as it stores them,
// are those one assignment of every row after the fetch gives (the
// incremental run the pass ended with, or the rebuild past its limit). The
// mail spans several writes and its conversations cross them: the corpus
// four times over, the first two copies verbatim (the same Message-IDs, so
// each copy's messages join the other's), the other two with every id of
// their headers made their own (threads kept whole within the copy), all
// sharing their subjects, which the subject rule links across copies.
TEST_F(DovecotTruth, ConversationsAssignedWriteByWriteEqualOneAssignmentAfterTheFetch) {
  start();
  const auto corpus = first_of_corpus(400);
  std::vector<std::pair<std::string, std::string>> messages;
  for (int copy = 0; copy < 4; ++copy)
    for (const auto& [flags, text] : corpus) {
      if (copy < 2) {
        messages.emplace_back(flags, text);
        continue;
      }
      const auto head_end = std::min(text.find("\r\n\r\n"), text.find("\n\n"));
      std::string head = text.substr(0, head_end), own;
      for (char ch : head) {
        own += ch;
        if (ch == '<') own += "c" + std::to_string(copy) + ".";
      }
      messages.emplace_back(flags, own + text.substr(std::min(head_end, text.size())));
    }
  append_all("INBOX", messages);
  download();

  const auto assigned = [&] {
    std::map<std::string, std::string> out;
    auto g = db_->lock();
    auto st = g->prepare("SELECT id, coalesce(thread_id, '') FROM emails_cache");
    EXPECT_TRUE(st);
    while (st && st->step().value_or(false)) out[*st->text(0)] = *st->text(1);
    return out;
  };
  const auto by_writes = assigned();
  ASSERT_EQ(by_writes.size(), messages.size());
  std::set<std::string> conversations;
  for (const auto& [id, thread] : by_writes) {
    EXPECT_FALSE(thread.empty()) << id << " left without a conversation";
    conversations.insert(thread);
  }
  ASSERT_LT(conversations.size(), messages.size() / 2) << "the copies join their conversations";
  const auto dump = store_dump(*db_);

  struct Case {
    const char* name;
    std::function<Result<std::uint64_t>()> assign;
  };
  const Case cases[] = {
      {"incremental", [&] { return storage::assign_conversations(*db_, account_.id); }},
      {"rebuild",
       [&] {
         std::unique_lock run(db_->thread_assign_lock());
         return storage::rebuild_conversations(*db_, account_.id, [] {});
       }},
  };
  for (const auto& c : cases) {
    {
      auto g = db_->lock();
      ASSERT_TRUE(g->exec("UPDATE emails_cache SET thread_id = NULL")) << c.name;
    }
    const auto again = c.assign();
    ASSERT_TRUE(again) << c.name << ": " << again.error().text();
    EXPECT_EQ(assigned(), by_writes) << c.name;
    EXPECT_EQ(store_dump(*db_), dump) << c.name;
  }
}

// A pass holds the cache connection's page cache small while it runs and
// gives the connection back the limit it had, whether the pass ends done
// or fails (here on a port where nothing listens).
TEST_F(DovecotTruth, APassGivesTheConnectionBackItsPageCache) {
  start();
  append_all("INBOX", first_of_corpus(20));
  const auto cache_size = [&] {
    auto g = db_->lock();
    return storage::query_int64(g.conn(), "PRAGMA cache_size").value_or(0);
  };
  const std::int64_t limit = cache_size();
  ASSERT_LT(limit, -8192);  // larger than the pass's
  auto closed = target_;
  closed.port = 1;
  const struct {
    const char* name;
    std::optional<mail::imap::ImapTarget> target;
    bool done;
  } passes[] = {{"done", std::nullopt, true}, {"failed", closed, false}};
  for (const auto& pass : passes) {
    download(pass.target, pass.done);
    EXPECT_EQ(cache_size(), limit) << pass.name;
  }
}

// A refresh of a page the server did not change leaves each row as the
// download of whole messages stored it: its names (a row whose Message-ID
// or subject changed form left its conversation, and the assignment that
// takes it back reads every conversation the row touches, a large part of
// an account whose mail shares subjects and dates), its snippet and its
// attachment flag (the page's summary reads only the message's start).
TEST_F(DovecotTruth, ARefreshOfAnUnchangedPageKeepsHowEachMessageIsNamed) {
  start();
  const auto messages = first_of_corpus(60);
  append_all("INBOX", messages);
  download();
  ASSERT_TRUE(storage::assign_conversations(*db_, account_.id));
  const auto names = [&] {
    std::vector<std::string> out;
    auto g = db_->lock();
    auto st = g->prepare(
        "SELECT uid, message_id, in_reply_to, thread_refs, thread_id, subject, snippet, has_attachments "
        "FROM emails_cache WHERE folder = 'INBOX' ORDER BY uid");
    EXPECT_TRUE(st);
    while (st && st->step().value_or(false)) {
      std::string row;
      for (int i = 0; i < 8; ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st->raw(), i));
        row += (text ? std::string(text) : std::string("NULL")) + "|";
      }
      out.push_back(std::move(row));
    }
    return out;
  };
  const auto before = names();
  ASSERT_EQ(before.size(), messages.size());

  RefreshOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto rows = shim::block_on(
      [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "INBOX", 0, opts); });
  ASSERT_TRUE(rows && *rows);
  ASSERT_EQ((*rows)->size(), kRefreshPageSize);
  const auto after = names();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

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

// A first pass over many folders with mail signs in once: one session
// takes the folders one after another (servers that count sign-ins lock
// out an address that signs in for each folder), each folder's summaries
// in one chunk and then its bodies in one batch, and every folder ends
// equal to the server, its progress reported in order.
TEST_F(DovecotTruth, AFirstPassOverManyFoldersSignsInOnce) {
  start();
  constexpr int kFolders = 12;
  std::vector<std::string> creates;
  for (int i = 1; i <= kFolders; ++i) creates.push_back("CREATE \"F" + std::to_string(i) + "\"");
  run_commands(creates);
  for (int i = 1; i <= kFolders; ++i) {
    std::vector<std::pair<std::string, std::string>> mail;
    for (int m = 0; m < 5; ++m) mail.push_back({"()", message("f" + std::to_string(i) + "m" + std::to_string(m))});
    append_all("F" + std::to_string(i), mail);
  }
  auto proxy = fault_proxy();
  download(via(*proxy));
  std::map<int, std::string> selected_on;
  std::map<std::string, int> summary_fetches, body_fetches;
  std::set<int> logins, connections;
  for (const auto& [connection, line] : proxy_log_by_connection()) {
    connections.insert(connection);
    if (line.rfind("LOGIN ", 0) == 0) logins.insert(connection);
    if (line.rfind("SELECT ", 0) == 0) {
      std::string name = line.substr(7);
      if (name.ends_with(" (CONDSTORE)")) name.resize(name.size() - 12);
      std::erase(name, '"');
      selected_on[connection] = name;
    }
    if (line.rfind("UID FETCH ", 0) != 0) continue;
    if (line.ends_with(" (UID FLAGS BODY.PEEK[])")) ++body_fetches[selected_on[connection]];
    else if (line.find("BODY.PEEK[1]<0.1024>") != std::string::npos) ++summary_fetches[selected_on[connection]];
  }
  EXPECT_EQ(logins.size(), 1u) << "one sign-in for the whole pass";
  EXPECT_EQ(connections.size(), 1u);
  for (int i = 1; i <= kFolders; ++i) {
    const std::string f = "F" + std::to_string(i);
    EXPECT_EQ(summary_fetches[f], 1) << f;
    EXPECT_EQ(body_fetches[f], 1) << f;
    EXPECT_EQ(cached(f), on_server(f)) << f;
    EXPECT_EQ(cached(f).size(), 5u) << f;
  }
  const auto steps = download_steps(*sink_);
  std::set<std::string> reported;
  for (const auto& f : steps) reported.insert(f.folder);
  for (int i = 1; i <= kFolders; ++i) EXPECT_TRUE(reported.contains("F" + std::to_string(i))) << i;
}

// Each piece of an account's work signs in on a session of its own and
// ends it: a pass, the refresh of each folder's first page (as the list
// asks after a watcher's report), the sidebar's folder list and the bodies
// a refresh prefetches. A session that succeeded ends with LOGOUT; one
// whose command failed is dropped without it.
TEST_F(DovecotTruth, EachPieceOfWorkSignsInOnItsOwnSessionAndEndsIt) {
  start();
  std::vector<std::string> creates;
  for (int i = 1; i <= 6; ++i) creates.push_back("CREATE \"F" + std::to_string(i) + "\"");
  run_commands(creates);
  for (int i = 1; i <= 6; ++i)
    append_all("F" + std::to_string(i), {{"()", message("f" + std::to_string(i))}, {"()", message("g" + std::to_string(i))}});
  download();
  auto proxy = fault_proxy();
  const auto t = via(*proxy);
  const auto opened = mail::imap::imap_sessions_opened(t);
  RefreshOptions opts;
  opts.target = t;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto refresh = [&](const std::string& folder) {
    return shim::block_on(
        [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, folder, 0, opts); });
  };
  for (int i = 1; i <= 6; ++i) {
    const std::string folder = "F" + std::to_string(i);
    auto page = refresh(folder);
    ASSERT_TRUE(page && *page) << folder;
    EXPECT_EQ((*page)->size(), on_server(folder).size()) << folder;
  }
  auto listed = shim::block_on([&]() { return mail::imap::list_imap_folders(t, cred_); });
  ASSERT_TRUE(listed && *listed);
  // New mail, its page refreshed: its body is prefetched.
  append_all("F1", {{"()", message("new1")}});
  ASSERT_TRUE(refresh("F1"));
  const auto has_all_bodies = [&] {
    const auto rows = cached("F1");
    return rows.size() == 3 && std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.second.body; });
  };
  for (int i = 0; i < 200 && !has_all_bodies(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(has_all_bodies()) << "the new message's body was prefetched";
  download(t);
  EXPECT_EQ(cached("F1"), on_server("F1"));
  // A folder the server refuses to open fails its refresh.
  auto refused = refresh("Nowhere");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  // Six refreshes, the folder list, the refresh of the new mail, its
  // prefetch, the pass and the refused refresh: one session each.
  EXPECT_EQ(mail::imap::imap_sessions_opened(t) - opened, 11u);
  std::map<int, std::vector<std::string>> by_connection;
  for (const auto& [connection, line] : proxy_log_by_connection()) by_connection[connection].push_back(line);
  std::size_t sessions = 0;
  for (const auto& [connection, lines] : by_connection) {
    const auto logins = std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("LOGIN ", 0) == 0; });
    if (logins == 0) continue;
    ++sessions;
    EXPECT_EQ(logins, 1) << "connection " << connection << " signed in again";
    // (A first page asks for CONDSTORE where the server offers it.)
    const bool refused_here = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l == "SELECT \"Nowhere\"" || l == "SELECT \"Nowhere\" (CONDSTORE)";
    });
    if (refused_here)
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "LOGOUT"), 0) << "a failed session is dropped";
    else
      EXPECT_EQ(lines.back(), "LOGOUT") << "connection " << connection << " ended without LOGOUT";
  }
  EXPECT_EQ(sessions, 11u) << "one sign-in a session on the server's side too";
}

// The sign-in is one step under one time limit: the greeting and the
// LOGIN answer share it, so that a slow server cannot make the sign-in
// wait a limit for each. A link that holds each line back half a second
// signs in within three seconds and runs out of eight tenths.
TEST_F(DovecotTruth, TheGreetingAndTheLoginShareTheSignInTimeLimit) {
  start();
  auto proxy = fault_proxy({"--trickle", "0.5"});
  const auto t = via(*proxy);
  struct Case {
    std::chrono::milliseconds limit;
    bool signs_in;
  } cases[] = {{3000ms, true}, {800ms, false}};
  for (const auto& c : cases) {
    mail::imap::ConnectOptions o;
    o.timeouts.sign_in = c.limit;
    auto opened = shim::block_on([&]() -> asio::awaitable<Result<void>> {
      auto s = co_await mail::imap::connect_imap(t, cred_, o);
      if (!s) co_return fail(std::move(s.error()));
      co_return Result<void>{};
    });
    ASSERT_TRUE(opened) << c.limit.count();
    EXPECT_EQ(static_cast<bool>(*opened), c.signs_in) << c.limit.count();
    if (!*opened) {
      EXPECT_EQ(opened->error().text(1), "IMAP: login — timed out");
      EXPECT_EQ(net::mail_error_kind(opened->error()), net::MailErrorKind::Timeout);
    }
  }
}

// Bodies a page queues while another page of the account is still being
// listed wait until the listings pause: none is fetched while one runs,
// all of them once it has ended.
TEST_F(DovecotTruth, QueuedBodiesWaitWhileAPageIsListed) {
  start();
  run_commands({"CREATE \"Held\""});
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 20; ++i) mail.push_back({"()", message("h" + std::to_string(i))});
  append_all("Held", mail);
  RefreshOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  const auto bodies = [&] {
    std::size_t n = 0;
    for (const auto& [uid, r] : cached("Held")) n += r.body;
    return n;
  };
  test::LogCapture log("prefetch", spdlog::level::debug);
  {
    PageListing next_page(account_.id);
    auto rows = shim::block_on(
        [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Held", 0, opts); });
    ASSERT_TRUE(rows && *rows);
    ASSERT_EQ((*rows)->size(), 20u);
    std::this_thread::sleep_for(4 * kListingQuiet);
    EXPECT_EQ(bodies(), 0u) << "no body while a page is listed";
  }
  for (int i = 0; i < 200 && bodies() < 20u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(bodies(), 20u) << "every body once the listing ended";
  EXPECT_EQ(cached("Held"), on_server("Held"));
  EXPECT_TRUE(log.wait_for("debug prefetched 20 bodies into cache for " + account_.email + "/Held"))
      << testing::PrintToString(log.lines());
}

// Prefetches queued one after another for one folder share a turn; when
// the fetch of one of them fails, it ends as it would alone and the ones
// after it still run, on another session.
TEST_F(DovecotTruth, APrefetchThatFailsInASharedTurnLeavesTheOthersToRun) {
  start();
  run_commands({"CREATE \"Split\""});
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 20; ++i) mail.push_back({"()", message("s" + std::to_string(i))});
  append_all("Split", mail);
  auto proxy = fault_proxy({"--drop", "FETCH"});
  const auto t = via(*proxy);
  test::LogCapture log("prefetch", spdlog::level::debug);
  {
    // Queued while a page is listed, so that they wait for one turn.
    PageListing listing(account_.id);
    for (std::uint32_t first = 1; first <= 20; first += 5)
      prefetch_bodies_in_turn(db_, account_.id, account_.email, t, cred_, "Split", {first, first + 1, first + 2, first + 3, first + 4});
  }
  const auto with_body = [&] {
    std::set<std::uint32_t> out;
    for (const auto& [uid, r] : cached("Split"))
      if (r.body) out.insert(uid);
    return out;
  };
  for (int i = 0; i < 200 && with_body().size() < 15u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::set<std::uint32_t> expected;
  for (std::uint32_t uid = 6; uid <= 20; ++uid) expected.insert(uid);
  EXPECT_EQ(with_body(), expected) << "the first fetch dropped, the three after it stored";
  // Each prefetch ends with its own line, counting the UIDs it asked for.
  const std::string place = " for " + account_.email + "/Split";
  ASSERT_TRUE(log.wait_for("warning body prefetch failed (5 uids)" + place + ": "))
      << testing::PrintToString(log.lines());
  for (int i = 0; i < 200; ++i) {
    const auto lines = log.lines();
    if (std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
          return l == "debug prefetched 5 bodies into cache" + place;
        }) == 3)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l == "debug prefetched 5 bodies into cache" + place; }),
            3)
      << testing::PrintToString(lines);
}

// The sequence sets of the summary FETCHes (the ones that ask for the
// ENVELOPE) in the proxy's log, in the order they were sent.
std::vector<std::string> summary_fetch_sets(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const auto at = line.find("FETCH ");
    if (at == std::string::npos || line.find("ENVELOPE") == std::string::npos) continue;
    const auto from = at + 6;
    out.push_back(line.substr(from, line.find(' ', from) - from));
  }
  return out;
}

// The sequence set of a page of a folder of `exists` messages.
std::string page_set(std::uint32_t exists, std::uint32_t page) {
  const auto r = page_range(exists, page);
  return r ? std::to_string(r->start) + ":" + std::to_string(r->end) : std::string();
}

// Every page of a folder refreshed in turn, none of its bodies cached yet:
// the bodies each page lacks are queued behind one another; none of the
// queued pages is lost, and every body ends in the cache.
TEST_F(DovecotTruth, ARefreshOfEveryPageFetchesItsBodiesInTurn) {
  start();
  run_commands({"CREATE \"Big\""});
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 300; ++i) mail.push_back({"()", message("b" + std::to_string(i))});
  append_all("Big", mail);
  auto proxy = fault_proxy();
  const auto t = via(*proxy);
  const auto opened = mail::imap::imap_sessions_opened(t);
  RefreshOptions opts;
  opts.target = t;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  for (std::uint32_t page = 0; page < 6; ++page) {
    auto rows = shim::block_on(
        [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Big", page, opts); });
    ASSERT_TRUE(rows && *rows) << page;
    EXPECT_EQ((*rows)->size(), kRefreshPageSize) << page;
  }
  const auto all_bodies = [&] {
    const auto rows = cached("Big");
    return rows.size() == 300 && std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.second.body; });
  };
  for (int i = 0; i < 600 && !all_bodies(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(all_bodies());
  EXPECT_EQ(cached("Big"), on_server("Big"));
  // Each refresh and each turn of bodies signed in once, on a session of
  // its own that it logged out of.
  std::map<int, std::vector<std::string>> by_connection;
  const auto all_logged_out = [&] {
    by_connection.clear();
    for (const auto& [connection, line] : proxy_log_by_connection()) by_connection[connection].push_back(line);
    return std::all_of(by_connection.begin(), by_connection.end(), [](const auto& c) {
      return c.second.empty() || c.second.front().rfind("LOGIN ", 0) != 0 || c.second.back() == "LOGOUT";
    });
  };
  for (int i = 0; i < 400 && !all_logged_out(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::size_t sessions = 0;
  for (const auto& [connection, lines] : by_connection) {
    if (lines.empty() || lines.front().rfind("LOGIN ", 0) != 0) continue;
    ++sessions;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("LOGIN ", 0) == 0; }), 1);
    EXPECT_EQ(lines.back(), "LOGOUT") << "connection " << connection;
  }
  EXPECT_EQ(sessions, mail::imap::imap_sessions_opened(t) - opened);
  // A session for each page, each fetching its own summaries, and at least
  // one for the bodies.
  EXPECT_GE(sessions, 7u);
  std::vector<std::string> sets;
  for (std::uint32_t page = 0; page < 6; ++page) sets.push_back(page_set(300, page));
  EXPECT_EQ(summary_fetch_sets(proxy_log()), sets);
  // Two of the newest messages expunged and two delivered by another client
  // (the count stays the same): the first page, listed anew, still names
  // what the server has.
  run_commands({"STORE 297,299 +FLAGS.SILENT (\\Deleted)", "EXPUNGE"}, "Big");
  append_all("Big", {{"()", message("late1")}, {"()", message("late2")}});
  auto rows = shim::block_on(
      [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Big", 0, opts); });
  ASSERT_TRUE(rows && *rows);
  std::vector<std::uint32_t> mine, theirs;
  for (const auto& r : **rows) mine.push_back(r.uid);
  with_session([&](ImapClient& c) -> asio::awaitable<void> {
    auto info = co_await c.select("Big", 5s);
    EXPECT_TRUE(info && info->exists == 300);
    if (!info) co_return;
    const auto range = page_range(info->exists, 0);
    auto r = co_await c.fetch(std::to_string(range->start) + ":" + std::to_string(range->end), "(UID)", false, 10s);
    EXPECT_TRUE(r);
    if (r)
      for (const auto& o : *r)
        if (o && o->uid) theirs.push_back(*o->uid);
  });
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(mine, theirs);
}

// A folder of 300 messages the cache holds none of, scrolled through its
// first six pages, with CONDSTORE and without it: each page is the
// server's, asks for its own 50 messages and nothing beyond them, and the
// cache holds the pages listed so far and nothing more.
class ScrolledPages : public DovecotTruth, public ::testing::WithParamInterface<bool> {};

TEST_P(ScrolledPages, FetchOnlyTheirOwnRange) {
  start(GetParam() ? std::string() : std::string(kNoCondstore));
  run_commands({"CREATE \"Scroll\""});
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 300; ++i) mail.push_back({"()", message("Scroll" + std::to_string(i))});
  append_all("Scroll", mail);
  auto proxy = fault_proxy();
  RefreshOptions opts;
  opts.target = via(*proxy);
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  std::set<std::uint32_t> listed;
  std::vector<std::string> sets;
  for (std::uint32_t page = 0; page < 6; ++page) {
    auto rows = shim::block_on(
        [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Scroll", page, opts); });
    ASSERT_TRUE(rows && *rows) << page;
    std::vector<std::uint32_t> uids;
    for (const auto& r : **rows) uids.push_back(r.uid);
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(uids, server_page_uids("Scroll", page)) << page;
    listed.insert(uids.begin(), uids.end());
    std::set<std::uint32_t> in_cache;
    for (const auto& [uid, r] : cached("Scroll")) in_cache.insert(uid);
    EXPECT_EQ(in_cache, listed) << "after page " << page;
    sets.push_back(page_set(300, page));
  }
  EXPECT_EQ(summary_fetch_sets(proxy_log()), sets);
  for (const auto& line : proxy_log()) EXPECT_FALSE(line.starts_with("STATUS ")) << line;
}

INSTANTIATE_TEST_SUITE_P(Condstore, ScrolledPages, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Offered" : "Disabled"; });

// Pages of one folder refreshed one after another, each on a session of
// its own that selects the folder once: every page stays equal to the
// server's, through mail expunged and delivered between the pages and a
// folder deleted and made again under a new UIDVALIDITY.
TEST_F(DovecotTruth, PagesOfAFolderListedOneAfterAnotherStayEqualToTheServer) {
  start();
  run_commands({"CREATE \"Big\""});
  std::vector<std::pair<std::string, std::string>> mail;
  for (int i = 1; i <= 130; ++i) mail.push_back({"()", message("p" + std::to_string(i))});
  append_all("Big", mail);
  download();
  auto proxy = fault_proxy();
  RefreshOptions opts;
  opts.target = via(*proxy);
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  // The UIDs of a page as the program lists it, and as the server numbers
  // that page on a session of its own.
  const auto listed = [&](std::uint32_t page) {
    auto rows = shim::block_on(
        [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, "Big", page, opts); });
    std::vector<std::uint32_t> uids;
    EXPECT_TRUE(rows && *rows) << page << (rows && !*rows ? (*rows).error().text() : "");
    if (rows && *rows)
      for (const auto& r : **rows) uids.push_back(r.uid);
    std::sort(uids.begin(), uids.end());
    return uids;
  };
  const auto on_server_page = [&](std::uint32_t page) { return server_page_uids("Big", page); };
  const auto expect_page = [&](std::uint32_t page, const char* when) {
    const auto mine = listed(page);
    EXPECT_FALSE(mine.empty()) << when;
    EXPECT_EQ(mine, on_server_page(page)) << when << ", page " << page;
  };
  expect_page(0, "first look");
  expect_page(1, "scrolled");
  expect_page(2, "to the end");
  run_commands({"STORE 2,60,125 +FLAGS.SILENT (\\Deleted)", "EXPUNGE"}, "Big");
  append_all("Big", {{"()", message("late1")}, {"()", message("late2")}});
  expect_page(1, "after expunges and new mail");
  expect_page(0, "after expunges and new mail");
  expect_page(2, "after expunges and new mail");
  // Each page selected the folder once, on its own session.
  std::map<int, int> selects;
  int big_selects = 0;
  for (const auto& [connection, line] : proxy_log_by_connection())
    if (line == "SELECT \"Big\"" || line == "SELECT \"Big\" (CONDSTORE)") {
      ++big_selects;
      EXPECT_EQ(++selects[connection], 1) << "connection " << connection << " selected the folder again";
    }
  EXPECT_GE(big_selects, 6);
  // The bodies of the new mail, which wait for the pages to pause, are in
  // before another client deletes the folder: the server drops a session
  // still reading the folder deleted under it, and the appends to the new
  // one fail while it does.
  const auto all_bodies = [&] {
    const auto rows = cached("Big");
    return std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.second.body; });
  };
  for (int i = 0; i < 200 && !all_bodies(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(all_bodies());
  // The folder made again: other UIDs under another UIDVALIDITY.
  run_commands({"DELETE \"Big\"", "CREATE \"Big\""});
  std::vector<std::pair<std::string, std::string>> again;
  for (int i = 1; i <= 70; ++i) again.push_back({"()", message("q" + std::to_string(i))});
  append_all("Big", again);
  expect_page(0, "recreated");
  expect_page(1, "recreated");
  EXPECT_EQ(ids_of(cached("Big")), ids_of(on_server("Big")));
}

// A folder the cache holds none of, listed page after page as the list
// scrolls it: 170 messages, some of them replies to messages three pages
// older, some read or flagged.
std::vector<std::pair<std::string, std::string>> scrolled_folder(const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto id = [&](int i) { return "<" + prefix + "-" + std::to_string(i) + "@example.org>"; };
  for (int i = 1; i <= 170; ++i) {
    std::string flags = "(";
    if (i % 3 == 0) flags += "\\Seen";
    if (i % 7 == 0) flags += std::string(flags.size() > 1 ? " " : "") + "\\Flagged";
    flags += ")";
    const bool reply = i % 6 == 0 && i > 37;
    // Dates mostly in the folder's order, every fifth an hour later.
    const int minutes = i + (i % 5 == 0 ? 60 : 0);
    char date[64];
    std::snprintf(date, sizeof date, "Mon, 30 Jun 2025 %02d:%02d:00 +0200", 6 + minutes / 60, minutes % 60);
    std::string text = "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " +
                       std::string(reply ? "Re: " : "") + "n" + std::to_string(reply ? i - 37 : i) +
                       "\r\nMessage-ID: " + id(i) + "\r\nDate: " + date + "\r\n";
    if (reply) text += "In-Reply-To: " + id(i - 37) + "\r\nReferences: " + id(i - 37) + "\r\n";
    text += "\r\nbody of " + std::to_string(i) + "\r\n";
    out.push_back({flags, text});
  }
  return out;
}

// Pages listed one after another while another client changes the folder
// between two of them: each page shows the server's rows with the flags
// they have when it is listed, asks for its own range as the server
// numbers the folder then, and the cache ends as the server holds the
// pages listed, also when the first page, listed again, now holds rows
// that an earlier page stored.
TEST_F(DovecotTruth, PagesListedAfterAChangeShowTheServerAsItIsThen) {
  start();
  struct Case {
    const char* name;
    std::vector<std::string> change;  // commands of another client after the second page
    bool append = false;              // and one message delivered
    std::vector<std::uint32_t> pages = {0, 1, 2, 3};
  } cases[] = {
      {"Still", {}},
      {"Flags", {"STORE 40 +FLAGS.SILENT (\\Flagged)", "STORE 9 -FLAGS.SILENT (\\Seen)"}},
      {"Gone", {"STORE 5,30 +FLAGS.SILENT (\\Deleted)", "EXPUNGE"}},
      {"New", {}, true},
      {"Shrunk", {"STORE 71:170 +FLAGS.SILENT (\\Deleted)", "EXPUNGE"}, false, {0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string("Paged") + c.name;
    run_commands({"CREATE \"" + folder + "\""});
    append_all(folder, scrolled_folder(folder));
    auto proxy = fault_proxy();
    RefreshOptions opts;
    opts.target = via(*proxy);
    opts.credentials = [cred = cred_](const records::Account&)
        -> asio::awaitable<Result<mail::imap::SessionCredential>> { co_return cred; };
    auto server = on_server(folder);
    std::vector<std::string> sets;
    for (std::size_t asked = 0; asked < c.pages.size(); ++asked) {
      const auto page = c.pages[asked];
      if (asked == 2) {
        if (!c.change.empty()) run_commands(c.change, folder);
        if (c.append) append_all(folder, {{"()", message(folder + "-late")}});
        server = on_server(folder);
      }
      auto rows = shim::block_on(
          [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, folder, page, opts); });
      ASSERT_TRUE(rows && *rows) << "page " << page;
      sets.push_back(page_set(static_cast<std::uint32_t>(server.size()), page));
      std::vector<std::uint32_t> uids;
      for (const auto& r : **rows) {
        uids.push_back(r.uid);
        ASSERT_TRUE(server.contains(r.uid)) << "page " << page << " uid " << r.uid;
        EXPECT_EQ(r.seen, server[r.uid].seen) << "page " << page << " uid " << r.uid;
        EXPECT_EQ(r.flagged, server[r.uid].flagged) << "page " << page << " uid " << r.uid;
      }
      std::sort(uids.begin(), uids.end());
      EXPECT_EQ(uids, server_page_uids(folder, page)) << "page " << page;
    }
    EXPECT_EQ(summary_fetch_sets(proxy_log()), sets);
    // What the server holds, but for mail delivered after the first page,
    // which no page listed.
    std::erase_if(server, [](const auto& r) { return r.first > 170; });
    for (auto& [uid, r] : server) r.body = false;
    auto rows = cached(folder);
    for (auto& [uid, r] : rows) r.body = false;
    EXPECT_EQ(rows, server);
  }
}

// A folder of `count` messages over several days, every third read, every
// seventh flagged, some replies to a message 37 older.
std::vector<std::pair<std::string, std::string>> long_folder(const std::string& prefix, int count) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto id = [&](int i) { return "<" + prefix + "-" + std::to_string(i) + "@example.org>"; };
  for (int i = 1; i <= count; ++i) {
    std::string flags = "(";
    if (i % 3 == 0) flags += "\\Seen";
    if (i % 7 == 0) flags += std::string(flags.size() > 1 ? " " : "") + "\\Flagged";
    flags += ")";
    const bool reply = i % 6 == 0 && i > 37;
    char date[64];
    std::snprintf(date, sizeof date, "%d Jun 2025 %02d:%02d:00 +0200", 1 + i / 1440, (i / 60) % 24, i % 60);
    std::string text = "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " +
                       std::string(reply ? "Re: " : "") + prefix + "-n" + std::to_string(reply ? i - 37 : i) +
                       "\r\nMessage-ID: " + id(i) + "\r\nDate: " + date + "\r\n";
    if (reply) text += "In-Reply-To: " + id(i - 37) + "\r\nReferences: " + id(i - 37) + "\r\n";
    text += "\r\nbody of " + std::to_string(i) + "\r\n";
    out.push_back({flags, text});
  }
  return out;
}

// A folder of 1,400 messages the cache holds none of, scrolled to its
// end: every page shows the server's rows and flags, asks for its own
// range alone, and the cache holds no more than the pages listed so far.
// A message the cache refuses is missing from the cache alone: the other
// rows of its page are stored.
TEST_F(DovecotTruth, AScrollThroughALargeFolderListsEachPageFromTheServer) {
  start();
  constexpr std::uint32_t kMessages = 1400;
  const struct {
    const char* name;
    std::uint32_t refused;  // a message the cache will not take
  } cases[] = {{"Still", 0}, {"Refused", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string("Long") + c.name;
    run_commands({"CREATE \"" + folder + "\""});
    append_all(folder, long_folder(folder, static_cast<int>(kMessages)));
    if (c.refused) {
      auto g = db_->lock();
      ASSERT_TRUE(g->exec("CREATE TRIGGER refuse_" + folder + " BEFORE INSERT ON emails_cache WHEN NEW.subject = '" +
                          folder + "-n" + std::to_string(c.refused) + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    auto proxy = fault_proxy();
    RefreshOptions opts;
    opts.target = via(*proxy);
    opts.credentials = [cred = cred_](const records::Account&)
        -> asio::awaitable<Result<mail::imap::SessionCredential>> { co_return cred; };
    auto server = on_server(folder);
    ASSERT_EQ(server.size(), kMessages);
    std::vector<std::uint32_t> by_number;  // the server's UIDs by sequence number
    for (const auto& [uid, r] : server) by_number.push_back(uid);
    std::set<std::uint32_t> stored;
    std::vector<std::string> sets;
    for (std::uint32_t page = 0; page * kRefreshPageSize < kMessages; ++page) {
      auto rows = shim::block_on(
          [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, folder, page, opts); });
      ASSERT_TRUE(rows && *rows) << "page " << page;
      const auto range = *page_range(kMessages, page);
      sets.push_back(page_set(kMessages, page));
      std::vector<std::uint32_t> uids;
      for (const auto& r : **rows) {
        uids.push_back(r.uid);
        ASSERT_TRUE(server.contains(r.uid)) << "page " << page << " uid " << r.uid;
        EXPECT_EQ(r.seen, server[r.uid].seen) << "page " << page << " uid " << r.uid;
        EXPECT_EQ(r.flagged, server[r.uid].flagged) << "page " << page << " uid " << r.uid;
        if (r.uid != c.refused) stored.insert(r.uid);
      }
      std::sort(uids.begin(), uids.end());
      EXPECT_EQ(uids, std::vector<std::uint32_t>(by_number.begin() + (range.start - 1), by_number.begin() + range.end))
          << "page " << page;
      std::set<std::uint32_t> in_cache;
      for (const auto& [uid, r] : cached(folder)) in_cache.insert(uid);
      ASSERT_EQ(in_cache, stored) << "after page " << page;
    }
    EXPECT_EQ(summary_fetch_sets(proxy_log()), sets);
    auto expected = server;
    for (auto& [uid, r] : expected) r.body = false;
    if (c.refused) expected.erase(c.refused);
    auto rows = cached(folder);
    for (auto& [uid, r] : rows) r.body = false;
    EXPECT_EQ(rows, expected);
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
  // Every body is stored, the wide one's too (its parts past the reader's
  // bound left out).
  for (const auto& [uid, r] : rows) EXPECT_TRUE(r.body) << r.message_id;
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
  for (const auto& line : proxy_log()) {
    EXPECT_EQ(line.find("ENVELOPE"), std::string::npos) << line;
    EXPECT_EQ(line.find("BODY.PEEK[]"), std::string::npos) << "no body fetched again: " << line;
  }
  EXPECT_EQ(cached("Odd").size(), 4u);
}

// The bodies a refreshed page lacks are stored one message apart from the
// others: a body the cache refuses (first, in the middle or last of the
// page) is left out, and every other body of the page is still stored.
TEST_F(DovecotTruth, ABodyTheCacheRefusesLeavesTheOtherBodiesOfThePageStored) {
  start();
  struct Case {
    const char* folder;
    int refused;  // 1-based position of the refused message in its folder
  } cases[] = {{"First", 1}, {"Middle", 3}, {"Last", 5}};
  for (const auto& c : cases) {
    run_commands({std::string("CREATE \"") + c.folder + "\""});
    std::vector<std::pair<std::string, std::string>> mail;
    for (int i = 1; i <= 5; ++i) mail.push_back({"()", message(std::string(c.folder) + std::to_string(i))});
    append_all(c.folder, mail);
  }
  // The cache refuses to take the body of each folder's chosen message,
  // whether its row is new or already listed.
  {
    auto g = db_->lock();
    std::string refused;
    for (const auto& c : cases)
      refused += std::string(refused.empty() ? "" : ", ") + "'" + c.folder + std::to_string(c.refused) + "'";
    for (const char* op : {"INSERT", "UPDATE"})
      ASSERT_TRUE(g->exec(std::string("CREATE TRIGGER refuse_body_") + op + " BEFORE " + op +
                          " ON emails_cache WHEN NEW.subject IN (" + refused +
                          ") AND NEW.body_cached_at IS NOT NULL BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  }
  RefreshOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    auto page = shim::block_on(
        [&]() { return refresh_folder(handle_.state<state::AppState>(), account_.id, c.folder, 0, opts); });
    ASSERT_TRUE(page && *page);
    EXPECT_EQ((*page)->size(), 5u);
    const std::string refused_id = std::string(c.folder) + std::to_string(c.refused) + "@example.org";
    const auto others_stored = [&] {
      const auto rows = cached(c.folder);
      return rows.size() == 5 && std::all_of(rows.begin(), rows.end(), [&](const auto& r) {
               return r.second.body || r.second.message_id == refused_id;
             });
    };
    for (int i = 0; i < 200 && !others_stored(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(others_stored()) << "the other bodies were prefetched";
    for (const auto& [uid, r] : cached(c.folder)) {
      if (r.message_id == refused_id) {
        EXPECT_FALSE(r.body) << "the refused body is left out";
      }
    }
  }
}

// A pass cut by a dropped connection, spoilt by an unreadable answer,
// slowed to a trickle or stalled ends, after the next pass, equal to the
// server with no message twice.
TEST_F(DovecotTruth, FaultsEndEqualAfterTheRetry) {
  start();
  run_commands({"CREATE \"Work\""});
  std::vector<std::pair<std::string, std::string>> inbox, work;
  for (int i = 1; i <= 60; ++i) inbox.push_back({i % 3 ? "()" : "(\\Seen)", message("in" + std::to_string(i))});
  for (int i = 1; i <= 15; ++i) work.push_back({"()", message("w" + std::to_string(i))});
  append_all("INBOX", inbox);
  append_all("Work", work);
  // The faulty pass, then a plain one: equal to the server, no message
  // twice; the next fault starts from an empty cache again.
  auto ends_equal = [&](const std::string& fault) {
    download();
    for (const std::string folder : {"INBOX", "Work"}) {
      const auto rows = cached(folder);
      EXPECT_EQ(rows, on_server(folder)) << fault << " " << folder;
      std::set<std::string> ids;
      for (const auto& [uid, r] : rows) ids.insert(r.message_id);
      EXPECT_EQ(ids.size(), rows.size()) << fault << ": no message twice in " << folder;
    }
    for (const std::string folder : {"INBOX", "Work"})
      ASSERT_TRUE(commands::mailbox::folder_rows_drop(*db_, account_.id, folder));
  };
  const std::vector<std::vector<std::string>> faults = {
      {"--drop", "FETCH"}, {"--garble-seq", "7"}, {"--trickle", "0.002"}};
  for (const auto& fault : faults) {
    auto proxy = fault_proxy(fault);
    download(via(*proxy), false);
    ends_equal(fault.front());
  }
  // A server that stops answering a FETCH: the pass ends once the silence
  // outlasts its time limit (on the core's clock, a manual one here).
  ASSERT_NO_FATAL_FAILURE(download_past_a_stall({"--stall", "FETCH"}, "FETCH"));
  ends_equal("--stall");
}

// A server whose session dies at every fetch of the folder: the message by
// message fallback gives up after a few lost sessions in a row, instead of
// signing in again for each message of the folder.
TEST_F(DovecotTruth, ASessionLostAtEveryMessageEndsThePassInsteadOfTryingEachOne) {
  start();
  std::vector<std::pair<std::string, std::string>> inbox;
  for (int i = 1; i <= 30; ++i) inbox.push_back({"()", message("lost" + std::to_string(i))});
  append_all("INBOX", inbox);
  auto proxy = fault_proxy({"--drop-every-line", "UID FETCH"});
  download(via(*proxy), false);
  nlohmann::json last;
  {
    std::lock_guard lock(sink_->mutex);
    last = nlohmann::json::parse(sink_->events.back().second);
  }
  EXPECT_EQ(last["phase"], "error") << last.dump();
  // The chunk, the chunk again without previews, then three messages with
  // two fetches each.
  EXPECT_LE(proxy_log_count("UID FETCH"), 8u) << "one sign-in for each of the 30 messages";
  download();
  EXPECT_EQ(cached("INBOX"), on_server("INBOX"));
}

// A server that falls silent while it sends the bodies: the pass cuts the
// read once, at its time limit, and does not ask for those messages a
// second time (a second try would cost another full limit); it ends in
// error with them counted as missing, and the next pass brings them.
TEST_F(DovecotTruth, AStalledReadIsNotTriedASecondTimeInThePass) {
  start();
  std::vector<std::pair<std::string, std::string>> inbox;
  for (int i = 1; i <= 12; ++i) inbox.push_back({"()", message("st" + std::to_string(i))});
  append_all("INBOX", inbox);
  ASSERT_NO_FATAL_FAILURE(download_past_a_stall({"--stall-line", "(UID FLAGS BODY.PEEK[])"}, "(UID FLAGS BODY.PEEK[])"));
  EXPECT_EQ(proxy_log_count("(UID FLAGS BODY.PEEK[])"), 1u) << "the stalled messages asked for again";
  nlohmann::json last;
  {
    std::lock_guard lock(sink_->mutex);
    last = nlohmann::json::parse(sink_->events.back().second);
  }
  std::uint64_t lacking = 0;
  for (const auto& [uid, row] : cached("INBOX")) lacking += !row.body;
  EXPECT_GT(lacking, 0u);
  EXPECT_EQ(last["phase"], "error") << last.dump();
  EXPECT_EQ(last["total"].get<std::uint64_t>(), lacking) << last.dump();
  download();
  EXPECT_EQ(cached("INBOX"), on_server("INBOX"));
}

// Connections dropped, and answers spoilt, at random points of a download
// from an empty cache: the run ends "done" only with every message of the
// server stored with its body; otherwise it ends "error" giving how many
// are missing, and its date is not kept. A plain run after it ends equal to
// the server.
TEST_F(DovecotTruth, FaultsAtRandomPointsNeverEndDoneWithAMessageMissing) {
  start();
  run_commands({"CREATE \"Work\""});
  const std::string filler(6000, 'x');
  std::vector<std::pair<std::string, std::string>> inbox, work;
  for (int i = 1; i <= 80; ++i)
    inbox.push_back({i % 4 ? "()" : "(\\Seen)", message("r" + std::to_string(i), {}, filler + "\r\n")});
  for (int i = 1; i <= 20; ++i) work.push_back({"()", message("rw" + std::to_string(i), {}, filler + "\r\n")});
  append_all("INBOX", inbox);
  append_all("Work", work);
  struct Case {
    const char* kind;
    const char* seed;
    const char* count;
  };
  // About 650 KB come from the server in a pass; the faults fall between
  // a tenth of that and its end.
  const std::vector<Case> cases = {{"drop", "1", "3"},   {"drop", "2", "4"},   {"drop", "3", "6"},
                                   {"garble", "1", "3"}, {"garble", "2", "4"}, {"garble", "3", "6"},
                                   {"drop", "4", "40"},  {"drop", "5", "60"}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.kind) + " seed " + c.seed + " x" + c.count;
    for (const std::string folder : {"INBOX", "Work"})
      ASSERT_TRUE(commands::mailbox::folder_rows_drop(*db_, account_.id, folder));
    ASSERT_TRUE(storage::kv_setting_set(*db_, offline_last_download_key(account_.id), ""));
    {
      auto proxy = fault_proxy({"--faults", c.kind, c.seed, c.count, "600000"});
      download(via(*proxy), false);
      // The proxy logs each fault it makes: the case is one of a pass the
      // faults struck.
      int struck = 0;
      for (const auto& [connection, line] : proxy_log_by_connection()) struck += line.rfind("FAULT ", 0) == 0;
      EXPECT_GT(struck, 0) << label << ": the faults struck";
    }
    nlohmann::json last;
    {
      std::lock_guard lock(sink_->mutex);
      last = nlohmann::json::parse(sink_->events.back().second);
    }
    std::uint64_t lacking = 0;
    for (const std::string folder : {"INBOX", "Work"}) {
      const auto server = on_server(folder);
      const auto rows = cached(folder);
      for (const auto& [uid, row] : server) {
        auto it = rows.find(uid);
        lacking += it == rows.end() || !it->second.body;
      }
    }
    const auto kept = offline_last_download(*db_, account_.id);
    ASSERT_TRUE(kept);
    if (last["phase"] == "done") {
      EXPECT_EQ(lacking, 0u) << label << ": done with messages missing";
      EXPECT_TRUE(kept->has_value()) << label;
    } else {
      EXPECT_EQ(last["phase"], "error") << label << " " << last.dump();
      EXPECT_FALSE(kept->has_value()) << label << ": an incomplete run is not kept as the last download";
      if (last["total"].get<std::uint64_t>() > 0) {
        EXPECT_EQ(last["total"].get<std::uint64_t>(), lacking) << label << " " << last.dump();
        EXPECT_NE(last["error"].get<std::string>().find(std::to_string(lacking)), std::string::npos)
            << label << " " << last.dump();
      }
    }
    download();
    for (const std::string folder : {"INBOX", "Work"}) EXPECT_EQ(cached(folder), on_server(folder)) << label << " " << folder;
  }
}

// A folder list whose connection drops halfway fails as a whole, saying
// so, instead of giving the folders after the cut counts of 0.
TEST_F(DovecotTruth, AnInterruptedFolderListSaysSo) {
  start();
  run_commands({"CREATE \"A\"", "CREATE \"B\""});
  append_all("B", {{"()", message("b1")}});
  auto proxy = fault_proxy({"--drop", "STATUS"});
  auto listed = shim::block_on([&]() { return mail::imap::list_imap_folders(via(*proxy), cred_); });
  ASSERT_TRUE(listed);
  ASSERT_FALSE(*listed);
  EXPECT_NE(listed->error().text().find("comptes précédents conservés"), std::string::npos) << listed->error().text();
}

// The smaller run of the large-folder download (the 100,000-message one is
// labelled slow).
TEST_F(DovecotTruth, AFolderOfThreeThousandDownloadsCompletely) { expect_complete_download(*this, 3000); }

}  // namespace
}  // namespace kelv::core::sync
