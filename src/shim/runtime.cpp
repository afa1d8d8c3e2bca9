#include "shim/runtime.h"

#include <algorithm>
#include <string>

#include <boost/system/error_code.hpp>
#include <openssl/crypto.h>

#include "shim/thread_name.h"

namespace kelv::shim {

namespace {

std::atomic<std::size_t> g_builds{0};
std::atomic<Runtime*> g_runtime{nullptr};
std::atomic<bool> g_stopped{false};
std::atomic<std::uint64_t> g_next_task_id{1};

// The workers run coroutines that mostly wait on the network and the store;
// the CPU-bound parsing has a bounded pool of its own. More workers than
// this only add idle threads on a machine with many cores.
constexpr std::size_t kMaxWorkers = 8;

std::size_t worker_threads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, kMaxWorkers);
}

// The blocking pool is larger than the worker pool: its jobs sleep on disk,
// database locks and child processes rather than on the CPU.
std::size_t blocking_threads() { return std::max<std::size_t>(16, 4 * worker_threads()); }

// The runtime's threads outlive main(): a task may still be in a TLS
// exchange, or start its first HTTP request, while the process runs its exit
// handlers. OpenSSL frees its locks and tables in an exit handler of its own,
// and a task that reached it afterwards crashed the process on its way out.
// OpenSSL is told to keep them, before anything else can initialise it.
[[gnu::constructor(101)]] void keep_openssl_until_the_end() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace

namespace {
// The worker context of the calling thread, when it is a worker.
thread_local asio::io_context* t_own_context = nullptr;
// How many spawns an outside thread sends to one context before moving on.
constexpr unsigned kSpawnRun = 256;
thread_local std::size_t t_outside_context = 0;
thread_local unsigned t_outside_count = 0;
}  // namespace

Runtime::Runtime() : blocking_guard_(asio::make_work_guard(blocking_)) {
  g_builds.fetch_add(1);
  const auto n = worker_threads();
  const auto b = blocking_threads();
  for (std::size_t i = 0; i < n; ++i) {
    contexts_.push_back(std::make_unique<asio::io_context>(1));
    guards_.push_back(asio::make_work_guard(*contexts_.back()));
  }
  threads_.reserve(n);
  running_ = n;
  blocking_max_ = b;
  for (std::size_t i = 0; i < n; ++i) {
    threads_.emplace_back([this, i] {
      set_current_thread_name("kelv-tache-" + std::to_string(i));
      t_own_context = contexts_[i].get();
      contexts_[i]->run();
      thread_left();
    });
  }
  // The runtime lives until the process exits; its threads are never joined
  // (stop() waits for them to leave their loops instead).
  for (auto& t : threads_) t.detach();
}

void Runtime::post_blocking(std::move_only_function<void()> job) {
  {
    std::lock_guard lock(blocking_m_);
    ++blocking_queued_;
    if (blocking_idle_ < blocking_queued_ && blocking_threads_ < blocking_max_) start_blocking_thread();
  }
  asio::post(blocking_, [this, job = std::move(job)]() mutable {
    {
      std::lock_guard lock(blocking_m_);
      --blocking_queued_;
      --blocking_idle_;
    }
    job();
  });
}

std::size_t Runtime::blocking_thread_count() {
  std::lock_guard lock(blocking_m_);
  return blocking_threads_;
}

void Runtime::start_blocking_thread() {
  ++blocking_threads_;
  const std::size_t number = blocking_named_++;
  {
    std::lock_guard lock(left_m_);
    ++running_;
  }
  std::thread([this, number] {
    set_current_thread_name("kelv-bloquant-" + std::to_string(number));
    run_blocking();
    thread_left();
  }).detach();
}

// A blocking thread: counted free while it waits, taken by the job that
// starts on it (the job's wrapper says so), free again once that job is
// over; it leaves after kBlockingIdle without work while no job waits and
// more than kBlockingKept threads are left, or when the runtime stops.
void Runtime::run_blocking() {
  {
    std::lock_guard lock(blocking_m_);
    ++blocking_idle_;
  }
  for (;;) {
    const std::size_t ran = blocking_.run_one_for(kBlockingIdle);
    std::lock_guard lock(blocking_m_);
    if (ran != 0) {
      ++blocking_idle_;
      continue;
    }
    if (blocking_.stopped() || (blocking_queued_ == 0 && blocking_threads_ > kBlockingKept)) {
      --blocking_idle_;
      --blocking_threads_;
      return;
    }
  }
}

void Runtime::thread_left() {
  {
    std::lock_guard lock(left_m_);
    --running_;
  }
  left_cv_.notify_all();
}

