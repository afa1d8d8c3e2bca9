/*
 * Builds the surroundings of a model run: a Dovecot server of a given shape, a proxy in front of
 * it, and the program's state over a database in a directory of its own. The program's account
 * points at the proxy while the second client connects to the server directly, so cuts and pauses
 * touch the program alone. The proxy is steered through a control file and answers through a
 * status file; its log names the commands of each connection. begin_sequence must come before the
 * cache is read or a pass is run, because it creates the account they work on. The checks then
 * compare server_view, read from the server, with cached_rows and folder_list, read from the
 * program's database.
 */
#include "core/sync/model/model_world.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/commands/mailbox/hidden_unseen.h"
#include "base/text/header_text.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/sqlite.h"
#include "core/sync/body_store.h"
#include "core/sync/folder_refresh.h"
#include "shim/runtime.h"

namespace kelv::test::sync_model {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;

namespace {

// Dovecot's own list; each shape leaves out what it lacks. The proxy
// refuses what Dovecot would still do (see link_proxy.py).
std::string capability_line(const ServerShape& s) {
  // MOVE, UIDPLUS, CONDSTORE and QRESYNC are absent from this base, so that each is advertised
  // only when the shape adds it below.
  std::string caps =
      "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND UNSELECT CHILDREN "
      "NAMESPACE LIST-EXTENDED I18NLEVEL=1 ESEARCH SEARCHRES WITHIN LIST-STATUS LITERAL+ SPECIAL-USE";
  if (s.move) caps += " MOVE";
  if (s.uidplus) caps += " UIDPLUS";
  if (s.condstore) caps += " CONDSTORE QRESYNC";
  // The line end is needed: the caller appends another setting right after it.
  return "imap_capability = " + caps + "\n";
}

// Strips line ends, outer spaces and one pair of angle brackets, so " <a@b>\r" becomes "a@b". Ids
// from the server and from the cache both pass through here, so they compare equal however they
// were written.
std::string bare(std::string id) {
  while (!id.empty() && (id.back() == '\r' || id.back() == '\n' || id.back() == ' ')) id.pop_back();
  while (!id.empty() && id.front() == ' ') id.erase(id.begin());
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
  return id;
}

// The value of one header field in a header section of ours (one line each).
std::string field_of(const std::string& header, std::string_view name) {
  // getline splits at the line feed and leaves the carriage return, which bare removes.
  std::istringstream in(header);
  for (std::string line; std::getline(in, line);) {
    // The length test comes first because it keeps the index of the colon inside the line.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        base::text::ascii_iequals(std::string_view(line).substr(0, name.size()), name))
      return bare(line.substr(name.size() + 1));
  }
  // A missing field gives the same empty string as an empty one; that is how a message without a
  // Message-ID appears in the views.
  return {};
}

// These folders are emptied between sequences and the others deleted. IMAP does not let INBOX be
// deleted.
bool default_folder(const std::string& name) { return name == "INBOX" || name == "Sent" || name == "Trash"; }

}  // namespace

// Lists all three parts, present or not: shape 5 reads "no MOVE, UIDPLUS, no CONDSTORE/QRESYNC".
std::string ServerShape::name() const {
  auto part = [](bool on, const char* what) { return std::string(on ? "" : "no ") + what; };
  return part(move, "MOVE") + ", " + part(uidplus, "UIDPLUS") + ", " + part(condstore, "CONDSTORE/QRESYNC");
}

// A set bit takes an extension away: 0 has them all, 7 has none, and 5 (binary 101) lacks MOVE and
// CONDSTORE/QRESYNC. Changing the bits would move the fixed seeds to other servers than those
// their texts describe.
ServerShape shape_number(int i) { return ServerShape{(i & 1) == 0, (i & 2) == 0, (i & 4) == 0}; }

// These words go into the control file, so they must stay those the proxy reads.
const char* cut_name(CutAt at) {
  switch (at) {
    case CutAt::Before: return "before";
    case CutAt::Answer: return "answer";
    case CutAt::After: return "after";
  }
  return "?";
}

// The date is fixed and the token appears in both subject and body, so two messages without a
// Message-ID whose tokens are equally long have the same size and date. Only the token tells them
// apart.
std::string model_message(const std::string& token, const std::optional<std::string>& message_id) {
  std::string text = "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: " + token + "\r\n";
  if (message_id) text += "Message-ID: <" + *message_id + ">\r\n";
  return text + "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nbody of " + token + "\r\n";
}

// ---- the proxy ----------------------------------------------------------

LinkProxy::LinkProxy(const DovecotServer& server, const std::filesystem::path& dir, const ServerShape& shape)
    : control_(dir / "link.control"), status_(dir / "link.status"), log_(dir / "link.log") {
  // "--without" must stay last, since the names of the lacking extensions are appended after it. A
  // full shape leaves it with none.
  std::vector<std::string> argv = {"/usr/bin/python3",  KELV_MODEL_LINK_PROXY, "--upstream",
                                   std::to_string(server.imap_port()), "--cert", server.cert_file().string(),
                                   "--key", server.key_file().string(), "--control", control_.string(),
                                   "--status", status_.string(), "--log", log_.string(),
                                   "--without"};
  if (!shape.move) argv.push_back("MOVE");
  if (!shape.uidplus) argv.push_back("UIDPLUS");
  if (!shape.condstore) argv.push_back("CONDSTORE");
  peer_ = std::make_unique<ScriptPeer>(argv);
  // Without a port there is no proxy to confirm the order, and steer would wait through all its
  // polls. World checks the port itself.
  if (peer_->port() != 0) clear();
}

// Lines without a space and unknown keys are skipped, and a file not there yet gives the default
// status, so this can be polled at any time.
LinkProxy::Status LinkProxy::status() const {
  Status s;
  std::ifstream in(status_);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "applied") s.applied = std::atoi(value.c_str());
    else if (key == "open") s.open = std::atoi(value.c_str());
    else if (key == "events") s.events = std::atol(value.c_str());
    else if (key == "struck") s.struck = value;
    else if (key == "paused") s.paused = value;
    else if (key == "connections") s.connections = value;
  }
  return s;
}

