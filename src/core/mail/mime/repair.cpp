#include "core/mail/mime/repair.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/mail/mime/encode.h"

namespace kelv::core::mail::mime {
namespace {

// Boundaries remembered at most; the parser refuses far more structure
// headers than this long before it matters.
constexpr std::size_t kMaxBoundaries = 10000;
// A Content-Type value longer than this is cut when read for its boundary.
constexpr std::size_t kMaxTypeValue = 4096;
// Boundaries are at most 70 characters (RFC 2046); a delimiter line with
// text after its boundary is looked for only among prefixes up to this long.
constexpr std::size_t kMaxBoundaryPrefix = 200;

std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view trim_end_blanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The boundary parameter of a Content-Type value, as the parser reads it:
// a quoted string or a token.
std::optional<std::string> boundary_of(std::string_view value) {
  std::size_t pos = 0;
  while (true) {
    auto semi = value.find(';', pos);
    if (semi == std::string_view::npos) return std::nullopt;
    auto rest = trim_ascii(value.substr(semi + 1));
    pos = semi + 1;
    if (!istarts_with(rest, "boundary")) continue;
    rest = trim_ascii(rest.substr(8));
    if (rest.empty() || rest.front() != '=') continue;
    rest = trim_ascii(rest.substr(1));
    std::string b;
    if (!rest.empty() && rest.front() == '"') {
      for (std::size_t i = 1; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        b += rest[i];
      }
    } else {
      auto end = rest.find_first_of("; \t\r\n");
      b = std::string(rest.substr(0, end));
    }
    if (b.empty()) return std::nullopt;
    return b;
  }
}

// A line (without its line end) that reads as a header field: a name of
// printable ASCII other than ":", optional blanks, then ":".
bool is_header_field_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] > 0x20 && line[i] < 0x7F && line[i] != ':') ++i;
  if (i == 0) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == ':';
}

class Repairer {
 public:
  explicit Repairer(std::string_view bytes) : in_(bytes) {}

  RepairedMessage run() {
    RepairedMessage r;
    r.bytes = repaired();
    r.delimited = std::move(delimited_);
    return r;
  }

 private:
  std::optional<std::string> repaired() {
    std::size_t pos = 0;
    bool first = true;
    while (pos < in_.size()) {
      auto eol = in_.find('\n', pos);
      std::size_t next = eol == std::string_view::npos ? in_.size() : eol + 1;
      std::string_view line = in_.substr(pos, next - pos);
      if (first) {
        line_end_ = line.ends_with("\r\n") ? "\r\n" : "\n";
        // An mbox separator line ahead of the headers stays as it is.
        if (line.starts_with("From ")) {
          pos = next;
          first = false;
          block_start_ = false;
          continue;
        }
      }
      first = false;
      // In a body with no boundary declared nothing further can change:
      // only header blocks declare boundaries or open attached messages.
      if (!in_headers_ && boundaries_.empty()) break;
      at_ = pos;
      if (in_headers_) header_line(line);
      else body_line(line);
      pos = next;
    }
    if (edits_.empty()) return std::nullopt;
    std::string out;
    out.reserve(in_.size() + edits_.size() * 12);
    std::size_t from = 0;
    for (const auto& e : edits_) {
      out.append(in_.substr(from, e.at - from));
      out.append(e.text);
      from = e.at + e.erase;
    }
    out.append(in_.substr(from));
    return out;
  }

  struct Edit {
    std::size_t at, erase;
    std::string text;
  };

  // Text put before the current line.
  void insert(std::string_view text) { edits_.push_back({at_, 0, std::string(text)}); }
  // The first `erase` bytes of the current line replaced by `text`.
  void replace(std::size_t erase, std::string text) { edits_.push_back({at_, erase, std::move(text)}); }

  void header_line(std::string_view line) {
    auto content = without_line_end(line);
    // The top-level mbox line is read by the parser; in an attached
    // message nothing reads it and its headers would become body text.
    // It is dropped, as Python's email drops it from every message.
    if (std::exchange(block_start_, false) && nested_ && content.starts_with("From ") &&
        !is_header_field_line(content)) {
      replace(line.size(), {});
      return;
    }
    if (content.empty()) {
      end_block();
      return;
    }
    if (content.front() == ' ' || content.front() == '\t') {
      if (in_first_type_ && type_value_.size() < kMaxTypeValue) type_value_.append(content);
      return;
    }
    if (is_header_field_line(content)) {
      in_first_type_ = false;
      auto colon = content.find(':');
      if (iequals(trim_end_blanks(content.substr(0, colon)), "content-type")) {
        if (seen_type_) {
          insert("X-Duplicate-");
        } else {
          seen_type_ = true;
          in_first_type_ = true;
          type_value_ = std::string(content.substr(colon + 1, kMaxTypeValue));
        }
      }
      return;
    }
    // The body starts here, without the empty line that should precede it.
    insert(line_end_);
    end_block();
    if (in_headers_) header_line(line);  // a nested message starts here
    else body_line(line);
  }

  void body_line(std::string_view line) {
    if (boundaries_.empty() || !line.starts_with("--")) return;
    auto content = without_line_end(line);
    auto rest = trim_end_blanks(content.substr(2));
    if (rest.size() > kMaxTypeValue) return;
    if (delimiter(rest)) return;
    // RFC 2046 5.1.1: the boundary need only start the line. Text after it
    // is taken when a blank separates the two, so that "--bx" stays body
    // text for a boundary "b"; the line is cut to its delimiter for the
    // parser.
    for (std::size_t i = 1; i < rest.size() && i <= kMaxBoundaryPrefix; ++i) {
      if (rest[i] != ' ' && rest[i] != '\t') continue;
      if (delimiter(rest.substr(0, i))) {
        replace(content.size(), "--" + std::string(rest.substr(0, i)));
        return;
      }
    }
  }

  // Whether `rest` (a line without its "--" and trailing blanks) is a
  // delimiter or close line of a boundary declared above; notes it.
  bool delimiter(std::string_view rest) {
    std::string candidate(rest);
    if (boundaries_.contains(candidate)) {
      delimited_.insert(candidate);
      start_block();
      return true;
    }
    if (candidate.ends_with("--")) {
      candidate.resize(candidate.size() - 2);
      if (boundaries_.contains(candidate)) {
        delimited_.insert(candidate);
        return true;
      }
    }
    return false;
  }

  void start_block() {
    block_start_ = true;
    nested_ = false;
    in_headers_ = true;
    seen_type_ = false;
    in_first_type_ = false;
    type_value_.clear();
  }

  void end_block() {
    in_headers_ = false;
    in_first_type_ = false;
    if (!seen_type_) return;
    auto v = trim_ascii(type_value_);
    auto main = trim_ascii(v.substr(0, v.find(';')));
    if (istarts_with(main, "multipart/")) {
      if (auto b = boundary_of(v); b && boundaries_.size() < kMaxBoundaries) boundaries_.insert(*b);
    } else if (iequals(main, "message/rfc822") || iequals(main, "message/global")) {
      start_block();
      nested_ = true;
    }
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::vector<Edit> edits_;
  std::string_view line_end_ = "\r\n";
  bool in_headers_ = true;
  bool block_start_ = true;  // the next header line opens its block
  bool nested_ = false;      // the block opens an attached message
  bool seen_type_ = false;
  bool in_first_type_ = false;
  std::string type_value_;
  std::unordered_set<std::string> boundaries_;
  std::unordered_set<std::string> delimited_;
};

}  // namespace

RepairedMessage repair_structure(std::string_view bytes) { return Repairer(bytes).run(); }

}  // namespace kelv::core::mail::mime
