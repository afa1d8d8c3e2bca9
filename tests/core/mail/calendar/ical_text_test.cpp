// Writing iCalendar text: folding, TEXT escaping, parameter values, the
// component writer and the time and HTML helpers.
#include <gtest/gtest.h>

#include "core/mail/calendar/ical_text.h"

namespace kelv::core::mail::calendar {
namespace {

TEST(IcalText, FoldsAt75OctetsWithoutSplittingCharacters) {
  struct Case {
    std::string line, folded;
  };
  // The limit counts octets, not characters, and leaves out the CRLF. After 74 letters a two-octet
  // character would end at octet 76, so it moves whole to the next line.
  const std::vector<Case> cases = {
      {"", "\r\n"},
      {std::string(75, 'a'), std::string(75, 'a') + "\r\n"},
      {std::string(76, 'a'), std::string(75, 'a') + "\r\n a\r\n"},
      {std::string(74, 'a') + "\xc3\xa9", std::string(74, 'a') + "\r\n \xc3\xa9\r\n"},
      {std::string(73, 'a') + "\xf0\x9f\x91\x8d", std::string(73, 'a') + "\r\n \xf0\x9f\x91\x8d\r\n"},
      // The continuation space counts: 74 more octets fit on the next line.
      {std::string(75 + 75, 'b'), std::string(75, 'b') + "\r\n " + std::string(74, 'b') + "\r\n b\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_content_line(c.line), c.folded) << c.line.size();

  // Long lines of two-, three- and four-octet characters: every physical
  // line within 75 octets and every one valid UTF-8 on its own.
  for (const std::string ch : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
    std::string line = "SUMMARY:";
    // A hundred characters of each width force several folds, with the 8 octets of "SUMMARY:"
    // shifting where the limit falls.
    for (int i = 0; i < 100; ++i) line += ch;
    const auto folded = fold_content_line(line);
    std::size_t start = 0;
    while (start < folded.size()) {
      auto end = folded.find("\r\n", start);
      // Must be fatal: without a line end the substring and the next start would be computed from
      // npos.
      ASSERT_NE(end, std::string::npos);
      auto physical = folded.substr(start, end - start);
      EXPECT_LE(physical.size(), 75u);
      // Continuation lines begin with the fold's space, so their first real octet is at index 1.
      // An octet of the form 10xxxxxx there would mean that a UTF-8 character was cut.
      auto first = static_cast<unsigned char>(physical[start == 0 ? 0 : 1]);
      EXPECT_NE(first & 0xC0, 0x80) << "a line starts inside a character";
      start = end + 2;
    }
  }
  std::string out = "X";
  // Appends to the buffer and leaves its content alone; no line break is put before the new line.
  push_folded_ical_line(out, "A:b");
  EXPECT_EQ(out, "XA:b\r\n");
}

TEST(IcalText, TextValuesAreEscaped) {
  struct Case {
    std::string in, out;
  };
  // CRLF counts as one break, and U+0085, U+2028 and U+2029 are breaks as well. A tab becomes a
  // space, and other control characters vanish. The explicit length keeps the text after the
  // embedded NUL, and the split literals stop \x07 and \x7f from taking the following letters as
  // hex digits.
  for (const auto& c : std::vector<Case>{
           {"a\\b;c,d", "a\\\\b\\;c\\,d"},
           {"l1\r\nl2\nl3\rl4", "l1\\nl2\\nl3\\nl4"},
           {"u\xc2\x85v\xe2\x80\xa8w\xe2\x80\xa9x", "u\\nv\\nw\\nx"},
           {"tab\there", "tab here"},
           {std::string("nul\0bel\x07" "del\x7f" "c1\xc2\x9f" "end", 20), "nulbeldelc1end"},
           {"caf\xc3\xa9 \xf0\x9f\x8e\x89", "caf\xc3\xa9 \xf0\x9f\x8e\x89"},
       })
    EXPECT_EQ(ical_escape_text(c.in), c.out) << c.in;
}

TEST(IcalText, ParameterValuesAreQuotedOnlyWhenNeeded) {
  struct Case {
    std::string in, out;
  };
  // Only a comma, semicolon or colon calls for quotes. A double quote inside a value that gets
  // quoted is removed, since it would end the value early. Line breaks and tabs are dropped here,
  // unlike in TEXT values.
  for (const auto& c : std::vector<Case>{{"Jane Doe", "Jane Doe"},
                                         {"Doe, Jane", "\"Doe, Jane\""},
                                         {"a:b", "\"a:b\""},
                                         {"say \"hi\"; bye", "\"say hi; bye\""},
                                         {"line\r\nbreak\tx", "linebreakx"},
                                         {"say \"hi\"", "say \"hi\""}})
    EXPECT_EQ(ical_param_value(c.in), c.out) << c.in;
}

TEST(IcalText, ComponentsAreWrittenBackLineForLine) {
  auto cal = parse_ical(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\nBEGIN:STANDARD\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:X-" + std::string(80, 'N') + "\r\nEND:X-" + std::string(80, 'N') + "\r\nEND:VCALENDAR\r\n");
  ASSERT_TRUE(cal);
  std::string out;
  write_ical_component(cal->components.at(0), out);
  EXPECT_EQ(out,
            "BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
            "DTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
  out.clear();
  write_ical_component(cal->components.at(1), out);
  // BEGIN lines are folded too: "BEGIN:X-" takes 8 octets, which leaves room for 67 of the 80
  // letters and moves 13 to the next line.
  EXPECT_TRUE(out.starts_with("BEGIN:X-" + std::string(67, 'N') + "\r\n " + std::string(13, 'N') + "\r\n")) << out;
  // A hand-built tree deeper than the bound stops instead of recursing on.
  IcalComponent deep{"VX", {}, {}};
  for (int i = 0; i < 200; ++i) deep = IcalComponent{"VX", {}, {deep}};
  out.clear();
  write_ical_component(deep, out);
  EXPECT_LT(out.size(), 200u * 20);
}

// Every level a parsed calendar can hold is written, and a hand-built chain
// deeper than 64 levels below the top loses only what lies below that.
TEST(IcalText, NestingIsWrittenWholeDownTo64LevelsBelowTheTop) {
  // Builds the chain from the innermost component outwards. Each level carries its own number, 0
  // at the top, so the output shows which levels were written.
  auto chain = [](int levels) {
    auto level = [](int i) { return IcalProperty{"X-N", {}, std::to_string(i), "X-N:" + std::to_string(i)}; };
    IcalComponent c{"VX", {level(levels - 1)}, {}};
    for (int i = levels - 2; i >= 0; --i) c = IcalComponent{"VX", {level(i)}, {c}};
    return c;
  };
  auto count = [](const std::string& s, std::string_view what) {
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  struct Case {
    int levels, written;
  };
  // The top plus 64 levels below it makes 65, so a chain of 66 loses just its innermost component.
  for (const Case c : {Case{1, 1}, Case{33, 33}, Case{65, 65}, Case{66, 65}, Case{500, 65}}) {
    std::string out;
    write_ical_component(chain(c.levels), out);
    // Equal counts of BEGIN and END show that a cut chain still closes each component it opened.
    EXPECT_EQ(count(out, "BEGIN:VX\r\n"), c.written) << c.levels;
    EXPECT_EQ(count(out, "END:VX\r\n"), c.written) << c.levels;
    // Numbering starts at 0, so the deepest level written is written - 1 and the next number must
    // be absent. The line end in the search keeps X-N:6 from matching X-N:65.
    EXPECT_NE(out.find("X-N:" + std::to_string(c.written - 1) + "\r\n"), std::string::npos) << c.levels;
    EXPECT_EQ(out.find("X-N:" + std::to_string(c.written) + "\r\n"), std::string::npos) << c.levels;
    EXPECT_TRUE(out.ends_with("END:VX\r\n"));
  }
}

TEST(IcalText, UtcStampsAndMinutes) {
  EXPECT_EQ(format_ical_utc(1709647653), std::optional<std::string>("20240305T140733Z"));
  EXPECT_EQ(format_utc_minutes(1709647653), std::optional<std::string>("2024-03-05 14:07 UTC"));
  EXPECT_EQ(format_utc_minutes(86399), std::optional<std::string>("1970-01-01 23:59 UTC"));  // not rounded up
  EXPECT_EQ(format_ical_utc(-1), std::optional<std::string>("19691231T235959Z"));
  // This and the next value lie one second outside the years 1 to 9999, which are the ones the
  // format's four-digit year can hold.
  EXPECT_EQ(format_ical_utc(253402300800), std::nullopt);  // year 10000
  EXPECT_EQ(format_ical_utc(-62135596801), std::nullopt);  // before year 1
}

TEST(IcalText, HtmlTextWithBreaks) {
  // CRLF gives a single <br>, and the inserted tag itself is not escaped. In the next case a CR
  // without LF passes through unchanged.
  EXPECT_EQ(html_text_with_breaks("a\r\nb<"), "a<br>b&lt;");
  EXPECT_EQ(html_text_with_breaks("a\rb\n'\"&>"), "a\rb<br>&#39;&quot;&amp;&gt;");
}

}  // namespace
}  // namespace kelv::core::mail::calendar