// Replaces the whole order in force, then waits until the proxy reports this generation as
// applied, so that the program's next command already meets it. The wait ends after 4000 polls,
// without an error.
void LinkProxy::steer(const std::string& body) {
  // A new number for each order lets the wait tell this one from an earlier order with the same
  // body.
  const int gen = ++gen_;
  const auto tmp = control_.string() + ".tmp";
  {
    // The block closes the stream, and so flushes it, before the rename.
    std::ofstream out(tmp, std::ios::trunc);
    out << "gen " << gen << "\n" << body;
  }
  // Renaming within one directory replaces the file in one step, so the proxy cannot read a
  // half-written order.
  std::filesystem::rename(tmp, control_);
  // The proxy reads its control every 5 ms.
  for (int i = 0; i < 4000 && status().applied != gen; ++i) std::this_thread::sleep_for(1ms);
}

// An empty body leaves the generation line alone, which lifts whatever was ordered before.
void LinkProxy::clear() { steer(""); }
void LinkProxy::down() { steer("down\n"); }
// Writes a line such as "drop STORE answer".
void LinkProxy::drop(const std::string& verb, CutAt at) { steer("drop " + verb + " " + cut_name(at) + "\n"); }
void LinkProxy::pause(const std::string& verb) { steer("pause " + verb + "\n"); }

// Returns an empty string once the link is at rest, or after 60 s a text saying what kept it busy.
// Rest means no open connection and either `finished` true, which ends the wait at once, or no new
// event for `settle`.
std::string LinkProxy::wait_quiet(std::chrono::milliseconds settle, const std::function<bool()>& finished) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  auto last = status();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < limit) {
    if (last.open == 0 && finished && finished()) return {};
    std::this_thread::sleep_for(10ms);
    const auto now = status();
    // An event or an open connection starts the quiet time again: with a settle of 500 ms, an
    // event seen after 300 ms means another full 500 ms.
    if (now.events != last.events || now.open != 0) {
      last = now;
      since = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - since >= settle) return {};
  }
  // The limit was reached. A log line starts with its connection's name, so the lines of the
  // connections last seen open can be picked out, each cut to 120 characters.
  std::string why = "connection(s) " + last.connections + " still open; their commands:";
  std::set<std::string> open;
  std::istringstream names(last.connections);
  for (std::string n; names >> n;) open.insert(n);
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);)
    if (open.contains(line.substr(0, line.find(' ')))) why += " | " + line.substr(0, 120);
  return why;
}