bool Runtime::stop(std::chrono::milliseconds limit) {
  g_stopped = true;
  for (auto& c : contexts_) c->stop();
  blocking_.stop();
  std::unique_lock lock(left_m_);
  return left_cv_.wait_for(lock, limit, [&] { return running_ == 0; });
}

Runtime::Executor Runtime::task_executor() {
  if (t_own_context) return t_own_context->get_executor();
  if (t_outside_count == 0) t_outside_context = next_context_.fetch_add(1) % contexts_.size();
  t_outside_count = (t_outside_count + 1) % kSpawnRun;
  return contexts_[t_outside_context]->get_executor();
}

std::size_t Runtime::builds() { return g_builds.load(); }

Runtime& runtime_handle() {
  // Function-local statics are built once; concurrent first callers wait.
  static Runtime* runtime = [] {
    try {
      auto* built = new Runtime();
      g_runtime = built;
      return built;
    } catch (const std::exception& e) {
      fatal(std::string("impossible de construire le moteur de tâches : ") + e.what());
    }
  }();
  return *runtime;
}

bool stop_runtime(std::chrono::milliseconds limit) {
  Runtime* rt = g_runtime.load();
  return rt ? rt->stop(limit) : true;
}

bool runtime_stopped() { return g_stopped.load(); }

std::uint64_t next_task_id() { return g_next_task_id.fetch_add(1); }

namespace {

// Waiters of CancelToken and WakeSignal, each completed once, either by a
// release or by its own task's cancellation.
struct WaiterList {
  using Handler = asio::any_completion_handler<void(boost::system::error_code)>;

  std::mutex mutex;
  std::uint64_t next_id = 0;
  std::vector<std::pair<std::uint64_t, Handler>> waiters;

  void release_all() {
    std::vector<std::pair<std::uint64_t, Handler>> ready;
    {
      std::lock_guard lock(mutex);
      ready.swap(waiters);
    }
    for (auto& [id, h] : ready) detail::complete_later(std::move(h), boost::system::error_code{});
  }

  // Adds a waiter; wires its task's cancellation slot (if any) to remove it.
  void add(const std::shared_ptr<WaiterList>& self, Handler handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    std::uint64_t id;
    {
      std::lock_guard lock(mutex);
      id = ++next_id;
      waiters.emplace_back(id, std::move(handler));
    }
    if (slot.is_connected()) {
      std::weak_ptr<WaiterList> weak = self;
      slot.assign([weak, id](asio::cancellation_type) {
        auto list = weak.lock();
        if (!list) return;
        std::optional<Handler> h;
        {
          std::lock_guard lock(list->mutex);
          auto it = std::find_if(list->waiters.begin(), list->waiters.end(),
                                 [id](const auto& w) { return w.first == id; });
          if (it == list->waiters.end()) return;
          h.emplace(std::move(it->second));
          list->waiters.erase(it);
        }
        detail::complete_later(std::move(*h), boost::system::error_code(asio::error::operation_aborted));
      });
    }
  }
};

// An aborted wait throws operation_aborted out of the awaiting task.
asio::awaitable<void> wait_on(std::shared_ptr<WaiterList> list) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(boost::system::error_code)>(
      [list](auto handler) { list->add(list, WaiterList::Handler(std::move(handler))); },
      asio::use_awaitable);
}

}  // namespace

struct CancelToken::State {
  std::atomic<bool> fired{false};
  std::shared_ptr<WaiterList> waiters = std::make_shared<WaiterList>();
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::fire() const {
  {
    // Taking the list's mutex orders the flag against waiters being added.
    std::lock_guard lock(state_->waiters->mutex);
    state_->fired = true;
  }
  state_->waiters->release_all();
}

bool CancelToken::fired() const { return state_->fired.load(); }

asio::awaitable<void> CancelToken::wait() const {
  auto st = state_;
  return asio::async_initiate<decltype(asio::use_awaitable), void(boost::system::error_code)>(
      [st](auto handler) {
        {
          std::unique_lock lock(st->waiters->mutex);
          if (!st->fired) {
            lock.unlock();
            st->waiters->add(st->waiters, WaiterList::Handler(std::move(handler)));
            // fire() may have run between the check and the add.
            if (st->fired) st->waiters->release_all();
            return;
          }
        }
        detail::complete_later(std::move(handler), boost::system::error_code{});
      },
      asio::use_awaitable);
}

struct WakeSignal::State {
  std::shared_ptr<WaiterList> waiters = std::make_shared<WaiterList>();
};

WakeSignal::WakeSignal() : state_(std::make_shared<State>()) {}

void WakeSignal::notify_all() const { state_->waiters->release_all(); }

asio::awaitable<void> WakeSignal::wait() const { return wait_on(state_->waiters); }

}  // namespace kelv::shim
