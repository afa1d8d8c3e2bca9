/*
 * Holds the one process-wide budget, built on first use, thread-safely.
 */
#include "core/mail/imap/protocol/response_budget.h"

namespace kelv::core::mail::imap {

ResponseBudget& ResponseBudget::process() {
  static ResponseBudget budget(kProcessBytes);
  return budget;
}

}  // namespace kelv::core::mail::imap
