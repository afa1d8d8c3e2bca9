#include "core/mail/imap/protocol/response_budget.h"

namespace kelv::core::mail::imap {

ResponseBudget& ResponseBudget::process() {
  static ResponseBudget budget(kProcessBytes);
  return budget;
}

bool ResponseBudget::take(std::uint64_t n) {
  std::uint64_t now = held_.load(std::memory_order_relaxed);
  do {
    if (n > limit_ || now > limit_ - n) return false;
  } while (!held_.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
  return true;
}

}  // namespace kelv::core::mail::imap
