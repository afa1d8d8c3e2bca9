#include "core/mail/imap/ordered_workers.h"

namespace kelv::core::mail::imap {

// Eight are enough to keep a download ahead of the wire while signed mail
// waits on gpg; more only add threads, each with its own malloc arena.
std::size_t bulk_worker_count() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

namespace {

// Started on first use and never stopped: its threads wait idle between
// downloads, and leaving them at exit costs nothing, where joining them from
// a static destructor could wait on a job that outlives main.
class BulkPool {
 public:
  explicit BulkPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) std::thread([this] { run(); }).detach();
  }

  void post(std::move_only_function<void()> job) {
    {
      std::lock_guard lock(m_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::move_only_function<void()> job;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> jobs_;
};

}  // namespace

void bulk_pool_post(std::move_only_function<void()> job) {
  static auto* pool = new BulkPool(bulk_worker_count());
  pool->post(std::move(job));
}

}  // namespace kelv::core::mail::imap
