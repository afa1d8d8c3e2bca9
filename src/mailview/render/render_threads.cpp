#include "mailview/render/render_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "shim/stack_thread.h"

namespace kelv::mailview::render {
namespace {

// Threads kept waiting once their message is gone: the reader shows one
// message at a time, and a conversation's cards come and go together.
constexpr std::size_t kKeptWaiting = 2;

struct Pool {
  std::mutex m;
  std::condition_variable work;
  // Bodies handed to waiting threads and not yet taken.
  std::deque<std::function<void()>> handed;
  std::size_t alive = 0;
  std::size_t waiting = 0;
  int refusals = 0;
  // The process is joining its worker threads: nothing waits any more.
  bool stopping = false;
};

// Never destroyed: threads still ending at exit use it.
Pool& pool() {
  static auto* p = [] {
    auto* made = new Pool;
    shim::on_join_worker_threads([made] {
      {
        std::lock_guard lock(made->m);
        made->stopping = true;
      }
      made->work.notify_all();
    });
    return made;
  }();
  return *p;
}

void serve(std::function<void()> body) {
  Pool& p = pool();
  for (;;) {
    body();
    // What the body holds (its message's poster) goes before the wait.
    body = nullptr;
    std::unique_lock lock(p.m);
    if (!p.stopping && p.waiting < kKeptWaiting) {
      ++p.waiting;
      p.work.wait(lock, [&] { return !p.handed.empty() || p.stopping; });
      --p.waiting;
    }
    if (p.handed.empty()) {
      --p.alive;
      return;
    }
    body = std::move(p.handed.front());
    p.handed.pop_front();
  }
}

}  // namespace

bool run_on_render_thread(std::function<void()> body) {
  Pool& p = pool();
  {
    std::lock_guard lock(p.m);
    if (p.refusals > 0) return false;
    // A waiting thread not yet promised to an earlier body takes it.
    if (p.waiting > p.handed.size()) {
      p.handed.push_back(std::move(body));
      p.work.notify_one();
      return true;
    }
    ++p.alive;
  }
  if (shim::spawn_worker_thread("mail-view", kRenderStackBytes,
                                [body = std::move(body)]() mutable { serve(std::move(body)); })) {
    return true;
  }
  std::lock_guard lock(p.m);
  --p.alive;
  return false;
}

std::size_t render_threads_alive() {
  Pool& p = pool();
  std::lock_guard lock(p.m);
  return p.alive;
}

std::size_t render_threads_waiting() {
  Pool& p = pool();
  std::lock_guard lock(p.m);
  return p.waiting;
}

RefuseNewRenderThreads::RefuseNewRenderThreads() {
  Pool& p = pool();
  std::lock_guard lock(p.m);
  ++p.refusals;
}

RefuseNewRenderThreads::~RefuseNewRenderThreads() {
  Pool& p = pool();
  std::lock_guard lock(p.m);
  --p.refusals;
}

}  // namespace kelv::mailview::render
