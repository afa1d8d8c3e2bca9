// One thread of the process that watches the render threads' batches. A
// batch is registered with its budget; when the batch has used more than
// that much processor time (or five times as much wall time, on a machine
// too busy to give it any) before it ends, the watchdog marks it given up
// and runs its `on_abandon` itself, so the reader hears of it in time even
// while the engine is still busy and never calls back.
//
// Processor time of the thread, not wall time, is what a budget counts: a
// page is not given up because other programs keep the machine busy.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace kelv::mailview::render {

// Processor time used by the calling thread so far.
std::chrono::nanoseconds thread_cpu_time();

// Whether the batch the calling thread is running was given up: the loops
// of the layout and the paint read it to stop spending at once. False on a
// thread outside any batch.
bool batch_given_up();

class WatchedBatch {
 public:
  // Registers a batch of the calling thread; `on_abandon` runs at most once,
  // on the watchdog thread or in `abandon_now`, never after `finish`
  // returned false.
  WatchedBatch(std::chrono::milliseconds budget, std::function<void()> on_abandon);
  ~WatchedBatch();
  WatchedBatch(const WatchedBatch&) = delete;
  WatchedBatch& operator=(const WatchedBatch&) = delete;

  // Ends the watch; true when the batch was given up meanwhile.
  bool finish();
  // Gives the batch up from its own thread (the engine stopped at its
  // deadline); true when this call did it.
  bool abandon_now();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kelv::mailview::render
