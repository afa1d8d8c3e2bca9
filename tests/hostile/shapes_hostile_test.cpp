// Seeded hostile pages (page_shapes.h) through the reader's render path, as
// its render thread lays a message out and paints its first window: each
// ends within a second of the thread's processor time, or is given up and
// stops, with the process under its memory ceiling. 200 shapes by default;
// KELV_HOSTILE_SHAPES sets how many (`make hostile` runs 5,000) and
// KELV_HOSTILE_SEED the first seed, to replay one. A seed that failed and
// was mended is kept among the fixed pages of mailview_hostile_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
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
// As the hostile pages: a second of processor time, and a half more than
// the longer layout budget of the builds with the sanitizers.
constexpr std::chrono::milliseconds kEndWithin =
    kLayoutBudget > std::chrono::milliseconds(1000) ? kLayoutBudget * 3 / 2 : std::chrono::milliseconds(1000);

std::uint64_t from_environment(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : otherwise;
}

TEST(HostileShapes, SeededPagesEndWithinTheBudgets) {
  const std::uint64_t first = from_environment("KELV_HOSTILE_SEED", 1);
  const std::uint64_t shapes = from_environment("KELV_HOSTILE_SHAPES", 200);
  const bool figures = std::getenv("KELV_HOSTILE_FIGURES") != nullptr;
  for (std::uint64_t seed = first; seed < first + shapes; ++seed) {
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
    if (figures) std::fprintf(stderr, "%s: %lld ms, %zu MiB%s\n", shape.what.c_str(), ms, mib, given_up ? ", given up" : "");
    EXPECT_LE(ms, kEndWithin.count()) << "ms of processor time";
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(mib, kCeilingMib);
    }
  }
}

}  // namespace
}  // namespace kelv::mailview::render
