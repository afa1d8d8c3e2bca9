// The crash-report consent as commands: both wait for the database on the
// blocking pool, never on a runtime thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/diagnostics/diagnostics.h"
#include "base/error.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::settings {

// Off (0), On (1) or NeverChosen (2: the program asks once).
boost::asio::awaitable<Result<diagnostics::Consent>> get_diagnostics(const state::AppState& state);

// Stores "on" or "off"; the process-wide switch follows only once stored.
boost::asio::awaitable<Result<void>> set_diagnostics(const state::AppState& state, bool enabled);

}  // namespace kelv::core::commands::settings
