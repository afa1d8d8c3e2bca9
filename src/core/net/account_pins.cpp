/*
 * One process-wide map of account pins behind a mutex; the getters return copies made under the
 * lock, so no reference into the map gets out.
 */
#include "core/net/account_pins.h"

#include <map>
#include <mutex>

namespace kelv::core::net {
namespace {

struct Registry {
  std::mutex m;
  // std::less<> lets find take the string_view as it is, without building a std::string.
  std::map<std::string, AccountPins, std::less<>> pins;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void account_pins_put(std::string_view account_id, AccountPins pins) {
  auto& r = registry();
  std::lock_guard lock(r.m);
  if (!pins.incoming && !pins.smtp) {
    if (auto it = r.pins.find(account_id); it != r.pins.end()) r.pins.erase(it);
    return;
  }
  // The whole entry is replaced, so a caller changing one pin must pass the other along.
  r.pins.insert_or_assign(std::string(account_id), std::move(pins));
}

std::optional<std::string> account_pin_incoming(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.m);
  auto it = r.pins.find(account_id);
  // An unknown account and one without this pin give the same empty result.
  return it == r.pins.end() ? std::nullopt : it->second.incoming;
}

std::optional<std::string> account_pin_smtp(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.m);
  auto it = r.pins.find(account_id);
  return it == r.pins.end() ? std::nullopt : it->second.smtp;
}

}  // namespace kelv::core::net
