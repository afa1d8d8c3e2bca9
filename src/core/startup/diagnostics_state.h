// The crash-report consent as the settings command reads and changes it:
// both wait while the database is being opened, and fail with the opening's
// error when it could not be opened. Both block: call them from a blocking
// task, never from the UI thread.
#pragma once

#include "core/diagnostics/diagnostics.h"
#include "base/error.h"
#include "core/state/app_state.h"

namespace kelv::core::startup {

// The stored choice: Off (0), On (1) or NeverChosen (2, the program asks).
Result<diagnostics::Consent> diagnostics_get(const state::AppState& s);

// Stores "on" or "off"; the process-wide flag follows only once the store
// has it, and a failure leaves the flag as it was.
Result<void> diagnostics_setting_set(const state::AppState& s, bool enabled);

}  // namespace kelv::core::startup
