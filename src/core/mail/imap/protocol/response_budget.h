// The memory that the IMAP answers being read hold once parsed, counted for
// all of the process's sessions together. Bytes received are no measure of
// it: a FETCH item of sixty bytes on the wire is a kilobyte parsed, so a
// server answering two million of them fills gigabytes well under any cap
// on bytes. Every item a FETCH gathers takes its share from one budget
// before it is kept; an item that would pass it ends the command with an
// error the caller sees, and the command's share is given back when it
// ends, or item by item as a caller that reads each one lets it go.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelv::core::mail::imap {

class ResponseBudget {
 public:
  // What the answers in flight of all sessions may hold together.
  static constexpr std::uint64_t kProcessBytes = 160ull * 1024 * 1024;
  // The process's budget, shared by every client that is given no other.
  static ResponseBudget& process();

  explicit ResponseBudget(std::uint64_t limit) : limit_(limit) {}
  ResponseBudget(const ResponseBudget&) = delete;
  ResponseBudget& operator=(const ResponseBudget&) = delete;

  std::uint64_t limit() const { return limit_; }
  std::uint64_t held() const { return held_.load(std::memory_order_relaxed); }
  // Takes `n` bytes; false, taking nothing, when that would pass the limit.
  bool take(std::uint64_t n);
  void give_back(std::uint64_t n) { held_.fetch_sub(n, std::memory_order_relaxed); }

 private:
  std::uint64_t limit_;
  std::atomic<std::uint64_t> held_{0};
};

// One command's share of a budget, given back when it goes.
class ResponseCharge {
 public:
  explicit ResponseCharge(ResponseBudget& budget) : budget_(budget) {}
  ~ResponseCharge() { budget_.give_back(taken_); }
  ResponseCharge(const ResponseCharge&) = delete;
  ResponseCharge& operator=(const ResponseCharge&) = delete;

  bool add(std::uint64_t n) {
    if (!budget_.take(n)) return false;
    taken_ += n;
    return true;
  }
  // Gives back part of the share before the command ends (at most what
  // it holds).
  void give_back(std::uint64_t n) {
    n = n < taken_ ? n : taken_;
    budget_.give_back(n);
    taken_ -= n;
  }
  std::uint64_t taken() const { return taken_; }

 private:
  ResponseBudget& budget_;
  std::uint64_t taken_ = 0;
};

}  // namespace kelv::core::mail::imap
