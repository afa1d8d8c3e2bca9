// The download as the program runs it, for the benchmarks that time it or
// need the cache it leaves: the replicated corpus written into a private
// Dovecot's maildir, the server's folders settled as a real server's are,
// and the program's core (its state, its encrypted store, one account on
// that server) driving start_offline_download and the list's calls.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_open.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/folders.h"
#include "core/records/account.h"
#include "core/state/app_state.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/search_backfill.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/offline_download.h"
#include "shim/runtime.h"
#include "support/bench_checks.h"
#include "support/event_recorder.h"
#include "support/mail_replica.h"
#include "support/run_costs.h"

namespace kelv::bench {

namespace mail_download_detail {
namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace kelv::core;
using kelv::test::DovecotServer;

inline std::string corpus_folder_name(int f) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03d", f);
  return name;
}

// The corpus of `corpus_dir` replicated to `messages` messages, spread over
// INBOX and `folders`-1 others (F001...) in turn; the bytes of the messages
// as the server sends them (CRLF line ends).
// With `growing_vocabulary`, one message in ten brings words of its own
// (corpus_message).
inline std::uint64_t fill_corpus_maildir(const fs::path& maildir, int messages, int folders,
                                         const fs::path& corpus_dir = KELV_BENCH_CORPUS,
                                         bool growing_vocabulary = false) {
  const auto seeds = corpus_seeds(corpus_dir);
  std::uint64_t wire_bytes = 0;
  for (int f = 1; f < folders; ++f)
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / ("." + corpus_folder_name(f)) / sub);
  for (int i = 0; i < messages; ++i) {
    const int f = i % folders;
    const fs::path dir = f == 0 ? maildir : maildir / ("." + corpus_folder_name(f));
    const std::string text = corpus_message(seeds, i, growing_vocabulary);
    // Named as Dovecot names the mail it delivers or is sent, with the
    // file's size and its size with CRLF line ends: without them the server
    // records each size in its UID list the first time a message is read,
    // rewriting the whole list, and every other session of the folder reads
    // it again at its next NOOP, a cost that grows with the folder and that
    // a server holding delivered mail never pays.
    const std::uint64_t wire = text.size() + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    wire_bytes += wire;
    std::ofstream(dir / "cur" /
                      (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench,S=" +
                       std::to_string(text.size()) + ",W=" + std::to_string(wire) + ":2,"),
                  std::ios::binary)
        << text;
  }
  return wire_bytes;
}

// The maildir is written behind the server's back, as no delivery agent
// would leave it: until a first read-write session on a folder ends, the
// server lists the folder's directory again at every command that opens a
// message (about a second at 20,000 messages), whoever the client. One
// short session (SELECT, the flags, LOGOUT) per folder settles them before
// any client is timed, so that each one meets the server a real mailbox
// has.
constexpr const char* kSettleClient = R"PY(
import imaplib, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[2])
m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)
m.login(sys.argv[3], sys.argv[4])
for line in m.list()[1]:
    name = line.decode().rsplit(' ', 1)[-1].strip('"')
    typ, exists = m.select('"%s"' % name)
    if typ == 'OK' and int(exists[0]) > 0:
        m.fetch('1:*', '(FLAGS)')
m.logout()
)PY";

inline bool settle_server(const fs::path& dir, const DovecotServer& server) {
  const fs::path script = dir / "settle_client.py";
  std::ofstream(script) << kSettleClient;
  return kelv::bench::child(nullptr, {"python3", script.string(), std::to_string(server.imaps_port()),
                                      server.cert_file().string(), DovecotServer::user, DovecotServer::password})
      .ok;
}

// The events with the time each arrived, so that the work a download does
// after its last progress event (its closing work) can be timed apart.
class TimedRecorder : public kelv::test::EventRecorder {
 public:
  void dispatch(std::string_view name, kelv::shim::EventPayload payload) override {
    {
      std::lock_guard lock(mutex);
      at.push_back(std::chrono::steady_clock::now());
    }
    kelv::test::EventRecorder::dispatch(name, std::move(payload));
  }
  std::vector<std::chrono::steady_clock::time_point> at;  // under `mutex`, one per event
};

