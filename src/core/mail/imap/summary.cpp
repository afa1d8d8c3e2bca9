/*
 * Turns FETCH answers into mail list rows, with the attribute strings that ask a server for what
 * the rows need. A message fetched whole first goes through add_list_sections, which cuts from its
 * bytes the header fields and the head of part 1 that a list fetch brings, so that
 * list_row_from_fetch serves both routes. The envelope is read before the header section, because
 * category and kind use the sender and subject taken from it. The snippet comes from the raw bytes
 * of part 1, guided by the body structure, or by a search for delimiter lines when there is none.
 * Where the place or meaning of something in a whole message is in doubt, the helpers return
 * nothing and add_list_sections reports false.
 */
#include "core/mail/imap/summary.h"

#include <algorithm>

#include "core/mail/imap/protocol/dates.h"
#include "core/mail/session/sasl.h"
#include "core/mail/imap/protocol/token.h"
#include "core/mail/mime/kinds.h"
#include "base/text/charsets.h"
#include "base/text/header_fields.h"
#include "base/text/index_text.h"
#include "base/text/unicode.h"
#include "core/mail/category/heuristic_category.h"
#include "core/records/secured_parts.h"
#include "base/text/hex_digit.h"

namespace kelv::core::mail::imap {

using kelv::base::text::hex_digit_value;

// list_field_names reads the names between "HEADER.FIELDS (" and the next closing bracket, so the
// names must stay separated by single spaces and that opening text must stay as it is. PEEK keeps
// the fetch from setting \Seen.
const std::string_view kListAttributes =
    "(UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE CONTENT-DISPOSITION "
    "REFERENCES LIST-UNSUBSCRIBE LIST-ID PRECEDENCE AUTO-SUBMITTED X-MAILER X-CAMPAIGN X-CAMPAIGNID X-MC-USER "
    "X-MAILCHIMP-CAMPAIGN X-SG-EID X-MAILGUN-TAG X-MAILIN-CAMPAIGN X-KLAVIYO X-HS-CAMPAIGN X-MARKETING X-AUTOREPLY "
    "X-AUTORESPOND IMPORTANCE PRIORITY X-PRIORITY EXPIRES)])";
// The same request with the first 1024 bytes of part 1 added for the snippet. The field names are
// written out a second time here, and list_field_names does not read this copy: a name added above
// has to be added here too, or the two fetches bring different headers.
const std::string_view kListAttributesPreview =
    "(UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[1]<0.1024> BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE "
    "CONTENT-DISPOSITION REFERENCES LIST-UNSUBSCRIBE LIST-ID PRECEDENCE AUTO-SUBMITTED X-MAILER X-CAMPAIGN "
    "X-CAMPAIGNID X-MC-USER X-MAILCHIMP-CAMPAIGN X-SG-EID X-MAILGUN-TAG X-MAILIN-CAMPAIGN X-KLAVIYO X-HS-CAMPAIGN "
    "X-MARKETING X-AUTOREPLY X-AUTORESPOND IMPORTANCE PRIORITY X-PRIORITY EXPIRES)])";

// There is no ENVELOPE here, so add_list_sections has to build one from the header, and
// BODYSTRUCTURE is what lets it find part 1 within the whole text.
const std::string_view kWholeWithListAttributes = "(UID FLAGS BODYSTRUCTURE BODY.PEEK[])";

namespace {

// Equal to the length in BODY.PEEK[1]<0.1024> above, so that a snippet is made from the same bytes
// whether the server or part_one_head cut them.
constexpr std::size_t kPreviewBytes = 1024;

// The field names of the list's HEADER.FIELDS, read once from the
// attributes the list fetch sends, so that the two can never differ.
const std::vector<std::string>& list_field_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    const std::string_view open = "HEADER.FIELDS (";
    // The offset of the first name. The search for the closing bracket starts here, so the list
    // ends at the first bracket after the names.
    const auto from = kListAttributes.find(open) + open.size();
    std::string_view list = kListAttributes.substr(from, kListAttributes.find(')', from) - from);
    while (!list.empty()) {
      const auto sp = list.find(' ');
      out.emplace_back(list.substr(0, sp));
      // The last name has no space after it; without this stop, sp + 1 would wrap round to 0 and
      // the loop would add that name without end.
      if (sp == std::string_view::npos) break;
      list.remove_prefix(sp + 1);
    }
    return out;
  }();
  return names;
}

// The offset of the first byte after the blank line that ends the header
// starting at `from` (lines end in CRLF, as a server sends them); npos
// when there is none.
std::size_t after_header(std::string_view m, std::size_t from) {
  // An empty header has no line before its blank line, so the search below for two CRLFs in a row
  // would miss it, or find a later one inside the body. "\r\nHello" read from 0 gives 2.
  if (m.substr(from, 2) == "\r\n") return from + 2;
  // The first CRLF ends the last header line and the second is the blank line, hence 4 bytes to
  // skip: in "A: b\r\n\r\nHi" the match is at 4 and the body starts at 8.
  const auto blank = m.find("\r\n\r\n", from);
  return blank == std::string_view::npos ? blank : blank + 4;
}

