// The process-wide background runtime and the small task layer over Asio:
// spawn (coroutines on a multi-threaded io_context, each task on its own
// strand), spawn_blocking (plain functions on a separate pool), join handles
// that detach when dropped, thread-safe abort, and block_on.
//
// Exceptions never escape a task: they end the task and come back through its
// join handle as HandleError::TaskInterrupted carrying the exception's text,
// and the panic hook (shim/fatal.h) is told of each one that abort() did not
// cause.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "shim/fatal.h"
#include "shim/handle_error.h"

namespace kelv::shim {

namespace asio = boost::asio;

template <class T>
using TaskResult = std::expected<T, HandleError>;

// The task runtime is a set of single-threaded io_contexts, one per worker
// thread, rather than one io_context shared by every worker: Asio's shared
// scheduler wakes a sleeping thread on nearly every post, and with dozens of
// workers that contention costs tens of microseconds per spawned task. A
// task stays on the context it was started on; plain functions that block
// go to a separate pool.
class Runtime {
 public:
  using Executor = asio::io_context::executor_type;

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Where a new task goes: the calling worker's own context, or, from any
  // other thread, a context that stays the same for a run of spawns so that
  // bursts do not wake every worker in turn.
  Executor task_executor();
  // Runs `job` on the blocking pool. The pool starts a thread when no
  // thread of it is free, up to its bound, and a thread that has waited
  // kBlockingIdle for work leaves, down to kBlockingKept: an idle program
  // keeps a couple of them, not one per job it ran at start-up.
  void post_blocking(std::move_only_function<void()> job);
  std::size_t worker_count() const { return contexts_.size(); }
  // The blocking pool's threads now (they come and go with the work).
  std::size_t blocking_thread_count();

  static constexpr std::chrono::seconds kBlockingIdle{10};
  static constexpr std::size_t kBlockingKept = 2;

  // How many runtimes this process has built (always 1 once built).
  static std::size_t builds();

  // Stops every thread of the runtime once the handler or job it is running
  // returns; what is still queued never runs. Waits at most `limit` for the
  // threads to leave and says whether they all did.
  bool stop(std::chrono::milliseconds limit);

 private:
  friend Runtime& runtime_handle();
  Runtime();
  void thread_left();
  // Under blocking_m_: starts one more blocking thread.
  void start_blocking_thread();
  void run_blocking();

  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<asio::executor_work_guard<Executor>> guards_;
  asio::io_context blocking_;
  asio::executor_work_guard<Executor> blocking_guard_;
  // The blocking pool's bookkeeping: its threads, those waiting for a job,
  // the jobs posted and not yet started, and the next thread's number.
  std::mutex blocking_m_;
  std::size_t blocking_max_ = 0, blocking_threads_ = 0, blocking_idle_ = 0, blocking_queued_ = 0;
  std::size_t blocking_named_ = 0;
  std::atomic<std::size_t> next_context_{0};
  std::vector<std::thread> threads_;
  std::mutex left_m_;
  std::condition_variable left_cv_;
  std::size_t running_ = 0;
};

// The runtime, built on first use by whichever thread asks first. It lives
// until the process exits.
Runtime& runtime_handle();

// Stops the runtime (when one was built) at the end of a process's main:
// its threads would otherwise go on running tasks while the exit handlers
// destroy the statics those tasks use. Afterwards a wait on a task that has
// not ended returns TaskInterrupted instead of blocking for ever.
bool stop_runtime(std::chrono::milliseconds limit);
bool runtime_stopped();

std::uint64_t next_task_id();

namespace detail {

// Hands `args` to `handler` on the handler's own executor (never inline).
template <class Handler, class... Args>
void complete_later(Handler&& handler, Args&&... args) {
  auto ex = asio::prefer(asio::get_associated_executor(handler, runtime_handle().task_executor()),
                         asio::execution::blocking.never);
  ex.execute([h = std::forward<Handler>(handler),
              ... a = std::forward<Args>(args)]() mutable { std::move(h)(std::move(a)...); });
}

template <class T>
struct TaskState {
  explicit TaskState(std::uint64_t i) : id(i) {}

