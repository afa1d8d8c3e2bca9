#include "mailview/quotes/quote_text.h"

#include "mailview/quotes/recognise.h"

#include "base/text/unicode.h"

namespace kelv::mailview::quotes {

namespace {

constexpr std::size_t kMaxScanBytes = 512 * 1024;

// Blank for the split: White_Space characters only. The header and
// attribution recognisers also pass over U+FEFF (`only_whitespace`), but a
// line holding one is kept in the writer's text as it was written.
bool is_blank(std::string_view line) {
  for (std::size_t i = 0; i < line.size();)
    if (!base::text::is_white_space(base::text::next_code_point(line, i))) return false;
  return true;
}

bool is_signature_separator(std::string_view line) { return line == "-- "; }

// How many leading lines the header searches may look at.
std::size_t scan_window(const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  for (; i < lines.size() && i < kMaxScanLines; ++i) {
    bytes += lines[i].size() + 1;
    if (bytes > kMaxScanBytes) break;
  }
  return i;
}

// Where the search goes on after a From line at `i` whose header block
// (ending at `end`) starts nothing: the block's own header lines read a tail
// of it, which holds no more than the block did, so they are passed over;
// a marker line the block took as a folded value is not, since a marker may
// start a quote or a forwarded message by itself.
std::size_t last_line_to_skip(const std::vector<std::string>& lines, std::size_t i, std::size_t end) {
  for (std::size_t j = i + 1; j < end; ++j) {
    if (!is_quoted_line(lines[j]) && line_marker(lines[j]) != LineMarker::Plain) return j - 1;
  }
  return end - 1;
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

bool is_quoted_line(std::string_view line) {
  return line.starts_with('>') || (line.size() >= 2 && line[0] == ' ' && line[1] == '>');
}

std::string join_trimmed_lines(const std::vector<std::string>& lines, std::size_t first, std::size_t end) {
  end = std::min(end, lines.size());
  while (first < end && is_blank(lines[first])) ++first;
  while (end > first && is_blank(lines[end - 1])) --end;
  std::string out;
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

std::optional<std::size_t> find_top_quote(const std::vector<std::string>& lines, SubjectKind kind) {
  if (kind == SubjectKind::Forward) return std::nullopt;
  const std::size_t window = scan_window(lines);
  for (std::size_t i = 0; i < window; ++i) {
    if (is_quoted_line(lines[i])) continue;
    if (line_marker(lines[i]) == LineMarker::OriginalMessage && parse_header_block(lines, i + 1).count >= 2)
      return i;
    if (auto h = parse_quote_header_line(lines[i]); h && h->kind == HeaderKind::From) {
      const HeaderBlock b = parse_header_block(lines, i);
      if (b.date && (b.subject || b.to)) return i;
      if (b.end > i + 1) i = last_line_to_skip(lines, i, b.end);
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> find_quote_start(const std::vector<std::string>& lines, SubjectKind kind) {
  std::optional<std::size_t> last;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!is_blank(lines[i])) {
      last = i;
      break;
    }
  }
  if (!last || !is_quoted_line(lines[*last])) return find_top_quote(lines, kind);
  std::size_t g = *last;
  while (g > 0 && (is_quoted_line(lines[g - 1]) || is_blank(lines[g - 1]))) --g;
  std::size_t q = g;
  while (is_blank(lines[q])) ++q;
  if (g == 0) return q;
  std::string candidate;
  for (std::size_t k = 1; k <= 3 && k <= g; ++k) {
    const std::size_t first = g - k;
    candidate = k == 1 ? lines[first] : lines[first] + " " + candidate;
    if (match_attribution_line(candidate).matched) return first;
  }
  return q;
}

std::vector<QuotePart> split_quoted_text(std::string_view text, SubjectKind kind) {
  const auto lines = split_lines(text);
  const std::size_t n = lines.size();
  const auto start = find_quote_start(lines, kind);
  const std::size_t end = start.value_or(n);
  std::optional<std::size_t> sep;
  for (std::size_t i = end; i-- > 0;) {
    if (is_signature_separator(lines[i])) {
      sep = i;
      break;
    }
  }
  const std::string own = join_trimmed_lines(lines, 0, sep.value_or(end));
  std::vector<QuotePart> parts;
  if (own.empty()) {
    std::string all = join_trimmed_lines(lines, 0, n);
    if (!all.empty()) parts.push_back({QuotePart::Text, std::move(all)});
    return parts;
  }
  parts.push_back({QuotePart::Text, own});
  if (sep) {
    std::string sig = join_trimmed_lines(lines, *sep + 1, end);
    if (!sig.empty()) parts.push_back({QuotePart::SignatureBlock, std::move(sig)});
  }
  if (start) {
    std::string quote = join_trimmed_lines(lines, *start, n);
    if (!quote.empty()) parts.push_back({QuotePart::Quote, std::move(quote)});
  }
  return parts;
}

std::string unquote_line(std::string_view line) {
  if (line.starts_with(' ')) line.remove_prefix(1);
  if (line.starts_with('>')) {
    line.remove_prefix(1);
    if (line.starts_with(' ')) line.remove_prefix(1);
  }
  return std::string(line);
}

std::optional<ForwardedBlock> split_forwarded(std::string_view text, SubjectKind kind) {
  const auto lines = split_lines(text);
  const std::size_t n = lines.size();
  const std::size_t limit = std::min(find_top_quote(lines, kind).value_or(n), scan_window(lines));
  for (std::size_t p = 0; p < limit; ++p) {
    if (is_quoted_line(lines[p])) continue;
    const LineMarker marker = line_marker(lines[p]);
    std::size_t header_start;
    if (kind == SubjectKind::Forward && marker == LineMarker::Plain) {
      const auto h = parse_quote_header_line(lines[p]);
      if (!h || h->kind != HeaderKind::From) continue;
      const HeaderBlock b = parse_header_block(lines, p);
      if (!(b.date && (b.subject || b.to))) {
        if (b.end > p + 1) p = last_line_to_skip(lines, p, b.end);
        continue;
      }
      header_start = p;
    } else if (marker == LineMarker::Forwarded || (marker == LineMarker::OriginalMessage && kind == SubjectKind::Forward)) {
      header_start = p + 1;
    } else {
      continue;
    }
    // A forwarded message that was itself quoted is read unquoted; the block
    // ends at the first blank line after its start, so only that much is
    // copied.
    std::size_t first = header_start;
    while (first < n && only_whitespace(lines[first])) ++first;
    std::size_t count;
    if (first < n && is_quoted_line(lines[first])) {
      std::vector<std::string> rest;
      for (std::size_t j = first; j < n && j < first + kMaxScanLines && !only_whitespace(lines[j]); ++j)
        rest.push_back(unquote_line(lines[j]));
      count = parse_header_block(rest, 0).count;
    } else {
      count = parse_header_block(lines, header_start).count;
    }
    if (count == 0) continue;
    return ForwardedBlock{join_trimmed_lines(lines, 0, p)};
  }
  return std::nullopt;
}

std::optional<std::string> extract_signature(std::string_view text, SubjectKind kind) {
  const auto fwd = split_forwarded(text, kind);
  const auto parts = fwd ? split_quoted_text(fwd->before, SubjectKind::Neither) : split_quoted_text(text, kind);
  for (const auto& p : parts)
    if (p.kind == QuotePart::SignatureBlock) return p.text;
  return std::nullopt;
}

}  // namespace kelv::mailview::quotes
