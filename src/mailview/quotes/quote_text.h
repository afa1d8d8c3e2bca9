// A plain-text body split into the writer's own text, the signature and the
// quoted earlier message (bottom quoting with an attribution line, or a
// top-posted copy opened by a marker line or a header block), and the
// sender's signature read from it.
//
// The search for a top-posted copy looks at the first 5,000 lines or 512 KiB
// of a body; past that, a body is own text (and bottom quoting) only. Callers
// run these off the user-interface thread: a large body still takes a while.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::mailview::quotes {

enum class SubjectKind { Reply = 0, Forward = 1, Neither = 2 };

struct QuotePart {
  enum Kind { Text = 0, Quote = 1, SignatureBlock = 2 };
  Kind kind;
  std::string text;
  bool operator==(const QuotePart&) const = default;
};

struct ForwardedBlock {
  std::string before;
};

std::vector<std::string> split_lines(std::string_view text);
bool is_quoted_line(std::string_view line);
std::string join_trimmed_lines(const std::vector<std::string>& lines, std::size_t first, std::size_t end);
std::optional<std::size_t> find_top_quote(const std::vector<std::string>& lines, SubjectKind kind);
std::optional<std::size_t> find_quote_start(const std::vector<std::string>& lines, SubjectKind kind);
std::vector<QuotePart> split_quoted_text(std::string_view text, SubjectKind kind);

std::string unquote_line(std::string_view line);
std::optional<ForwardedBlock> split_forwarded(std::string_view text, SubjectKind kind);
std::optional<std::string> extract_signature(std::string_view text, SubjectKind kind);

}  // namespace kelv::mailview::quotes
