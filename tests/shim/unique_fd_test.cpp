/*
 * A table of cases takes the descriptor owner through release, reset, moves and destruction, using
 * real pipe ends. Each case wraps one or both raw descriptors in owners local to its lambda, so
 * their destructors have run by the time the loop compares both ends with the case's two flags.
 * Whatever is still open is then closed, so one case leaks nothing into the next.
 */
#include "shim/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <utility>

namespace kelv::shim {
namespace {

// F_GETFD only reads the descriptor's flags, so asking changes nothing. The answer is about the
// number: a new descriptor that reused it would read as open too.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Each case is handed the two ends of a fresh pipe; what it leaves open
// after its owners are gone is checked, and closed here.
TEST(UniqueFd, MovesAndClosesEachDescriptorOnce) {
  struct Case {
    const char* what;
    std::function<void(int a, int b)> run;
    // State expected once `run` has returned. An end the case never wraps stays open, which is why
    // `b` is mostly true.
    bool a_open_after;
    bool b_open_after;
  };
  const Case cases[] = {
      {"closed when its owner goes away", [](int a, int) { UniqueFd f(a); }, false, true},
      {"released, it stays open",
       [](int a, int) {
         UniqueFd f(a);
         EXPECT_EQ(f.release(), a);
         EXPECT_FALSE(f.valid());
         EXPECT_EQ(f.get(), -1);
       },
       true, true},
      {"reset closes the one held at once and keeps the new one",
       [](int a, int b) {
         UniqueFd f(a);
         f.reset(b);
         EXPECT_FALSE(is_open(a));
         EXPECT_TRUE(is_open(b));
         EXPECT_EQ(f.get(), b);
       },
       false, false},
      {"reset to the one it holds keeps it open",
       [](int a, int) {
         UniqueFd f(a);
         // An owner that closed its old descriptor without comparing first would end up holding a
         // closed number here.
         f.reset(a);
         EXPECT_TRUE(is_open(a));
         EXPECT_EQ(f.get(), a);
       },
       false, true},
      {"reset without one closes it",
       [](int a, int) {
         UniqueFd f(a);
         f.reset();
         EXPECT_FALSE(is_open(a));
         EXPECT_FALSE(f.valid());
       },
       false, true},
      {"moved, the new owner holds it and the old one closes nothing",
       [](int a, int) {
         UniqueFd f(a);
         UniqueFd g(std::move(f));
         EXPECT_EQ(f.get(), -1);  // NOLINT(bugprone-use-after-move): a moved-from descriptor holds none
         EXPECT_EQ(g.get(), a);
         { UniqueFd emptied(std::move(f)); }  // NOLINT(bugprone-use-after-move)
         EXPECT_TRUE(is_open(a));
       },
       false, true},
      {"assigned over, the target's own one is closed",
       [](int a, int b) {
         UniqueFd f(a), g(b);
         g = std::move(f);
         // Checked while `g` is still alive, so only the assignment itself can have closed `b`.
         EXPECT_FALSE(is_open(b));
         EXPECT_TRUE(is_open(a));
         EXPECT_EQ(g.get(), a);
       },
       false, false},
      {"assigned to itself, it stays open",
       [](int a, int) {
         UniqueFd f(a);
         UniqueFd& same = f;
         f = std::move(same);
         EXPECT_TRUE(is_open(a));
         EXPECT_EQ(f.get(), a);
       },
       false, true},
      {"an empty one closes nothing",
       [](int a, int b) {
         UniqueFd f;
         EXPECT_FALSE(f.valid());
         f.reset();
         UniqueFd g(std::move(f));
         EXPECT_EQ(g.get(), -1);
         EXPECT_TRUE(is_open(a));
         EXPECT_TRUE(is_open(b));
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    // Stops the test on failure, since `ends` would hold no descriptors to hand on.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    c.run(ends[0], ends[1]);
    EXPECT_EQ(is_open(ends[0]), c.a_open_after);
    EXPECT_EQ(is_open(ends[1]), c.b_open_after);
    for (int fd : ends)
      if (is_open(fd)) ::close(fd);
  }
}

}  // namespace
}  // namespace kelv::shim
