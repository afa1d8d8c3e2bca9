// Racing a piece of network work against a time limit on the core's clock.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "shim/clock.h"

namespace kelv::core::commands::messages {

// `work`'s outcome, or nothing once `limit` has passed; the work is then
// dropped where it stands (its connection with it).
template <class T>
boost::asio::awaitable<std::optional<T>> within(boost::asio::awaitable<T> work, std::chrono::seconds limit) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto sleep = shim::clock().sleep_for(limit);
  auto outcome = co_await (std::move(work) || std::move(sleep));
  if (outcome.index() == 1) co_return std::nullopt;
  co_return std::move(std::get<0>(outcome));
}

}  // namespace kelv::core::commands::messages
