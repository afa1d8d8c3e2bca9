// Running a blocking job of a command (database work, the ranking...) on the
// runtime's blocking pool, its own failure (a panic or a cancellation) turned
// into "task <id> panicked…" or "task <id> was cancelled".
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "shim/runtime.h"

namespace kelv::core::commands {

template <class T, class F>
boost::asio::awaitable<Result<T>> on_blocking_pool(F job) {
  // Named handle: g++ 12 destroys temporaries of a co_await expression twice.
  auto handle = shim::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return fail(task_error(handle.id(), joined.error()));
  co_return std::move(*joined);
}

}  // namespace kelv::core::commands
