/*
 * Routes core events by name to handlers kept in one process-wide map behind a mutex, and posts
 * the matching handler to the user-interface thread through the main-window cell. Features fill
 * the map through install_event_handler, which replaces, or add_event_handler, which chains.
 * dispatch looks the handler up on the calling thread and captures it, so an event already posted
 * keeps the handler it was matched with even if the slot changes before it runs.
 */
#include "app/shell/event_dispatcher.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "shim/log.h"

namespace kelv::app::shell {
namespace {

// A click on a desktop notice reaches its message through the notice's own
// hook (app/notify), not through an event.
constexpr std::array<std::string_view, 17> kDispatched = {
    "mail:inbox_changed", "mail:folder_changed",   "mail:live_ended",
    "mail:auth_failed",   "mail:auth_accepted", "mail:reachability",  "mail:server_refused",   "mail:receipts_changed",
    "mail:categories_changed", "mail:download", "smart:download",        "sync:changed",
    "bridge:host",        "kelvpass:auto_verify", "mail:message_marked",
    "mail:pending_changed", "mail:flags_confirmed"};

struct Handlers {
  std::mutex mutex;
  // The pointer to const lets a reader copy it under the lock and call it unlocked; std::less<>
  // lets find take a string_view without building a string.
  std::map<std::string, std::shared_ptr<const EventHandler>, std::less<>> by_name;
};

Handlers& handlers() {
  static Handlers h;
  return h;
}

// The lock is released before the caller runs the result, so a handler may itself install another
// without deadlock.
std::shared_ptr<const EventHandler> handler_for(std::string_view name) {
  auto& h = handlers();
  std::lock_guard lock(h.mutex);
  auto it = h.by_name.find(name);
  return it == h.by_name.end() ? nullptr : it->second;
}

// The payload as a log line may show it: its field names only, unless the
// log is at TRACE.
std::string loggable_payload(const shim::EventPayload& payload) {
  auto log = kelv::log::get("app");
  if (log->should_log(spdlog::level::trace)) {
    // With the replace option, invalid UTF-8 in a payload is substituted instead of making dump
    // throw.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (!payload.is_object()) return std::string("<") + payload.type_name() + ">";
  std::string keys;
  // An object with fields a and b gives "{a,b}", while an array gives "<array>" above.
  for (auto it = payload.begin(); it != payload.end(); ++it) keys += (keys.empty() ? "" : ",") + it.key();
  return "{" + keys + "}";
}

}  // namespace

std::string payload_text(const shim::EventPayload& payload, std::string_view key, std::string_view fallback) {
  if (!payload.is_object()) return std::string(fallback);
  const auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

bool is_dispatched_event(std::string_view name) {
  for (auto n : kDispatched) {
    if (n == name) return true;
  }
  return false;
}

std::vector<std::string> events_without_handler() {
  std::vector<std::string> out;
  for (auto n : kDispatched) {
    auto h = handler_for(n);
    // A slot that exists but holds an empty function counts as missing too.
    if (!h || !*h) out.emplace_back(n);
  }
  return out;
}

bool install_event_handler(std::string_view name, EventHandler handler) {
  if (!is_dispatched_event(name)) return false;
  auto& h = handlers();
  std::lock_guard lock(h.mutex);
  h.by_name[std::string(name)] = std::make_shared<const EventHandler>(std::move(handler));
  return true;
}

bool add_event_handler(std::string_view name, EventHandler handler) {
  if (!is_dispatched_event(name)) return false;
  auto& h = handlers();
  std::lock_guard lock(h.mutex);
  auto& slot = h.by_name[std::string(name)];
  std::shared_ptr<const EventHandler> before = slot;
  // The closure owns the earlier handler, so adding A, B, then C runs them in that order. Reading
  // and replacing the slot under one lock keeps both of two concurrent additions.
  slot = std::make_shared<const EventHandler>([before, handler = std::move(handler)](const shim::EventPayload& p) {
    if (before && *before) (*before)(p);
    handler(p);
  });
  return true;
}

void AppEventListener::dispatch(std::string_view name, shim::EventPayload payload) {
  // New mail is told on the thread that found it, whether or not a window
  // is there to show it.
  if (name == "mail:inbox_changed") {
    kelv::log::get("app")->info("mail:inbox_changed ({})", payload_text(payload, "accountId"));
  }
  auto handler = is_dispatched_event(name) ? handler_for(name) : nullptr;
  if (!handler) {
    kelv::log::get("app")->debug("événement ignoré : {} {}", name, loggable_payload(payload));
    return;
  }
  main_window_cell().post([handler, payload = std::move(payload)](MainWindow&) { (*handler)(payload); });
}

}  // namespace kelv::app::shell
