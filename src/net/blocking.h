// Runs a blocking function on the runtime's blocking pool and awaits it, or
// stops waiting as soon as an abort token fires (the function itself runs
// on to its end; its result is dropped).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/abort_token.h"
#include "shim/runtime.h"

namespace kelv::net {

template <class T>
asio::awaitable<std::optional<T>> run_blocking_abortable(std::function<T()> fn, std::shared_ptr<AbortToken> abort) {
  using Handler = asio::any_completion_handler<void(std::optional<T>)>;
  struct Once {
    std::mutex mutex;
    std::optional<Handler> handler;
    void complete(std::optional<T> v) {
      std::optional<Handler> h;
      {
        std::lock_guard lock(mutex);
        h = std::move(handler);
        handler.reset();
      }
      if (h) shim::detail::complete_later(std::move(*h), std::move(v));
    }
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<T>)>(
      [fn = std::move(fn), abort = std::move(abort)](auto handler) mutable {
        auto once = std::make_shared<Once>();
        once->handler.emplace(std::move(handler));
        if (abort) abort->on_fire([once] { once->complete(std::nullopt); });
        shim::runtime_handle().post_blocking([once, fn = std::move(fn)]() mutable { once->complete(fn()); });
      },
      asio::use_awaitable);
}

}  // namespace kelv::net
