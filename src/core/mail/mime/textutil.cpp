/*
 * Cleans up decoded body text in two independent ways. fix_c1_controls replaces C1 characters in
 * one pass over UTF-8 bytes. flowed_decode strips the quote marks from each line, gathers
 * soft-broken lines of one depth into a paragraph, and has quoted_line put the marks back.
 */
#include "core/mail/mime/textutil.h"

#include <cstdint>
#include <vector>

namespace kelv::core::mail::mime {

std::string fix_c1_controls(std::string_view text) {
  // C1 controls are encoded in UTF-8 as C2 80..C2 9F.
  bool any = false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      any = true;
  // Text without a C2 80..C2 9F pair comes back unchanged.
  if (!any) return std::string(text);
  // Indexed by the second byte minus 0x80. C2 80 takes entry 0, U+20AC, and is written as E2 82
  // AC; U+0081 maps to itself and is written back as C2 81.
  static constexpr char16_t table[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size()) {
      auto d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) {
        char16_t u = table[d - 0x80];
        if (u < 0x800) {
          out += static_cast<char>(0xC0 | (u >> 6));
          out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (u >> 12));
          out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (u & 0x3F));
        }
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Depth 2 and "hi" give ">> hi"; at depth 0 no blank is added.
std::string quoted_line(std::size_t depth, std::string_view text) {
  if (depth == 0) return std::string(text);
  return std::string(depth, '>') + " " + std::string(text);
}

std::string flowed_decode(std::string_view text, bool delsp) {
  std::string t;
  t.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    t += text[i];
  }
  std::vector<std::string> out;
  bool open = false;
  std::size_t open_depth = 0;
  std::string para;
  std::size_t start = 0;
  while (true) {
    auto lf = t.find('\n', start);
    std::string_view line(t.data() + start, (lf == std::string::npos ? t.size() : lf) - start);
    std::size_t depth = 0;
    while (depth < line.size() && line[depth] == '>') ++depth;
    // The marks are counted before the one stuffed blank goes, so "> > a" has depth 1 and content
    // "> a".
    line.remove_prefix(depth);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // A trailing blank marks a soft break, except in the signature separator "-- ", which must
    // stay a line of its own.
    bool flowed = !line.empty() && line.back() == ' ' && line != "-- ";
    std::string content(line);
    // With delsp the blank is only a break mark: "exam " and "ple" join to "example".
    if (flowed && delsp) content.pop_back();
    // A change of quote depth ends the paragraph even when its last line asked to be continued;
    // otherwise quoted text and its reply would merge.
    if (open && open_depth != depth) {
      out.push_back(quoted_line(open_depth, para));
      open = false;
    }
    if (open) {
      para += content;
      if (!flowed) {
        out.push_back(quoted_line(open_depth, para));
        open = false;
      }
    } else if (flowed) {
      open = true;
      open_depth = depth;
      para = content;
    } else {
      out.push_back(quoted_line(depth, content));
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  // The text may end on a soft-broken line, which leaves its paragraph still open.
  if (open) out.push_back(quoted_line(open_depth, para));
  std::string r;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) r += '\n';
    r += out[i];
  }
  return r;
}

}  // namespace kelv::core::mail::mime
