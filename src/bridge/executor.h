// The methods a paired browser may call: each checks its parameters (the
// readers of params.h, in a fixed order), runs the same core command as the
// user interface, and turns the command's result into the JSON the browser
// reads, or answers a BridgeError. A read-only session reaches only the
// reading methods; accounts that sign in to Google through OAuth are never
// reached at all.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "bridge/core_names.h"
#include "bridge/host.h"
#include "bridge/params.h"
#include "shim/app_handle.h"
#include "shim/async_mutex.h"

namespace kelv::bridge {

inline constexpr std::size_t kAttachmentChunk = 65536;

// The one attachment a session keeps between the chunks of its download.
struct AttachmentSlot {
  std::string key;  // account, folder, uid, index joined by NUL
  std::vector<std::uint8_t> bytes;
};

// Shared by the calls of one web session.
struct BridgeSessionState {
  shim::AsyncMutex slot_lock;
  std::optional<AttachmentSlot> slot;  // guarded by slot_lock
  // Wakes the settings synchronisation after a preference change.
  std::function<void()> request_settings_sync;
};

// The methods that change something, refused to a read-only session.
bool bridge_method_changes(std::string_view method);

asio::awaitable<std::expected<nlohmann::json, BridgeError>> execute_bridge_method(
    shim::AppHandle app, std::string method, nlohmann::json params, bool read_only,
    std::shared_ptr<BridgeSessionState> session);

// The accounts kept away from web sessions, in creation order, as
// {"email", "reason": "google_oauth"}; empty when the store cannot be read.
nlohmann::json bridge_excluded_accounts(const shim::AppHandle& app);

// The host's services over the executor and one fresh session state.
HostServices bridge_host_services(shim::AppHandle app, std::function<void()> request_settings_sync = {});

}  // namespace kelv::bridge