// The offset of the first line at or after `from` that is `delim`, alone
// or followed by spaces or tabs (a line starts at `from` or after a CRLF);
// npos when there is none. `other` is set when a line starts with `delim`
// followed by something else, a shape whose reading servers differ on.
std::size_t delimiter_line(std::string_view m, std::size_t from, std::string_view delim, bool& other) {
  // A closing line counts as "something else": with delim "--b", the line "--b--" sets `other` and
  // the search goes on, while "--b" or "--b  " returns its offset. `other` is not cleared here, so
  // the caller must start it at false.
  for (std::size_t at = from; at < m.size();) {
    const auto eol = m.find("\r\n", at);
    const std::string_view line = m.substr(at, eol == std::string_view::npos ? std::string_view::npos : eol - at);
    if (line.starts_with(delim)) {
      const auto rest = line.substr(delim.size());
      if (rest.find_first_not_of(" \t") == std::string_view::npos) return at;
      other = true;
    }
    if (eol == std::string_view::npos) break;
    at = eol + 2;
  }
  return std::string_view::npos;
}

// Strips spaces and tabs only. trim further down also strips CR and LF, which plain_envelope must
// not let pass unseen, as it rejects control characters.
std::string_view wsp_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The characters RFC 5322 allows in an atom. The dot is not among them, so callers that accept it
// have to say so themselves.
bool is_atext(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// local@domain of dot-atoms, or nothing.
std::optional<Address> plain_addr_spec(std::string_view a) {
  // Exactly one "@" is accepted, so a quoted local part that holds another one is left to the
  // server.
  const auto at = a.find('@');
  if (at == std::string_view::npos || a.find('@', at + 1) != std::string_view::npos) return std::nullopt;
  const auto local = a.substr(0, at), domain = a.substr(at + 1);
  // Dots may only stand between other characters: "a.b" passes, while ".a", "a." and "a..b" do
  // not. An empty side of the "@" fails too.
  auto dot_atom = [](std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return is_atext(c) || c == '.'; });
  };
  if (!dot_atom(local) || !dot_atom(domain)) return std::nullopt;
  Address out;
  out.mailbox = std::string(local);
  out.host = std::string(domain);
  return out;
}

// The sender of a From value in its plain shapes: "a@b", "Name <a@b>",
// "\"Quoted, Name\" <a@b>"; nothing for anything else (comments, groups,
// several addresses, escapes, runs of spaces), which the server reads.
std::optional<Address> plain_from(std::string_view v) {
  // Characters with a meaning of their own in an address list are tolerated only inside quotes:
  // "a@b, c@d" fails at its comma, "\"Doe, Jo\" <a@b>" does not. A backslash fails in both places,
  // so below, each quote mark is known to open or close and none is escaped.
  bool quoted = false;
  for (char c : v) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && std::string_view("()\\,;:[]").find(c) != std::string_view::npos) return std::nullopt;
    else if (c == '\\') return std::nullopt;
  }
  if (quoted) return std::nullopt;
  if (!v.ends_with('>')) return plain_addr_spec(v);
  const auto lt = v.rfind('<');
  if (lt == std::string_view::npos) return std::nullopt;
  // The length leaves out everything up to "<" and the final ">": for "Al <a@b>", lt is 3 and the
  // size 8, so 3 characters are taken from offset 4.
  auto addr = plain_addr_spec(v.substr(lt + 1, v.size() - lt - 2));
  if (!addr) return std::nullopt;
  std::string_view display = wsp_trim(v.substr(0, lt));
  // "<a@b>" is a sender without a name; `name` stays unset instead of becoming an empty string.
  if (display.empty()) return addr;
  if (display.front() == '"') {
    if (display.size() < 2 || display.back() != '"') return std::nullopt;
    display = display.substr(1, display.size() - 2);
    // Inner quotes, white space at the edges and runs of it are refused, since readers may keep or
    // fold them differently. What is left can be used as the name without any change.
    if (display.empty() || display.find('"') != std::string_view::npos || wsp_trim(display) != display ||
        display.find("  ") != std::string_view::npos || display.find('\t') != std::string_view::npos)
      return std::nullopt;
  } else {
    // Unquoted names must be atoms with single spaces between them. "Jo Doe" passes; "J. Doe" is
    // left to the server because of its dot.
    for (std::size_t i = 0; i < display.size(); ++i)
      if (!(is_atext(display[i]) || (display[i] == ' ' && i + 1 < display.size() && display[i + 1] != ' ')))
        return std::nullopt;
  }
  addr->name = std::string(display);
  return addr;
}

