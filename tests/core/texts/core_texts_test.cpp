// The core's text tables: every text formats in each language with the same
// data, so that a translation with a missing or extra placeholder is caught
// here and not by a user whose error message throws instead of showing.
#include "core/texts/core_texts.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "support/format_fields.h"

namespace kelv::core::texts {
namespace {

using ::kelv::test::format_fields;

TEST(CoreTexts, EveryTextTakesTheSameDataInTheThreeLanguages) {
  for (std::size_t i = 0; i < kCoreTextCount; ++i) {
    const auto key = static_cast<CoreText>(i);
    const std::string_view fr = text(key, 0), en = text(key, 1), de = text(key, 2);
    SCOPED_TRACE(std::string(text_key_name(key)));
    EXPECT_FALSE(fr.empty() || en.empty() || de.empty());
    // A text shown as it is need not be a valid format; a text filled in
    // must be one in all three languages, with as many fields.
    const int n = format_fields(fr);
    EXPECT_EQ(format_fields(en), n) << en;
    EXPECT_EQ(format_fields(de), n) << de;
  }
}

TEST(CoreTexts, LanguageNumbersOutsideEnglishAndGermanReadFrench) {
  const CoreText key = static_cast<CoreText>(0);
  const struct {
    int lang;
    int column;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 0}, {3, 0}, {255, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(text(key, c.lang), text(key, c.column)) << c.lang;
  EXPECT_NE(text(key, 0), text(key, 1));
}

TEST(CoreTexts, ATextIsRecognisedInWhicheverLanguageItWasMadeIn) {
  const CoreText key = static_cast<CoreText>(0);
  for (int lang : {0, 1, 2}) EXPECT_TRUE(is_text(text(key, lang), key));
  EXPECT_FALSE(is_text(std::string(text(key, 1)) + " ", key));
  EXPECT_STREQ(c_text(key, 2), std::string(text(key, 2)).c_str());
}

}  // namespace
}  // namespace kelv::core::texts
