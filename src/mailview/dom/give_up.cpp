/*
 * Counts each thread's steps and runs that thread's check, if set, once they fill a stride.
 */
#include "mailview/dom/give_up.h"

namespace kelv::mailview::dom {
namespace {

thread_local GiveUpCheck thread_check = nullptr;
thread_local std::size_t thread_polls = 0;

}  // namespace

void poll_give_up(std::size_t steps) {
  thread_polls += steps;
  if (thread_polls < kGiveUpPollStride) return;
  // Reset first, since the check may throw.
  thread_polls = 0;
  if (thread_check) thread_check();
}

ScopedGiveUpCheck::ScopedGiveUpCheck(GiveUpCheck check) : previous_(thread_check) { thread_check = check; }

// Nested scopes must end innermost first, on their own thread.
ScopedGiveUpCheck::~ScopedGiveUpCheck() { thread_check = previous_; }

}  // namespace kelv::mailview::dom
