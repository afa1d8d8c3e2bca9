/*
 * Checks the format=flowed encoder and decoder against fixed tables, then against each other. The
 * tables pin each direction alone, and the wrapping and random tests feed encoder output to the
 * decoder and expect the input back. Encoded text breaks lines with CRLF while decoded text uses a
 * bare LF, so inputs meant to survive the round trip are built with LF.
 */
#include "base/text/flowed.h"

#include <gtest/gtest.h>

#include <random>

#include "base/text/unicode.h"

namespace kelv::base::text {
namespace {

// Yields one element more than there are CRLFs, so empty input gives one empty string and a final
// CRLF gives an empty last element.
std::vector<std::string> split_crlf(const std::string& s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const auto e = s.find("\r\n", pos);
    out.push_back(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
    if (e == std::string::npos) break;
    pos = e + 2;
  }
  return out;
}

TEST(FlowedEncode, EdgeCases) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"a\n", "a\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"From here", " From here"},
      {" lead", "  lead"},
      {">x", "> x"},
      {">>>x", ">>> x"},
      {"> -- ", "> --"},
      {"--", "-- "},
      {"-- ", "-- "},
      {"trailing   ", "trailing"},
      {"", ""},
      {">", "> "},
  };
  for (const auto& c : cases) EXPECT_EQ(flowed_encode(c.in), c.want) << c.in;
}

TEST(FlowedEncode, WrapsWithinTheWidthAndKeepsLongWords) {
  std::string para;
  for (int i = 0; i < 60; ++i) para += "word" + std::to_string(i) + " ";
  para += "end";
  const auto lines = split_crlf(flowed_encode(para));
  ASSERT_GT(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    // A trailing space marks a soft break, so every line but the last must end in one; a space on
    // the last would flow it into whatever follows.
    EXPECT_EQ(!lines[i].empty() && lines[i].back() == ' ', !last) << lines[i];
    EXPECT_LE(char_count(lines[i]), 77u) << lines[i];
  }
  EXPECT_EQ(flowed_decode(flowed_encode(para), false), para);

  // The quote prefix repeats on every line and counts in the width.
  const std::string quoted = "> " + para;
  for (const auto& l : split_crlf(flowed_encode(quoted))) {
    EXPECT_TRUE(l.starts_with("> ")) << l;
    EXPECT_LE(char_count(l), 77u) << l;
  }
  const std::string long_word(100, 'x');
  const auto l2 = split_crlf(flowed_encode("a " + long_word + " b"));
  // The 100-character word overruns the width but stays whole on a line of its own, between "a "
  // and "b". The assertion stops the test before l2[1] could be read out of range.
  ASSERT_EQ(l2.size(), 3u);
  EXPECT_EQ(l2[1], long_word + " ");

  // Widths count characters: 70 two-byte letters fit where bytes would not.
  std::string accents;
  // 35 groups of three characters, less the final space, make 104 characters but 174 bytes. Two
  // lines of at most 77 hold the former, not the latter.
  for (int i = 0; i < 35; ++i) accents += "\xC3\xA9\xC3\xA9 ";
  accents.pop_back();
  EXPECT_EQ(split_crlf(flowed_encode(accents)).size(), 2u);
}

TEST(FlowedDecode, EdgeCases) {
  struct Case {
    std::string_view in;
    bool delsp;
    std::string_view want;
  };
  // With delsp the space before a soft break goes too, giving "ab". A change of quote depth ends
  // the paragraph despite the trailing space, and a lone CR is ordinary text.
  const Case cases[] = {
      {"a \r\nb", false, "a b"},
      {"a \r\nb", true, "ab"},
      {"> a \r\n>> b", false, "> a \n>> b"},
      {">>>", false, ">>> "},
      {"-- \r\nsig", false, "-- \nsig"},
      {"para \r\n-- \r\nsig", false, "para -- \nsig"},
      {" From x", false, "From x"},
      {"a \r\n", false, "a "},
      {"a\rb", false, "a\rb"},
  };
  for (const auto& c : cases) EXPECT_EQ(flowed_decode(c.in, c.delsp), c.want) << c.in;
}

TEST(Flowed, RoundTripsRandomText) {
  // A wrapped line that would read "-- " is the signature separator to a
  // reader (RFC 3676 has no escape for it), so "--" words stay out here.
  std::mt19937 rng(42);
  int failures = 0;
  const std::vector<std::string> words = {"a",    "word", "longerword", "From", ">", "-",   "caf\xC3\xA9",
                                          "\xE6\x97\xA5\xE6\x9C\xAC", "x" + std::string(90, 'y'), " "};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 6);
    for (int l = 0; l < lines; ++l) {
      if (l > 0) text += '\n';
      const int depth = static_cast<int>(rng() % 3);
      std::string line;
      const int n = static_cast<int>(rng() % 40);
      for (int w = 0; w < n; ++w) {
        if (!line.empty()) line += ' ';
        line += words[rng() % words.size()];
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (depth > 0) {
        // At least one '>' remains, so the trimming loop never calls back() on an empty string.
        line = std::string(depth, '>') + " " + line;
        while (line.back() == ' ') line.pop_back();
        // A bare ">" encodes to "> " and would not come back equal, so ">>" becomes ">> x".
        if (line.find_first_not_of('>') == std::string::npos) line += " x";
      } else if (!line.empty() && line.front() == '>') {
        // Without the "y", a leading '>' drawn from the word list would be read as a quote mark.
        line.insert(0, "y");
      }
      text += line;
    }
    // The count rises on every mismatch, but only the first two texts are printed.
    if (flowed_decode(flowed_encode(text), false) != text && ++failures <= 2) ADD_FAILURE() << text;
  }
  EXPECT_EQ(failures, 0);
}

TEST(Flowed, QuotedLine) {
  EXPECT_EQ(flowed_decode(flowed_encode("a\n-- \nsig"), false), "a\n-- \nsig");
  EXPECT_EQ(quoted_line(0, "x"), "x");
  EXPECT_EQ(quoted_line(2, ""), ">> ");
  EXPECT_EQ(quoted_line(1, "x"), "> x");
}

}  // namespace
}  // namespace kelv::base::text
