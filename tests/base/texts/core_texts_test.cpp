// The core's text tables: every text formats in each language with the same
// data, so that a translation with a missing or extra placeholder is caught
// here and not by a user whose error message throws instead of showing.
#include "base/texts/core_texts.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/texts/coded_text.h"
#include "support/format_fields.h"

namespace kelv::base::texts {
namespace {

using ::kelv::core::CoreError;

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

// A failure made in one language and read after the user picked another
// reads in the new one: the text is rendered when it is read, with its data
// (numbers as `{}` prints them, nested table texts in the same language, a
// lower layer's words as they are).
TEST(CodedTexts, AFailureRendersWhenItIsReadInTheLanguageAskedThen) {
  const CodedText nested = coded(CoreText::Pop3_refused, CoreText::Pop3_authentication, "-ERR [AUTH] bad");
  const CodedText outer = coded(CoreText::Pop3_connection_to, "mail.example", 995, nested);
  for (int lang : {0, 1, 2}) {
    const std::string want =
        fmt::format(fmt::runtime(text(CoreText::Pop3_connection_to, lang)), "mail.example", 995,
                    fmt::format(fmt::runtime(text(CoreText::Pop3_refused, lang)),
                                text(CoreText::Pop3_authentication, lang), "-ERR [AUTH] bad"));
    EXPECT_EQ(outer.render(lang), want) << lang;
  }

  const std::uint8_t saved = interface_lang();
  const CoreError e = CoreError::pop3(CoreText::Pop3_timed_out);
  set_interface_lang(2);
  EXPECT_EQ(e.text(), "POP3: " + std::string(text(CoreText::Pop3_timed_out, 2)));
  set_interface_lang(1);
  EXPECT_EQ(e.text(), "POP3: " + std::string(text(CoreText::Pop3_timed_out, 1)));
  set_interface_lang(saved);
  EXPECT_TRUE(e.is(CoreText::Pop3_timed_out));
  EXPECT_FALSE(e.is(CoreText::Pop3_message_too_large));

  // Wrapped into another text, the failure keeps its prefix and its key.
  const CodedText wrapped = coded(CoreText::Pop3_connection_to, "h", 110, e.text_arg());
  EXPECT_EQ(wrapped.render(0), fmt::format(fmt::runtime(text(CoreText::Pop3_connection_to, 0)), "h", 110,
                                           "POP3: " + std::string(text(CoreText::Pop3_timed_out, 0))));
  EXPECT_EQ(CoreError::pop3("server words").detail_arg().render(2), "server words");
}

TEST(CodedTexts, FailuresAreEqualWhenTheySayTheSameTextWithTheSameData) {
  const struct {
    CoreError a, b;
    bool equal;
  } cases[] = {
      {CoreError::pop3(coded(CoreText::Pop3_refused, "USER", "no")), CoreError::pop3(coded(CoreText::Pop3_refused, "USER", "no")), true},
      {CoreError::pop3(coded(CoreText::Pop3_refused, "USER", "no")), CoreError::pop3(coded(CoreText::Pop3_refused, "PASS", "no")), false},
      {CoreError::pop3(CoreText::Pop3_timed_out), CoreError::imap(CoreText::Pop3_timed_out), false},
      {CoreError::pop3(CoreText::Pop3_timed_out), CoreError::pop3(std::string(text(CoreText::Pop3_timed_out, 0))), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.text(1) << " / " << c.b.text(1);
}

}  // namespace
}  // namespace kelv::base::texts
