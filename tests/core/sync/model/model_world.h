// The world a sequence of the model test runs in: one private Dovecot
// played as a server with or without MOVE, UIDPLUS and CONDSTORE/QRESYNC,
// the link proxy the program reaches it through (link_proxy.py), the
// program's own state (cache, action queue, keyring) with a fresh account
// for each sequence, and a second client that speaks IMAP straight to
// Dovecot. What the server holds is read by that second client, what the
// cache holds from the program's database.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/protocol/client.h"
#include "core/records/mail.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::test::sync_model {

// Which of the three extensions the server offers.
struct ServerShape {
  bool move = true, uidplus = true, condstore = true;
  // "MOVE+UIDPLUS+CONDSTORE", "no MOVE, UIDPLUS, CONDSTORE"...
  std::string name() const;
  int index() const { return (move ? 0 : 1) | (uidplus ? 0 : 2) | (condstore ? 0 : 4); }
};
inline constexpr int kShapes = 8;
// Shape i of the 8: bit 0 takes MOVE away, bit 1 UIDPLUS, bit 2
// CONDSTORE with QRESYNC.
ServerShape shape_number(int i);
// The shape a seed runs on: seed mod 8.
inline ServerShape shape_of_seed(std::uint64_t seed) { return shape_number(static_cast<int>(seed % kShapes)); }

// Where the proxy cuts a command: before it reaches the server, after the
// server ran it but before its answer arrives, or right after its answer.
enum class CutAt { Before, Answer, After };
const char* cut_name(CutAt at);

// The C++ end of link_proxy.py: each call replaces the control file and
// returns once the proxy has read it.
class LinkProxy {
 public:
  LinkProxy(const DovecotServer& server, const std::filesystem::path& dir, const ServerShape& shape);
  std::uint16_t port() const { return peer_->port(); }

  struct Status {
    int applied = -1;
    int open = 0;
    long events = 0;
    std::string struck;  // "VERB MODE" of the drop made under the last control
    std::string paused;  // the verb of the command held back now
    std::string connections;  // the numbers of those open
  };
  Status status() const;

  // Nothing armed, the server in reach.
  void clear();
  void down();
  void drop(const std::string& verb, CutAt at);
  void pause(const std::string& verb);
  // A new control (clear) lets a paused command go on.
  void release() { clear(); }
  // Until no connection is open and either `finished` says the work
  // waited for is over or nothing happened for `settle`; when that never
  // came within a minute, what was still going on.
  std::string wait_quiet(std::chrono::milliseconds settle, const std::function<bool()>& finished = {});

 private:
  void steer(const std::string& body);
  std::filesystem::path control_, status_, log_;
  int gen_ = 0;
  std::unique_ptr<ScriptPeer> peer_;
};

// One message as the server holds it. The token (the Subject) names the
// message for the model: Message-IDs may be shared or missing.
struct ServerMessage {
  std::uint32_t uid = 0;
  std::string token, message_id;
  bool seen = false, flagged = false, deleted = false;
};
struct ServerView {
  std::map<std::string, std::map<std::uint32_t, ServerMessage>> folders;
};

// One row of the account's cache.
struct CachedRow {
  std::string folder;
  std::uint32_t uid = 0;
  std::string token, message_id;
  bool seen = false, flagged = false;
};

class World {
 public:
  // Empty `why` once everything runs.
  World(const ServerShape& shape, std::string& why);
  ~World();

  const ServerShape& shape() const { return shape_; }
  LinkProxy& link() { return *link_; }
  shim::AppHandle& handle() { return handle_; }
  core::state::AppState& app() { return handle_.state<core::state::AppState>(); }
  core::storage::CacheDb& db() { return *db_; }
  const std::string& account() const { return account_; }

  // A new account named for the seed (the previous one goes with its
  // rows), and a mailbox holding only INBOX, Sent and Trash, empty.
  std::string begin_sequence(std::uint64_t seed);

  // The second client: a session straight to Dovecot for `body`.
  core::Result<void> other(std::function<boost::asio::awaitable<core::Result<void>>(core::mail::imap::ImapClient&)> body);
  core::Result<void> other_commands(const std::string& folder, const std::vector<std::string>& commands);
  core::Result<void> append(const std::string& folder, const std::string& flags, const std::string& text);
  // Many messages in one session.
  core::Result<void> append_all(const std::string& folder,
                                const std::vector<std::pair<std::string, std::string>>& flags_and_texts);

  // Every selectable folder with its messages; none when it could not be read.
  std::optional<ServerView> server_view();
  std::vector<CachedRow> cached_rows();
  // The account's cached rows whose body is not stored yet.
  long rows_without_body();
  // After a regular pass: until the bodies it asked for in the background
  // are stored (or their download ended); what was still going on if not.
  std::string wait_for_bodies();
  // The folder list the program keeps (what its sidebar shows).
  std::vector<core::records::Folder> folder_list();

  // The program's regular pass: the folder list read from the server
  // (which stores it), then the first page of every folder it lists;
  // with `every_page`, the following pages too (a list scrolled to its
  // end). The first failure, if any, in `error`; the pass goes on.
  struct Pass {
    std::optional<core::CoreError> error;
    std::vector<std::string> folders;
  };
  Pass regular_pass(bool every_page = false);

 private:
  ServerShape shape_;
  std::unique_ptr<DovecotServer> server_;
  EnvGuard env_;
  TempDir dir_;
  std::unique_ptr<LinkProxy> link_;
  std::shared_ptr<EventRecorder> sink_ = std::make_shared<EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<core::storage::CacheDb> db_;
  std::string account_;
};

// A message as the model's generator writes it: its token as the Subject,
// its Message-ID when it has one.
std::string model_message(const std::string& token, const std::optional<std::string>& message_id);

}  // namespace kelv::test::sync_model