// The envelope fields a list row reads (date, subject, first sender,
// In-Reply-To, Message-ID) from a header block in the plain shapes a
// server reads the same way everywhere: each field at most once, printable
// ASCII, not empty, and a plain sender. Nothing otherwise.
std::optional<Envelope> plain_envelope(std::string_view header) {
  struct Field {
    std::string_view name;
    std::optional<std::string> value;
  };
  // The order matches `slots` below, entry by entry, and index 2 is the sender in both. A field
  // added or moved here has to be added or moved there.
  Field fields[] = {{"date", {}}, {"subject", {}}, {"from", {}}, {"in-reply-to", {}}, {"message-id", {}}};
  // The value of the field a folded line continues.
  std::string* current = nullptr;
  for (std::size_t at = 0; at < header.size();) {
    auto eol = header.find("\r\n", at);
    eol = eol == std::string_view::npos ? header.size() : eol;
    const std::string_view line = header.substr(at, eol - at);
    at = eol + 2;
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      // The fold belongs to a field that is not wanted, or to no field; its text must not be added
      // to an earlier wanted one.
      if (!current) continue;
      // A fold and the white space around it read as one space; a deeper
      // indent is left to the server.
      if (line.size() > 1 && (line[1] == ' ' || line[1] == '\t')) return std::nullopt;
      while (!current->empty() && (current->back() == ' ' || current->back() == '\t')) current->pop_back();
      *current += ' ';
      *current += line.substr(1);
      continue;
    }
    // Cleared at each line that starts afresh, so that folds under an unwanted field are skipped
    // and not added to the value before it.
    current = nullptr;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    for (auto& f : fields) {
      if (!ascii_iequals(line.substr(0, colon), f.name)) continue;
      // A second Date, Subject, From, In-Reply-To or Message-ID makes the whole header unfit,
      // since servers may choose differently between the two.
      if (f.value) return std::nullopt;
      // The pointer stays good for the folds that follow, because `fields` is a fixed array and
      // its entries do not move.
      current = &f.value.emplace(line.substr(colon + 1));
    }
  }
  Envelope env;
  // The sender has no slot: it needs parsing into an Address and is handled on its own in the
  // loop.
  std::optional<std::string>* slots[] = {&env.date, &env.subject, nullptr, &env.in_reply_to, &env.message_id};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    auto& v = fields[i].value;
    if (!v) {
      if (i == 2) return std::nullopt;  // no sender: left to the server
      // Apart from the sender, a missing field is simply left unset in the envelope; a field that
      // is there but empty is refused below.
      continue;
    }
    // Raw 8-bit text, tabs and control characters are refused. Encoded words are plain ASCII and
    // pass; they stay encoded here, as in a server's envelope, and summary_from_fetch decodes
    // them.
    if (!std::all_of(v->begin(), v->end(), [](char c) { return c >= 0x20 && c < 0x7f; })) return std::nullopt;
    const std::string value(wsp_trim(*v));
    if (value.empty()) return std::nullopt;
    if (i == 2) {
      auto from = plain_from(value);
      if (!from) return std::nullopt;
      env.from.push_back(std::move(*from));
    } else {
      *slots[i] = value;
    }
  }
  return env;
}

// Builds what a server would answer for HEADER.FIELDS: the wanted fields as they stand, folds and
// line ends included, then an empty line. With none of them present the result is just that empty
// line.
std::string header_fields_block(std::string_view header) {
  const auto& names = list_field_names();
  std::string out;
  bool keep = false;
  for (std::size_t at = 0; at < header.size();) {
    auto eol = header.find("\r\n", at);
    // Unlike in plain_envelope, the line keeps its CRLF, so that kept lines can be copied
    // unchanged and the blank line is recognised as "\r\n".
    eol = eol == std::string_view::npos ? header.size() : eol + 2;
    const std::string_view line = header.substr(at, eol - at);
    at = eol;
    if (line == "\r\n") break;
    // Only a line that starts a field decides `keep`; a folded line inherits it and so shares the
    // fate of its field.
    if (line.front() != ' ' && line.front() != '\t') {
      const auto colon = line.find(':');
      std::string_view name = line.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      keep = colon != std::string_view::npos &&
             std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ascii_iequals(n, name); });
    }
    if (keep) out += line;
  }
  out += "\r\n";
  return out;
}

