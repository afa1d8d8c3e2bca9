// SVG pictures built to exhaust the rasteriser: as many shapes as fit in
// its byte limit, nesting, references that multiply (each <use> of the
// level above), a huge blur and a document that asks for a huge bitmap.
// Each ends (drawn or refused) with the process under its memory ceiling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

}  // namespace
}  // namespace kelv::core::raster
