// Device links: a signed-in device creates a link (text, QR image, short
// code), a new device joins it with an ephemeral key and shows that key's
// check code, the signed-in device delivers the sealed device bundle once
// the user confirmed the same code there, and the new device polls, opens
// and restores it, then takes over the session.
//
// The joining key is bound to what the user compared: the delivery seals
// only to a key whose code equals the code the user confirmed, so a service
// that swaps the joiner's key gets nothing it can open. Every base address
// that comes with a link or a bundle is checked (https, or http to a
// loopback host) before any request or write, and a link pointing at
// another host than the built-in one is joined only once the user accepted
// that host.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/devices/bundle.h"
#include "core/api/settings_sync/format.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::devices {

namespace asio = boost::asio;

struct LinkOffer {
  std::string linkId;
  std::string code;
  std::string expiresAt;
  std::string qr;  // data URL of the link text's QR image
};
asio::awaitable<Result<LinkOffer>> create_device_link(std::shared_ptr<storage::CacheDb> db);

// The link names another service than the built-in one: ask the user, then
// join again with that host accepted.
struct HostToConfirm {
  std::string base;
};
// The check code to compare with the other device, or the host to confirm.
using JoinOutcome = std::variant<std::string, HostToConfirm>;
asio::awaitable<Result<JoinOutcome>> join_device_link(std::shared_ptr<storage::CacheDb> db, std::string text,
                                                      std::optional<std::string> accepted_base = std::nullopt);

// Sent; the accounts that went without their password or tokens.
struct Delivery {
  std::vector<std::string> without_credentials;
};
// `confirmed_code`: the check code the user compared and confirmed.
asio::awaitable<Result<Delivery>> deliver_device_link(std::shared_ptr<storage::CacheDb> db, std::string link_id,
                                                      std::string confirmed_code);

struct LinkHooks {
  std::function<asio::awaitable<void>(records::Account)> restart_watcher;
  std::function<void(const settings_sync::SyncSummary&)> changed;
  std::function<void()> request_settings_sync;
};
// Nothing until the link is delivered; then the restore's counts.
asio::awaitable<Result<std::optional<RestoreCounts>>> poll_device_link_result(std::shared_ptr<storage::CacheDb> db,
                                                                               LinkHooks hooks = {});
// Whether this process holds a joined link waiting for its delivery.
bool device_link_pending();

// Abandons a link this device created; any answer counts as done.
asio::awaitable<Result<void>> withdraw_device_link(std::shared_ptr<storage::CacheDb> db, std::string link_id);

// "1" or "0"; switching on asks for a run. A failed write is dropped.
void set_sync_enabled(storage::CacheDb& db, bool enabled, const std::function<void()>& request_settings_sync);

// A code typed by the user against the expected one: letters and digits
// only, case folded, I and L read as 1, O as 0; compared in constant time.
bool codes_match(std::string_view typed, std::string_view expected);

}  // namespace kelv::core::api::devices
