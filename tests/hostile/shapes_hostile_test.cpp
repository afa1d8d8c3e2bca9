// Seeded hostile pages (page_shapes.h) through the reader's render path, as
// its render thread lays a message out and paints its first window: each
// ends within a second of the thread's processor time, or is given up and
// stops, with the process under its memory ceiling. 200 shapes by default;
// KELV_HOSTILE_SHAPES sets how many (`make hostile` runs 5,000) and
// KELV_HOSTILE_SEED the first seed, to replay one. The seeds that were
// found past the budgets and mended run again below, one for each shape of
// page and each cause; the fixed pages of mailview_hostile_test.cpp are
// mended seeds written out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "mailview/render/pipeline.h"
#include "page_shapes.h"
#include "support/cpu_time.h"
#include "support/peak_memory.h"

namespace kelv::mailview::render {
namespace {

constexpr std::size_t kCeilingMib = 400;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// As the hostile pages: a second of processor time.
constexpr std::chrono::milliseconds kEndWithin{1000};

std::uint64_t from_environment(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : otherwise;
}

// Renders the shape of `seed` and checks it against the budgets; `before`
// says what it took when it was found, for the figures.
void expect_within_budgets(std::uint64_t seed, const char* before = nullptr) {
  test::PageShape shape = test::page_shape(seed);
  SCOPED_TRACE(shape.what);
  test::PeakMemory peak;
  const test::CpuStopwatch cpu;
  bool given_up = false;
  try {
    auto mail = render_mail_document(shape.html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                     std::nullopt, 800, 1);
    (void)paint_mail_window(*mail, 0, 1500);
  } catch (const RenderBudgetExceeded&) {
    given_up = true;
  }
  const long long ms = cpu.ms();
  shape.html = std::string();
  const std::size_t mib = peak.mib();
  if (std::getenv("KELV_HOSTILE_FIGURES") != nullptr) {
    std::fprintf(stderr, "%s: %lld ms, %zu MiB%s%s%s\n", shape.what.c_str(), ms, mib, given_up ? ", given up" : "",
                 before ? "; was " : "", before ? before : "");
  }
  // The sanitizers slow the parse and the engine by different factors, so
  // their build checks that every shape ends cleanly, not its time.
  if (!kSanitized) {
    EXPECT_LE(ms, kEndWithin.count()) << "ms of processor time";
  }
  if (test::kMemoryFiguresMeaningful) {
    EXPECT_LE(mib, kCeilingMib);
  }
}

TEST(HostileShapes, SeededPagesEndWithinTheBudgets) {
  const std::uint64_t first = from_environment("KELV_HOSTILE_SEED", 1);
  const std::uint64_t shapes = from_environment("KELV_HOSTILE_SHAPES", 200);
  for (std::uint64_t seed = first; seed < first + shapes; ++seed) expect_within_budgets(seed);
}

// The seeds among 1 to 5,000 that were past the budgets, the worst of each
// shape of page and cause, with what they took then. Past a million nodes
// the fast parse left the page to the library, which parsed all twelve
// megabytes before its tree was cut; the engine's boxes were counted one
// an element, where an element costs it as much as three to five words
// and each of its attributes one more; the layout had a whole budget
// after a preparation of hundreds of
// milliseconds, and the engine's parse and styling of elements without
// text never looked at its deadline.
struct FoundSeed {
  std::uint64_t seed;
  const char* before;
};

constexpr FoundSeed kFoundSeeds[] = {
    {761, "<b>g</b><i>i</i> x 938,401: 2,163 ms, 616 MiB"},
    {4973, "<p>mot</p> x 925,714: 1,548 ms, 413 MiB"},
    {4322, "<span>mot</span> x 858,168: 1,883 ms, 503 MiB"},
    {15, "<span>mot</span> x 81,954: 1,065 ms, 262 MiB"},
    {4553, "<div></div> x 261,152: 2,120 ms, 574 MiB"},
    {4411, "images with a size x 291,322: 3,076 ms, 835 MiB"},
    {4277, "images with a size x 99,072: 1,097 ms, 310 MiB"},
    {2600, "data: images x 279,223: 1,392 ms, 697 MiB"},
    {1271, "cid: images x 285,669: 1,097 ms, 679 MiB"},
    {2596, "lines of a word x 983,093: 1,816 ms, 481 MiB"},
    {4977, "line breaks x 919,133: 1,122 ms, 231 MiB"},
    {2621, "lines of a word x 100,238: 1,001 ms, 301 MiB"},
    {341, "links x 97,651: 1,046 ms, 386 MiB"},
    {4544, "links x 58,573: 1,007 ms, 271 MiB"},
    {349, "table cells x 788,237: 2,151 ms, 439 MiB"},
    {1623, "table cells x 975,142: 1,541 ms, 501 MiB"},
    {1039, "table cells x 83,730: 1,297 ms, 423 MiB"},
    {4744, "rows of a cell spanning 65534 x 149,801: 1,184 ms, 465 MiB"},
    {1435, "rows of a cell spanning 1000 x 135,718: 1,078 ms, 425 MiB"},
    {2481, "rows of a cell spanning 2 by 3 x 97,161: 1,141 ms, 341 MiB"},
};

TEST(HostileShapes, SeedsFoundPastTheBudgetsHoldThem) {
  for (const FoundSeed& s : kFoundSeeds) expect_within_budgets(s.seed, s.before);
}

}  // namespace
}  // namespace kelv::mailview::render
