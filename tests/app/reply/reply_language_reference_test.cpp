// The reply language against an independent detector (the Compact Language
// Detector 2 library) on short replies in many languages: where ours
// answers, the two agree on at least 95 % of the messages, and ours answers
// on most of them.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/composer/reply_language.h"

namespace kelv::app::composer {
namespace {

std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(ReplyLanguageReference, AgreesWithTheReferenceDetector) {
  std::ifstream in(std::string(KELV_TEST_DATA_DIR) + "/reply/language_corpus.tsv");
  ASSERT_TRUE(in);
  int messages = 0, answered = 0, agreed = 0;
  std::string line, disagreements;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string text = unescaped(line.substr(tab + 1));
    ++messages;
    const auto ours = detect_reply_language(std::nullopt, text, "");
    if (ours.empty()) continue;
    ++answered;
    bool reliable = false;
    const auto language = CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable);
    const auto reference = normalize_language_tag(std::string(CLD2::LanguageCode(language)));
    if (reference && *reference == ours) ++agreed;
    else disagreements += line.substr(0, tab) + ": ours " + ours + ", reference " + CLD2::LanguageCode(language) + "\n";
  }
  ASSERT_GT(messages, 50);
  EXPECT_GE(answered * 10, messages * 8) << "ours answers on " << answered << " of " << messages;
  EXPECT_GE(agreed * 100, answered * 95) << agreed << " of " << answered << "\n" << disagreements;
}

}  // namespace
}  // namespace kelv::app::composer