// ---- the world ------------------------------------------------------------

World::World(const ServerShape& shape, std::string& why) : shape_(shape) {
  // Nothing of these runs waits for a disk: each sequence starts afresh.
  server_ = DovecotServer::start(why, {}, false, {}, false, false, capability_line(shape) + "mail_fsync = never\n");
  // An early return leaves the later members unset; callers must look at `why` before using the
  // world.
  if (!server_) return;
  // The proxy presents the server's own certificate, so this one setting lets both the program and
  // the second client verify their connections.
  env_.set("SSL_CERT_FILE", server_->cert_file().string());
  link_ = std::make_unique<LinkProxy>(*server_, dir_.path(), shape);
  if (link_->port() == 0) {
    why = "the link proxy did not start";
    return;
  }
  // Passwords stay in memory, away from the keyring of whoever runs the test. The backend is set
  // for the whole process, hence the reset in the destructor.
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  core::keyring::session_passwords_clear();
  handle_ = shim::AppHandle::create(sink_);
  handle_.manage(std::make_shared<core::state::AppState>(dir_.path()));
  auto db = core::storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'e'), {}, {});
  if (!db) {
    why = db.error().text();
    return;
  }
  db_ = *db;
  // The program gets the same database handle the checks read through, so they see what it has
  // written.
  app().db->publish(db_);
  // An empty `why` is how callers know that the world is complete.
  why.clear();
}

World::~World() {
  // Every command the program sent, for a seed looked at again.
  if (const char* keep = std::getenv("KELV_SYNC_MODEL_LOG"); keep && *keep && link_) {
    // With an error code the copy does not throw, which a destructor must not do. The file is
    // overwritten, so of several worlds in one run the last one's log remains.
    std::error_code ec;
    std::filesystem::copy_file(dir_.path() / "link.log", keep, std::filesystem::copy_options::overwrite_existing, ec);
  }
  core::keyring::set_keyring_backend(nullptr);
  core::keyring::session_passwords_clear();
}

// Makes the world fresh for a seed and returns the new account's id. The link is cleared first, so
// that no cut or pause left by the previous sequence is still in force.
std::string World::begin_sequence(std::uint64_t seed) {
  link_->clear();
  if (!account_.empty()) (void)core::storage::account_delete(*db_, account_);
  {
    // The sink's events are guarded by its mutex, so they are cleared under it.
    std::lock_guard lock(sink_->mutex);
    sink_->events.clear();
  }
  // An id of its own for each seed keeps one sequence's rows apart from those of another.
  account_ = "model-" + std::to_string(seed);
  core::records::Account a;
  a.id = account_;
  a.email = DovecotServer::user;
  a.imapHost = "localhost";
  // The proxy's port, not the server's: this is what puts the program behind the link.
  a.imapPort = link_->port();
  (void)core::storage::account_insert(*db_, a);
  (void)core::keyring::secret_set(account_, DovecotServer::password);
  (void)other([](imap::ImapClient& c) -> asio::awaitable<core::Result<void>> {
    auto listed = co_await c.list_every("", 10s);
    if (!listed) co_return core::fail(imap::imap_error_text(listed.error()));
    std::vector<std::string> folders;
    for (const auto& e : *listed)
      if (e) folders.push_back(e->name);
    for (const auto& f : folders) {
      // Folders a sequence created or renamed go away with their messages.
      if (!default_folder(f)) {
        (void)co_await c.execute("DELETE \"" + f + "\"", 10s);
        continue;
      }
      auto info = co_await c.select(f, 10s);
      // An empty folder has no message for "1:*" to name.
      if (!info || info->exists == 0) continue;
      (void)co_await c.execute("STORE 1:* +FLAGS.SILENT (\\Deleted)", 10s);
      (void)co_await c.execute("EXPUNGE", 10s);
    }
    co_return core::Result<void>{};
  });
  return account_;
}