  const std::uint64_t id;
  std::mutex mutex;
  std::condition_variable done_cv;
  std::optional<TaskResult<T>> result;
  bool done = false;
  std::atomic<bool> cancel_requested{false};
  std::optional<asio::any_completion_handler<void(TaskResult<T>)>> waiter;
  std::function<void()> cancel;  // set once before the task is scheduled

  void finish(TaskResult<T> r) {
    std::optional<asio::any_completion_handler<void(TaskResult<T>)>> w;
    {
      std::lock_guard lock(mutex);
      done = true;
      if (waiter) {
        w = std::move(waiter);
        waiter.reset();
      } else {
        result.emplace(std::move(r));
      }
    }
    done_cv.notify_all();
    // `r` went to `result` only when no waiter was taken, and `w` is empty then.
    if (w) complete_later(std::move(*w), std::move(r));  // NOLINT(bugprone-use-after-move): moved only without a waiter
  }
};

}  // namespace detail

// Owner's view of a running task. Dropping it detaches the task, which then
// runs to its end. The result can be taken once, by join() or wait().
template <class T>
class JoinHandle {
 public:
  JoinHandle() = default;
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}

  bool valid() const { return state_ != nullptr; }
  std::uint64_t id() const { return state_ ? state_->id : 0; }

  bool is_finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }

  // Asks the task to stop: its pending asynchronous operation is cancelled
  // and it ends with TaskInterrupted. A blocking job that has not started
  // yet is skipped. Safe from any thread; does not wait.
  void abort() const {
    if (!state_) return;
    state_->cancel_requested = true;
    if (state_->cancel) state_->cancel();
  }

  // Waits (asynchronously) for the task's result. A plain function rather
  // than a coroutine: g++ 12 mishandles lambda temporaries inside co_await
  // expressions of a coroutine body.
  asio::awaitable<TaskResult<T>> join() {
    return asio::async_initiate<decltype(asio::use_awaitable), void(TaskResult<T>)>(
        [st = state_](auto handler) {
          std::unique_lock lock(st->mutex);
          if (st->done) {
            auto r = take_locked(*st);
            lock.unlock();
            detail::complete_later(std::move(handler), std::move(r));
          } else {
            st->waiter.emplace(std::move(handler));
          }
        },
        asio::use_awaitable);
  }

  // Blocks the calling thread until the task ends. Never call it from a
  // runtime worker thread. Once the runtime is stopped, a task that has not
  // ended never will: the wait then ends with TaskInterrupted.
  TaskResult<T> wait() {
    std::unique_lock lock(state_->mutex);
    while (!state_->done) {
      if (runtime_stopped()) return std::unexpected(HandleError::task_interrupted(std::string(kTaskCancelledText)));
      state_->done_cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    return take_locked(*state_);
  }

 private:
  static TaskResult<T> take_locked(detail::TaskState<T>& st) {
    if (!st.result) return std::unexpected(HandleError::task_interrupted("résultat déjà pris"));
    auto r = std::move(*st.result);
    st.result.reset();
    return r;
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

template <class T>
struct awaitable_value;
template <class T, class E>
struct awaitable_value<asio::awaitable<T, E>> {
  using type = T;
};

template <class T>
HandleError interruption(const TaskState<T>& st, const std::exception_ptr& e) {
  if (st.cancel_requested) return HandleError::task_interrupted(std::string(kTaskCancelledText));
  report_panic(e);
  return HandleError::task_interrupted(panic_text(e));
}

}  // namespace detail

// Starts `make()` — a callable returning asio::awaitable<T> — as a task on
// the runtime. The callable is kept alive for the whole task, so lambda
// captures are safe.
template <class F>
auto spawn(F make) -> JoinHandle<typename detail::awaitable_value<std::invoke_result_t<F&>>::type> {
  using T = typename detail::awaitable_value<std::invoke_result_t<F&>>::type;
  auto& rt = runtime_handle();
  auto st = std::make_shared<detail::TaskState<T>>(next_task_id());
  // The context runs on one thread, so emitting the signal there is
  // serialised with the task itself.
  auto ex = rt.task_executor();
  auto signal = std::make_shared<asio::cancellation_signal>();
  st->cancel = [ex, signal]() {
    asio::post(ex, [signal]() { signal->emit(asio::cancellation_type::all); });
  };
  auto slot = signal->slot();
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(ex, std::move(make),
                   asio::bind_cancellation_slot(slot, [st, signal](std::exception_ptr e) {
                     if (e) st->finish(std::unexpected(detail::interruption(*st, e)));
                     else st->finish(TaskResult<void>{});
                   }));
  } else {
    asio::co_spawn(ex, std::move(make),
                   asio::bind_cancellation_slot(slot, [st, signal](std::exception_ptr e, T v) {
                     if (e) st->finish(std::unexpected(detail::interruption(*st, e)));
                     else st->finish(TaskResult<T>(std::move(v)));
                   }));
  }
  return JoinHandle<T>(st);
}

