// Long passes over a page ask now and then whether their work is still
// wanted. The reader's render thread sets a check for the batch it runs (it
// throws once the batch was given up); a thread without one is never
// stopped. The passes poll at each node or token of their loops, and the
// check runs every 4096 polls: a page given up stops within a few thousand
// nodes of any pass, whatever the pass does with each.
#pragma once

#include <cstddef>

namespace kelv::mailview::dom {

// Ends the calling thread's work by throwing; returns when it is wanted.
using GiveUpCheck = void (*)();

inline constexpr unsigned kGiveUpPollStride = 4096;

// One step of a pass, about the work of visiting one node (a step that
// costs as much as many, such as a search through a long list, counts as
// that many): every kGiveUpPollStride steps of the calling thread, its
// check runs (and may throw).
void poll_give_up(std::size_t steps = 1);

// Sets the calling thread's check for its lifetime, the previous one back
// after.
class ScopedGiveUpCheck {
 public:
  explicit ScopedGiveUpCheck(GiveUpCheck check);
  ~ScopedGiveUpCheck();
  ScopedGiveUpCheck(const ScopedGiveUpCheck&) = delete;
  ScopedGiveUpCheck& operator=(const ScopedGiveUpCheck&) = delete;

 private:
  GiveUpCheck previous_;
};

}  // namespace kelv::mailview::dom