// Runs `body` as the second client, on a new connection straight to the server, and blocks until
// it is done. It therefore works while the program's link is down or paused.
core::Result<void> World::other(
    std::function<asio::awaitable<core::Result<void>>(imap::ImapClient&)> body) {
  const imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  const imap::SessionCredential credential{imap::SessionCredential::Password{DovecotServer::password}};
  auto r = shim::block_on([&]() -> asio::awaitable<core::Result<void>> {
    // The other client signs in again when that fails: on a machine under
    // load a handshake can outlast its limit, which says nothing of the
    // program.
    for (int attempt = 0;; ++attempt) {
      auto c = co_await imap::connect_imap(target, credential);
      if (!c) {
        // Three attempts in all. Only the sign-in is repeated; `body` runs once at most, so an
        // append or a move is never made twice.
        if (attempt < 2) continue;
        co_return core::fail(std::move(c.error()));
      }
      // The result is kept over the logout, whose own failure does not count.
      auto done = co_await body(*c);
      (void)co_await c->logout(5s);
      co_return done;
    }
  });
  // The outer result tells whether the task ran to its end, the inner one what `body` returned.
  if (!r) return core::fail(core::CoreError::message("tâche interrompue"));
  return *r;
}

// Sends raw commands in order and stops at the first that fails; those before it remain made. An
// empty `folder` selects none, for commands that need no selected folder.
core::Result<void> World::other_commands(const std::string& folder, const std::vector<std::string>& commands) {
  return other([&](imap::ImapClient& c) -> asio::awaitable<core::Result<void>> {
    if (!folder.empty()) {
      auto selected = co_await c.select(folder, 10s);
      if (!selected) co_return core::fail(imap::imap_error_text(selected.error()));
    }
    for (const auto& command : commands) {
      auto t = co_await c.execute(command, 10s);
      if (!t) co_return core::fail(imap::imap_error_text(t.error()));
      // A command can be answered and still be refused, so the tagged status is checked besides
      // the transport.
      if (t->status.status != imap::Status::Ok)
        co_return core::fail(core::CoreError::message(command + " : " + t->status.text));
    }
    co_return core::Result<void>{};
  });
}

core::Result<void> World::append(const std::string& folder, const std::string& flags, const std::string& text) {
  return append_all(folder, {{flags, text}});
}

// Uses one connection for all messages, in the order given. After a failure the messages already
// appended stay on the server.
core::Result<void> World::append_all(const std::string& folder,
                                     const std::vector<std::pair<std::string, std::string>>& flags_and_texts) {
  return other([&](imap::ImapClient& c) -> asio::awaitable<core::Result<void>> {
    for (const auto& [flags, text] : flags_and_texts) {
      auto a = co_await c.append(folder, flags, std::nullopt, text, 10s);
      if (!a) co_return core::fail(imap::imap_error_text(a.error()));
    }
    co_return core::Result<void>{};
  });
}

// Gives the server's state as the checks see it. Any failed read gives nullopt, so that a partial
// view cannot be taken for messages having vanished.
std::optional<ServerView> World::server_view() {
  ServerView view;
  auto read = other([&](imap::ImapClient& c) -> asio::awaitable<core::Result<void>> {
    auto listed = co_await c.list_every("", 10s);
    if (!listed) co_return core::fail(imap::imap_error_text(listed.error()));
    std::vector<std::string> folders;
    for (const auto& e : *listed)
      if (e && !e->has_attribute("\\Noselect") && !e->has_attribute("\\NonExistent")) folders.push_back(e->name);
    for (const auto& f : folders) {
      // EXAMINE opens the folder read-only and BODY.PEEK below does not set \Seen, so looking at
      // the server changes none of the flags being checked.
      auto info = co_await c.examine(f, 10s);
      if (!info) co_return core::fail(imap::imap_error_text(info.error()));
      // Indexing creates the entry before the empty case is skipped, so an empty folder is still
      // in the view and differs from a missing one.
      auto& messages = view.folders[f];
      if (info->exists == 0) continue;
      auto items = co_await c.fetch("1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT MESSAGE-ID)])", false, 10s);
      if (!items) co_return core::fail(imap::imap_error_text(items.error()));
      for (const auto& item : *items) {
        // A message is keyed by its UID, so an item without one cannot be placed.
        if (!item || !item->uid) continue;
        ServerMessage m;
        m.uid = *item->uid;
        if (const std::string* header = item->header_section()) {
          m.token = field_of(*header, "Subject");
          m.message_id = field_of(*header, "Message-ID");
        }
        m.seen = item->has_flag("\\Seen");
        m.flagged = item->has_flag("\\Flagged");
        m.deleted = item->has_flag("\\Deleted");
        messages[m.uid] = m;
      }
    }
    co_return core::Result<void>{};
  });
  if (!read) return std::nullopt;
  return view;
}

