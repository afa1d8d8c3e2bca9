/*
 * Starts threads through pthreads and tracks them in one record shared under a mutex. A starter
 * lists the handle as running; the thread itself moves it to finished once its body has returned;
 * a later start or wait joins it. Waiting first runs the registered stop callbacks, then sleeps
 * until the running list is empty or the limit passes.
 */
#include "shim/stack_thread.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "shim/thread_name.h"

namespace kelv::shim {
namespace {

struct Threads {
  std::mutex m;
  std::condition_variable ended;
  std::vector<pthread_t> running;
  // Bodies returned; the thread may still be running its thread-local
  // destructors, which a join waits for.
  std::vector<pthread_t> finished;
  std::vector<std::function<void()>> stops;
};

// Never destroyed: the exit handler below and threads still ending use it
// after other statics are gone.
Threads& threads() {
  static auto* t = new Threads;
  return *t;
}

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  {
    // The inner block destroys the body and whatever it captured before the thread is listed as
    // finished.
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    set_current_thread_name(std::move(start->name));
    start->body();
  }
  auto& t = threads();
  {
    std::lock_guard lock(t.m);
    const pthread_t self = pthread_self();
    auto it = std::find_if(t.running.begin(), t.running.end(), [&](pthread_t p) { return pthread_equal(p, self); });
    if (it != t.running.end()) t.running.erase(it);
    t.finished.push_back(self);
  }
  t.ended.notify_all();
  return nullptr;
}

// Swapping the list out gives each handle to one caller, so none is joined twice. The joins run
// without the mutex, which other threads need to start or end.
void join_finished() {
  std::vector<pthread_t> done;
  {
    auto& t = threads();
    std::lock_guard lock(t.m);
    done.swap(t.finished);
  }
  for (pthread_t p : done) pthread_join(p, nullptr);
}

void join_at_exit() { (void)join_worker_threads(std::chrono::seconds(2)); }

}  // namespace

bool spawn_worker_thread(std::string name, std::size_t stack_bytes, std::function<void()> body) {
  static const bool at_exit = [] { return std::atexit(join_at_exit) == 0; }();
  (void)at_exit;
  join_finished();
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  auto* start = new Start{std::move(name), std::move(body)};
  auto& t = threads();
  // Held across the start so the new thread cannot mark itself ended before
  // it is listed as running.
  std::unique_lock lock(t.m);
  pthread_t p;
  const int rc = pthread_create(&p, &attr, &thread_main, start);
  pthread_attr_destroy(&attr);
  // No thread was created, so `start` still belongs to this function.
  if (rc != 0) {
    delete start;
    return false;
  }
  t.running.push_back(p);
  return true;
}

bool join_worker_threads(std::chrono::milliseconds limit) {
  auto& t = threads();
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(t.m);
    stops = t.stops;
  }
  // Run on a copy with the mutex free, so a callback may call the functions here without deadlock.
  for (const auto& stop : stops) stop();
  bool none_left = false;
  {
    std::unique_lock lock(t.m);
    none_left = t.ended.wait_for(lock, limit, [&] { return t.running.empty(); });
  }
  // After a timeout, threads that did end are still joined; the others stay listed as running.
  join_finished();
  return none_left;
}

void on_join_worker_threads(std::function<void()> stop) {
  auto& t = threads();
  std::lock_guard lock(t.m);
  t.stops.push_back(std::move(stop));
}

std::size_t worker_threads_running() {
  auto& t = threads();
  std::lock_guard lock(t.m);
  return t.running.size();
}

}  // namespace kelv::shim
