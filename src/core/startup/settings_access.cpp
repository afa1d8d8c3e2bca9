/*
 * Adapts a cache database's key-value settings to the interface the diagnostics code uses, passing
 * every call and its result through unchanged.
 */
#include "core/startup/settings_access.h"

#include "core/storage/db/settings.h"

namespace kelv::core::startup {
namespace {

class CacheSettings : public diagnostics::SettingsAccess {
 public:
  explicit CacheSettings(std::shared_ptr<storage::CacheDb> db) : db_(std::move(db)) {}
  Result<std::optional<std::string>> get(std::string_view key) override { return storage::kv_setting_get(*db_, key); }
  Result<void> set(std::string_view key, std::string_view value) override {
    return storage::kv_setting_set(*db_, key, value);
  }

 private:
  // Shared ownership: the database stays alive as long as the adapter, even when the caller drops
  // its own pointer.
  std::shared_ptr<storage::CacheDb> db_;
};

}  // namespace

std::unique_ptr<diagnostics::SettingsAccess> cache_settings_access(std::shared_ptr<storage::CacheDb> db) {
  return std::make_unique<CacheSettings>(std::move(db));
}

}  // namespace kelv::core::startup
