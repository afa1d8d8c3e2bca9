// Line recognisers for quoted and forwarded mail: forwarded-message and
// original-message marker lines, header field lines of a quoted header
// block (field names in many languages), whole header blocks with folded
// values, and attribution lines ("On …, Ann wrote:") in many languages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::mailview::quotes {

enum class LineMarker { Forwarded = 0, OriginalMessage = 1, Plain = 2 };
enum class HeaderKind { From = 0, Date = 1, Subject = 2, To = 3, Cc = 4, Other = 5 };

struct HeaderLine {
  HeaderKind kind;
  std::string value;
};

struct HeaderBlock {
  std::optional<std::string> from, date, subject, to, cc;
  std::size_t count = 0;  // header lines recognised (Other included, continuations not)
  std::size_t end = 0;    // first line after the block
};

struct AttributionMatch {
  bool matched = false;
  std::optional<std::string> language;
};

// Words of the text (split at Unicode White_Space and U+FEFF) joined by single spaces.
std::string collapse_whitespace(std::string_view text);
// Whether the text holds nothing but those spaces (collapses to nothing).
bool only_whitespace(std::string_view text);
// Without U+200E, U+200F, U+202A–U+202E and U+2066–U+2069.
std::string strip_bidi_controls(std::string_view text);
LineMarker line_marker(std::string_view line);
std::optional<HeaderLine> parse_quote_header_line(std::string_view line);
// Reads at most `kMaxScanLines` lines from `start` (a continuation look-ahead
// included), so that a hostile body cannot make one call walk it all.
HeaderBlock parse_header_block(const std::vector<std::string>& lines, std::size_t start);
HeaderBlock parse_header_block(const std::vector<std::string_view>& lines, std::size_t start);
// The same, reading up to line `end` (exclusive), without the line limit.
HeaderBlock parse_header_block(const std::vector<std::string>& lines, std::size_t start, std::size_t end);
bool is_header_block_start(const std::vector<std::string>& lines, std::size_t i);
bool is_header_block_start(const std::vector<std::string_view>& lines, std::size_t i);
AttributionMatch match_attribution_line(std::string_view text);

inline constexpr std::size_t kMaxScanLines = 5000;

}  // namespace kelv::mailview::quotes
