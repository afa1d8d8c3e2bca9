// Helpers for tests that run one session against the scripted server: the
// greeting before a script, a body run on a connected client, and a time
// limit waited out on the manual clock.
#pragma once

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_server.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::test {

inline std::vector<ScriptStep> greeted(std::vector<ScriptStep> steps) {
  steps.insert(steps.begin(), ScriptStep::send("* OK ready\r\n"));
  return steps;
}

// Runs `body` on a session with the scripted server and returns its value.
template <class T, class F>
T on_server(ScriptedServer& srv, F body) {
  auto r = shim::block_on([&]() -> boost::asio::awaitable<T> {
    auto c = co_await plain_imap_client(srv.port());
    co_return co_await body(c);
  });
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return r ? std::move(*r) : T{};
}

// Once the server has read `lines`, moves the manual clock to just before
// `limit` (the task must still run), then to it, and waits for the task.
template <class T>
shim::TaskResult<T> wait_out_limit(shim::ManualClock& clock, ScriptedServer& srv, std::size_t lines,
                                   shim::JoinHandle<T>& task, shim::Clock::Duration limit) {
  using namespace std::chrono_literals;
  while (srv.received().size() < lines) std::this_thread::sleep_for(5ms);
  // The client arms its limit only after it has sent the command; under a
  // loaded machine that can come well after the server read the line, and a
  // clock moved before it would leave the timer waiting for ever.
  for (int i = 0; i < 2000 && !(clock.pending() > 0 && clock.next_due_in() <= limit); ++i)
    std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(20ms);
  clock.advance(limit - 1s);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(task.is_finished());
  clock.advance(1s);
  return task.wait();
}

}  // namespace kelv::test
