// The message list's unsubscribe commands on one stored message: whether
// its row may offer the action, and the action itself. Each loads the
// message anew (cache, local store or server) with the account's secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/lists/unsubscribe.h"
#include "shim/app_handle.h"

namespace kelv::core::lists {

// False on any failure.
boost::asio::awaitable<bool> can_unsubscribe(shim::AppHandle app, std::string account_id, std::string folder,
                                             std::uint32_t uid);

// Nothing when done; the address for the browser with the link method.
// `one_click`: the settings of the one-click request
// (`one_click_fetch_config` unless given).
boost::asio::awaitable<Result<UnsubscribeOutcome>> unsubscribe_message(
    shim::AppHandle app, std::string account_id, std::string folder, std::uint32_t uid,
    std::optional<kelv::net::FetchConfig> one_click = std::nullopt);

}  // namespace kelv::core::lists
