// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/commands/settings/diagnostics_commands.h"

#include "core/commands/shared/blocking_job.h"
#include "core/startup/diagnostics_state.h"

namespace kelv::core::commands::settings {

boost::asio::awaitable<Result<diagnostics::Consent>> get_diagnostics(const state::AppState& state) {
  const auto* s = &state;
  co_return co_await on_blocking_pool<diagnostics::Consent>([s] { return startup::diagnostics_get(*s); });
}

boost::asio::awaitable<Result<void>> set_diagnostics(const state::AppState& state, bool enabled) {
  const auto* s = &state;
  co_return co_await on_blocking_pool<void>([s, enabled] { return startup::diagnostics_setting_set(*s, enabled); });
}

}  // namespace kelv::core::commands::settings
