// A thread of its own that runs plain functions one after another, in the
// order they were given, for work that must stay in order and on one
// thread (a long pass's database writes: on the shared blocking pool each
// write lands on whichever thread is free, and every thread that allocates
// grows a heap of its own).
#pragma once

#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "shim/runtime.h"
#include "shim/thread_name.h"

namespace kelv::shim {

class SerialThread {
 public:
  explicit SerialThread(std::string name) : guard_(asio::make_work_guard(context_)) {
    thread_ = std::thread([this, name = std::move(name)]() mutable {
      set_current_thread_name(std::move(name));
      context_.run();
    });
  }
  SerialThread(const SerialThread&) = delete;
  SerialThread& operator=(const SerialThread&) = delete;

  // Runs what was already given, then ends the thread.
  ~SerialThread() {
    guard_.reset();
    thread_.join();
  }

  // Queues `fn` behind what was given before; its result comes back through
  // the handle, as from spawn_blocking.
  template <class F>
  auto run(F fn) -> JoinHandle<std::invoke_result_t<F&>> {
    return detail::post_plain_job(context_.get_executor(), std::move(fn));
  }

 private:
  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::thread thread_;
};

}  // namespace kelv::shim
