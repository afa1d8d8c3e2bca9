// Linked into every test program: when the tests are done, the render and
// viewer threads are joined and the background runtime is stopped before
// main returns, as the program does at the end of its own main. Its threads would otherwise go on with work the last test
// left running (a prefetch, a store write) while the exit handlers destroy
// the statics that work uses, and the process would crash after every test
// had passed.
#include <chrono>

#include <gtest/gtest.h>

namespace kelv::shim {
// Weak: a test program that never links the runtime has none to stop.
[[gnu::weak]] bool stop_runtime(std::chrono::milliseconds limit);
[[gnu::weak]] bool join_worker_threads(std::chrono::milliseconds limit);
}  // namespace kelv::shim

namespace {

class StopRuntimeAtEnd : public testing::Environment {
 public:
  void TearDown() override {
    // A page still being laid out when the last test ended reads the
    // engine's tables, statics the exit handlers would destroy under it.
    if (&kelv::shim::join_worker_threads != nullptr) (void)kelv::shim::join_worker_threads(std::chrono::seconds(3));
    if (&kelv::shim::stop_runtime != nullptr) (void)kelv::shim::stop_runtime(std::chrono::seconds(2));
  }
};

[[maybe_unused]] testing::Environment* const stop_at_end = testing::AddGlobalTestEnvironment(new StopRuntimeAtEnd);

}  // namespace