class AppPath {
 public:
  AppPath(const DovecotServer& server, const fs::path& dir) {
    handle_ = kelv::shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir));
    auto db = storage::db_open(dir / "kelv-mails.sqlite", kCacheKey, {}, {});
    if (!db) die("open", db.error());
    db_ = *db;
    // The program's start indexes what it finds without a full-text row and
    // marks an empty cache as holding the current form of the row text; a
    // cache without that mark has every row written again at its next start.
    if (auto indexed = storage::search_index_backfill(*db_); !indexed) die("index", indexed.error());
    app().db->publish(db_);
    account_.id = "acc";
    account_.email = DovecotServer::user;
    account_.imapHost = account_.smtpHost = "localhost";
    account_.imapPort = server.imaps_port();
    account_.smtpPort = 465;
    if (auto r = storage::account_insert(*db_, account_); !r) die("account", r.error());
    target_ = mail::imap::ImapTarget{"localhost", server.imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  }

  state::AppState& app() { return handle_.state<state::AppState>(); }
  const std::string& account_id() const { return account_.id; }
  storage::CacheDb& db() { return *db_; }

  mail::imap::CredentialSource credentials() const {
    return [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return mail::imap::SessionCredential{mail::imap::SessionCredential::Password{DovecotServer::password}};
    };
  }

  // The download as the address settings page starts it; true when it ran
  // to its end with nothing skipped.
  bool download() {
    sync::OfflineOptions opts;
    opts.target = target_;
    opts.credentials = credentials();
    const std::size_t from = event_count();
    auto job = sync::start_offline_download(handle_, account_.id, opts);
    if (!job.valid() || !job.wait()) return false;
    std::lock_guard lock(sink_->mutex);
    // The closing work: from the pass's last progress event to the job's
    // last event (the conversations and the full-text merge run between).
    closing_ms_ = 0;
    for (std::size_t i = sink_->events.size(), seen = 0; i-- > from;)
      if (sink_->events[i].first == "mail:download" && ++seen == 2) {
        closing_ms_ = std::chrono::duration<double, std::milli>(sink_->at.back() - sink_->at[i]).count();
        break;
      }
    for (auto it = sink_->events.rbegin(); it != sink_->events.rend(); ++it)
      if (it->first == "mail:download") return it->second.find("\"phase\":\"done\"") != std::string::npos;
    return false;
  }

  // The closing work of the last download(), in milliseconds.
  double closing_ms() const { return closing_ms_; }

  // The payload of the last download event (the one that closed the job,
  // with its phase and any error text), or "" before any.
  std::string last_download_event() {
    std::lock_guard lock(sink_->mutex);
    for (auto it = sink_->events.rbegin(); it != sink_->events.rend(); ++it)
      if (it->first == "mail:download") return it->second;
    return {};
  }

  // The events sent so far, and the position of the last download event
  // before the one that closed the job (what the pass reported last before
  // its closing work), or npos when there is none.
  std::size_t event_count() {
    std::lock_guard lock(sink_->mutex);
    return sink_->events.size();
  }
  std::size_t last_download_progress() {
    std::lock_guard lock(sink_->mutex);
    bool closing = true;
    for (std::size_t i = sink_->events.size(); i-- > 0;)
      if (sink_->events[i].first == "mail:download") {
        if (!closing) return i;
        closing = false;
      }
    return std::string::npos;
  }

  std::vector<std::string> folders() {
    // The credential is made before the co_await: g++ 12 mishandles
    // temporaries inside a co_await expression.
    const mail::imap::SessionCredential credential{mail::imap::SessionCredential::Password{DovecotServer::password}};
    auto listed = kelv::shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::Folder>>> {
      co_return co_await mail::imap::list_imap_folders(target_, credential);
    });
    std::vector<std::string> out;
    if (listed && *listed)
      for (const auto& f : **listed) out.push_back(f.name);
    return out;
  }

  // The number of messages of the folder whose body is cached.
  std::size_t bodies_cached(const std::string& folder) {
    auto got = storage::cached_body_uids(*db_, account_.id, folder);
    return got ? got->size() : 0;
  }

  // The list's first page of a folder from the cache; its row count.
  std::size_t cached_page(const std::string& folder) {
    auto rows = kelv::shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::MailListItem>>> {
      co_return co_await commands::messages::list_cached_emails(app(), account_.id, folder, 0);
    });
    return rows && *rows ? (*rows)->size() : 0;
  }

  // Page `page` of a folder's list from the cache, as the list reads it.
  Result<std::vector<records::MailListItem>> cached_rows(const std::string& folder, std::uint32_t page) {
    auto rows = kelv::shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::MailListItem>>> {
      co_return co_await commands::messages::list_cached_emails(app(), account_.id, folder, page);
    });
    if (!rows) return fail(CoreError::message("block_on"));
    return std::move(*rows);
  }

  // A message opened as the reader opens it (from the cache when its body
  // is there).
  Result<records::MailDetail> open_message(const std::string& folder, std::uint32_t uid) {
    auto got = kelv::shim::block_on([&]() -> asio::awaitable<Result<records::MailDetail>> {
      co_return co_await commands::messages::get_email(handle_, app(), account_.id, folder, uid);
    });
    if (!got) return fail(CoreError::message("block_on"));
    return std::move(*got);
  }

  // Every page of a folder refreshed from the server one after another, as
  // the list's "load more" runs them (refresh_folder); whether all came.
  // With `per_page`, each page's wall and CPU time (the process's) in turn.
  // With `around`, called with each page's number before it (false) and
  // after it (true), outside its timing.
  bool refresh_every_page(const std::string& folder, std::uint32_t pages,
                          std::vector<std::pair<double, double>>* per_page = nullptr,
                          const std::function<void(std::uint32_t, bool)>& around = {}) {
    for (std::uint32_t page = 0; page < pages; ++page) {
      if (around) around(page, false);
      const auto w0 = std::chrono::steady_clock::now();
      rusage u0{};
      if (per_page) getrusage(RUSAGE_SELF, &u0);
      auto rows = kelv::shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::MailListItem>>> {
        sync::RefreshOptions options;
        options.target = target_;
        options.credentials = credentials();
        co_return co_await sync::refresh_folder(app(), account_.id, folder, page, std::move(options));
      });
      if (!rows || !*rows) return false;
      if (per_page) {
        rusage u1{};
        getrusage(RUSAGE_SELF, &u1);
        per_page->emplace_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count(),
                               kelv::bench::cpu_ms_of(u1) - kelv::bench::cpu_ms_of(u0));
      }
      if (around) around(page, true);
    }
    return true;
  }

  // Page `page` of a folder as the list's "load more" asks for it
  // (refresh_folder, a session of its own); its row count, or -1 when it
  // failed.
  long refresh_page(const std::string& folder, std::uint32_t page) {
    auto rows = kelv::shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::MailListItem>>> {
      sync::RefreshOptions options;
      options.target = target_;
      options.credentials = credentials();
      co_return co_await sync::refresh_folder(app(), account_.id, folder, page, std::move(options));
    });
    return rows && *rows ? static_cast<long>((*rows)->size()) : -1;
  }

  // The list's server check of page 0, in the order the list runs it.
  bool server_check(const std::string& folder) {
    auto rows = kelv::shim::block_on([&]() -> asio::awaitable<Result<std::vector<records::MailListItem>>> {
      sync::RefreshOptions options;
      options.target = target_;
      options.credentials = credentials();
      auto fresh = co_await sync::refresh_folder(app(), account_.id, folder, 0, std::move(options));
      if (!fresh) co_return fresh;
      (void)storage::assign_conversations(*db_, account_.id);
      co_return co_await commands::messages::list_cached_emails(app(), account_.id, folder, 0);
    });
    return rows && *rows;
  }

 private:
  std::shared_ptr<TimedRecorder> sink_ = std::make_shared<TimedRecorder>();
  double closing_ms_ = 0;
  kelv::shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  records::Account account_;
  mail::imap::ImapTarget target_;
};

}  // namespace mail_download_detail

using mail_download_detail::AppPath;
using mail_download_detail::fill_corpus_maildir;
using mail_download_detail::settle_server;

}  // namespace kelv::bench
