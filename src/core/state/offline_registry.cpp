#include "core/state/offline_registry.h"

#include <map>
#include <mutex>

namespace kelv::core::state {

namespace {

struct OfflineRegistry {
  std::mutex mutex;
  std::map<std::string, StopFlag, std::less<>> runs;
};

OfflineRegistry& registry() {
  static OfflineRegistry r;
  return r;
}

std::atomic<bool> g_categories_dirty{false};

}  // namespace

StopFlag register_offline_download(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.runs.contains(account_id)) return nullptr;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  r.runs.emplace(std::string(account_id), flag);
  return flag;
}

void unregister_offline_download(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.runs.find(account_id); it != r.runs.end()) r.runs.erase(it);
}

void cancel_offline_download(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.runs.find(account_id); it != r.runs.end()) it->second->store(true);
}

void cancel_all_offline_downloads() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [account, flag] : r.runs) flag->store(true);
}

bool offline_download_running(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.runs.contains(account_id);
}

void flag_categories_dirty() { g_categories_dirty.store(true); }

bool take_categories_dirty() { return g_categories_dirty.exchange(false); }

}  // namespace kelv::core::state