// spawn with the join handle dropped at once.
template <class F>
void spawn_detached(F make) {
  (void)spawn(std::move(make));
}

namespace detail {

// Wraps a plain function so that its result (or its exception, or the
// cancel asked before it started) comes back through the returned handle,
// and hands the wrapper to `post`, which queues it where it is to run.
template <class Post, class F>
auto post_plain_job_with(Post&& post, F fn) -> JoinHandle<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  auto st = std::make_shared<TaskState<T>>(next_task_id());
  post([st, fn = std::move(fn)]() mutable {
    if (st->cancel_requested) {
      st->finish(std::unexpected(HandleError::task_interrupted(std::string(kTaskCancelledText))));
      return;
    }
    try {
      if constexpr (std::is_void_v<T>) {
        fn();
        st->finish(TaskResult<void>{});
      } else {
        st->finish(TaskResult<T>(fn()));
      }
    } catch (...) {
      report_panic(std::current_exception());
      st->finish(std::unexpected(HandleError::task_interrupted(panic_text(std::current_exception()))));
    }
  });
  return JoinHandle<T>(st);
}

// The same, posted to `ex`.
template <class Executor, class F>
auto post_plain_job(const Executor& ex, F fn) -> JoinHandle<std::invoke_result_t<F&>> {
  return post_plain_job_with([&ex](auto&& job) { asio::post(ex, std::forward<decltype(job)>(job)); }, std::move(fn));
}

}  // namespace detail

// Runs a plain function on the blocking pool.
template <class F>
auto spawn_blocking(F fn) -> JoinHandle<std::invoke_result_t<F&>> {
  return detail::post_plain_job_with(
      [](auto&& job) { runtime_handle().post_blocking(std::forward<decltype(job)>(job)); }, std::move(fn));
}

// Runs a task and blocks the calling thread until it ends. For threads that
// are not runtime workers (start-up, the database-opening thread, tests).
template <class F>
auto block_on(F make) {
  return spawn(std::move(make)).wait();
}

// A one-shot, thread-safe cancellation flag that tasks can await.
class CancelToken {
 public:
  CancelToken();
  void fire() const;
  bool fired() const;
  // Completes when the token fires. Cancelling the awaiting task ends the
  // wait with operation_aborted.
  asio::awaitable<void> wait() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A broadcast that wakes every task waiting at the moment it is notified.
class WakeSignal {
 public:
  WakeSignal();
  void notify_all() const;
  // Completes at the next notify_all (or when the awaiting task is cancelled,
  // with operation_aborted).
  asio::awaitable<void> wait() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelv::shim
