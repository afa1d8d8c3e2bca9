// Deleting a stored e-mail signature from the settings window.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::settings {

// What the command asks of the layers above it once the row is gone.
struct SignatureHooks {
  std::function<void()> request_settings_sync;
  // Reloads the account's signature list for the settings page.
  std::function<void(const std::string& account_id)> reload_signatures;
};

// Deletes the row (the others untouched; deleting the default leaves the
// account without one); only then wakes the synchronisation and reloads.
boost::asio::awaitable<Result<void>> delete_signature(state::AppState& state, std::string signature_id,
                                                      std::string account_id, SignatureHooks hooks = {});

}  // namespace kelv::core::commands::settings
