// state lookup (goal ≤ 100 ns), emit (≤ 2 µs), 100,000 spawned tasks (≤ 1 s).
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "support/bench_print.h"

namespace {

// Times three things in turn: finding the AppState through the handle, emitting an event, and
// running 100,000 detached tasks to the end. The sink receives the emitted events and sums their
// payload sizes. The state must be managed before the first lookup.
class CountingSink : public kelv::shim::EventSink {
 public:
  void dispatch(std::string_view, kelv::shim::EventPayload payload) override {
    count.fetch_add(payload.size(), std::memory_order_relaxed);
  }
  std::atomic<std::size_t> count{0};
};

}  // namespace

int main() {
  using namespace kelv;
  namespace asio = shim::asio;
  auto sink = std::make_shared<CountingSink>();
  auto handle = shim::AppHandle::create(sink);
  handle.manage(std::make_shared<core::state::AppState>("/tmp/kelv-bench"));
  shim::runtime_handle();

  double lookup = bench::mean_ns(5'000'000, [&] { bench::keep(&core::state::app_state(handle)); });
  bench::print("state_lookup", lookup, "ns");

  double emit = bench::mean_ns(500'000, [&] {
    (void)handle.emit("mail:inbox_changed", shim::EventPayload{{"accountId", "a1"}});
  });
  bench::print("emit", emit, "ns");

  constexpr int kTasks = 100'000;
  std::atomic<int> done{0};
  std::promise<void> all;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTasks; ++i) {
    shim::spawn_detached([&]() -> asio::awaitable<void> {
      // fetch_add returns the old value, so only the task that finds 99,999 sets the promise;
      // setting it twice would throw. Main's wait keeps the captured locals alive until then.
      if (done.fetch_add(1) + 1 == kTasks) all.set_value();
      co_return;
    });
  }
  all.get_future().wait();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  bench::print("spawn_100000_tasks", ms, "ms");
  return 0;
}
