// Expected blocks name only the members a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include "app/helpers/quote_header.h"

namespace kelv::app::helpers {
namespace {

using K = QuoteHeaderKind;

// The colon must be followed by a blank or the end of the line: "Subject:" is a field with an
// empty value, "Subject:no-space" is not a field. The full-width colon follows the same rule.
// Blanks before the colon are allowed, and asterisks around the name or inside the value are
// dropped.
TEST(QuoteHeaderLine, Languages) {
  const std::tuple<const char*, std::optional<K>, const char*> cases[] = {
      {"From: Ann <ann@x.test>", K::From, "Ann <ann@x.test>"},
      {"  *Von:*   Bob  ", K::From, "Bob"},
      {"件名：会議", std::nullopt, ""},
      {"件名： 会議", K::Subject, "会議"},
      {"ΘΈΜΑ: Γεια", K::Subject, "Γεια"},
      {"Кому: Ивану", K::To, "Ивану"},
      {"Envoyé le : lundi", K::Date, "lundi"},
      {"Répondre à : x@y.test", K::Other, "x@y.test"},
      {"Subject:", K::Subject, ""},
      {"Subject: *important* news", K::Subject, "important news"},
      {"Subject:no-space", std::nullopt, ""},
      {"Hello: world", std::nullopt, ""},
      {"A very long field name that is too long: x", std::nullopt, ""},
      {"no colon here", std::nullopt, ""},
  };
  for (const auto& [line, kind, value] : cases) {
    const auto h = parse_quote_header_line(line);
    ASSERT_EQ(h.has_value(), kind.has_value()) << line;
    // The value is compared only when a field was found, so the empty text in the rows without a
    // kind is just a filler.
    if (h) {
      EXPECT_EQ(h->kind, *kind) << line;
      EXPECT_EQ(h->value, value) << line;
    }
  }
  EXPECT_EQ(collapse_white_space("\u00A0 a \t b\uFEFF"), "a b");
  EXPECT_EQ(collapse_white_space(" \u3000 "), "");
}

struct BlockCase {
  const char* name;
  std::vector<std::string> lines;
  QuotedHeaderBlock expected;
};

TEST(QuotedHeaderBlock, Table) {
  // An unfinished value takes the next line: one that is empty, ends in a comma, or is followed by
  // an angle bracket. Other text joins the value only if another field comes after it, otherwise
  // it is body text and end stays before it.
  const BlockCase cases[] = {
      {"empty", {}, {}},
      {"blank lines", {"", "  ", "\t"}, {.end = 3}},
      {"two senders", {"From: a", "From: b"}, {.sender = "a", .header_lines = 2, .end = 2}},
      {"recipients continue after a comma",
       {"To: a@x.test,", "b@x.test", "Subject: Hi", "", "body"},
       {.subject = "Hi", .recipients = "a@x.test, b@x.test", .header_lines = 2, .end = 3}},
      {"wrapped subject without a following field",
       {"Subject: Long", "wrapped", "", "body"},
       {.subject = "Long", .header_lines = 1, .end = 1}},
      {"wrapped subject before another field",
       {"Subject: Long", "wrapped", "Date: today"},
       {.date = "today", .subject = "Long wrapped", .header_lines = 2, .end = 3}},
      {"reply-to counts but fills nothing",
       {"Reply-To: x@y.test", "text"},
       {.header_lines = 1, .end = 1}},
      {"blank after the first line", {"From: a", "", "Subject: s"}, {.sender = "a", .header_lines = 1, .end = 1}},
      {"text first", {"Hello", "From: a"}, {.end = 0}},
      {"angle continuation",
       {"Cc: Ann", "<ann@x.test>"},
       {.copy_recipients = "Ann <ann@x.test>", .header_lines = 1, .end = 2}},
      {"empty value continues", {"To:", "bob@x.test", "x"}, {.recipients = "bob@x.test", .header_lines = 1, .end = 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_quoted_header_block(c.lines, 0, c.lines.size()), c.expected) << c.name;
  }
}

TEST(QuotedHeaderBlock, RangeInsideLines) {
  const std::vector<std::string> lines{"x", "", "From: a", "Subject: s", "From: out of range"};
  const auto b = read_quoted_header_block(lines, 1, 4);
  EXPECT_EQ(b, (QuotedHeaderBlock{.sender = "a", .subject = "s", .header_lines = 2, .end = 4}));
  // An upper bound past the list is cut back to its size, 5.
  EXPECT_EQ(read_quoted_header_block(lines, 3, 99).end, 5u);
}

// The plain lines belong to the subject only because of the date at the very end. Looking ahead
// anew from each of the 20000 lines would read about 200 million lines, which would show in the
// running time.
TEST(QuotedHeaderBlock, LongTextAfterAFieldIsScannedOnce) {
  std::vector<std::string> lines{"Subject: s"};
  for (int i = 0; i < 20000; ++i) lines.push_back("plain text line number " + std::to_string(i));
  lines.push_back("Date: d");
  const auto b = read_quoted_header_block(lines, 0, lines.size());
  EXPECT_EQ(b.header_lines, 2u);
  EXPECT_EQ(b.end, lines.size());
}

}  // namespace
}  // namespace kelv::app::helpers
