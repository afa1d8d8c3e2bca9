/*
 * Reads and stores the crash-report consent, each in a named job awaited on the blocking pool.
 */
#include "core/commands/settings/diagnostics_commands.h"

#include "core/commands/shared/blocking_job.h"
#include "core/startup/diagnostics_state.h"

namespace kelv::core::commands::settings {

boost::asio::awaitable<Result<diagnostics::Consent>> get_diagnostics(const state::AppState& state) {
  // The job captures only this pointer, so the state must outlive the awaited call.
  const auto* s = &state;
  // Named job: g++ 12 destroys a lambda temporary inside a co_await expression twice.
  auto job = [s] { return startup::diagnostics_get(*s); };
  co_return co_await on_blocking_pool<diagnostics::Consent>(std::move(job));
}

boost::asio::awaitable<Result<void>> set_diagnostics(const state::AppState& state, bool enabled) {
  const auto* s = &state;
  // The flag is copied into the job; the state again goes by pointer.
  auto job = [s, enabled] { return startup::diagnostics_setting_set(*s, enabled); };
  co_return co_await on_blocking_pool<void>(std::move(job));
}

}  // namespace kelv::core::commands::settings
