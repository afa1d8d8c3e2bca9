#include "core/storage/db/log_copier.h"

#include <openssl/crypto.h>

#include <sqlite3.h>

#include <algorithm>

#include "core/storage/db/cache_db.h"
#include "shim/log.h"
#include "shim/thread_name.h"

namespace kelv::core::storage {

LogCopier::LogCopier(std::filesystem::path path, std::string key, int pages, int most)
    : path_(std::move(path)), key_(std::move(key)), pages_(std::max(1, pages)), most_(std::max(pages_, most)) {}

LogCopier::~LogCopier() {
  {
    std::lock_guard l(m_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  OPENSSL_cleanse(key_.data(), key_.size());
}

void LogCopier::watch(Connection& writer) { sqlite3_wal_hook(writer.raw(), &LogCopier::on_commit, this); }

void LogCopier::unwatch(Connection& writer) {
  if (writer.valid()) sqlite3_wal_autocheckpoint(writer.raw(), kLogCopyPages);
}

std::uint64_t LogCopier::copies() const {
  std::lock_guard l(m_);
  return copies_;
}

bool LogCopier::fell_back() const {
  std::lock_guard l(m_);
  return failed_;
}

// On the writing thread, right after a commit, with the connection still
// held: a wake-up, unless the log reached its most or the copier gave up.
int LogCopier::on_commit(void* self, sqlite3* db, const char* schema, int pages) {
  auto* c = static_cast<LogCopier*>(self);
  if (pages < c->pages_) return SQLITE_OK;
  {
    std::unique_lock l(c->m_);
    if (!c->failed_ && pages < c->most_) {
      // Frames logged since the last pass began (all of them when the log
      // started again since).
      const int fresh = pages >= c->passed_at_ ? pages - c->passed_at_ : pages;
      l.unlock();
      if (fresh >= c->pages_) c->wake();
      return SQLITE_OK;
    }
    // Two checkpoints cannot run at once: the copier's pass ends first,
    // and starts no other until this one is over.
    c->cv_.wait(l, [&] { return !c->copying_; });
    c->commit_copying_ = true;
  }
  // What SQLite's automatic checkpoint does, in the commit.
  (void)sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  {
    std::lock_guard l(c->m_);
    c->commit_copying_ = false;
  }
  c->cv_.notify_all();
  return SQLITE_OK;
}

void LogCopier::wake() {
  {
    std::lock_guard l(m_);
    wanted_ = true;
    if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { run(); });
  }
  cv_.notify_all();
}

void LogCopier::run() {
  shim::set_current_thread_name("cache-log-copy");
  Connection conn;
  for (;;) {
    {
      std::unique_lock l(m_);
      cv_.wait(l, [&] { return stop_ || (wanted_ && !commit_copying_); });
      if (stop_) break;
      wanted_ = false;
      copying_ = true;
    }
    if (!conn.valid()) {
      auto opened = db_connect_keyed(path_, key_);
      std::lock_guard l(m_);
      OPENSSL_cleanse(key_.data(), key_.size());
      key_.clear();
      if (!opened) {
        failed_ = true;
        copying_ = false;
        cv_.notify_all();
        kelv::log::get("storage")->warn("journal : copie en arrière-plan impossible, faite aux validations ({})",
                                        opened.error().text());
        break;
      }
      conn = std::move(*opened);
    }
    int logged = 0;
    const int rc = sqlite3_wal_checkpoint_v2(conn.raw(), "main", SQLITE_CHECKPOINT_PASSIVE, &logged, nullptr);
    {
      std::lock_guard l(m_);
      if (rc == SQLITE_OK) {
        ++copies_;
        passed_at_ = logged;
      }
      copying_ = false;
    }
    cv_.notify_all();
  }
  conn.close();
}

}  // namespace kelv::core::storage
