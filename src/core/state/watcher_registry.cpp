/*
 * Runs at most one registered watcher supervisor per account and starts, replaces, stops and wakes
 * them. The map of handles is touched only under the registry's async mutex; a handle is taken out
 * of the map before its task is stopped, so waiting for that task does not hold the mutex. Waking
 * goes another way: it moves the deadlines of the wait slots and then notifies a shared signal,
 * without looking at the map. The map's hash uses a random key that stays the same for the life of
 * the process.
 */
#include "core/state/watcher_registry.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <random>

#include "core/log_targets.h"
#include "core/state/app_state.h"
#include "core/state/watcher_slot.h"
#include "shim/log.h"

namespace kelv::core::state {

namespace asio = shim::asio;

namespace {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

SipKey process_key() {
  // Drawn on first use and then fixed; a key that changed would make hash objects disagree about
  // the same id.
  static const SipKey key = [] {
    std::random_device source;
    // Joins two 32-bit draws into one 64-bit half of the key.
    auto draw = [&source] { return (std::uint64_t{source()} << 32) | source(); };
    return SipKey{draw(), draw()};
  }();
  return key;
}

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
  v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
}

}  // namespace

SeededIdHash::SeededIdHash() : k0(process_key().k0), k1(process_key().k1) {}

std::size_t SeededIdHash::operator()(std::string_view id) const {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
  // Bytes covered by full 8-byte blocks. For a 10-byte id this is 8: the loop takes one block, and
  // the last 2 bytes go into the low 16 bits of `last`, under the length 10 in its top byte.
  const std::size_t whole = id.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Assembled byte by byte, lowest first, so the result depends neither on alignment nor on the
    // machine's byte order.
    for (int b = 0; b < 8; ++b) m |= std::uint64_t{static_cast<unsigned char>(id[i + b])} << (8 * b);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  std::uint64_t last = std::uint64_t{id.size() & 0xff} << 56;
  for (std::size_t i = whole; i < id.size(); ++i)
    last |= std::uint64_t{static_cast<unsigned char>(id[i])} << (8 * (i - whole));
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) sip_round(v0, v1, v2, v3);
  return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

std::shared_ptr<WatcherRegistry> watcher_registry_shared() {
  static std::shared_ptr<WatcherRegistry> registry = std::make_shared<WatcherRegistry>();
  return registry;
}

const shim::WakeSignal& watcher_wake_signal() {
  static shim::WakeSignal signal;
  return signal;
}

std::size_t wake_watchers() {
  const std::size_t moved = nudge_watcher_slots();
  watcher_wake_signal().notify_all();
  if (moved != 0) log::get(log_targets::kNudge)->debug("réveil des veilles : {} nouvel(s) essai(s) avancé(s)", moved);
  return moved;
}

asio::awaitable<void> stop_watcher(WatcherHandle handle) {
  // The token must fire before the join, or the wait would last until the task ended by itself. A
  // handle without a task is only cancelled.
  handle.cancel.fire();
  if (handle.task.valid()) (void)co_await handle.task.join();
}

asio::awaitable<void> restart_account_watcher(AppState& state, std::string account_id,
                                              SupervisorStart start) {
  state.clear_credentials_refused(account_id);
  auto& reg = *state.watchers;
  auto guard = co_await reg.mutex_.lock();
  // The old entry has to leave the map first, because emplace does not overwrite an existing key.
  if (auto node = reg.map_.extract(account_id)) {
    // The old task is stopped in the background, so the new supervisor may start before the old
    // one has ended. stop_watcher takes the handle by value, so the handle outlives this lambda.
    shim::spawn_detached([old = std::move(node.mapped())]() mutable { return stop_watcher(std::move(old)); });
  }
  reg.map_.emplace(account_id, start());
}

asio::awaitable<void> stop_account_watcher(AppState& state, std::string account_id) {
  state.clear_credentials_refused(account_id);
  std::optional<WatcherHandle> old;
  {
    auto& reg = *state.watchers;
    auto guard = co_await reg.mutex_.lock();
    if (auto node = reg.map_.extract(account_id)) old.emplace(std::move(node.mapped()));
  }
  // Waits outside the block above, with the mutex released, so other accounts can be started or
  // stopped meanwhile.
  if (old) co_await stop_watcher(std::move(*old));
}

asio::awaitable<bool> has_account_watcher(AppState& state, std::string account_id) {
  auto& reg = *state.watchers;
  auto guard = co_await reg.mutex_.lock();
  co_return reg.map_.contains(account_id);
}

}  // namespace kelv::core::state