// The first `limit` bytes of part 1 of a message fetched whole; nothing
// when its place is in doubt.
std::optional<std::string> part_one_head(std::string_view m, const BodyStructure& s, std::size_t limit) {
  const auto body = after_header(m, 0);
  if (body == std::string_view::npos) return std::nullopt;
  if (!s.is_multipart()) {
    // The structure gives the size of a single part, and the bytes after the header must match it
    // exactly. A difference means the text and the structure do not describe the same thing. A
    // message inside a message is left out as well.
    if (s.is_message_rfc822() || m.size() - body != s.size) return std::nullopt;
    return std::string(m.substr(body, limit));
  }
  const auto boundary = s.param("boundary");
  if (!boundary || boundary->empty() || s.children.empty()) return std::nullopt;
  const std::string delim = "--" + *boundary;
  bool other = false;
  const auto first = delimiter_line(m, body, delim, other);
  // `other` can be set even when a delimiter was found, by an earlier line such as "--bx" for the
  // boundary "b". Servers may disagree on where part 1 starts then, so no choice is made.
  if (first == std::string_view::npos || other) return std::nullopt;
  const auto line_end = m.find("\r\n", first);
  if (line_end == std::string_view::npos) return std::nullopt;
  // The part's own header begins right after the delimiter line. If it has no fields, its blank
  // line stands at once there, the case after_header tests first.
  const auto start = after_header(m, line_end + 2);
  if (start == std::string_view::npos) return std::nullopt;
  const BodyStructure& child = s.children.front();
  if (!child.is_multipart()) {
    // The structure gives the part's length; the delimiter must follow it.
    if (start + child.size > m.size() || m.substr(start + child.size, 2 + delim.size()) != "\r\n" + delim)
      return std::nullopt;
    return std::string(m.substr(start, std::min<std::size_t>(limit, child.size)));
  }
  const auto inner = child.param("boundary");
  // If one boundary begins with the other, a line of one level also looks like a line of the
  // other: with outer "ab" and inner "abc", "--abc" starts with "--ab".
  if (!inner || inner->starts_with(*boundary) || boundary->starts_with(*inner)) return std::nullopt;
  // A multipart child has no size in the structure, so its end is found from the next outer
  // delimiter. When it is the only child, the next outer line is the closing "--b--", which sets
  // `other`, and nothing is returned.
  const auto next = delimiter_line(m, start, delim, other);
  // The CRLF before a delimiter belongs to the delimiter, not to the part. Without the last test,
  // next - 2 - start could wrap round. With start at 200 and next at 260, the part has 58 bytes.
  if (next == std::string_view::npos || other || next < start + 2) return std::nullopt;
  return std::string(m.substr(start, std::min(limit, next - 2 - start)));
}

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
std::size_t utf8_len(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length: 110 for 2, 1110 for 3, 11110 for 4.
  // Continuation bytes and 0xF8 upwards give 0.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  // 0xC0 and 0xC1 could only start a longer form of an ASCII character, which UTF-8 forbids.
  if (len == 2 && c < 0xC2) return 0;
  if (len == 3) {
    auto c1 = static_cast<unsigned char>(s[i + 1]);
    // 0xE0 followed by less than 0xA0 is a longer form of a two-byte character; 0xED followed by
    // 0xA0 or more is a surrogate.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;
  }
  if (len == 4) {
    auto c1 = static_cast<unsigned char>(s[i + 1]);
    // 0xF0 followed by less than 0x90 is a longer form of a three-byte character; 0xF4 with 0x90
    // or more, and any higher first byte, lie beyond U+10FFFF.
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90) || c > 0xF4) return 0;
  }
  return len;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8_len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The result points into `s`, so the text behind it has to outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Never fails: an "=" that starts neither a line break nor two hex digits is kept as it is. That
// also covers an escape cut in half at the end of a preview. "=41" gives 4 * 16 + 1 = 65, the
// letter A.
std::string qp_decode(std::string_view s, bool underscore_space) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_' && underscore_space) {
      out.push_back(' ');
    } else if (c == '=') {
      // An "=" at the end of a line joins it to the next one, so both vanish. A bare LF is
      // accepted after it too.
      if (i + 2 < s.size() + 0 && s[i + 1] == '\r' && s[i + 2] == '\n') {
        i += 2;
      } else if (i + 1 < s.size() && s[i + 1] == '\n') {
        i += 1;
      } else if (i + 2 < s.size() && hex_digit_value(s[i + 1]) >= 0 && hex_digit_value(s[i + 2]) >= 0) {
        out.push_back(static_cast<char>(hex_digit_value(s[i + 1]) * 16 + hex_digit_value(s[i + 2])));
        i += 2;
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> b64_lenient(std::string_view s) {
  std::string clean;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') clean.push_back(c);
  // A preview can end anywhere, so an unfinished group of four is dropped before decoding. With
  // lines of 76 characters and CRLF, 1024 bytes hold 998 base64 characters, of which 996 are
  // decoded.
  clean.resize(clean.size() / 4 * 4);
  return session::base64_decode(clean);
}

// Whether a character of the Unicode White_Space property starts at `i`
// (its length in `len`), for the snippet collapse and the message ids.
bool is_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  // `len` is set for other characters as well, from how far next_code_point moved.
  std::size_t next = i;
  const bool space = base::text::is_white_space(base::text::next_code_point(s, next));
  len = next - i;
  return space;
}

}  // namespace

