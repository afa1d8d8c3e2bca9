// SVG pictures built to exhaust the rasteriser: as many shapes as fit in
// its byte limit, nesting, references that multiply (each <use> of the
// level above), a huge blur and a document that asks for a huge bitmap.
// Each ends (drawn or refused) with the process under its memory ceiling,
// and within its budget of processor time: a picture still being drawn
// then is not drawn, and its drawing stops.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>

#include "core/raster/svg.h"
#include "support/peak_memory.h"

namespace kelv::core::raster {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kCeilingMib = 400;

std::string repeated(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string svg(const std::string& body, const std::string& size = "width='2000' height='2000'") {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " + size + ">" + body +
         "</svg>";
}

// Ten levels of ten uses each of the level below: 10^10 shapes drawn.
std::string multiplying_uses() {
  std::string defs = "<defs><rect id='l0' width='10' height='10'/>";
  for (int level = 1; level <= 10; ++level) {
    defs += "<g id='l" + std::to_string(level) + "'>";
    for (int k = 0; k < 10; ++k) defs += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
    defs += "</g>";
  }
  return svg(defs + "</defs><use xlink:href='#l10'/>");
}

TEST(HostileSvg, PicturesEndUnderTheMemoryCeiling) {
  struct Case {
    const char* what;
    std::function<std::string()> text;
  };
  const Case cases[] = {
      {"as many rectangles as fit", [] { return svg(repeated("<rect x='1' y='1' width='1999' height='1999'/>", 40000)); }},
      {"10,000 nested groups", [] { return svg(repeated("<g>", 10000) + "<rect width='9' height='9'/>" + repeated("</g>", 10000)); }},
      {"uses that multiply", multiplying_uses},
      {"a blur of a million pixels",
       [] {
         return svg("<filter id='f'><feGaussianBlur stdDeviation='1000000'/></filter>"
                    "<rect width='2000' height='2000' filter='url(#f)'/>");
       }},
      {"a document of a billion pixels a side", [] { return svg("<rect width='9' height='9'/>", "width='1e9' height='1e9'"); }},
      {"a long path", [] { return svg("<path d='M0 0" + repeated(" L1999 1999 L0 1", 60000) + "'/>"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text();
    ASSERT_LE(text.size(), kSvgMaxBytes);
    test::PeakMemory peak;
    const auto t0 = Clock::now();
    auto png = svg_to_png(text);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
    std::printf("%s (%zu KB): %s in %lld ms, peak %zu MiB\n", c.what, text.size() / 1024,
                png ? "drawn" : png.error().text(1).c_str(), static_cast<long long>(took), peak.mib());
  }
}

// The processor time of this process's children, the picture programs:
// those that ended and were waited for, and those still running (kept
// between pictures).
std::chrono::milliseconds children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  long long ms = u.ru_utime.tv_sec * 1000 + u.ru_utime.tv_usec / 1000 + u.ru_stime.tv_sec * 1000 + u.ru_stime.tv_usec / 1000;
  const long tick = sysconf(_SC_CLK_TCK);
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (long pid = 0; children >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(line.substr(close + 2));
      std::string field;
      long long utime = 0, stime = 0;
      for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
      }
      ms += (utime + stime) * 1000 / tick;
    }
  }
  return std::chrono::milliseconds(ms);
}

// A picture that takes longer than its budget to draw (40,000 full-size
// rectangles: 5.5 s of drawing) is not drawn, with the text that says why,
// and its drawing stops within a tenth of a second of processor time of the
// budget; the thread that asked spends nothing while it waits. A picture
// its caller gives up stops as soon; one within its budget is drawn as
// before.
TEST(HostileSvg, APictureThatOutlastsItsBudgetIsNotDrawnAndItsDrawingStops) {
  const std::string slow = svg(repeated("<rect x='1' y='1' width='1999' height='1999'/>", 40000));
  const auto budget = std::chrono::milliseconds(300);
  const auto before = children_cpu();
  timespec t0{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  auto png = svg_to_png(slow, budget);
  timespec t1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  const auto drawing = children_cpu() - before;
  const auto waiting = std::chrono::milliseconds((t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000);
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error().detail(1), "SVG image too long to draw (over 1 s of processing)");
  EXPECT_EQ(png.error().detail(0), "image SVG trop longue \u00e0 dessiner (plus de 1 s de calcul)");
  EXPECT_EQ(png.error().detail(2), "SVG-Bild zu aufwendig zum Zeichnen (\u00fcber 1 s Rechenzeit)");
  EXPECT_LE(drawing, budget + std::chrono::milliseconds(100)) << drawing.count() << " ms of drawing";
  EXPECT_LE(waiting.count(), 100) << waiting.count() << " ms of the asking thread's processor time";
  std::printf("40,000 shapes under a budget of %lld ms: %lld ms of drawing, %lld ms of the asking thread\n",
              static_cast<long long>(budget.count()), static_cast<long long>(drawing.count()),
              static_cast<long long>(waiting.count()));

  // Given up by its caller (the page it was for was given up): the drawing
  // stops at the next look, long before its budget.
  const auto asked = std::chrono::steady_clock::now();
  const auto before_given_up = children_cpu();
  auto given_up = svg_to_png(slow, std::chrono::seconds(10),
                             [&] { return std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(100); });
  EXPECT_FALSE(given_up.has_value());
  EXPECT_LE(children_cpu() - before_given_up, std::chrono::milliseconds(300));

  auto small = svg_to_png(svg("<rect width='9' height='9'/>", "width='10' height='10'"), budget);
  ASSERT_TRUE(small.has_value()) << small.error().text(1);
  EXPECT_TRUE(small->starts_with("\x89PNG"));
}

}  // namespace
}  // namespace kelv::core::raster
