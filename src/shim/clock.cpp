#include "shim/clock.h"

#include <atomic>
#include <optional>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kelv::shim {

namespace {

// Work that a cancel stops even when it is already queued: once cancel()
// has returned, the work no longer runs (callers free what it would touch).
struct Cancellable {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

  std::function<void()> wrap(std::function<void()> fn) const {
    return [flag = cancelled, fn = std::move(fn)] {
      if (!flag->load(std::memory_order_acquire)) fn();
    };
  }
  void cancel() const { cancelled->store(true, std::memory_order_release); }
};

}  // namespace

TimerHandle SystemClock::call_after(asio::any_io_executor ex, Duration d, std::function<void()> fn) {
  const Cancellable guard;
  auto timer = std::make_shared<asio::steady_timer>(ex, d);
  timer->async_wait([timer, fn = guard.wrap(std::move(fn))](const boost::system::error_code& ec) {
    if (!ec) fn();
  });
  // A steady_timer is not safe to touch from another thread: the timer
  // itself is cancelled on its own executor, the work at once.
  std::weak_ptr<asio::steady_timer> weak = timer;
  return TimerHandle([weak, ex, guard] {
    guard.cancel();
    asio::post(ex, [weak] {
      if (auto t = weak.lock()) t->cancel();
    });
  });
}

asio::awaitable<void> SystemClock::sleep_for(Duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

ManualClock::ManualClock(WallTime wall_start)
    : now_(Instant(std::chrono::hours(1))), wall_start_(wall_start), start_(now_) {}

Clock::Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::WallTime ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_start_ + std::chrono::duration_cast<WallTime::duration>(now_ - start_);
}

TimerHandle ManualClock::call_after(asio::any_io_executor ex, Duration d, std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (d <= Duration::zero()) {
    lock.unlock();
    asio::post(ex, std::move(fn));
    return {};
  }
  const Cancellable guard;
  Key key{now_ + d, ++next_id_};
  {
    std::lock_guard l(timers_->mutex);
    timers_->due.emplace(key, Entry{std::move(ex), guard.wrap(std::move(fn))});
  }
  // Weak: a waiting timer's work may hold its own handle (a sleep does), and
  // a strong pointer would keep the table and that work alive for ever once
  // the clock is gone.
  return TimerHandle([weak = std::weak_ptr<Timers>(timers_), key, guard] {
    guard.cancel();
    if (auto timers = weak.lock()) {
      std::lock_guard l(timers->mutex);
      timers->due.erase(key);
    }
  });
}

void ManualClock::advance(Duration d) {
  std::vector<Entry> due;
  {
    std::lock_guard lock(mutex_);
    now_ += d;
    std::lock_guard l(timers_->mutex);
    auto& all = timers_->due;
    auto end = all.upper_bound(Key{now_, UINT64_MAX});
    for (auto it = all.begin(); it != end; ++it) due.push_back(std::move(it->second));
    all.erase(all.begin(), end);
  }
  for (auto& e : due) asio::post(e.ex, std::move(e.fn));
}

std::size_t ManualClock::pending() const {
  std::lock_guard l(timers_->mutex);
  return timers_->due.size();
}

Clock::Duration ManualClock::next_due_in() const {
  std::lock_guard lock(mutex_);
  std::lock_guard l(timers_->mutex);
  return timers_->due.empty() ? Duration::zero() : timers_->due.begin()->first.first - now_;
}

asio::awaitable<void> ManualClock::sleep_for(Duration d) {
  using Handler = asio::any_completion_handler<void(boost::system::error_code)>;
  struct Wait {
    asio::any_io_executor ex;
    std::mutex mutex;
    std::optional<Handler> handler;
    TimerHandle timer;
    // Completes the sleep once, whichever of the timer and a cancellation
    // comes first.
    void finish(boost::system::error_code ec) {
      std::optional<Handler> h;
      {
        std::lock_guard lock(mutex);
        h.swap(handler);
      }
      // Always posted: the cancellation path runs inside the task's own
      // cancellation signal, and resuming the coroutine there would free the
      // frame that is still emitting it.
      if (h) asio::post(ex, [h = std::move(*h), ec]() mutable { std::move(h)(ec); });
    }
  };
  // Not a coroutine: the initiation runs at the await itself, and nothing of
  // the wait's state lives in a coroutine frame.
  return asio::async_initiate<decltype(asio::use_awaitable), void(boost::system::error_code)>(
      [this, d](auto handler) {
        auto wait = std::make_shared<Wait>();
        wait->ex = asio::get_associated_executor(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        {
          std::lock_guard lock(wait->mutex);
          wait->handler.emplace(std::move(handler));
        }
        if (slot.is_connected()) {
          // Weak, so that a sleep whose clock drops its timer is freed
          // rather than kept alive by its own task's cancellation slot.
          slot.assign([weak = std::weak_ptr<Wait>(wait)](asio::cancellation_type) {
            auto wait = weak.lock();
            if (!wait) return;
            TimerHandle t;
            {
              std::lock_guard lock(wait->mutex);
              t = std::move(wait->timer);
            }
            t.cancel();
            wait->finish(asio::error::operation_aborted);
          });
        }
        auto t = call_after(wait->ex, d, [wait] { wait->finish({}); });
        std::lock_guard lock(wait->mutex);
        wait->timer = std::move(t);
      },
      asio::use_awaitable);
}

namespace {

SystemClock g_system_clock;
std::atomic<Clock*> g_clock{&g_system_clock};
std::mutex g_installed_mutex;
// Every clock installed so far. clock() hands out a plain reference, and a
// task may still be inside a call on the clock it read (or hold a sleep
// that reaches it) after a test replaced it: a clock once installed stays
// alive, with its pending timers, until the process ends. Never destroyed,
// so that tasks still running at exit find it too.
auto* const g_installed = new std::vector<std::shared_ptr<Clock>>;

}  // namespace

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

void set_clock(std::shared_ptr<Clock> c) {
  std::lock_guard lock(g_installed_mutex);
  if (c) g_installed->push_back(c);
  g_clock.store(c ? c.get() : &g_system_clock, std::memory_order_release);
}

}  // namespace kelv::shim