// Valid text comes back unchanged. Otherwise each byte that starts no valid sequence becomes one
// U+FFFD and reading goes on at the next byte, so "a\xFFb" turns into 5 bytes with both letters
// kept.
std::string lossy_utf8(std::string_view s) {
  if (valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = utf8_len(s, i);
    if (len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string decode_charset_text(std::string_view bytes, std::string_view charset) {
  return base::text::decode_charset(charset, bytes);
}

std::string decode_header_words(std::string_view raw) { return base::text::decode_header_words(raw); }

HeaderIndex::HeaderIndex(std::string_view block) {
  std::string lossy;
  std::string_view text = block;
  // `text` then points into `lossy`, which is why that string is declared outside the condition
  // and lives through the loop.
  if (!valid_utf8(block)) text = lossy = lossy_utf8(block);
  std::string* current = nullptr;
  std::size_t p = 0;
  // Lines may end in LF or CRLF, and the last one needs no line end: nl is then the text's size,
  // and p moves past it to finish the loop.
  while (p <= text.size()) {
    auto nl = text.find('\n', p);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + p, nl - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    p = nl + 1;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (current) {
        current->push_back(' ');
        *current += trim(line);
      }
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      // Folds after a line without a colon are dropped with it, instead of being added to the
      // field above.
      current = nullptr;
      continue;
    }
    current = &fields_[ascii_lower(trim(line.substr(0, colon)))];
    *current += trim(line.substr(colon + 1));
  }
}

// An absent field and an empty one look the same to the caller. The shared empty string lets both
// cases return a reference; one to a real value lasts only as long as the index.
const std::string& HeaderIndex::value(std::string_view name) const {
  static const std::string kNone;
  auto it = fields_.find(ascii_lower(name));
  return it == fields_.end() ? kNone : it->second;
}

// Returns a copy, because the index made here is gone once the call ends. For several fields of
// one block, keeping a HeaderIndex avoids parsing it again each time.
std::string header_value(std::string_view block, std::string_view name) { return HeaderIndex(block).value(name); }

// Ids come back without their angle brackets, in order of first appearance and once each: "<a@x>
// <b@y> <a@x>" gives a@x and b@y. Text in brackets without an "@", or with white space inside, is
// passed over.
std::vector<std::string> collect_message_ids(std::string_view text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  for (;;) {
    auto lt = text.find('<', p);
    if (lt == std::string_view::npos) break;
    auto gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    std::string_view id = trim(text.substr(lt + 1, gt - lt - 1));
    bool ok = id.find('@') != std::string_view::npos;
    for (std::size_t i = 0; ok && i < id.size(); ++i) {
      std::size_t len;
      if (is_space_at(id, i, len)) ok = false;
    }
    if (ok && std::find(out.begin(), out.end(), id) == out.end()) out.emplace_back(id);
    p = gt + 1;
  }
  return out;
}

// Importance goes before Priority, and Priority before X-Priority. "normal" in one of the first
// two settles the matter with no mark, while an unknown or missing word lets the next field
// decide.
std::optional<std::string> priority_from_headers(std::string_view importance, std::string_view priority,
                                                 std::string_view x_priority) {
  auto first_word = [](std::string_view v) {
    v = trim(v);
    // Cuts off remarks and parameters, so "High (urgent)" reads as "high".
    auto end = v.find_first_of("; (");
    return ascii_lower(v.substr(0, end));
  };
  std::string imp = first_word(importance);
  if (imp == "low") return "low";
  if (imp == "high") return "high";
  if (imp == "normal") return std::nullopt;
  std::string pri = first_word(priority);
  if (pri == "non-urgent") return "low";
  if (pri == "urgent") return "high";
  if (pri == "normal") return std::nullopt;
  std::string_view xp = trim(x_priority);
  if (xp.empty()) return std::nullopt;
  // Only the first character counts, as the number is often followed by words: "1 (Highest)" gives
  // "high", and 3 gives no mark.
  switch (xp.front()) {
    case '1':
    case '2': return "high";
    case '4':
    case '5': return "low";
    default: return std::nullopt;
  }
}

// The order of the steps matters: the transfer encoding hides the charset's bytes, the HTML reader
// needs decoded text, and white space is collapsed last because removing tags can leave more of
// it. Base64 that cannot be decoded ends as empty text, and so as no snippet.
std::optional<std::string> snippet_from_part(std::string_view bytes, std::string_view transfer_encoding, bool is_html,
                                             std::string_view charset) {
  std::string decoded;
  if (ascii_iequals(transfer_encoding, "base64")) decoded = b64_lenient(bytes).value_or("");
  else if (ascii_iequals(transfer_encoding, "quoted-printable")) decoded = qp_decode(bytes, false);
  else decoded.assign(bytes);
  std::string text = decode_charset_text(decoded, charset);
  if (is_html) text = base::text::html_to_index_text(text);
  // An inline-encrypted body previews the words before its armour, if
  // any, never the ciphertext.
  text.resize(records::text_before_armoured_message(text).size());
  std::string collapsed;
  bool space = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    // White space is only remembered here and written before the next visible character, so none
    // appears at the start or the end of the snippet.
    if (is_space_at(text, i, len)) {
      space = true;
      i += len;
      continue;
    }
    if (space && !collapsed.empty()) collapsed.push_back(' ');
    space = false;
    collapsed.push_back(text[i++]);
  }
  if (collapsed.empty()) return std::nullopt;
  // The first 180 Unicode scalar values.
  std::size_t count = 0, i = 0;
  while (i < collapsed.size() && count < 180) {
    auto c = static_cast<unsigned char>(collapsed[i]);
    // Steps by whole characters so that the cut never splits one: 180 two-byte letters keep 360
    // bytes. The resize below takes the smaller value in case the last step goes past the end.
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    ++count;
  }
  collapsed.resize(std::min(i, collapsed.size()));
  return collapsed;
}

namespace {

// `name` must be given in lower case. The value is lowered too, so callers can compare types and
// encodings directly.
std::string header_field_lc(std::string_view header, std::string_view name) {
  std::size_t p = 0;
  while (p < header.size()) {
    auto nl = header.find('\n', p);
    if (nl == std::string_view::npos) nl = header.size();
    std::string_view line = header.substr(p, nl - p);
    p = nl + 1;
    if (ascii_lower(line.substr(0, name.size())) == name) {
      auto colon = line.find(':');
      if (colon == std::string_view::npos) return {};
      return ascii_lower(trim(line.substr(colon + 1)));
    }
  }
  return {};
}

// Used when part 1 is itself a multipart, so that its bytes still hold delimiters and part
// headers. The delimiter is taken from the text, and the first part that yields a snippet wins.
// The depth limit stops the recursion after five levels on deeply nested input.
std::optional<std::string> snippet_from_multipart_text(std::string_view bytes, int depth) {
  if (depth >= 5) return std::nullopt;
  // The delimiter line.
  std::string delim;
  // Where the delimiter line starts: an earlier line may hold the same
  // text after other words, which is no delimiter.
  std::size_t pos = 0;
  for (std::size_t p = 0; p < bytes.size();) {
    auto nl = bytes.find('\n', p);
    if (nl == std::string_view::npos) nl = bytes.size();
    std::string_view line = bytes.substr(p, nl - p);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // Spaces and tabs at the line's end are already gone, so a space found here is inside the
    // line, which marks it as prose and not a delimiter. A bare "--" is too short.
    if (line.size() > 2 && line.starts_with("--") && line.find(' ') == std::string_view::npos) {
      delim = std::string(line);
      pos = p;
      break;
    }
    p = nl + 1;
  }
  if (delim.empty()) return std::nullopt;
  // With the line break in front, the delimiter's text inside a line does not end a part.
  const std::string sep = "\n" + delim;
  pos += delim.size();
  for (;;) {
    while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n')) ++pos;
    std::string_view rest = bytes.substr(std::min(pos, bytes.size()));
    std::size_t hdr_end = rest.find("\r\n\r\n"), skip = 4;
    // Mail whose line ends were reduced to LF is read as well; `skip` then covers 2 bytes instead
    // of 4.
    if (hdr_end == std::string_view::npos) {
      hdr_end = rest.find("\n\n");
      skip = 2;
    }
    // The preview ended within a part's header, so there is no body to read and no later part
    // either.
    if (hdr_end == std::string_view::npos) return std::nullopt;
    std::string header = lossy_utf8(rest.substr(0, hdr_end));
    std::string ct = header_field_lc(header, "content-type");
    std::string cd = header_field_lc(header, "content-disposition");
    std::string cte = header_field_lc(header, "content-transfer-encoding");
    std::string_view body_all = rest.substr(hdr_end + skip);
    auto next = body_all.find(sep);
    // Without a further delimiter the body runs to the end of the bytes, the usual case when the
    // preview was cut inside the first text.
    std::string_view body = body_all.substr(0, next);
    if (ct.starts_with("multipart/")) {
      // A nested multipart without a usable text does not end the search; the part after it gets
      // its turn.
      if (auto s = snippet_from_multipart_text(body, depth + 1)) return s;
    } else if (!cd.starts_with("attachment") &&
               (ct.empty() || ct.starts_with("text/plain") || ct.starts_with("text/html"))) {
      bool html = ct.starts_with("text/html");
      std::string charset = "utf-8";
      std::size_t sp = 0;
      std::string_view cts = ct;
      // Goes through the pieces between semicolons. The type itself has no "=" and is passed over;
      // in `text/plain; charset="utf-8"` the second piece matches and loses its quotes. Without a
      // charset, UTF-8 is assumed.
      while (sp != std::string_view::npos) {
        auto semi = cts.find(';', sp);
        std::string_view param = cts.substr(sp, semi == std::string_view::npos ? semi : semi - sp);
        auto eq = param.find('=');
        if (eq != std::string_view::npos && ascii_iequals(trim(param.substr(0, eq)), "charset")) {
          std::string v(trim(param.substr(eq + 1)));
          v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
          charset = v;
          break;
        }
        sp = semi == std::string_view::npos ? semi : semi + 1;
      }
      if (auto s = snippet_from_part(body, cte, html, charset)) return s;
    }
    if (next == std::string_view::npos) return std::nullopt;
    // body_all is a view into `bytes`, so the distance between their starts is its offset there.
    // Adding `next` and the delimiter's length gives the position just after the delimiter, where
    // "--" would mark the last one.
    std::size_t after = static_cast<std::size_t>(body_all.data() - bytes.data()) + next + sep.size();
    if (bytes.substr(after, 2) == "--") return std::nullopt;
    pos = after;
  }
}

}  // namespace

// `structure` may be null; the kind of text is then judged from the bytes alone. With a structure,
// `bytes` must be the start of part 1, since the type, charset and encoding are taken from the
// first part.
std::optional<std::string> snippet_from_fetch(std::string_view bytes, const BodyStructure* structure) {
  if (structure) {
    if (structure->is_multipart() && !structure->children.empty() && structure->children[0].is_multipart())
      return snippet_from_multipart_text(bytes, 0);
    const BodyStructure* p = structure;
    // Goes down through first children to the part the bytes belong to. The limit bounds the walk
    // on a very deep structure.
    for (int guard = 0; guard < 64; ++guard) {
      if (p->is_multipart()) {
        if (p->children.empty()) return snippet_from_part(bytes, "", false, "utf-8");
        p = &p->children[0];
      } else if (p->is_message_rfc822() && !p->children.empty()) {
        p = &p->children[0];
      } else {
        break;
      }
    }
    // A part that is no text has nothing to preview: the bytes of an
    // S/MIME envelope or opaque signature, the "Version: 1" control part
    // of OpenPGP mail, an image.
    if (!p->type.empty() && !ascii_iequals(p->type, "text")) return std::nullopt;
    bool html = ascii_iequals(p->type, "text") && ascii_iequals(p->subtype, "html");
    std::string charset = p->param("charset").value_or("utf-8");
    // Other encodings, such as 7bit and 8bit, leave this empty, and the bytes are then used as
    // they are.
    std::string enc;
    if (p->encoding && (ascii_iequals(*p->encoding, "base64") || ascii_iequals(*p->encoding, "quoted-printable")))
      enc = *p->encoding;
    return snippet_from_part(bytes, enc, html, charset);
  }
  // This copy serves only to look for a delimiter. The original bytes are passed on, as their
  // charset is not known yet and replaced bytes could not be decoded.
  std::string text = lossy_utf8(bytes);
  std::size_t p = 0;
  while (p < text.size()) {
    auto nl = text.find('\n', p);
    if (nl == std::string::npos) break;
    std::string_view line(text.data() + p, nl - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > 2 && line.starts_with("--") && line.find(' ') == std::string_view::npos) {
      // A line of dashes may be a mere divider in plain text, so it counts as a delimiter only
      // when a "Content-" field follows directly. Only the first such line is tried.
      if (ascii_lower(std::string_view(text).substr(nl + 1, 8)).starts_with("content-"))
        return snippet_from_multipart_text(bytes, 0);
      break;
    }
    p = nl + 1;
  }
  return snippet_from_part(bytes, "", false, "utf-8");
}

namespace {

// A file below this part, leaving out the envelope of a secured one: the
// control part and payload of an encryption (what it hides, the list
// cannot tell) and the signature of a signed part.
bool has_file_part(const BodyStructure& b) {
  // Tested before the part's shape, so a multipart or an enclosed message marked as an attachment
  // counts as one file. An enclosed message without that mark is not searched.
  if (b.disposition && ascii_iequals(b.disposition->type, "attachment")) return true;
  if (!b.is_multipart() || ascii_iequals(b.subtype, "encrypted")) return false;
  // In a signed multipart the first child is the content and the second the signature, so only the
  // first is searched. The minimum covers one without children.
  const std::size_t parts = ascii_iequals(b.subtype, "signed") ? std::min<std::size_t>(b.children.size(), 1)
                                                                : b.children.size();
  for (std::size_t i = 0; i < parts; ++i)
    if (has_file_part(b.children[i])) return true;
  return false;
}

}  // namespace

// The test for an envelope applies to the outermost part only; the same type deeper in the message
// counts as a file when it is marked as an attachment.
bool has_attachment_part(const BodyStructure& b) {
  // A message that is one S/MIME envelope or opaque signature (smime.p7m,
  // sent as an attachment) shows nothing of what it holds.
  if (ascii_iequals(b.type, "application") &&
      (ascii_iequals(b.subtype, "pkcs7-mime") || ascii_iequals(b.subtype, "x-pkcs7-mime")))
    return false;
  return has_file_part(b);
}

namespace {

// The first match wins, so the order is part of the result: the tests for bounces come before the
// one for automatic replies, and a bounce that also carries the headers of an automatic reply
// stays "dsn".
std::optional<std::string> kind_of(const FetchItem& item, const base::text::HeaderFields& fields,
                                   const std::optional<std::string>& sender, const std::optional<std::string>& subject) {
  if (auto k = mime::kind_from_headers(fields)) return k;
  if (base::text::ascii_lower(fields.value("Content-Type")).find("delivery-status") != std::string::npos) return "dsn";
  // Both signs are needed: a daemon's address with another subject, or a bounce-like subject from
  // someone else, does not decide it.
  if (sender && subject && mime::is_mailer_daemon(*sender) && mime::is_bounce_subject(*subject)) return "dsn";
  if (item.body_structure)
    if (auto k = structure_kind(*item.body_structure)) return k;
  if (mime::has_autoreply_headers(fields) || (subject && mime::is_autoreply_subject(*subject))) return "autoreply";
  return std::nullopt;
}

}  // namespace

// Parses the header section itself, for callers without parsed fields. An item without that
// section has no kind, even if its structure would tell one.
std::optional<std::string> message_kind(const FetchItem& item, const std::optional<std::string>& sender,
                                        const std::optional<std::string>& subject) {
  const std::string* hdr = item.header_section();
  if (!hdr) return std::nullopt;
  return kind_of(item, base::text::HeaderFields(*hdr), sender, subject);
}

// Needs the whole message and its structure. On false the item is as it was, because the sections
// are added only after the last step that can fail, so the caller can still fetch the list
// attributes instead.
bool add_list_sections(FetchItem& item) {
  const std::string* m = item.whole_message();
  if (!m || !item.body_structure) return false;
  const auto header_end = after_header(*m, 0);
  if (header_end == std::string::npos) return false;
  auto head = part_one_head(*m, *item.body_structure, kPreviewBytes);
  if (!head) return false;
  // An envelope the server did send is kept; the header is parsed only in its absence.
  if (!item.envelope) {
    item.envelope = plain_envelope(std::string_view(*m).substr(0, header_end));
    if (!item.envelope) return false;
  }
  // The header fields are copied out before anything is added to `sections`: adding can move its
  // strings, and `m` points at text held by the item.
  auto fields = header_fields_block(std::string_view(*m).substr(0, header_end));
  item.sections.push_back(BodySection{"HEADER.FIELDS", std::nullopt, std::move(fields)});
  // The 0 is the start offset, as in the BODY[1]<0> a server answers to a partial fetch; the
  // header section above has none.
  item.sections.push_back(BodySection{"1", 0, std::move(*head)});
  return true;
}

records::MailListItem summary_from_fetch(std::string_view folder, const FetchItem& item) {
  records::MailListItem m;
  m.folder = std::string(folder);
  m.seen = item.has_flag("\\Seen");
  m.flagged = item.has_flag("\\Flagged");
  // Has to run before the header block below, which reads fromAddr and subject from the row.
  // Without an envelope these stay unset and the category and kind are judged from the headers
  // alone.
  if (const auto& env = item.envelope) {
    if (!env->from.empty()) {
      const auto& a = env->from.front();
      if (a.name) m.fromName = decode_header_words(*a.name);
      // An address needs both halves in valid UTF-8 and is otherwise left out whole, whereas a
      // name is decoded and kept even without one.
      if (a.mailbox && a.host && valid_utf8(*a.mailbox) && valid_utf8(*a.host))
        m.fromAddr = *a.mailbox + "@" + *a.host;
    }
    for (const auto& a : env->to) {
      // Group markers carry no host; they name no recipient.
      if (!a.mailbox || !a.host || !valid_utf8(*a.mailbox) || !valid_utf8(*a.host)) continue;
      records::EmailAddress to{std::nullopt, *a.mailbox + "@" + *a.host};
      if (a.name) to.name = decode_header_words(*a.name);
      m.to.push_back(std::move(to));
    }
    if (env->subject) m.subject = decode_header_words(*env->subject);
    if (env->date && valid_utf8(*env->date)) m.receivedAt = parse_envelope_date(*env->date);
    if (env->message_id && valid_utf8(*env->message_id)) m.messageId = *env->message_id;
    if (env->in_reply_to) {
      // In-Reply-To may hold several ids or other words; the first well-formed id is taken.
      auto ids = collect_message_ids(lossy_utf8(*env->in_reply_to));
      if (!ids.empty()) m.inReplyTo = ids.front();
    }
  }
  if (const std::string* hdr = item.header_section()) {
    // One reading of the header block serves the category, the kind, the
    // references, the priority and the expiry.
    const base::text::HeaderFields fields(*hdr);
    // The views point into the row's own strings, so `m` must not change these fields while the
    // category is worked out.
    auto view = [](const std::optional<std::string>& v) {
      return v ? std::optional<std::string_view>(*v) : std::nullopt;
    };
    m.category = std::string(category::category_name(
        category::heuristic_category({view(m.fromAddr), view(m.subject), *hdr, &fields})));
    m.kind = kind_of(item, fields, m.fromAddr, m.subject);
    m.references = collect_message_ids(fields.joined("references"));
    m.priority = priority_from_headers(fields.joined("importance"), fields.joined("priority"),
                                       fields.joined("x-priority"));
    std::string exp(trim(fields.joined("expires")));
    if (!exp.empty()) m.expires = parse_rfc5322_date(exp);
  }
  m.answered = item.has_flag("\\Answered");
  m.forwarded = item.has_flag("$Forwarded");
  // IMAP never gives a message the UID 0, so it can stand for an item that came without one.
  m.uid = item.uid.value_or(0);
  return m;
}

// Adds what needs the body to the summary. Without part 1 the snippet stays unset, and without a
// structure the row reports no attachments.
records::MailListItem list_row_from_fetch(std::string_view folder, const FetchItem& item) {
  auto m = summary_from_fetch(folder, item);
  const BodyStructure* bs = item.body_structure ? &*item.body_structure : nullptr;
  if (const std::string* first = item.part_text("1")) m.snippet = snippet_from_fetch(*first, bs);
  m.hasAttachments = bs && has_attachment_part(*bs);
  return m;
}

// One row for each item and in the same order, so rows and items can be matched by position.
std::vector<records::MailListItem> summaries_from_fetches(std::string_view folder, const std::vector<FetchItem>& items) {
  std::vector<records::MailListItem> out;
  out.reserve(items.size());
  for (const auto& it : items) out.push_back(list_row_from_fetch(folder, it));
  return out;
}

}  // namespace kelv::core::mail::imap
