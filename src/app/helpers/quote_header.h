// The small header block that mail programs put above a quoted or
// forwarded message ("From: ...", "Betreff: ...", "件名：..."), read from
// plain-text lines: the field lines in many languages and the block with its
// folded continuation lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::helpers {

enum class QuoteHeaderKind : int { From = 0, Date = 1, Subject = 2, To = 3, Cc = 4, Other = 5 };

struct QuoteHeaderLine {
  QuoteHeaderKind kind = QuoteHeaderKind::Other;
  std::string value;
  bool operator==(const QuoteHeaderLine&) const = default;
};

// The words of the text (split at Unicode white space and U+FEFF) joined
// by single spaces.
std::string collapse_white_space(std::string_view text);
// A field name of a known language, a colon (ASCII or full-width) and the
// value; none for any other line.
std::optional<QuoteHeaderLine> parse_quote_header_line(std::string_view line);

struct QuotedHeaderBlock {
  std::optional<std::string> sender, date, subject, recipients, copy_recipients;
  std::size_t header_lines = 0;
  std::size_t end = 0;
  bool operator==(const QuotedHeaderBlock&) const = default;
};

// Reads the block from lines[first] up to lines[end_index) (exclusive): the
// first value of each kind, continuation lines joined to the value they
// continue, and where the block ends.
QuotedHeaderBlock read_quoted_header_block(const std::vector<std::string>& lines, std::size_t first,
                                           std::size_t end_index);

}  // namespace kelv::app::helpers
