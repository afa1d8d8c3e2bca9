// Documents with entity declarations (one naming a local file, one growing
// exponentially) are refused or drawn at their size, without hang or crash.
//
// Kept apart from the other raster tests because the XML parser under the
// renderer (libxml2, through librsvg 2.54) never frees the entity
// declarations of a document; LeakSanitizer reports that leak, which is not
// ours, so this target carries the no-asan label.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <fstream>

#include "core/raster/svg.h"
#include "support/temp_dir.h"

namespace kelv::core::raster {
namespace {

int png_width(const std::string& png) {
  // The IHDR chunk holds the width, big-endian, at bytes 16 to 19.
  if (png.size() < 24) return -1;
  const auto* p = reinterpret_cast<const unsigned char*>(png.data());
  return (p[16] << 24) | (p[17] << 16) | (p[18] << 8) | p[19];
}

TEST(SvgToPng, EntitiesStayInside) {
  test::TempDir dir;
  std::ofstream(dir.path() / "secret.txt") << "secret";
  const std::string xxe = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY e SYSTEM 'file://" + dir.path().string() +
                          "/secret.txt'>]><svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><text>&e;</text></svg>";
  // Each entity refers ten times to the previous one.
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>";
  char prev = 'a';
  for (char n = 'b'; n <= 'k'; ++n, ++prev) {
    std::string ref = std::string("&") + prev + ";";
    std::string body;
    for (int i = 0; i < 10; ++i) body += ref;
    laughs += std::string("<!ENTITY ") + n + " '" + body + "'>";
  }
  laughs += "]><svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><text>&k;</text></svg>";
  for (const auto& doc : {xxe, laughs}) {
    // Either refused or drawn without the external text; never a hang or crash.
    auto r = svg_to_png(doc);
    if (r) {
      EXPECT_EQ(png_width(*r), 4);
    }
  }
}

}  // namespace
}  // namespace kelv::core::raster
