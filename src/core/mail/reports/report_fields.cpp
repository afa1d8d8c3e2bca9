/*
 * Text helpers that the report readers chain together. Line endings are normalized first, then
 * folded lines joined, then the text is cut into lines or groups and each line into a name and a
 * value. The splitting and stripping helpers return views into their argument, so the caller keeps
 * that text alive, while the replacing helpers return new strings.
 */
#include "core/mail/reports/report_fields.h"

#include <chrono>

#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "shim/clock.h"

namespace kelv::core::mail::reports {

namespace {

// Works in one pass and does not look again at what it has written, so "\r\r\n" becomes "\r\n" and
// not "\n". The search text must not be empty, or the position would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    auto hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// The pieces between the separators (the last one may be empty).
std::vector<std::string_view> split_on(std::string_view text, std::string_view sep) {
  // There is at least one piece: empty text gives one empty view, and "a\n" split at LF gives "a"
  // and "".
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    auto hit = text.find(sep, pos);
    if (hit == std::string_view::npos) {
      out.push_back(text.substr(pos));
      return out;
    }
    out.push_back(text.substr(pos, hit - pos));
    pos = hit + sep.size();
  }
}

}  // namespace

std::string crlf_to_lf(std::string_view text) { return replace_all(text, "\r\n", "\n"); }

std::string unfold(std::string_view text) { return replace_all(replace_all(text, "\n ", " "), "\n\t", " "); }

std::vector<std::string_view> split_lines(std::string_view text) { return split_on(text, "\n"); }

// Separators are matched from the left without overlap, so "a\n\n\nb" gives "a" and "\nb".
std::vector<std::string_view> split_groups(std::string_view text) { return split_on(text, "\n\n"); }

std::optional<FieldLine> field_line(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Only the first colon splits, so a value such as "a:b" stays whole.
  return FieldLine{base::text::trim_ascii_space(line.substr(0, colon)), base::text::trim_ascii_space(line.substr(colon + 1))};
}

std::optional<std::string> part_text(const mime::Part& part) {
  switch (part.kind) {
    case mime::BodyKind::Text: return part.body;
    case mime::BodyKind::Binary: return base::text::utf8_replace_bad_bytes(part.body);
    default: return std::nullopt;
  }
}

std::int64_t now_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
}

std::string_view strip_brackets_at_ends(std::string_view t) {
  while (!t.empty() && (t.front() == '<' || t.front() == '>')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '<' || t.back() == '>')) t.remove_suffix(1);
  return t;
}

// For "rfc822; <a@b>;" the first round finds an empty tail and drops the final ";", the second
// finds " <a@b>", and the result is "a@b". Text made only of semicolons shrinks to an empty
// string.
std::string address_after_last_semicolon(std::string_view value) {
  std::string_view t = value;
  while (!t.empty()) {
    auto semi = t.rfind(';');
    if (semi == std::string_view::npos) break;
    auto tail = t.substr(semi + 1);
    if (!base::text::trim_ascii_space(tail).empty()) {
      t = tail;
      break;
    }
    t = t.substr(0, semi);  // a final ";" leaves an empty piece: take the one before
  }
  return std::string(strip_brackets_at_ends(base::text::trim_ascii_space(t)));
}

}  // namespace kelv::core::mail::reports
