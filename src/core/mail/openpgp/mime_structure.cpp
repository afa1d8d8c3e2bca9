/*
 * Cuts a message into header block, body and multipart sections, and reads header values and
 * Content-Type parameters out of the blocks. The splitting functions return slices of their input,
 * byte for byte, so that input must outlive the results; the header readers return strings of
 * their own. A typical path splits off the header block, looks up a header in it, parses the value
 * for its boundary and splits the body with that.
 */
#include "core/mail/openpgp/mime_structure.h"

#include "core/mail/openpgp/codec.h"
#include "base/text/base64.h"
#include "base/text/charsets.h"

namespace kelv::core::mail::openpgp {

// The header block keeps its last line break, and the blank line belongs to neither side: "A:
// b\r\n\r\nhi" gives "A: b\r\n" and "hi". Input that opens with a blank line has an empty header
// block; input without one is all header, with an empty body slice at its end.
std::pair<std::string_view, std::string_view> split_header_body(std::string_view raw) {
  if (raw.starts_with("\r\n")) return {raw.substr(0, 0), raw.substr(2)};
  if (raw.starts_with("\n")) return {raw.substr(0, 0), raw.substr(1)};
  std::size_t pos = 0;
  while ((pos = raw.find('\n', pos)) != std::string_view::npos) {
    std::string_view rest = raw.substr(pos + 1);
    if (rest.starts_with("\r\n")) return {raw.substr(0, pos + 1), raw.substr(pos + 3)};
    if (rest.starts_with("\n")) return {raw.substr(0, pos + 1), raw.substr(pos + 2)};
    ++pos;
  }
  return {raw, raw.substr(raw.size())};
}

// Repeated headers yield one value each, in the order of the block. Names are compared without
// regard to case.
std::vector<std::string> header_values(std::string_view block, std::string_view name) {
  const std::string text = utf8_lossy(block);
  std::vector<std::string> out;
  bool continuing = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      // A folded line extends a value only when the header it continues was a match; otherwise it
      // is skipped. "Subject: a", then a tab and "b", becomes "a b".
      if (continuing) {
        out.back().push_back(' ');
        out.back().append(trim(line));
      }
      continue;
    }
    continuing = false;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (iequals(trim(line.substr(0, colon)), name)) {
      out.emplace_back(trim(line.substr(colon + 1)));
      continuing = true;
    }
  }
  return out;
}

ContentType parse_content_type(std::string_view value) {
  ContentType ct;
  std::size_t semi = value.find(';');
  ct.mime_type = ascii_lower(trim(value.substr(0, semi)));
  if (semi == std::string_view::npos) return ct;
  std::string_view rest = value.substr(semi);
  while (!rest.empty()) {
    // At the top of each round `rest` must start at a semicolon; both value branches below advance
    // to the next one or to the end.
    if (rest[0] != ';') break;
    rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest[0])) rest.remove_prefix(1);
    std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) break;
    std::string name = ascii_lower(trim(rest.substr(0, eq)));
    rest.remove_prefix(eq + 1);
    while (!rest.empty() && is_space(rest[0])) rest.remove_prefix(1);
    std::string val;
    if (!rest.empty() && rest[0] == '"') {
      std::size_t i = 1;
      bool closed = false;
      for (; i < rest.size(); ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value. Semicolons inside the quotes are content as well: boundary="a;b" gives a;b.
        if (rest[i] == '\\' && i + 1 < rest.size()) {
          val.push_back(rest[++i]);
        } else if (rest[i] == '"') {
          closed = true;
          break;
        } else {
          val.push_back(rest[i]);
        }
      }
      // An unclosed quote takes everything to the end as its value. After a closed one, stray text
      // before the next semicolon is dropped.
      rest.remove_prefix(closed ? i + 1 : rest.size());
      std::size_t next = rest.find(';');
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    } else {
      std::size_t next = rest.find(';');
      val = std::string(trim(rest.substr(0, next)));
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    }
    ct.params.emplace_back(std::move(name), std::move(val));
  }
  return ct;
}

// The comparison is exact, so `name` must be given in lower case. With duplicate parameters the
// first one wins.
std::optional<std::string> content_type_param(const ContentType& ct, std::string_view name) {
  for (const auto& [n, v] : ct.params) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::vector<std::string_view> split_multipart_body(std::string_view body, std::string_view boundary) {
  const std::string delim = "--" + std::string(boundary);
  std::vector<std::string_view> parts;
  // Unset until the first delimiter line, which is how text before the first part is dropped.
  std::optional<std::size_t> part_start;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t nl = body.find('\n', pos);
    std::size_t line_end = nl == std::string_view::npos ? body.size() : nl + 1;
    std::string_view line = body.substr(pos, line_end - pos);
    bool is_delim = false, closing = false;
    if (line.starts_with(delim)) {
      std::string_view after = line.substr(delim.size());
      if (after.starts_with("--")) {
        is_delim = closing = true;
      } else {
        is_delim = true;
        // Only white space may follow the boundary. With boundary "ab", the line "--abc" therefore
        // remains content.
        for (char c : after) {
          if (!(c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ')) {
            is_delim = false;
            break;
          }
        }
      }
    }
    if (is_delim) {
      // A part is stored only when a later delimiter ends it, so a last part with no delimiter
      // after it is not returned.
      if (part_start) {
        std::size_t end = pos;
        // The line break before the delimiter belongs to the delimiter.
        if (end > *part_start && body[end - 1] == '\n') {
          --end;
          if (end > *part_start && body[end - 1] == '\r') --end;
        }
        parts.push_back(body.substr(*part_start, end - *part_start));
      }
      if (closing) break;
      part_start = line_end;
    }
    pos = line_end;
  }
  return parts;
}

// Transfer decoding is the text foundations' own; these names keep the
// security code's vocabulary.
std::string base64_decode_lenient(std::string_view bytes) { return base::text::base64_decode_lenient(bytes); }

std::string decode_transfer_encoding(std::string_view header_block, std::string_view body) {
  return base::text::decode_transfer_encoding(header_block, body);
}

std::string canonicalize_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looks back at the input, not the output: "a\nb\r\nc" becomes "a\r\nb\r\nc". A CR without an
    // LF is copied unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace kelv::core::mail::openpgp
