/*
 * Checks that the interface language selects the text and that a guarded action runs only while
 * its generation is current. The language is shared by the whole process, so the French default is
 * checked before the first change. The generation test needs none of that state.
 */
#include <gtest/gtest.h>

#include "core/lang/ui_lang.h"
#include "shim/generation.h"

namespace kelv::core::lang {
namespace {

// A text of the core's tables, read in the interface language.
std::string_view timed_out() { return text(CoreText::Pop3_timed_out); }

TEST(UiLang, CodesAndTextChoice) {
  EXPECT_EQ(ui_lang(), 0) << "French until set";
  EXPECT_EQ(timed_out(), "délai dépassé");

  const std::tuple<std::string, std::uint8_t, std::string> cases[] = {
      {"en", 1, "timed out"}, {"de", 2, "Zeitüberschreitung"}, {"fr", 0, "délai dépassé"}};
  for (const auto& [code, lang, text] : cases) {
    ASSERT_TRUE(set_ui_lang_code(code));
    EXPECT_EQ(ui_lang(), lang);
    EXPECT_EQ(ui_lang_code(lang), code);
    EXPECT_EQ(timed_out(), text);
  }

  ASSERT_TRUE(set_ui_lang_code("de"));
  // Codes are matched with their case, so "EN" is unknown although "en" is valid.
  auto r = set_ui_lang_code("EN");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "langue inconnue : EN");
  EXPECT_EQ(ui_lang(), 2) << "an unknown code leaves the language as it was";

  set_ui_lang(7);
  EXPECT_EQ(timed_out(), "délai dépassé") << "any other value is French";
}

TEST(Generation, StaleActionsDoNothing) {
  shim::Generation gen;
  int runs = 0;
  auto first = gen.guard([&] { ++runs; });
  EXPECT_TRUE(first());
  gen.bump();
  auto second = gen.guard([&] { runs += 10; });
  EXPECT_FALSE(first()) << "made before the newer action started";
  EXPECT_TRUE(second());
  // 1 from first and 10 from second; a stale run of first would give 12.
  EXPECT_EQ(runs, 11);
}

}  // namespace
}  // namespace kelv::core::lang
