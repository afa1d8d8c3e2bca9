/*
 * Thin adapter that passes quote-header parsing to the mail view's functions and copies their
 * results into this namespace's own types, so callers need not use the mail view's.
 */
#include "app/helpers/quote_header.h"

#include "mailview/quotes/recognise.h"

// The mail view reads these header blocks too; both go through its one
// implementation.
namespace kelv::app::helpers {

namespace quotes = mailview::quotes;

std::string collapse_white_space(std::string_view t) { return quotes::collapse_whitespace(t); }

std::optional<QuoteHeaderLine> parse_quote_header_line(std::string_view line) {
  auto h = quotes::parse_quote_header_line(line);
  if (!h) return std::nullopt;
  // The kind is carried over by number, so the enumerators of both enums must keep matching
  // values; renumbering one side would silently relabel fields.
  return QuoteHeaderLine{static_cast<QuoteHeaderKind>(h->kind), std::move(h->value)};
}

QuotedHeaderBlock read_quoted_header_block(const std::vector<std::string>& lines, std::size_t first,
                                           std::size_t end_index) {
  const quotes::HeaderBlock h = quotes::parse_header_block(lines, first, end_index);
  QuotedHeaderBlock b;
  b.sender = h.from;
  b.date = h.date;
  b.subject = h.subject;
  b.recipients = h.to;
  b.copy_recipients = h.cc;
  b.header_lines = h.count;
  b.end = h.end;
  return b;
}

}  // namespace kelv::app::helpers
