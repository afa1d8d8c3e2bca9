// A settings store in memory for the shell tests, safe to use from the
// background tasks that store a choice; reads and writes can be made to fail.
#pragma once

#include <map>
#include <sqlite3.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostics/diagnostics.h"

namespace kelv::test::shell {

// One mutex guards the map, both failure switches and the write count, so a test can call value()
// or writes() while a task is still storing. The switches are tested before the map is touched: a
// refused set leaves the stored value and the count as they were. value() ignores the read switch,
// so what is stored can still be inspected while get fails.
class MemorySettings : public core::diagnostics::SettingsAccess {
 public:
  MemorySettings() = default;
  explicit MemorySettings(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  core::Result<std::optional<std::string>> get(std::string_view key) override {
    std::lock_guard lock(mutex_);
    if (fail_reads_) return std::unexpected(core::CoreError::database(core::DatabaseFailure(SQLITE_IOERR, "disk I/O error")));
    auto it = values_.find(std::string(key));
    // A missing key is a successful read with an empty optional, which keeps it distinct from the
    // error above.
    if (it == values_.end()) return std::optional<std::string>{};
    return it->second;
  }
  core::Result<void> set(std::string_view key, std::string_view value) override {
    std::lock_guard lock(mutex_);
    if (fail_writes_) return std::unexpected(core::CoreError::database(core::DatabaseFailure(SQLITE_BUSY, "database is locked")));
    values_[std::string(key)] = std::string(value);
    // Storing the same value again counts too.
    ++writes_;
    return {};
  }

  std::optional<std::string> value(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  int writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void fail_reads(bool fail) {
    std::lock_guard lock(mutex_);
    fail_reads_ = fail;
  }
  void fail_writes(bool fail) {
    std::lock_guard lock(mutex_);
    fail_writes_ = fail;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
  bool fail_reads_ = false;
  bool fail_writes_ = false;
  int writes_ = 0;
};

}  // namespace kelv::test::shell
