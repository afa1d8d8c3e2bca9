// SVG text is drawn with the rasteriser's own font database: the generic
// families stand for the named families mail is written for, over the
// system's fonts. The test gives the process a font configuration of its own
// (DejaVu only) in which each named family takes another face than its
// generic family would, so the face a generic family is drawn with shows
// which family it stood for. This program holds this suite alone: the
// database is built once, by the first rasterisation, from the
// configuration the environment names then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/raster/svg.h"
#include "support/temp_dir.h"

namespace kelv::core::raster {
namespace {

class SvgFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const auto conf = dir_->path() / "fonts.conf";
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        << "  <cachedir>" << (dir_->path() / "cache").string() << "</cachedir>\n";
    const std::pair<const char*, const char*> faces[] = {
        // What each generic family is drawn with when nothing stands for it.
        {"serif", "DejaVu Serif"},
        {"sans-serif", "DejaVu Sans"},
        {"cursive", "DejaVu Sans"},
        {"fantasy", "DejaVu Sans"},
        {"monospace", "DejaVu Sans Mono"},
        // The named families, each on another face.
        {"Times New Roman", "DejaVu Sans Mono"},
        {"Arial", "DejaVu Serif"},
        {"Comic Sans MS", "DejaVu Serif"},
        {"Impact", "DejaVu Sans Mono"},
        {"Courier New", "DejaVu Serif"},
    };
    for (const auto& [family, face] : faces)
      out << "  <alias binding=\"same\"><family>" << family << "</family><prefer><family>" << face
          << "</family></prefer></alias>\n";
    out << "</fontconfig>\n";
    out.close();
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string text_in(const std::string& family) {
    auto png = svg_to_png(
        "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='40'><text x='2' y='30' font-size='24' "
        "font-family='" + family + "'>Kelvaran 0123 Wim</text></svg>");
    EXPECT_TRUE(png) << family << ": " << png.error().text();
    return png ? *png : std::string();
  }

  static test::TempDir* dir_;
};

test::TempDir* SvgFonts::dir_ = nullptr;

TEST_F(SvgFonts, GenericFamiliesStandForTheUsualNamedFamilies) {
  struct Case {
    const char* generic;
    const char* named;
    const char* own_face;  // the face the generic family has when nothing stands for it
  };
  const Case cases[] = {
      {"serif", "Times New Roman", "DejaVu Serif"},
      {"sans-serif", "Arial", "DejaVu Sans"},
      {"cursive", "Comic Sans MS", "DejaVu Sans"},
      {"fantasy", "Impact", "DejaVu Sans"},
      {"monospace", "Courier New", "DejaVu Sans Mono"},
  };
  for (const auto& c : cases) {
    const std::string named = text_in(c.named);
    ASSERT_NE(named, text_in(c.own_face)) << c.named << " and " << c.own_face << " must look different here";
    EXPECT_EQ(text_in(c.generic), named) << c.generic << " is drawn as " << c.named;
  }
  // Every thread that rasterises draws with the same database.
  std::string serif_elsewhere;
  std::thread([&] { serif_elsewhere = text_in("serif"); }).join();
  EXPECT_EQ(serif_elsewhere, text_in("Times New Roman"));
}

}  // namespace
}  // namespace kelv::core::raster
