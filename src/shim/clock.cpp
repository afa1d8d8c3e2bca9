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

#include "shim/runtime.h"

namespace kelv::shim {

TimerHandle SystemClock::call_after(asio::any_io_executor ex, Duration d, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(ex, d);
  timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
    if (!ec) fn();
  });
  // A steady_timer is not safe to touch from another thread: the cancel
  // runs on the timer's own executor.
  std::weak_ptr<asio::steady_timer> weak = timer;
  return TimerHandle([weak, ex] {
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
  Key key{now_ + d, ++next_id_};
  timers_.emplace(key, Entry{std::move(ex), std::move(fn)});
  return TimerHandle([this, key] {
    std::lock_guard l(mutex_);
    timers_.erase(key);
  });
}

void ManualClock::advance(Duration d) {
  std::vector<Entry> due;
  {
    std::lock_guard lock(mutex_);
    now_ += d;
    auto end = timers_.upper_bound(Key{now_, UINT64_MAX});
    for (auto it = timers_.begin(); it != end; ++it) due.push_back(std::move(it->second));
    timers_.erase(timers_.begin(), end);
  }
  for (auto& e : due) asio::post(e.ex, std::move(e.fn));
}

std::size_t ManualClock::pending() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

Clock::Duration ManualClock::next_due_in() const {
  std::lock_guard lock(mutex_);
  return timers_.empty() ? Duration::zero() : timers_.begin()->first.first - now_;
}

asio::awaitable<void> ManualClock::sleep_for(Duration d) {
  using Handler = asio::any_completion_handler<void(boost::system::error_code)>;
  struct Wait {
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
      if (h) detail::complete_later(std::move(*h), ec);
    }
  };
  auto ex = co_await asio::this_coro::executor;
  auto wait = std::make_shared<Wait>();
  // The initiation is a named local, not a temporary inside the co_await
  // expression: g++ 12 destroys such lambda temporaries too early.
  auto initiate = [this, ex, d, wait](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    {
      std::lock_guard lock(wait->mutex);
      wait->handler.emplace(std::move(handler));
    }
    if (slot.is_connected()) {
      slot.assign([wait](asio::cancellation_type) {
        TimerHandle t;
        {
          std::lock_guard lock(wait->mutex);
          t = std::move(wait->timer);
        }
        t.cancel();
        wait->finish(asio::error::operation_aborted);
      });
    }
    auto t = call_after(ex, d, [wait] { wait->finish({}); });
    std::lock_guard lock(wait->mutex);
    wait->timer = std::move(t);
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(boost::system::error_code)>(std::move(initiate),
                                                                                              asio::use_awaitable);
}

namespace {

SystemClock g_system_clock;
std::atomic<Clock*> g_clock{&g_system_clock};
std::mutex g_owned_mutex;
std::shared_ptr<Clock> g_owned;

}  // namespace

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

void set_clock(std::shared_ptr<Clock> c) {
  std::lock_guard lock(g_owned_mutex);
  g_clock.store(c ? c.get() : &g_system_clock, std::memory_order_release);
  g_owned = std::move(c);
}

}  // namespace kelv::shim
