/*
 * Keeps a list of running batches and marks those that overrun their budget. A WatchedBatch fills
 * its shared State on the render thread and hands it to the single Watchdog thread, which checks
 * the clocks about every 20 ms. Giving up and finishing race for one atomic phase, and whichever
 * moves it away from 0 first decides the outcome. Loops on the render thread learn of it through a
 * thread-local pointer to that phase.
 */
#include "mailview/render/watchdog.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "shim/thread_name.h"

namespace kelv::mailview::render {

namespace {

using Clock = std::chrono::steady_clock;

// How often the watchdog reads the watched threads' processor time.
constexpr auto kLook = std::chrono::milliseconds(20);
constexpr int kWallFactor = 5;

std::chrono::nanoseconds cpu_time_of(clockid_t clock) {
  timespec ts{};
  // An unreadable clock counts as endless time used, so the batch is over at the next look instead
  // of running unwatched.
  if (clock_gettime(clock, &ts) != 0) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The state of the batch the thread runs, while it is watched.
thread_local const std::atomic<int>* running_batch = nullptr;

}  // namespace

bool batch_given_up() { return running_batch && running_batch->load(std::memory_order_relaxed) == 1; }

std::chrono::nanoseconds thread_cpu_time() { return cpu_time_of(CLOCK_THREAD_CPUTIME_ID); }

struct WatchedBatch::State {
  // The clock of the batch's own thread, read from the watchdog thread.
  clockid_t clock{};
  std::chrono::nanoseconds cpu_start{};
  std::chrono::nanoseconds budget{};
  Clock::time_point wall_deadline;
  std::function<void()> on_abandon;
  std::atomic<int> phase{0};  // 0 running, 1 given up, 2 finished

  bool over() const {
    return Clock::now() >= wall_deadline || cpu_time_of(clock) - cpu_start >= budget;
  }
};

namespace {

// The watched batches and the thread that looks after them; it lives as
// long as the process.
class Watchdog {
 public:
  static Watchdog& get() {
    static Watchdog* dog = new Watchdog();  // never destroyed: render threads may outlive statics
    return *dog;
  }

  void add(std::shared_ptr<WatchedBatch::State> s) {
    {
      std::lock_guard l(m_);
      watched_.push_back(std::move(s));
    }
    // Wakes the watchdog at once, since with an empty list it sleeps without a timeout.
    cv_.notify_one();
  }

  // Once this returns, the watchdog no longer reads the batch's thread clock.
  void remove(const std::shared_ptr<WatchedBatch::State>& s) {
    std::lock_guard l(m_);
    std::erase(watched_, s);
  }

 private:
  Watchdog() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    shim::set_current_thread_name("render-watchdog");
    std::unique_lock l(m_);
    for (;;) {
      if (watched_.empty()) {
        cv_.wait(l);
        continue;
      }
      std::vector<std::shared_ptr<WatchedBatch::State>> due;
      for (auto it = watched_.begin(); it != watched_.end();) {
        if ((*it)->over()) {
          // The copy in `due` keeps the state alive after it leaves the list, even if its
          // WatchedBatch is destroyed meanwhile.
          due.push_back(*it);
          it = watched_.erase(it);
        } else {
          ++it;
        }
      }
      if (!due.empty()) {
        // The callbacks run without the lock, so a slow one does not hold up other threads in add
        // or remove.
        l.unlock();
        for (auto& s : due) {
          int running = 0;
          if (s->phase.compare_exchange_strong(running, 1) && s->on_abandon) s->on_abandon();
        }
        l.lock();
        continue;
      }
      cv_.wait_for(l, kLook);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<WatchedBatch::State>> watched_;
};

}  // namespace

WatchedBatch::WatchedBatch(std::chrono::milliseconds budget, std::function<void()> on_abandon)
    : state_(std::make_shared<State>()) {
  if (pthread_getcpuclockid(pthread_self(), &state_->clock) != 0) state_->clock = CLOCK_THREAD_CPUTIME_ID;
  state_->cpu_start = thread_cpu_time();
  state_->budget = budget;
  // A budget of 100 ms gives a wall deadline 500 ms from now.
  state_->wall_deadline = Clock::now() + budget * kWallFactor;
  state_->on_abandon = std::move(on_abandon);
  running_batch = &state_->phase;
  // Registered last: from here on the watchdog reads the fields set above.
  Watchdog::get().add(state_);
}

WatchedBatch::~WatchedBatch() { finish(); }

bool WatchedBatch::finish() {
  Watchdog::get().remove(state_);
  // The pointer must go before the state is freed, or batch_given_up would read freed memory.
  if (running_batch == &state_->phase) running_batch = nullptr;
  int running = 0;
  if (state_->phase.compare_exchange_strong(running, 2)) return false;
  // Phase 2 here means an earlier finish already ended the batch, so the destructor's second call
  // does nothing more.
  return state_->phase.load() == 1;
}

bool WatchedBatch::abandon_now() {
  Watchdog::get().remove(state_);
  int running = 0;
  if (!state_->phase.compare_exchange_strong(running, 1)) return false;
  if (state_->on_abandon) state_->on_abandon();
  return true;
}

}  // namespace kelv::mailview::render