// Reads the table itself, so the checks do not depend on the program's own listing code. A failed
// query gives no rows, the same as an empty cache.
std::vector<CachedRow> World::cached_rows() {
  std::vector<CachedRow> out;
  // The lock is declared before the statement, so it is released after the statement is gone.
  auto g = db_->lock();
  auto st = g->prepare(
      "SELECT folder, uid, COALESCE(subject, ''), COALESCE(message_id, ''), seen, flagged FROM emails_cache "
      "WHERE account_id = ?1 ORDER BY folder, uid");
  if (!st || !st->bind_all(account_)) return out;
  while (st->step().value_or(false)) {
    CachedRow r;
    r.folder = st->text(0).value_or("");
    r.uid = static_cast<std::uint32_t>(st->int64(1).value_or(0));
    r.token = st->text(2).value_or("");
    // Brought to the same form as the ids in server_view.
    r.message_id = bare(st->text(3).value_or(""));
    r.seen = st->int64(4).value_or(0) != 0;
    r.flagged = st->int64(5).value_or(0) != 0;
    out.push_back(std::move(r));
  }
  return out;
}

// Returns -1 on failure, which can never pass for the 0 that means every body is there.
long World::rows_without_body() {
  auto g = db_->lock();
  auto st = g->prepare("SELECT COUNT(*) FROM emails_cache WHERE account_id = ?1 AND body_cached_at IS NULL");
  if (!st || !st->bind_all(account_) || !st->step().value_or(false)) return -1;
  return static_cast<long>(st->int64(0).value_or(-1));
}

// Ends early once every row has its body and no connection is open. A body that never comes costs
// only the quiet time.
std::string World::wait_for_bodies() {
  // A page's bodies are fetched once the listings have been quiet for a
  // moment (kListingQuiet): nothing happening for longer than that means
  // nothing more is coming.
  return link_->wait_quiet(core::sync::kListingQuiet + 150ms, [this] { return rows_without_body() == 0; });
}

// A failed read and a list never stored both give an empty list.
std::vector<core::records::Folder> World::folder_list() {
  auto stored = core::storage::folders_cache_get(*db_, account_);
  if (!stored || !*stored) return {};
  return **stored;
}

// Reads the folder list first, then refreshes the selectable folders it returned, so folders
// created or renamed elsewhere are taken in the same pass.
World::Pass World::regular_pass(bool every_page) {
  Pass pass;
  auto note = [&](core::CoreError e) {
    // Only the first error is kept; later ones are often its consequence.
    if (!pass.error) pass.error = std::move(e);
  };
  auto listed = shim::block_on([&] { return core::commands::mailbox::hidden_unseen_counts(handle_, account_); });
  if (!listed) {
    note(core::CoreError::message("tâche interrompue"));
    return pass;
  }
  if (!*listed) {
    note(listed->error());
    return pass;
  }
  for (const auto& f : **listed)
    if (f.selectable) pass.folders.push_back(f.name);
  for (const auto& folder : pass.folders) {
    for (std::uint32_t page = 0;; ++page) {
      auto rows = shim::block_on([&] { return core::sync::refresh_folder(app(), account_, folder, page); });
      if (!rows || !*rows) {
        // An error ends this folder's pages, but the remaining folders are still refreshed.
        note(rows ? rows->error() : core::CoreError::message("tâche interrompue"));
        break;
      }
      // A page that is not full is the last. A folder filling exactly two pages is therefore asked
      // for a third, empty one.
      if (!every_page || (*rows)->size() < core::sync::kRefreshPageSize) break;
    }
  }
  return pass;
}

}  // namespace kelv::test::sync_model
