#include "shim/stack_thread.h"

#include <pthread.h>

#include <memory>

#include "shim/thread_name.h"

namespace kelv::shim {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  set_current_thread_name(std::move(start->name));
  start->body();
  return nullptr;
}

}  // namespace

bool spawn_detached_thread(std::string name, std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* start = new Start{std::move(name), std::move(body)};
  pthread_t t;
  const int rc = pthread_create(&t, &attr, &thread_main, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return false;
  }
  return true;
}

}  // namespace kelv::shim
