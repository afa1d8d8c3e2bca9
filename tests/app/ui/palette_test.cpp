// Colour notations, the palette table and the Palette global following the
// window's theme.
#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/ui/color_notation.h"
#include "app/ui/globals.h"
#include "app/ui/palette.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::ui {
namespace {

using kelv::test::ui::QmlEngineFixture;

// Each row pairs a text with the one parser it is meant for, so the same text can be valid in one
// notation and refused in another: "#801668c9" is refused by parse_0xaarrggbb, which wants the 0x
// prefix.
TEST(Palette, EachNotationHasItsParser) {
  struct Case {
    // An expected nullopt means the parser must refuse the text; comparing the optionals covers
    // refusals and colours in one check.
    std::optional<QColor> (*parse)(std::string_view);
    std::string_view text;
    std::optional<QColor> expected;
  };
  // QColor takes alpha last, whatever the notation. "#e8e2d312" read as rrggbbaa has alpha 0x12
  // from its last pair, while "#80ffffff" read as aarrggbb has alpha 0x80 from its first.
  // parse_palette_value reads eight digits with alpha last, and six digits as opaque.
  const Case cases[] = {
      {parse_rrggbb, "#1668c9", QColor(0x16, 0x68, 0xc9, 0xff)},
      {parse_rrggbb, "#1668C9", QColor(0x16, 0x68, 0xc9, 0xff)},
      {parse_rrggbb, "1668c9", std::nullopt},
      {parse_rrggbb, "#1668c", std::nullopt},
      {parse_rrggbb, "#1668cg", std::nullopt},
      {parse_rrggbbaa, "#e8e2d312", QColor(0xe8, 0xe2, 0xd3, 0x12)},
      {parse_rrggbbaa, "#e8e2d3", std::nullopt},
      {parse_aarrggbb, "#80ffffff", QColor(0xff, 0xff, 0xff, 0x80)},
      {parse_aarrggbb, "#26000000", QColor(0, 0, 0, 0x26)},
      {parse_0xaarrggbb, "0xFF1668C9", QColor(0x16, 0x68, 0xc9, 0xff)},
      {parse_0xaarrggbb, "0x801668c9", QColor(0x16, 0x68, 0xc9, 0x80)},
      {parse_0xaarrggbb, "#801668c9", std::nullopt},
      {parse_palette_value, "#ffffff14", QColor(0xff, 0xff, 0xff, 0x14)},
      {parse_palette_value, "#ffffff", QColor(0xff, 0xff, 0xff, 0xff)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.expected) << c.text;

  // The percent sign is optional and the result is a fraction: "12.5%" gives 0.125. Values outside
  // 0 to 100 are refused, as is a sign with no number before it.
  EXPECT_EQ(parse_percent_opacity("40%"), 0.4);
  EXPECT_EQ(parse_percent_opacity("100"), 1.0);
  EXPECT_EQ(parse_percent_opacity("12.5%"), 0.125);
  EXPECT_FALSE(parse_percent_opacity("101%").has_value());
  EXPECT_FALSE(parse_percent_opacity("-1").has_value());
  EXPECT_FALSE(parse_percent_opacity("%").has_value());
  // The byte is decimal and the whole text must be a number: "1a" is refused, not read as 1.
  EXPECT_EQ(parse_alpha_byte("255"), 255);
  EXPECT_EQ(parse_alpha_byte("0"), 0);
  EXPECT_FALSE(parse_alpha_byte("256").has_value());
  EXPECT_FALSE(parse_alpha_byte("1a").has_value());

  // parse_hex_color reports bad input by returning the caller's fallback, so the fallback here
  // differs from both valid colours. Several bad rows are seven characters long like a valid
  // colour, such as "#+abcde" and "##12345": a length check alone would let them through, and a
  // number parser that takes a sign could read the first.
  const QColor fallback(1, 2, 3);
  const std::pair<const char*, QColor> labels[] = {
      {"#ABCDEF", QColor(0xab, 0xcd, 0xef)},
      {"#2563eb", QColor(0x25, 0x63, 0xeb)},
      {"##12345", fallback},
      {"#+abcde", fallback},
      {"+abcdef", fallback},
      {"#####1f", fallback},
      {"1234567", fallback},
      {"#abcdef12", fallback},
      {" #abcdef", fallback},
      {"abcdef", fallback},
      {"#######", fallback},
      {"######+", fallback},
      {"#++1234", fallback},
      {"#-12345", fallback},
      {"#abcdeg", fallback},
      {"", fallback},
  };
  for (const auto& [text, expected] : labels) EXPECT_EQ(parse_hex_color(text, fallback), expected) << text;
}

TEST(Palette, TableParsesOrNamesTheBadLine) {
  QString error;
  // The heading row and the # line yield no role, so three lines give one entry.
  auto roles = parse_palette_table("role\tlight\tdark\n# c\naccent\t#1668c9\t#4a90e2\n", &error);
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].dark, QColor(0x4a, 0x90, 0xe2));
  // A row needs exactly three tab-separated fields. Lines are counted from 1 in the error.
  EXPECT_TRUE(parse_palette_table("accent\t#1668c9\n", &error).empty());
  EXPECT_TRUE(error.contains(QStringLiteral("line 1")));
  EXPECT_TRUE(parse_palette_table("accent\t#1668c9\t#4a90e2\textra\n", &error).empty());
  EXPECT_TRUE(parse_palette_table("accent\t#c9\t#4a90e2\n", &error).empty());
  // A role given twice: the second line is named.
  EXPECT_TRUE(parse_palette_table("accent\t#1668c9\t#4a90e2\nsurface\t#ffffff\t#131c2e\naccent\t#ff0000\t#ff0000\n", &error)
                  .empty());
  // The two valid rows before the repeat are not returned either: one bad line empties the whole
  // result.
  EXPECT_TRUE(error.contains(QStringLiteral("line 3"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("accent"))) << error.toStdString();
}

TEST(Palette, BuiltInTableKeepsTheUnreversedColours) {
  const auto& roles = palette_roles();
  // ADD_FAILURE does not leave the lambda, so a missing role is recorded by name and a default
  // PaletteRole lets the remaining checks run.
  auto find = [&](const char* name) {
    for (const PaletteRole& r : roles) {
      if (r.role == QLatin1String(name)) return r;
    }
    ADD_FAILURE() << name;
    return PaletteRole{};
  };
  EXPECT_EQ(find("accent").light, QColor(0x16, 0x68, 0xc9));
  EXPECT_EQ(find("text_primary").light, QColor(0x0a, 0x1f, 0x3d));
  EXPECT_EQ(find("surface").dark, QColor(0x13, 0x1c, 0x2e));
  EXPECT_EQ(find("border_subtle").dark, QColor(0x21, 0x2c, 0x41));
  EXPECT_EQ(find("danger").light, QColor(0xbe, 0x12, 0x3c));
  EXPECT_EQ(find("navigation_hover").light.alpha(), 0x12);  // alpha kept, not made opaque
  // Compared with each other, not with a fixed value: the two roles may change, but only together.
  EXPECT_EQ(find("text_faint").dark, find("text_muted").dark);
}

TEST(Palette, BindingsFollowTheTheme) {
  QmlEngineFixture window;
  QObject* view = window.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.Globals as K\n"
      "Item { property color accent: K.Palette.colors.accent; property color fixed: K.Palette.colors.accent_fixed }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("accent").value<QColor>(), QColor(0x16, 0x68, 0xc9));
  Palette& palette = Palette::of(window.engine());
  // The spy has to exist before the first switch, or that signal would go uncounted.
  QSignalSpy spy(&palette, &Palette::colorsChanged);
  window.globals().theme().set_dark(true);
  EXPECT_EQ(view->property("accent").value<QColor>(), QColor(0x4a, 0x90, 0xe2));
  // accent_fixed keeps the light accent in the dark theme, while accent has moved to its dark
  // value.
  EXPECT_EQ(view->property("fixed").value<QColor>(), QColor(0x16, 0x68, 0xc9));
  // Setting the theme it already has must not signal again, so the count stays 1 over both calls.
  window.globals().theme().set_dark(true);
  EXPECT_EQ(spy.count(), 1);
}


TEST(Palette, ToneColoursPerTheme) {
  kelv::test::ui::ensure_application();
  // The palette is given this theme, so the theme is declared first and destroyed last.
  Theme theme(nullptr);
  Palette palette(theme, nullptr);
  const QColor transparent(0, 0, 0, 0);
  struct Case {
    QColor got;
    QColor expected;
  };
  // The second argument selects the dark colours, so the theme itself is never switched. Badge
  // tones outside the known ones fall back to tone 0: background 4 in dark equals background 0 in
  // dark. Status backgrounds for -1 and 6 are transparent instead, while their foregrounds stay
  // opaque colours.
  const Case cases[] = {
      {palette.badge_accent_color(0, false), QColor(0x04, 0x78, 0x57)},
      {palette.badge_background_color(0, true), QColor(0x06, 0x4e, 0x3b, 64)},
      {palette.badge_background_color(3, true), QColor(0x2b, 0xb3, 0xe8, 31)},
      {palette.badge_text_color(2, false), QColor(0x9f, 0x12, 0x39)},
      {palette.badge_text_color(7, false), QColor(0x06, 0x5f, 0x46)},
      {palette.badge_background_color(4, true), QColor(0x06, 0x4e, 0x3b, 64)},
      {palette.badge_accent_color(-1, false), QColor(0x04, 0x78, 0x57)},
      {palette.badge_accent_color(9, true), QColor(0x6e, 0xe7, 0xb7)},
      {palette.status_tone_background(5, false), QColor(0xf1, 0xee, 0xe7)},
      {palette.status_tone_background(1, true), QColor(0x7f, 0x1d, 0x1d, 102)},
      {palette.status_tone_background(3, false), transparent},
      {palette.status_tone_background(4, true), transparent},
      {palette.status_tone_background(-1, false), transparent},
      {palette.status_tone_background(6, true), transparent},
      {palette.status_tone_foreground(3, false), QColor(0x46, 0x53, 0x6a)},
      {palette.status_tone_foreground(-1, true), QColor(0xb7, 0xbe, 0xcd)},
      {palette.status_tone_foreground(6, false), QColor(0x61, 0x69, 0x7a)},
      {palette.status_tone_foreground(5, true), QColor(0xb7, 0xbe, 0xcd)},
      {palette.status_tone_foreground(1.0000001, false), QColor(0x99, 0x1b, 0x1b)},
      {palette.status_text_color(2, false), QColor(0x78, 0x35, 0x0f)},
      {palette.status_text_color(-1, true), QColor(0xfd, 0xe6, 0x8a)},
      {palette.status_text_color(1, true), QColor(0xb9, 0xd2, 0xf2)},
  };
  // HexArgb puts alpha in the failure message, as in #40064e3b for alpha 64; the default name
  // would drop it.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.expected.name(QColor::HexArgb).toStdString();
}

TEST(Palette, AlphaByteNotation) {
  // The number after the word alpha is decimal, so 64 here is 0x40.
  EXPECT_EQ(parse_palette_value("#064e3b alpha 64"), QColor(0x06, 0x4e, 0x3b, 64));
  EXPECT_EQ(parse_palette_value("transparent"), QColor(0, 0, 0, 0));
  // Refused in turn: a value above 255, a missing number, and an alpha given twice, once in the
  // eight digits and once after the word.
  EXPECT_FALSE(parse_palette_value("#064e3b alpha 256").has_value());
  EXPECT_FALSE(parse_palette_value("#064e3b alpha").has_value());
  EXPECT_FALSE(parse_palette_value("#064e3bff alpha 3").has_value());
}

}  // namespace
}  // namespace kelv::app::ui
