// The memory that the IMAP answers being read hold once parsed, counted for
// all of the process's sessions together. Bytes received are no measure of
// it: a FETCH item of sixty bytes on the wire is a kilobyte parsed, so a
// server answering two million of them fills gigabytes well under any cap
// on bytes. Every item a FETCH gathers takes its share from one budget
// before it is kept; an item that would pass it ends the command with an
// error the caller sees, and the command's share is given back when it
// ends, or item by item as a caller that reads each one lets it go.
//
// A literal weighs on the same budget from the moment it is announced: its
// announced size is taken before the framer buffers a byte of it, stays
// taken while the response is handed out and parsed (the parsed copy taking
// its own share beside it), and passes to the command with the item it
// became. A server announcing more than the budget has left is refused at
// the announcement.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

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
  // Inline: the framer, built alone for fuzzing, calls it.
  bool take(std::uint64_t n) {
    std::uint64_t now = held_.load(std::memory_order_relaxed);
    do {
      if (n > limit_ || now > limit_ - n) return false;
    } while (!held_.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
    return true;
  }
  void give_back(std::uint64_t n) { held_.fetch_sub(n, std::memory_order_relaxed); }

 private:
  std::uint64_t limit_;
  std::atomic<std::uint64_t> held_{0};
};

// A share of a budget, given back when it goes: a command's items, or the
// copies of a literal while the client holds them. A share may pass from
// one holder to another (the framer's buffer becomes the response handed
// out, a parsed item becomes a command's) without leaving the budget, so
// that what is held is never counted twice nor, in between, not at all.
// A share of no budget takes whatever it is asked (framing on its own, in
// tests and fuzzing).
class ResponseCharge {
 public:
  ResponseCharge() = default;
  explicit ResponseCharge(ResponseBudget& budget) : budget_(&budget) {}
  explicit ResponseCharge(ResponseBudget* budget) : budget_(budget) {}
  ~ResponseCharge() { release(); }
  ResponseCharge(const ResponseCharge&) = delete;
  ResponseCharge& operator=(const ResponseCharge&) = delete;
  ResponseCharge(ResponseCharge&& o) noexcept : budget_(o.budget_), taken_(std::exchange(o.taken_, 0)) {}
  ResponseCharge& operator=(ResponseCharge&& o) noexcept {
    if (this != &o) {
      release();
      budget_ = o.budget_;
      taken_ = std::exchange(o.taken_, 0);
    }
    return *this;
  }

  bool add(std::uint64_t n) {
    if (budget_ && !budget_->take(n)) return false;
    taken_ += n;
    return true;
  }
  // Gives back part of the share before it goes (at most what it holds).
  void give_back(std::uint64_t n) {
    n = n < taken_ ? n : taken_;
    if (budget_) budget_->give_back(n);
    taken_ -= n;
  }
  void release() { give_back(taken_); }
  // Takes over up to `n` of `from`'s share (of the same budget); what it
  // took over.
  std::uint64_t adopt(ResponseCharge& from, std::uint64_t n) {
    n = n < from.taken_ ? n : from.taken_;
    from.taken_ -= n;
    taken_ += n;
    return n;
  }
  std::uint64_t taken() const { return taken_; }

 private:
  ResponseBudget* budget_ = nullptr;
  std::uint64_t taken_ = 0;
};

}  // namespace kelv::core::mail::imap
