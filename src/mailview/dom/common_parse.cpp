/*
 * Parses the common shapes of HTML into a Document in one pass and leaves every other input to the
 * gumbo library by returning false. parse_common checks the bytes and evens out the line ends; the
 * tree builder then pulls one token at a time from the tokenizer and hands it to the function of
 * its current insertion mode. That function may change the mode and pass the same token on. The
 * builder also steers the tokenizer, telling it when raw text follows and where a doctype may
 * stand. A rule not handled here ends the parse by an exception from any depth, and so does the
 * node limit, which carries the place of the cut. Nodes go straight into the Document, so it can
 * hold a partial tree after a false result.
 */
#include "mailview/dom/common_parse.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "mailview/dom/give_up.h"


namespace kelv::mailview::dom::detail {

namespace {

// Thrown (and caught at the top) when the input needs a rule left to the
// library.
struct NotHandled {};
// The page passes the node limit with the token that starts at `at`.
struct NodeLimit {
  // Counted in the text as the tokenizer reads it; parse_common maps it back to the caller's
  // input.
  std::size_t at;
};

// Thrown from any depth, so no caller needs an error path; being noreturn, it can also end a
// switch case without a break.
[[noreturn]] void give_up() { throw NotHandled{}; }

// A carriage return isn't listed because parse_common has turned it into a line feed before a
// token is read.
bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }
// ASCII only and free of the locale, so the bytes of multi-byte characters stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Equality of two names, compared here byte by byte: names are a few bytes
// long, shorter than the call to the library's comparison, and one is
// compared for every tag of a page.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The library's tag numbers and names, read from it once and looked up in an
// open table hashed on the length and three characters: every tag of a page
// is looked up here. Names are looked up in lower case, as the library's
// look-up compares them.
class TagTable {
 public:
  TagTable() {
    for (int i = 0; i < GUMBO_TAG_UNKNOWN; ++i) {
      const auto tag = static_cast<GumboTag>(i);
      const std::string_view name = gumbo_normalized_tagname(tag);
      // The views point at the library's own static names, which live as long as the program.
      names_[static_cast<std::size_t>(i)] = name;
      if (name.empty()) continue;
      // A taken slot sends the name on to the next free one, wrapping at the end. This loop, and
      // the one in find, ends only while the tags are fewer than the slots, so that some slot
      // stays empty.
      std::size_t at = slot(name);
      while (slots_[at] != GUMBO_TAG_UNKNOWN) at = (at + 1) & (kSlots - 1);
      slots_[at] = tag;
    }
  }
  GumboTag find(std::string_view lowered) const {
    if (lowered.empty()) return GUMBO_TAG_UNKNOWN;
    for (std::size_t at = slot(lowered);; at = (at + 1) & (kSlots - 1)) {
      const GumboTag t = slots_[at];
      // The empty slot must be tested first: GUMBO_TAG_UNKNOWN is one past the end of names_.
      // Reaching it means the name isn't in the table, and it is itself the answer for that.
      if (t == GUMBO_TAG_UNKNOWN || same_name(names_[t], lowered)) return t;
    }
  }
  // Not to be called with GUMBO_TAG_UNKNOWN, which has no entry; insert_element takes the token's
  // own name in that case.
  std::string_view name(GumboTag tag) const { return names_[tag]; }

 private:
  // Must stay a power of two, as the mask kSlots - 1 stands in for a remainder.
  static constexpr std::size_t kSlots = 1024;
  static std::size_t slot(std::string_view n) {
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(n[i])); };
    // For "p" (112) this is 131 + 3472 + 784 + 112 = 4499, and the mask leaves slot 403. An empty
    // name has no first or last character, so both callers turn it away beforehand.
    return (n.size() * 131 + c(0) * 31 + c(n.size() / 2) * 7 + c(n.size() - 1)) & (kSlots - 1);
  }
  std::array<std::string_view, GUMBO_TAG_UNKNOWN> names_{};
  std::array<GumboTag, kSlots> slots_ = [] {
    std::array<GumboTag, kSlots> a{};
    a.fill(GUMBO_TAG_UNKNOWN);
    return a;
  }();
};

const TagTable& tag_table() {
  // Built at the first use and then shared, read-only, by every tokenizer and builder.
  static const TagTable table;
  return table;
}

// The first of two characters from `from` on, or the end of `s`.
std::size_t find_either(std::string_view s, std::size_t from, char a, char b) {
  const char* p = s.data() + from;
  const char* const end = s.data() + s.size();
  while (p < end && *p != a && *p != b) ++p;
  return static_cast<std::size_t>(p - s.data());
}

bool iequals_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != lower(prefix[i])) return false;
  return true;
}

// `out` is empty: appended to, the short path of a copy.
void lowered(std::string_view s, std::string& out) {
  out.append(s);
  for (char& c : out) c = lower(c);
}

// Takes a valid code point: the callers have already refused surrogates and anything above
// U+10FFFF. U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct NamedReference {
  std::string_view name;
  char32_t code;
};

// The references a browser also reads without their closing semicolon (all
// of them Latin-1), in code point order from U+00A0, then the ASCII ones.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Names are matched with their case, so "AMP" needs its own entry and "Amp" is not a reference.
constexpr std::array<NamedReference, 10> kAsciiLegacy = {{{"amp", '&'},
                                                          {"AMP", '&'},
                                                          {"lt", '<'},
                                                          {"LT", '<'},
                                                          {"gt", '>'},
                                                          {"GT", '>'},
                                                          {"quot", '"'},
                                                          {"QUOT", '"'},
                                                          {"COPY", 0xA9},
                                                          {"REG", 0xAE}}};

// Further references common in mail, read only with their semicolon. Any
// other name followed by a semicolon is left to the library and its table.
constexpr std::array<NamedReference, 43> kWithSemicolon = {{
    {"apos", 0x27},     {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},
    {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},
    {"rlm", 0x200F},    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020},
    {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030}, {"lsaquo", 0x2039},
    {"rsaquo", 0x203A}, {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},
    {"rarr", 0x2192},   {"darr", 0x2193},   {"hearts", 0x2665}, {"check", 0x2713},  {"star", 0x2606},
    {"sup", 0x2283},    {"sub", 0x2282},    {"prime", 0x2032},
}};

// The longest reference readable without a semicolon that starts `run`.
std::optional<NamedReference> legacy_prefix(std::string_view run) {
  std::optional<NamedReference> best;
  auto consider = [&](std::string_view name, char32_t code) {
    // The match keeps its name, because the caller needs the length to know how many characters
    // the reference used up.
    if (run.starts_with(name) && (!best || name.size() > best->name.size())) best = NamedReference{name, code};
  };
  // The position is the code: "nbsp" at 0 is U+00A0 and "copy" at 9 is U+00A9. A name added or
  // removed in the middle would shift all those after it.
  for (std::size_t i = 0; i < kLatin1Names.size(); ++i) consider(kLatin1Names[i], static_cast<char32_t>(0xA0 + i));
  for (const auto& r : kAsciiLegacy) consider(r.name, r.code);
  return best;
}

// The whole name must match here, unlike in legacy_prefix; no result makes the caller give up,
// since the library may know the name.
std::optional<char32_t> with_semicolon(std::string_view name) {
  for (std::size_t i = 0; i < kLatin1Names.size(); ++i)
    if (kLatin1Names[i] == name) return static_cast<char32_t>(0xA0 + i);
  for (const auto& r : kAsciiLegacy)
    if (r.name == name) return r.code;
  for (const auto& r : kWithSemicolon)
    if (r.name == name) return r.code;
  return std::nullopt;
}

// UTF-8 as the library reads it without replacing anything: it puts U+FFFD
// for control characters other than white space, and for noncharacters.
// Runs of printable ASCII are skipped eight bytes at a time.
bool plain_utf8(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // Subtracting 0x20 from each byte sets the high bit of those below it, and ~w removes the
      // bytes that had that bit from the start. A borrow may also mark the neighbour of such a
      // byte, but a word without one is never marked, so the test for zero holds.
      const std::uint64_t below_space = (w - 0x20 * kOnes) & ~w & kHigh;
      // The exclusive or turns a 0x7F byte into zero, and the rest is the usual test for a zero
      // byte in a word.
      const std::uint64_t del = ((w ^ (0x7F * kOnes)) - kOnes) & ~(w ^ (0x7F * kOnes)) & kHigh;
      // A marked word isn't refused yet: it may hold a tab, a line feed or UTF-8. One character is
      // then checked on its own and the eight-byte step is tried again after it.
      if (((w & kHigh) | below_space | del) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char b = *p;
    if (b < 0x80) {
      // The carriage return passes here because parse_common replaces it only after this check.
      if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b == 0x7F) return false;
      ++p;
      continue;
    }
    int need;
    // The range of the second byte, narrowed by some first bytes: E0 and F0 would otherwise admit
    // overlong forms, ED the surrogates and F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      if (b == 0xC2) lo = 0xA0;  // no C1 controls
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence takes need + 1 bytes; one cut off by the end of the input is refused before its
    // bytes are read.
    if (end - p <= need) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k <= need; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    // Noncharacters: U+FDD0 to U+FDEF, and the last two of every plane.
    if (b == 0xEF && p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) return false;
    // U+FFFE is EF BF BE and U+1FFFE is F0 9F BF BE: the last byte is BE or BF, the one before it
    // BF, and the bits above are all ones in the low half of the second byte.
    if (need >= 2 && p[need - 1] == 0xBF && (p[need] == 0xBE || p[need] == 0xBF) &&
        (need == 2 ? b == 0xEF && p[1] == 0xBF : (p[1] & 0x0F) == 0x0F))
      return false;
    p += need + 1;
  }
  return true;
}

enum class TokenKind { Characters, StartTag, EndTag, Comment, Doctype, EndOfFile };

// One token is reused for the whole page: next() empties it but keeps the room of its strings and
// lists. An unknown tag is told apart by its name alone.
struct Token {
  TokenKind kind = TokenKind::EndOfFile;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::string name;  // tag name, lower case
  std::vector<Attribute> attrs;
  bool self_closing = false;
  std::string text;  // characters or comment

  bool is_start(GumboTag t) const { return kind == TokenKind::StartTag && tag == t; }
  bool is_end(GumboTag t) const { return kind == TokenKind::EndTag && tag == t; }
};

// Reads tokens on demand from a text it only views, so that text must outlive it. pos_ stands at
// the first character not yet read, and apart from a pending raw text no state passes from one
// token to the next except what concerns the doctype.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view in) : in_(in) {}

  // Where the next token starts in the input.
  std::size_t position() const { return pos_; }

  // The raw text of the element just opened is read as one text token up to
  // its end tag; `decode` for the elements whose text holds references.
  void expect_raw_text(std::string_view end_name, bool decode) {
    // Holds for the next token only. The name is kept as a view, so the string behind it must stay
    // unchanged until that token has been read.
    raw_end_ = end_name;
    raw_decode_ = decode;
  }

  void next(Token& t) {
    t.attrs.clear();
    t.text.clear();
    t.name.clear();
    t.self_closing = false;
    t.tag = GUMBO_TAG_UNKNOWN;
    // Raw text comes before any other reading, so a '<' or a comment opener inside a style is not
    // taken as markup.
    if (!raw_end_.empty()) {
      raw_text(t);
      return;
    }
    if (pos_ >= in_.size()) {
      t.kind = TokenKind::EndOfFile;
      return;
    }
    // When markup() returns false it has not moved, and characters() takes the same '<' as text.
    if (in_[pos_] == '<' && markup(t)) return;
    characters(t);
  }


 private:
  // Text up to the next markup, references decoded.
  void characters(Token& t) {
    t.kind = TokenKind::Characters;
    // References and lone '<' characters join the text around them, so "a < b &amp; c" comes out
    // as one token.
    while (pos_ < in_.size()) {
      const std::size_t end = find_either(in_, pos_, '<', '&');
      t.text.append(in_.substr(pos_, end - pos_));
      pos_ = end;
      if (pos_ >= in_.size()) break;
      if (in_[pos_] == '&') {
        reference(t.text, 0);
        continue;
      }
      // A '<' that opens no markup is text.
      if (pos_ + 1 < in_.size() && (is_alpha(in_[pos_ + 1]) || in_[pos_ + 1] == '/' || in_[pos_ + 1] == '!' ||
                                    in_[pos_ + 1] == '?'))
        break;
      // A '<' as the very last character is left to the library.
      if (pos_ + 1 >= in_.size()) give_up();
      t.text += '<';
      ++pos_;
    }
  }

  // A character reference at pos_ ('&'), appended decoded. `quote` is the
  // character ending the attribute value being read, or 0 in text.
  void reference(std::string& out, char quote) {
    // On return pos_ is behind what was used. Where the '&' turns out to be plain text, only that
    // character is written and reading goes on right after it.
    const bool in_attribute = quote != 0;
    const std::size_t amp = pos_;
    std::size_t p = amp + 1;
    if (p >= in_.size()) {
      out += '&';
      pos_ = p;
      return;
    }
    if (in_[p] == '#') {
      ++p;
      const bool hex = p < in_.size() && (in_[p] == 'x' || in_[p] == 'X');
      if (hex) ++p;
      char32_t code = 0;
      std::size_t digits = 0;
      while (p < in_.size()) {
        const char c = in_[p];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
        // Checked after every digit, so the number can't overflow: the largest value let through
        // times 16 still fits in 32 bits.
        if (code > 0x10FFFF) give_up();
        ++digits;
        ++p;
      }
      // Numeric references need at least one digit and their semicolon here.
      if (digits == 0 || p >= in_.size() || in_[p] != ';') give_up();
      // Only plain characters: the remapped, replaced and control ranges
      // are the library's.
      const bool plain = code == 0x09 || code == 0x0A || (code >= 0x20 && code < 0x7F) ||
                         (code >= 0xA0 && code < 0xD800) || (code >= 0xE000 && code <= 0x10FFFF);
      if (!plain || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) give_up();
      append_utf8(out, code);
      pos_ = p + 1;
      return;
    }
    std::size_t e = p;
    while (e < in_.size() && is_alnum(in_[e])) ++e;
    if (e == p) {
      out += '&';
      pos_ = p;
      return;
    }
    const std::string_view run = in_.substr(p, e - p);
    if (e < in_.size() && in_[e] == ';') {
      // The name before a semicolon must be known as a whole; a shorter reference at its start
      // isn't tried.
      const auto code = with_semicolon(run);
      if (!code) give_up();
      append_utf8(out, *code);
      pos_ = e + 1;
      return;
    }
    if (e >= in_.size()) give_up();  // a reference cut by the end of input
    const auto legacy = legacy_prefix(run);
    if (!legacy) {
      out += '&';
      pos_ = p;
      return;
    }
    // In "&copy2026" the run is "copy2026" and the name found is "copy", so the digits stay in the
    // input as text.
    const std::size_t after = p + legacy->name.size();
    if (in_attribute && after < in_.size() && (is_alnum(in_[after]) || in_[after] == '=')) {
      out += '&';
      pos_ = p;
      return;
    }
    append_utf8(out, legacy->code);
    pos_ = after;
  }

  // Markup at pos_ ('<'): a tag, comment or doctype. False when the '<' is
  // text.
  bool markup(Token& t) {
    // pos_ is still at the '<' when comment() and doctype() start, while tag() expects it at the
    // first letter of the name.
    const std::size_t lt = pos_;
    if (lt + 1 >= in_.size()) return false;
    const char c = in_[lt + 1];
    if (c == '!') {
      if (in_.compare(lt, 4, "<!--") == 0) {
        comment(t);
        return true;
      }
      if (iequals_prefix(in_.substr(lt + 2), "doctype")) {
        doctype(t);
        return true;
      }
      // Other declarations, such as CDATA sections, are left to the library.
      give_up();
    }
    if (c == '?') give_up();
    if (c == '/') {
      // An end tag must start with a letter, so "</>" and "</ p>" go to the library.
      if (lt + 2 >= in_.size() || !is_alpha(in_[lt + 2])) give_up();
      pos_ = lt + 2;
      tag(t, TokenKind::EndTag);
      return true;
    }
    if (!is_alpha(c)) return false;
    pos_ = lt + 1;
    tag(t, TokenKind::StartTag);
    return true;
  }

  void comment(Token& t) {
    // Skips the four characters of the opener. The closings right behind it, "<!-->" and "<!--->",
    // and the "--!" form have rules of their own and are given up.
    const std::size_t from = pos_ + 4;
    const std::string_view rest = in_.substr(from);
    if (rest.starts_with(">") || rest.starts_with("->")) give_up();
    const std::size_t end = rest.find("-->");
    if (end == std::string_view::npos) give_up();
    const std::string_view body = rest.substr(0, end);
    if (body.find("--!") != std::string_view::npos) give_up();
    t.kind = TokenKind::Comment;
    t.text.assign(body);
    pos_ = from + end + 3;
  }

  void doctype(Token& t) {
    // A doctype after the start (the prepared page puts its policy element
    // in front of the message's own) is read and then ignored by the tree,
    // as the standard says: it sets neither the doctype nor the mode.
    const bool late = pos_ != doctype_allowed_at_ || doctype_seen_;
    // "<!doctype" is nine characters, already compared by the caller.
    std::size_t p = pos_ + 9;
    auto skip_ws = [&] {
      while (p < in_.size() && is_ws(in_[p])) ++p;
    };
    if (p >= in_.size() || !is_ws(in_[p])) give_up();
    skip_ws();
    const std::size_t name_at = p;
    while (p < in_.size() && !is_ws(in_[p]) && in_[p] != '>') ++p;
    for (std::size_t i = name_at; i < p; ++i) t.name += lower(in_[i]);
    if (t.name != "html") give_up();
    skip_ws();
    // Reads one quoted identifier and leaves p behind its closing quote; a '>' inside it would end
    // the doctype early under the standard, so it is given up.
    auto quoted = [&](std::string& into) {
      skip_ws();
      if (p >= in_.size() || (in_[p] != '"' && in_[p] != '\'')) give_up();
      const char q = in_[p++];
      const std::size_t close = in_.find(q, p);
      if (close == std::string_view::npos) give_up();
      into.assign(in_.substr(p, close - p));
      if (into.find('>') != std::string::npos) give_up();
      p = close + 1;
    };
    std::string public_id, system_id;
    bool has_system = false;
    if (p < in_.size() && in_[p] != '>') {
      // Only PUBLIC is read, with or without a system identifier after it; a doctype with SYSTEM
      // directly after the name is given up.
      if (iequals_prefix(in_.substr(p), "public")) {
        p += 6;
        if (p >= in_.size() || !is_ws(in_[p])) give_up();
        quoted(public_id);
        if (p < in_.size() && is_ws(in_[p])) {
          skip_ws();
          if (p < in_.size() && in_[p] != '>') {
            quoted(system_id);
            has_system = true;
          }
        } else if (p < in_.size() && in_[p] != '>') {
          give_up();
        }
      } else {
        give_up();
      }
      skip_ws();
    }
    if (p >= in_.size() || in_[p] != '>') give_up();
    pos_ = p + 1;
    t.kind = TokenKind::Doctype;
    // A late doctype still had to be read in full to find its end, and a malformed one gives up
    // like any other.
    if (late) return;
    quirks_ = public_quirks(public_id, has_system);
    doctype_seen_ = true;
  }

  // Whether the public identifier sets the document in quirks mode; the
  // identifiers not known here are left to the library.
  static bool public_quirks(std::string_view id, bool has_system) {
    if (id.empty()) return false;
    struct Known {
      std::string_view prefix;
      int quirks;  // 0 not, 2 left to the library without a system identifier
    };
    static constexpr std::array<Known, 7> kKnown = {{{"-//W3C//DTD XHTML 1.0 Transitional//", 0},
                                                     {"-//W3C//DTD XHTML 1.0 Frameset//", 0},
                                                     {"-//W3C//DTD XHTML 1.0 Strict//", 0},
                                                     {"-//W3C//DTD XHTML 1.1//", 0},
                                                     {"-//W3C//DTD HTML 4.01//", 0},
                                                     {"-//W3C//DTD HTML 4.01 Transitional//", 2},
                                                     {"-//W3C//DTD HTML 4.01 Frameset//", 2}}};
    for (const auto& k : kKnown) {
      // The prefix leaves out the language part at the end of the identifier. The last two entries
      // depend on the system identifier: with one they don't set quirks mode, without one the
      // library decides.
      if (!iequals_prefix(id, k.prefix)) continue;
      if (k.quirks == 2 && !has_system) give_up();
      return false;
    }
    give_up();
  }

 public:
  // A page without a doctype at its start counts as quirks. After one that was accepted this is
  // false, because public_quirks either returns false or gives up.
  bool quirks() const { return !doctype_seen_ || quirks_; }
  // The doctype may stand only at the start, after whitespace and comments.
  void allow_doctype_here() { doctype_allowed_at_ = pos_; }

 private:
  // Reads from the name up to and including the '>'. End tags go through the same steps, but their
  // attributes are not kept.
  void tag(Token& t, TokenKind kind) {
    t.kind = kind;
    std::size_t p = pos_;
    const std::size_t name_at = p;
    while (p < in_.size() && !is_ws(in_[p]) && in_[p] != '/' && in_[p] != '>') ++p;
    // The name runs to white space, '/' or '>', so names with a colon such as "o:p" stay in one
    // piece.
    lowered(in_.substr(name_at, p - name_at), t.name);
    t.tag = tags_.find(t.name);
    for (;;) {
      while (p < in_.size() && is_ws(in_[p])) ++p;
      // A tag cut off by the end of the input is given up, wherever in the tag it happens.
      if (p >= in_.size()) give_up();
      if (in_[p] == '>') {
        ++p;
        break;
      }
      if (in_[p] == '/') {
        if (p + 1 < in_.size() && in_[p + 1] == '>') {
          t.self_closing = true;
          p += 2;
          break;
        }
        // A '/' not directly followed by '>' only separates, as white space does.
        ++p;
        continue;
      }
      // An attribute's name (its first character may be '=').
      std::string name;
      // The first character is taken without a look at it, so every round moves on, even when an
      // attribute starts with '='.
      const std::size_t attr_at = p++;
      while (p < in_.size() && !is_ws(in_[p]) && in_[p] != '/' && in_[p] != '>' && in_[p] != '=') ++p;
      lowered(in_.substr(attr_at, p - attr_at), name);
      while (p < in_.size() && is_ws(in_[p])) ++p;
      std::string value;
      if (p < in_.size() && in_[p] == '=') {
        ++p;
        while (p < in_.size() && is_ws(in_[p])) ++p;
        if (p >= in_.size()) give_up();
        if (in_[p] == '"' || in_[p] == '\'') {
          const char q = in_[p++];
          // Copies the stretches between references whole; the quote ends the value, and each '&'
          // is handed to reference().
          for (;;) {
            const std::size_t stop = find_either(in_, p, q, '&');
            if (stop == in_.size()) give_up();
            value.append(in_.substr(p, stop - p));
            p = stop;
            if (in_[p] == q) {
              ++p;
              break;
            }
            // reference() works on pos_, so the local position is lent to it and taken back
            // afterwards.
            pos_ = p;
            reference(value, q);
            p = pos_;
          }
          if (p >= in_.size()) give_up();
        } else if (in_[p] != '>') {
          // Without quotes a '/' belongs to the value: in <a href=x/> the value is "x/" and the
          // tag isn't self-closing.
          while (p < in_.size() && !is_ws(in_[p]) && in_[p] != '>') {
            if (in_[p] == '&') {
              pos_ = p;
              // The '>' only tells reference() that it is inside an attribute; it isn't searched
              // for.
              reference(value, '>');
              p = pos_;
              continue;
            }
            const std::size_t run = p;
            while (p < in_.size() && !is_ws(in_[p]) && in_[p] != '>' && in_[p] != '&') ++p;
            value.append(in_.substr(run, p - run));
          }
        }
      }
      // A repeated attribute is dropped, and the library lets the dropped
      // name run into the next one: that is its own affair.
      if (kind == TokenKind::StartTag && t.attrs.size() < kMaxElementAttributes) {
        if (std::any_of(t.attrs.begin(), t.attrs.end(), [&](const Attribute& a) { return a.name == name; }))
          give_up();
        if (t.attrs.capacity() == 0) t.attrs.reserve(4);  // room for the usual few at once
        t.attrs.push_back({std::move(name), std::move(value)});
      }
    }
    pos_ = p;
  }

  void raw_text(Token& t) {
    t.kind = TokenKind::Characters;
    std::size_t p = pos_;
    for (;;) {
      const std::size_t lt = in_.find("</", p);
      if (lt == std::string_view::npos) give_up();
      const std::size_t after = lt + 2 + raw_end_.size();
      // The name must be followed by white space, '/' or '>': "</styles>" does not end a style,
      // and the search goes on behind its "</".
      if (after < in_.size() && iequals_prefix(in_.substr(lt + 2), raw_end_) &&
          (is_ws(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
        if (raw_decode_) {
          const std::string_view body = in_.substr(pos_, lt - pos_);
          // A tokenizer over the body alone keeps a reference from reading on into the end tag.
          // One cut by the end of the body gives up, as at the end of a page.
          Tokenizer inner(body);
          while (inner.pos_ < body.size()) {
            const std::size_t stop = body.find('&', inner.pos_);
            const std::size_t end = stop == std::string_view::npos ? body.size() : stop;
            t.text.append(body.substr(inner.pos_, end - inner.pos_));
            inner.pos_ = end;
            if (end < body.size()) inner.reference(t.text, 0);
          }
        } else {
          t.text.assign(in_.substr(pos_, lt - pos_));
        }
        // Stops in front of the end tag, which the next call then reads as an ordinary token.
        // Clearing the name ends the raw reading.
        pos_ = lt;
        raw_end_ = {};
        return;
      }
      p = lt + 2;
    }
  }

  const TagTable& tags_ = tag_table();
  std::string_view in_;
  std::size_t pos_ = 0;
  // Not empty while the next token is to be read as raw text.
  std::string_view raw_end_;
  bool raw_decode_ = false;
  // A doctype counts only at exactly this offset; the builder moves it along while nothing but
  // white space and comments has come.
  std::size_t doctype_allowed_at_ = 0;
  bool doctype_seen_ = false;
  bool quirks_ = false;
};

// Captions, column groups and selects have no mode, because the builder gives up at their start
// tags.
enum class Mode { Initial, BeforeHtml, BeforeHead, InHead, AfterHead, InBody, InTable, InTableBody, InRow, InCell,
                  AfterBody, AfterAfterBody };

template <typename... T>
bool one_of(GumboTag tag, T... tags) {
  return ((tag == tags) || ...);
}

// The elements the standard calls special. They stop the walk up the stack for an end tag or a new
// list item, and one above a formatting element being closed makes adoption_agency give up.
bool is_special(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_APPLET: case GUMBO_TAG_AREA: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR: case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_EMBED: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEAD: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR: case GUMBO_TAG_HTML: case GUMBO_TAG_IFRAME: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LI: case GUMBO_TAG_LINK: case GUMBO_TAG_LISTING: case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_MENU: case GUMBO_TAG_META: case GUMBO_TAG_NAV: case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_OBJECT: case GUMBO_TAG_OL:
    case GUMBO_TAG_P: case GUMBO_TAG_PARAM: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_PRE:
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_SECTION: case GUMBO_TAG_SELECT: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_TR: case GUMBO_TAG_TRACK:
    case GUMBO_TAG_UL: case GUMBO_TAG_WBR: case GUMBO_TAG_XMP:
      return true;
    default:
      return false;
  }
}

// Must name the same elements whose start tags body_start_tag puts in the formatting list; their
// end tags go to adoption_agency and the rest to any_other_end_tag.
bool is_formatting(GumboTag t) {
  return one_of(t, GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
                GUMBO_TAG_TT, GUMBO_TAG_U);
}

// How far up in_scope may look: Table stops only at html, table and template; Default also stops
// at cells, captions and embedded objects; Button adds the button to those, and ListItem adds ol
// and ul.
enum class Scope { Default, Button, ListItem, Table };

}  // namespace

// Builds the tree while walking a stack of open elements, by the standard's insertion modes. An
// instance serves one parse: its state is never reset, and after an exception it is of no further
// use. Names of open elements are compared by tag number in tags_, which runs beside stack_.
class CommonTreeBuilder {
 public:
  CommonTreeBuilder(std::string_view html, const ParseLimits& limits, Document& doc)
      : tok_(html), limits_(limits), doc_(doc), lists_(doc.lists()) {}

  void run() {
    Token t;
    tok_.allow_doctype_here();
    for (;;) {
      poll_give_up();
      // Noted before the token is read, so that a cut at the node limit falls in front of it.
      token_start_ = tok_.position();
      tok_.next(t);
      // Set by pre and listing: the line feed directly after the start tag isn't content. The flag
      // falls with the next token of whatever kind, and a text of just that line feed vanishes
      // altogether.
      if (skip_newline_) {
        skip_newline_ = false;
        if (t.kind == TokenKind::Characters && t.text.starts_with('\n')) {
          t.text.erase(0, 1);
          if (t.text.empty()) continue;
        }
      }
      if (t.kind == TokenKind::EndOfFile) token_start_ = kNoCut;
      process(t);
      if (t.kind == TokenKind::EndOfFile) break;
      // Still in the first mode, so only white space or comments have passed and a doctype may yet
      // follow.
      if (mode_ == Mode::Initial) tok_.allow_doctype_here();
    }
    // The doctype node is made last but placed first under the root, so node ids don't follow
    // document order. token_start_ is kNoCut by now, hence the node limit reached here means
    // giving up instead of a cut.
    if (doctype_) {
      Node n;
      n.kind = NodeKind::Doctype;
      n.data = "html";
      n.parent = doc_.root();
      const NodeId id = add(std::move(n));
      doc_.nodes_[doc_.root()].children.insert(0, id, lists_);
    }
  }

 private:
  // --- the tree -------------------------------------------------------------

  NodeId add(Node n) {
    if (doc_.nodes_.size() >= limits_.max_nodes) past_node_limit();
    return doc_.add(std::move(n));
  }

  // A new node built in place, for elements and texts.
  Node& add_in_place(NodeId& id) {
    // The reference returned holds only until the next node is made, since growing the list may
    // move the nodes. Fill it in before adding another.
    if (doc_.nodes_.size() >= limits_.max_nodes) past_node_limit();
    id = static_cast<NodeId>(doc_.nodes_.size());
    return doc_.nodes_.emplace_back();
  }

  // The nodes made so far are the parse of the input before the token
  // under way; nodes made at the end of the input (or after it, the
  // doctype) have no token to be cut at.
  [[noreturn]] void past_node_limit() const {
    if (token_start_ == kNoCut) give_up();
    throw NodeLimit{token_start_};
  }

  void append_to(NodeId parent, NodeId child) {
    // Sets both directions of the link; a node is otherwise not reachable from the root.
    doc_.nodes_[child].parent = parent;
    auto& kids = doc_.nodes_[parent].children;
    // Room for six ids at once spares the reallocations of the first few
    // children (each one leaves its old block unused in the lists' storage).
    if (kids.capacity() == 0) kids.reserve(6, lists_);
    kids.push_back(child, lists_);
  }

  // Needs an open element. From before_html on, the html element stays at the bottom of the stack,
  // so there is one in every later mode.
  NodeId current() const { return stack_.back(); }
  GumboTag current_tag() const { return tags_.back(); }

  // The token's attributes move to the element, in a list of their own
  // size; the token's list, with its room for a few, serves the next token
  // (handed over whole, 740,000 images of one attribute each kept 190 MB
  // of room for three more).
  NodeId insert_element(Token& t) {
    std::vector<Attribute> attrs;
    if (!t.attrs.empty()) {
      attrs.reserve(t.attrs.size());
      std::move(t.attrs.begin(), t.attrs.end(), std::back_inserter(attrs));
      t.attrs.clear();
    }
    return insert_element(t.tag, t.name, std::move(attrs));
  }

  NodeId insert_element(GumboTag tag, const std::string& name, std::vector<Attribute> attrs) {
    // Pages nested deeper than the limit are left to the library; nothing is flattened here.
    if (stack_.size() >= limits_.max_depth) give_up();
    NodeId id;
    Node& n = add_in_place(id);
    // The name passed in matters only for unknown tags; known ones are named from the table.
    if (tag == GUMBO_TAG_UNKNOWN) {
      n.data.append(name);  // a new node's names and texts are appended, the short path of a copy
    } else {
      n.data.append(tag_names_.name(tag));
    }
    n.attrs = std::move(attrs);
    // Linked before it is pushed, while current() is still the parent. The first element has none
    // and goes under the root.
    append_to(stack_.empty() ? doc_.root() : current(), id);
    stack_.push_back(id);
    tags_.push_back(tag);
    return id;
  }

  // An html start tag after the first gives the root element the attributes
  // it lacks and is otherwise ignored (a prepared page puts its policy
  // element before the message's own html tag).
  void merge_into_html(Token& t) {
    auto& attrs = doc_.nodes_[stack_.front()].attrs;
    for (Attribute& a : t.attrs) {
      if (std::none_of(attrs.begin(), attrs.end(), [&](const Attribute& o) { return o.name == a.name; }))
        attrs.push_back(std::move(a));
    }
  }

  void insert_void(Token& t) {
    // Opened and closed at once, so void elements share the linking and the depth check of the
    // others.
    insert_element(t);
    pop();
  }

  void insert_text(NodeId into, std::string_view text) {
    if (text.empty()) return;
    auto& kids = doc_.nodes_[into].children;
    // Joins the text before it, so that no two text nodes stand side by side: when the end tag
    // between "a" and "b" is ignored, one node "ab" results. This adds no node and can't reach the
    // limit.
    if (!kids.empty() && doc_.nodes_[kids.back()].kind == NodeKind::Text) {
      doc_.nodes_[kids.back()].data += text;
      return;
    }
    NodeId id;
    Node& n = add_in_place(id);
    n.kind = NodeKind::Text;
    n.data.append(text);
    append_to(into, id);
  }

  void insert_comment(NodeId into, const std::string& text) {
    Node n;
    n.kind = NodeKind::Comment;
    n.data = text;
    const NodeId id = add(std::move(n));
    append_to(into, id);
  }

  void pop() {
    // Both stacks change together, here and in insert_element; the index of an element in one is
    // its index in the other.
    stack_.pop_back();
    tags_.pop_back();
  }

  void pop_until(GumboTag tag) {
    // Removes the element itself as well. Callers check first that it is in scope; running out of
    // elements gives up.
    while (!stack_.empty()) {
      const GumboTag t = current_tag();
      pop();
      if (t == tag) return;
    }
    give_up();
  }

  bool on_stack(NodeId id) const { return std::find(stack_.begin(), stack_.end(), id) != stack_.end(); }

  bool in_scope(GumboTag target, Scope scope) const {
    for (std::size_t i = tags_.size(); i-- > 0;) {
      const GumboTag t = tags_[i];
      // Compared before the boundaries, so that a boundary can be searched for itself, such as the
      // table in table scope. In <p><table><tr><td></p> the walk meets the td first, and the outer
      // p is out of reach.
      if (t == target) return true;
      if (one_of(t, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE)) return false;
      if (scope == Scope::Table) continue;
      if (one_of(t, GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_MARQUEE,
                 GUMBO_TAG_OBJECT))
        return false;
      if (scope == Scope::Button && t == GUMBO_TAG_BUTTON) return false;
      if (scope == Scope::ListItem && (t == GUMBO_TAG_OL || t == GUMBO_TAG_UL)) return false;
    }
    return false;
  }

  bool heading_in_scope() const {
    for (std::size_t i = tags_.size(); i-- > 0;) {
      const GumboTag t = tags_[i];
      // Any of the six levels will do, as </h3> also closes an open h1. The boundaries are those
      // of the default scope.
      if (one_of(t, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6)) return true;
      if (one_of(t, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION,
                 GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT))
        return false;
    }
    return false;
  }

  void generate_implied_end_tags(GumboTag except = GUMBO_TAG_LAST) {
    // These four are enough here, as the builder gives up at the start tags of others, such as
    // option or rt. The default exception matches no element, so then none is spared.
    while (!stack_.empty() && current_tag() != except &&
           one_of(current_tag(), GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_P))
      pop();
  }

  void close_p() {
    // The p must be in scope. The implied end tags go first and leave the p itself, which
    // pop_until then removes along with whatever is still open above it.
    generate_implied_end_tags(GUMBO_TAG_P);
    pop_until(GUMBO_TAG_P);
  }

  void close_p_in_button_scope() {
    if (in_scope(GUMBO_TAG_P, Scope::Button)) close_p();
  }

  // --- active formatting elements (kNoNode is a marker) ----------------------

  void push_formatting(NodeId id) {
    // Keeps at most three equal elements after the last marker, so that repeated unclosed tags
    // don't multiply at every reconstruction. Without this, a page of unclosed font tags would
    // reopen all of them in each paragraph.
    const Node& n = doc_.nodes_[id];
    int same = 0;
    std::size_t earliest = 0;
    for (std::size_t i = formatting_.size(); i-- > 0;) {
      const NodeId f = formatting_[i];
      if (f == kNoNode) break;
      const Node& o = doc_.nodes_[f];
      if (!same_name(o.data, n.data) || o.attrs.size() != n.attrs.size()) continue;
      // The order of attributes doesn't matter. Names are unique within an element, so equal
      // counts and a partner for each attribute mean equal sets.
      const bool same_attrs = std::all_of(n.attrs.begin(), n.attrs.end(), [&](const Attribute& a) {
        return std::any_of(o.attrs.begin(), o.attrs.end(),
                           [&](const Attribute& b) { return a.name == b.name && a.value == b.value; });
      });
      if (!same_attrs) continue;
      ++same;
      // The walk goes backwards, so the last index noted is that of the oldest equal element.
      earliest = i;
    }
    if (same >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
    formatting_.push_back(id);
  }

  void reconstruct_formatting() {
    // Reopens formatting elements that were closed by the end of a block but not by their own end
    // tag. In <p><b>x</p>y the b leaves the stack with the p yet stays in the list, so y gets a
    // new b around it.
    if (formatting_.empty()) return;
    const NodeId last = formatting_.back();
    if (last == kNoNode || on_stack(last)) return;
    std::size_t i = formatting_.size() - 1;
    // Goes back to the oldest entry that needs reopening: the one after the last marker or after
    // the last entry still open.
    while (i > 0) {
      const NodeId e = formatting_[i - 1];
      if (e == kNoNode || on_stack(e)) break;
      --i;
    }
    for (; i < formatting_.size(); ++i) {
      const NodeId old = formatting_[i];
      // Copied first: the new node may move the nodes.
      const std::string name = doc_.nodes_[old].name();
      std::vector<Attribute> attrs = doc_.nodes_[old].attrs;
      const GumboTag tag = tag_names_.find(name);
      // The new element takes the old one's place in the list, so that a later end tag finds the
      // one that is open.
      formatting_[i] = insert_element(tag, name, std::move(attrs));
    }
  }

  // Removes the entries of one table cell together with the marker that in_row put in front of
  // them.
  void clear_formatting_to_marker() {
    while (!formatting_.empty()) {
      const NodeId e = formatting_.back();
      formatting_.pop_back();
      if (e == kNoNode) return;
    }
  }

  void remove_formatting(NodeId id) {
    auto it = std::find(formatting_.begin(), formatting_.end(), id);
    if (it != formatting_.end()) formatting_.erase(it);
  }

  // The end tag of a formatting element, where no re-parenting is needed.
  void adoption_agency(const Token& t) {
    // An element on top that is no longer listed is simply closed; the list needs no change.
    if (current_tag() == t.tag &&
        std::find(formatting_.begin(), formatting_.end(), current()) == formatting_.end()) {
      pop();
      return;
    }
    // The newest entry of that name counts, and only back to the last marker, so an end tag in a
    // cell never reaches formatting opened outside it.
    NodeId element = kNoNode;
    for (std::size_t i = formatting_.size(); i-- > 0;) {
      const NodeId f = formatting_[i];
      if (f == kNoNode) break;
      if (same_name(doc_.nodes_[f].name(), t.name)) {
        element = f;
        break;
      }
    }
    // None in the list since its last marker: the library ignores the end
    // tag, where browsers close the nearest element of that name as for any
    // other end tag. The two differ when such an element is open but no
    // longer listed (a fourth identical one pushed the first out of the
    // list): `<font>` x4, then `</font>` x3 and `</font>` again closes nothing.
    if (element == kNoNode) return;
    const auto at = std::find(stack_.begin(), stack_.end(), element);
    // Listed but already closed with its block: taking it out of the list keeps it from being
    // reopened.
    if (at == stack_.end()) {
      remove_formatting(element);
      return;
    }
    // Open but behind a scope boundary, the end tag is ignored and both lists stay as they are.
    if (!in_scope(t.tag, Scope::Default)) return;
    // A special element above it would need the re-parenting.
    for (auto it = at + 1; it != stack_.end(); ++it)
      if (is_special(tags_[static_cast<std::size_t>(it - stack_.begin())])) give_up();
    while (current() != element) pop();
    // Elements above it are closed with it but stay in the list. In <b><i>x</b>y the i goes with
    // the b, and y is then put in a new i.
    pop();
    remove_formatting(element);
  }

  // Matched on the tag alone, as the library does: the end tag of an
  // element it does not know closes the nearest element it does not know.
  void any_other_end_tag(const Token& t) {
    for (std::size_t i = tags_.size(); i-- > 0;) {
      const GumboTag tag = tags_[i];
      if (tag == t.tag) {
        // Spares elements of the searched tag, so the entry at i is still there for the loop
        // below, which removes it and everything above it.
        generate_implied_end_tags(t.tag);
        while (stack_.size() > i) pop();
        return;
      }
      // A special element in between makes the end tag void: in <span><div></span> the span stays
      // open.
      if (is_special(tag)) return;
    }
  }

  // --- the insertion modes ---------------------------------------------------

  void process(Token& t) {
    // A mode function that has nothing to do for a token in its mode sets the next mode and calls
    // its function with the same token, so one token can pass through several of them in a single
    // call.
    switch (mode_) {
      case Mode::Initial: return initial(t);
      case Mode::BeforeHtml: return before_html(t);
      case Mode::BeforeHead: return before_head(t);
      case Mode::InHead: return in_head(t);
      case Mode::AfterHead: return after_head(t);
      case Mode::InBody: return in_body(t);
      case Mode::InTable: return in_table(t);
      case Mode::InTableBody: return in_table_body(t);
      case Mode::InRow: return in_row(t);
      case Mode::InCell: return in_cell(t);
      case Mode::AfterBody: return after_body(t);
      case Mode::AfterAfterBody: return after_after_body(t);
    }
  }

  // Drops the leading whitespace of a character token; true when nothing is left.
  static bool drop_leading_ws(Token& t) {
    std::size_t i = 0;
    while (i < t.text.size() && is_ws(t.text[i])) ++i;
    t.text.erase(0, i);
    return t.text.empty();
  }

  static std::size_t leading_ws(const Token& t) {
    std::size_t i = 0;
    while (i < t.text.size() && is_ws(t.text[i])) ++i;
    return i;
  }

  // Inserts the leading whitespace of a character token at the current
  // node and drops it from the token; true when nothing is left.
  bool move_leading_ws(Token& t) {
    const std::size_t ws = leading_ws(t);
    insert_text(current(), std::string_view(t.text).substr(0, ws));
    t.text.erase(0, ws);
    return t.text.empty();
  }

  void initial(Token& t) {
    if (t.kind == TokenKind::Characters && drop_leading_ws(t)) return;
    if (t.kind == TokenKind::Comment) return insert_comment(doc_.root(), t.text);
    if (t.kind == TokenKind::Doctype) {
      doctype_ = true;
      mode_ = Mode::BeforeHtml;
      return;
    }
    // Anything else starts the document without a doctype, which leaves quirks() true.
    mode_ = Mode::BeforeHtml;
    before_html(t);
  }

  void before_html(Token& t) {
    if (t.kind == TokenKind::Doctype) return;  // ignored past the start
    if (t.kind == TokenKind::Comment) return insert_comment(doc_.root(), t.text);
    if (t.kind == TokenKind::Characters && drop_leading_ws(t)) return;
    if (t.kind == TokenKind::EndTag) give_up();
    if (t.is_start(GUMBO_TAG_HTML)) {
      insert_element(t);
      mode_ = Mode::BeforeHead;
      return;
    }
    // The html, head and body elements are supplied when their tags are absent. Even the
    // end-of-input token runs through all three steps, so an empty page gets them too.
    insert_element(GUMBO_TAG_HTML, "html", {});
    mode_ = Mode::BeforeHead;
    before_head(t);
  }

  void before_head(Token& t) {
    if (t.kind == TokenKind::Characters && drop_leading_ws(t)) return;
    if (t.kind == TokenKind::Comment) return insert_comment(current(), t.text);
    if (t.kind == TokenKind::Doctype) return;
    if (t.kind == TokenKind::EndTag || t.is_start(GUMBO_TAG_HTML)) give_up();
    if (t.is_start(GUMBO_TAG_HEAD)) {
      // Remembered because after_head may have to open it again.
      head_ = insert_element(t);
      mode_ = Mode::InHead;
      return;
    }
    head_ = insert_element(GUMBO_TAG_HEAD, "head", {});
    mode_ = Mode::InHead;
    in_head(t);
  }

  // The start tags read by the rules of the head wherever they appear.
  bool head_start_tag(Token& t) {
    // True means the token is used up; on false it is untouched, and the caller goes on with its
    // own rules.
    if (t.kind != TokenKind::StartTag) return false;
    switch (t.tag) {
      case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_LINK:
      case GUMBO_TAG_META:
        insert_void(t);
        return true;
      case GUMBO_TAG_TITLE:
        raw_text_element(t, true);
        return true;
      case GUMBO_TAG_STYLE:
        raw_text_element(t, false);
        return true;
      // These depend on scripting or need modes of their own, so a page with one of them is left
      // to the library.
      case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_TEMPLATE:
        give_up();
      default:
        return false;
    }
  }

  // An element whose content is one text: read here to its end tag.
  void raw_text_element(Token& t, bool decode) {
    const NodeId id = insert_element(t);
    // Draws the text and the end tag straight from the tokenizer, past the loop in run().
    // token_start_ therefore still marks the start tag, and a cut at the node limit falls before
    // the whole element.
    tok_.expect_raw_text(t.name, decode);
    // A token of its own is needed: the tokenizer holds a view of t.name, which reading into t
    // would clear.
    Token text;
    tok_.next(text);
    insert_text(id, text.text);
    Token end;
    tok_.next(end);
    if (!end.is_end(t.tag)) give_up();
    pop();
  }

  void in_head(Token& t) {
    if (t.kind == TokenKind::Characters) {
      // White space stays in the head; for " x" only the x goes on to close the head and open the
      // body.
      if (move_leading_ws(t)) return;
    } else if (t.kind == TokenKind::Comment) {
      return insert_comment(current(), t.text);
    } else if (t.kind == TokenKind::Doctype) {
      return;
    } else if (t.is_start(GUMBO_TAG_HTML)) {
      return merge_into_html(t);
    } else if (t.is_start(GUMBO_TAG_HEAD)) {
      return;
    } else if (head_start_tag(t)) {
      return;
    } else if (t.is_end(GUMBO_TAG_HEAD)) {
      pop();
      mode_ = Mode::AfterHead;
      return;
    } else if (t.kind == TokenKind::EndTag && !one_of(t.tag, GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR)) {
      give_up();
    }
    // Anything that can't stand in the head ends it, and the token is read again after it. So are
    // the end tags of body, html and br, which end up being handled in the body.
    pop();
    mode_ = Mode::AfterHead;
    after_head(t);
  }

  void after_head(Token& t) {
    if (t.kind == TokenKind::Characters) {
      if (move_leading_ws(t)) return;
    } else if (t.kind == TokenKind::Comment) {
      return insert_comment(current(), t.text);
    } else if (t.is_start(GUMBO_TAG_HTML)) {
      return merge_into_html(t);
    } else if (t.kind == TokenKind::Doctype) {
      return;
    } else if (t.is_start(GUMBO_TAG_HEAD) || t.is_start(GUMBO_TAG_FRAMESET)) {
      give_up();
    } else if (t.is_start(GUMBO_TAG_BODY)) {
      insert_element(t);
      mode_ = Mode::InBody;
      return;
    } else if (t.kind == TokenKind::StartTag &&
               one_of(t.tag, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                      GUMBO_TAG_TITLE, GUMBO_TAG_STYLE)) {
      // Read into the head again.
      stack_.push_back(head_);
      // The closed head is opened for this one token, so that the element is linked under it and
      // not beside it.
      tags_.push_back(GUMBO_TAG_HEAD);
      head_start_tag(t);
      // Both entries are removed at the same index, which keeps the two stacks in step; after this
      // the html element is current again.
      const auto at = std::find(stack_.begin(), stack_.end(), head_);
      tags_.erase(tags_.begin() + (at - stack_.begin()));
      stack_.erase(at);
      return;
    } else if (t.kind == TokenKind::EndTag && !one_of(t.tag, GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR)) {
      give_up();
    }
    insert_element(GUMBO_TAG_BODY, "body", {});
    mode_ = Mode::InBody;
    in_body(t);
  }

  void in_body(Token& t) {
    switch (t.kind) {
      case TokenKind::Characters:
        // Comes before the text, since it may open elements and thereby change current(). Comments
        // don't cause a reconstruction.
        reconstruct_formatting();
        insert_text(current(), t.text);
        return;
      case TokenKind::Comment: return insert_comment(current(), t.text);
      case TokenKind::Doctype: return;
      case TokenKind::EndOfFile: return;
      case TokenKind::StartTag: return body_start_tag(t);
      case TokenKind::EndTag: return body_end_tag(t);
    }
  }

  void body_start_tag(Token& t) {
    // Head elements are tried first, and inside a body they are placed at the current node and not
    // moved to the head.
    if (head_start_tag(t)) return;
    switch (t.tag) {
      case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
      case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
      case GUMBO_TAG_HEADER: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION:
      case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
        // A block start ends an open paragraph, so <p>a<div> makes the div a sibling of the p and
        // not its child.
        close_p_in_button_scope();
        insert_element(t);
        return;
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        close_p_in_button_scope();
        // A heading directly inside another closes it, whatever the two levels are.
        if (one_of(current_tag(), GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
                   GUMBO_TAG_H6))
          pop();
        insert_element(t);
        return;
      case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING:
        close_p_in_button_scope();
        insert_element(t);
        skip_newline_ = true;
        return;
      case GUMBO_TAG_LI: case GUMBO_TAG_DD: case GUMBO_TAG_DT: {
        // Looks for an open item that the new one ends: an li for li, either dd or dt for those
        // two. In <li>a<div><li>b the div doesn't stop the search and both are closed, while the
        // ul of a nested list does stop it, so the outer item stays open.
        for (std::size_t i = tags_.size(); i-- > 0;) {
          const GumboTag tag = tags_[i];
          const bool match = t.tag == GUMBO_TAG_LI ? tag == GUMBO_TAG_LI : one_of(tag, GUMBO_TAG_DD, GUMBO_TAG_DT);
          if (match) {
            generate_implied_end_tags(tag);
            pop_until(tag);
            break;
          }
          if (is_special(tag) && !one_of(tag, GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P)) break;
        }
        close_p_in_button_scope();
        insert_element(t);
        return;
      }
      case GUMBO_TAG_A:
        // A link inside an open link, or inside one only listed, would need the re-parenting, so
        // it is given up; a marker ends the search, and a new cell starts afresh.
        for (std::size_t i = formatting_.size(); i-- > 0;) {
          if (formatting_[i] == kNoNode) break;
          if (doc_.nodes_[formatting_[i]].name() == "a") give_up();
        }
        // The order counts: earlier formatting must be reopened first, so that the new element
        // lands inside it and behind it in the list.
        reconstruct_formatting();
        push_formatting(insert_element(t));
        return;
      case GUMBO_TAG_NOBR:
        // A nobr left open only in the formatting list comes back with the
        // reconstruction: one in scope after it needs the adoption agency.
        reconstruct_formatting();
        if (in_scope(GUMBO_TAG_NOBR, Scope::Default)) give_up();
        push_formatting(insert_element(t));
        return;
      case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
      case GUMBO_TAG_I: case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG:
      case GUMBO_TAG_TT: case GUMBO_TAG_U:
        reconstruct_formatting();
        push_formatting(insert_element(t));
        return;
      case GUMBO_TAG_TABLE:
        // In quirks mode a table may stand within a paragraph; otherwise it ends the paragraph
        // like a block.
        if (!tok_.quirks()) close_p_in_button_scope();
        insert_element(t);
        mode_ = Mode::InTable;
        return;
      case GUMBO_TAG_AREA: case GUMBO_TAG_BR: case GUMBO_TAG_EMBED: case GUMBO_TAG_IMG: case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_WBR: case GUMBO_TAG_INPUT:
        reconstruct_formatting();
        insert_void(t);
        return;
      case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK:
        // These don't show as inline content, so no formatting is reopened for them.
        insert_void(t);
        return;
      case GUMBO_TAG_HR:
        close_p_in_button_scope();
        insert_void(t);
        return;
      case GUMBO_TAG_UNKNOWN:
        // Unknown elements are kept under their own name and treated as ordinary inline ones.
        reconstruct_formatting();
        insert_element(t);
        return;
      case GUMBO_TAG_SPAN: case GUMBO_TAG_LABEL: case GUMBO_TAG_ABBR: case GUMBO_TAG_ACRONYM:
      case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_CITE: case GUMBO_TAG_Q: case GUMBO_TAG_KBD:
      case GUMBO_TAG_SAMP: case GUMBO_TAG_VAR: case GUMBO_TAG_DFN: case GUMBO_TAG_MARK: case GUMBO_TAG_INS:
      case GUMBO_TAG_DEL: case GUMBO_TAG_TIME: case GUMBO_TAG_BDI: case GUMBO_TAG_BDO: case GUMBO_TAG_BLINK:
      case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_MAP:
      case GUMBO_TAG_LEGEND:
        reconstruct_formatting();
        insert_element(t);
        return;
      default: break;
    }
    // Every start tag not listed above, among them form, select, button, iframe and a stray table
    // part, is left to the library.
    give_up();
  }

  void body_end_tag(Token& t) {
    switch (t.tag) {
      case GUMBO_TAG_BODY: case GUMBO_TAG_HTML:
        // Only the mode changes. The body stays on the stack, so content that still follows finds
        // its place in it.
        if (!in_scope(GUMBO_TAG_BODY, Scope::Default)) give_up();
        mode_ = Mode::AfterBody;
        if (t.tag == GUMBO_TAG_HTML) after_body(t);
        return;
      case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
      case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
      case GUMBO_TAG_HEADER: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_SECTION:
      case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL: case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING:
        // An end tag without its element in scope is ignored. Otherwise whatever is open inside is
        // closed with it, but formatting elements remain listed and are reopened later.
        if (!in_scope(t.tag, Scope::Default)) return;
        generate_implied_end_tags();
        pop_until(t.tag);
        return;
      case GUMBO_TAG_P:
        if (!in_scope(GUMBO_TAG_P, Scope::Button)) {
          // A lone end tag stands for an empty paragraph.
          insert_element(GUMBO_TAG_P, "p", {});
        }
        close_p();
        return;
      case GUMBO_TAG_LI:
        // An ol or ul in between hides the item, so a stray </li> in a nested list doesn't close
        // the outer one.
        if (!in_scope(GUMBO_TAG_LI, Scope::ListItem)) return;
        generate_implied_end_tags(GUMBO_TAG_LI);
        pop_until(GUMBO_TAG_LI);
        return;
      case GUMBO_TAG_DD: case GUMBO_TAG_DT:
        if (!in_scope(t.tag, Scope::Default)) return;
        generate_implied_end_tags(t.tag);
        pop_until(t.tag);
        return;
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        if (!heading_in_scope()) return;
        generate_implied_end_tags();
        // Closes the nearest heading of any level; heading_in_scope has made sure that this loop
        // meets one.
        while (!one_of(current_tag(), GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
                       GUMBO_TAG_H6))
          pop();
        pop();
        return;
      case GUMBO_TAG_BR: {
        // A </br> counts as a <br> without attributes, so a start tag is made up for it.
        Token br;
        br.kind = TokenKind::StartTag;
        br.tag = GUMBO_TAG_BR;
        br.name = "br";
        reconstruct_formatting();
        insert_void(br);
        return;
      }
      case GUMBO_TAG_FORM: case GUMBO_TAG_APPLET: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT:
        give_up();
      default: break;
    }
    if (is_formatting(t.tag)) return adoption_agency(t);
    any_other_end_tag(t);
  }

  void table_text(Token& t) {
    if (leading_ws(t) != t.text.size()) give_up();  // text in a table is foster parented
    insert_text(current(), t.text);
  }

  // Pops down to, but not including, one of the given tags. The html element also stops it, so the
  // stack never runs empty.
  void clear_to_context(auto... tags) {
    while (!one_of(current_tag(), GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE, tags...)) pop();
  }

  void reset_mode() {
    // After a table closes, the innermost open element that has a mode decides: a table nested in
    // a td returns to the cell, one in the body to the body.
    for (std::size_t i = tags_.size(); i-- > 0;) {
      switch (tags_[i]) {
        case GUMBO_TAG_TD: case GUMBO_TAG_TH: mode_ = Mode::InCell; return;
        case GUMBO_TAG_TR: mode_ = Mode::InRow; return;
        case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: mode_ = Mode::InTableBody; return;
        case GUMBO_TAG_TABLE: mode_ = Mode::InTable; return;
        case GUMBO_TAG_BODY: mode_ = Mode::InBody; return;
        case GUMBO_TAG_SELECT: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_HEAD: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_HTML:
          give_up();
        default: break;
      }
    }
    give_up();
  }

  void in_table(Token& t) {
    switch (t.kind) {
      case TokenKind::Characters:
        if (!one_of(current_tag(), GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                    GUMBO_TAG_TR))
          give_up();
        return table_text(t);
      case TokenKind::Comment: return insert_comment(current(), t.text);
      case TokenKind::Doctype: give_up();
      case TokenKind::EndOfFile: return;
      case TokenKind::StartTag:
        switch (t.tag) {
          case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: case GUMBO_TAG_THEAD:
            clear_to_context(GUMBO_TAG_TABLE);
            insert_element(t);
            mode_ = Mode::InTableBody;
            return;
          case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TR:
            clear_to_context(GUMBO_TAG_TABLE);
            // Sections and rows may be left out. For <table><td> the tbody is supplied here, the
            // tr in in_table_body, and the td is put in by in_row, all for the one token.
            insert_element(GUMBO_TAG_TBODY, "tbody", {});
            mode_ = Mode::InTableBody;
            return in_table_body(t);
          case GUMBO_TAG_STYLE:
            raw_text_element(t, false);
            return;
          // Captions, columns and content directly in a table, which may have to be moved in front
          // of it, are left to the library.
          default: give_up();
        }
      case TokenKind::EndTag:
        // The closing of open rows and sections has been done by the modes that passed the token
        // on.
        if (t.tag != GUMBO_TAG_TABLE || !in_scope(GUMBO_TAG_TABLE, Scope::Table)) give_up();
        pop_until(GUMBO_TAG_TABLE);
        reset_mode();
        return;
    }
  }

  void in_table_body(Token& t) {
    if (t.is_start(GUMBO_TAG_TR)) {
      clear_to_context(GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD);
      insert_element(t);
      mode_ = Mode::InRow;
      return;
    }
    if (t.is_start(GUMBO_TAG_TD) || t.is_start(GUMBO_TAG_TH)) {
      clear_to_context(GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD);
      insert_element(GUMBO_TAG_TR, "tr", {});
      mode_ = Mode::InRow;
      return in_row(t);
    }
    if (t.kind == TokenKind::EndTag && one_of(t.tag, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD)) {
      if (!in_scope(t.tag, Scope::Table)) give_up();
      clear_to_context(GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD);
      pop();
      mode_ = Mode::InTable;
      return;
    }
    if ((t.kind == TokenKind::StartTag && one_of(t.tag, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD)) ||
        t.is_end(GUMBO_TAG_TABLE)) {
      // One of the three sections must be open in this table; it is closed, and in_table then
      // reads the same token again, either to open the next section or to close the table.
      if (!in_scope(GUMBO_TAG_TBODY, Scope::Table) && !in_scope(GUMBO_TAG_THEAD, Scope::Table) &&
          !in_scope(GUMBO_TAG_TFOOT, Scope::Table))
        give_up();
      clear_to_context(GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD);
      pop();
      mode_ = Mode::InTable;
      return in_table(t);
    }
    in_table(t);
  }

  void in_row(Token& t) {
    if (t.is_start(GUMBO_TAG_TD) || t.is_start(GUMBO_TAG_TH)) {
      clear_to_context(GUMBO_TAG_TR);
      insert_element(t);
      mode_ = Mode::InCell;
      // The marker keeps formatting from crossing the cell's edge: a b opened before the table
      // isn't reopened inside the cell, and one left open in the cell ends with it.
      formatting_.push_back(kNoNode);
      return;
    }
    if (t.is_end(GUMBO_TAG_TR)) {
      if (!in_scope(GUMBO_TAG_TR, Scope::Table)) give_up();
      clear_to_context(GUMBO_TAG_TR);
      pop();
      mode_ = Mode::InTableBody;
      return;
    }
    if ((t.kind == TokenKind::StartTag &&
         one_of(t.tag, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR)) ||
        t.is_end(GUMBO_TAG_TABLE)) {
      // The row is closed for the token, which then goes one level up: a new tr opens the next row
      // there, and a section tag or </table> closes the section in turn.
      if (!in_scope(GUMBO_TAG_TR, Scope::Table)) give_up();
      clear_to_context(GUMBO_TAG_TR);
      pop();
      mode_ = Mode::InTableBody;
      return in_table_body(t);
    }
    if (t.kind == TokenKind::EndTag && one_of(t.tag, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD)) {
      // Both the named section and a row must be open, as </thead> inside a tbody has no simple
      // meaning here.
      if (!in_scope(t.tag, Scope::Table) || !in_scope(GUMBO_TAG_TR, Scope::Table)) give_up();
      clear_to_context(GUMBO_TAG_TR);
      pop();
      mode_ = Mode::InTableBody;
      return in_table_body(t);
    }
    in_table(t);
  }

  void close_cell() {
    // Used where no end tag of the cell came. The caller must know that a td or th is open in this
    // table, because the loop below stops only there.
    generate_implied_end_tags();
    while (!one_of(current_tag(), GUMBO_TAG_TD, GUMBO_TAG_TH)) pop();
    pop();
    clear_formatting_to_marker();
    mode_ = Mode::InRow;
  }

  void in_cell(Token& t) {
    if (t.kind == TokenKind::EndTag && one_of(t.tag, GUMBO_TAG_TD, GUMBO_TAG_TH)) {
      // The end tag must name the cell that is open: a </th> in a td finds no th in table scope
      // and gives up.
      if (!in_scope(t.tag, Scope::Table)) give_up();
      generate_implied_end_tags();
      pop_until(t.tag);
      clear_formatting_to_marker();
      mode_ = Mode::InRow;
      return;
    }
    if (t.kind == TokenKind::StartTag &&
        one_of(t.tag, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
               GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR)) {
      if (!in_scope(GUMBO_TAG_TD, Scope::Table) && !in_scope(GUMBO_TAG_TH, Scope::Table)) give_up();
      close_cell();
      // Back in the row, the same token opens the next cell, or closes the row and goes on up.
      return in_row(t);
    }
    if (t.kind == TokenKind::EndTag &&
        one_of(t.tag, GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML))
      give_up();
    if (t.kind == TokenKind::EndTag &&
        one_of(t.tag, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR)) {
      // </table> in a cell closes cell, row, section and table in one call, as it passes through
      // in_row, in_table_body and in_table. Each level checks for its own element.
      if (!in_scope(t.tag, Scope::Table)) give_up();
      close_cell();
      return in_row(t);
    }
    // Everything else in a cell follows the rules of the body, and a nested table sets the mode
    // until its end brings it back by reset_mode.
    in_body(t);
  }

  void after_body(Token& t) {
    // White space after the body still goes to the current node, without leaving this mode.
    if (t.kind == TokenKind::Characters && leading_ws(t) == t.text.size()) return in_body(t);
    // Placed under the html element, behind the body, whereas after </html> comments go under the
    // root.
    if (t.kind == TokenKind::Comment) return insert_comment(stack_.front(), t.text);
    if (t.kind == TokenKind::Doctype || t.is_start(GUMBO_TAG_HTML)) give_up();
    if (t.is_end(GUMBO_TAG_HTML)) {
      mode_ = Mode::AfterAfterBody;
      return;
    }
    if (t.kind == TokenKind::EndOfFile) return;
    // Content after </body> reopens the body mode and is added as though the end tag had not been
    // there.
    mode_ = Mode::InBody;
    in_body(t);
  }

  void after_after_body(Token& t) {
    if (t.kind == TokenKind::Comment) return insert_comment(doc_.root(), t.text);
    if (t.kind == TokenKind::Characters && leading_ws(t) == t.text.size()) return in_body(t);
    if (t.kind == TokenKind::Doctype || t.is_start(GUMBO_TAG_HTML)) give_up();
    if (t.kind == TokenKind::EndOfFile) return;
    mode_ = Mode::InBody;
    in_body(t);
  }

  Tokenizer tok_;
  const ParseLimits& limits_;
  Document& doc_;
  // Storage for the child lists. It gives back nothing until all of it is released, so a list that
  // grows leaves its old block behind.
  std::pmr::monotonic_buffer_resource* lists_;
  const TagTable& tag_names_ = tag_table();
  Mode mode_ = Mode::Initial;
  // The open elements, outermost first, with their tags at the same index in tags_.
  std::vector<NodeId> stack_;
  std::vector<GumboTag> tags_;
  // Formatting elements opened and not yet ended by their own tag, whether on the stack or not,
  // oldest first; each open cell adds a kNoNode in front of its own.
  std::vector<NodeId> formatting_;
  NodeId head_ = kNoNode;
  bool doctype_ = false;
  bool skip_newline_ = false;
  static constexpr std::size_t kNoCut = std::string_view::npos;
  // Where the token under way begins, or kNoCut when there is no place to cut.
  std::size_t token_start_ = kNoCut;
};

namespace {

// The offset in `input` of `at` in `read`, the input as the parse read it
// (each carriage return a line feed, one before a line feed dropped).
std::size_t input_offset(std::string_view input, std::string_view read, std::size_t at) {
  // The same data pointer means that no line ends were changed, so the offsets agree.
  if (read.data() == input.data()) return at;
  std::size_t i = 0;
  for (std::size_t j = 0; j < at && i < input.size(); ++j) {
    // For "a\r\nb", read as "a\nb", offset 2 is the b: the first step goes to 1, the second passes
    // both the CR and the LF, and the result is 3.
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
    ++i;
  }
  return i;
}

}  // namespace

bool parse_common(std::string_view html, const ParseLimits& limits, Document& doc, std::size_t* cut) {
  // The library replaces bytes that are not UTF-8 and control characters:
  // those inputs are its own. A carriage return is read as a line feed.
  if (html.starts_with("\xEF\xBB\xBF")) return false;
  // Refuses bad bytes before anything is built, so up to here doc is unchanged. The tokenizer
  // relies on this check and copies bytes without looking at their encoding.
  if (!plain_utf8(html)) return false;
  const std::string_view input = html;
  std::string lines;
  // Copied only when there is a carriage return; other pages are read in place.
  if (html.find('\r') != std::string_view::npos) {
    lines.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
      if (html[i] != '\r') {
        lines += html[i];
      } else {
        lines += '\n';
        if (i + 1 < html.size() && html[i + 1] == '\n') ++i;
      }
    }
    // The view now points into lines, which is declared outside the try block so that it also
    // lives for the catch clauses below.
    html = lines;
  }
  try {
    CommonTreeBuilder builder(html, limits, doc);
    builder.run();
    return true;
  } catch (const NotHandled&) {
    return false;
  } catch (const NodeLimit& limit) {
    // Written in this case alone, so a caller that sets it beforehand can tell the node limit from
    // the other reasons for false. The offset is one in the caller's own text.
    if (cut) *cut = input_offset(input, html, limit.at);
    return false;
  }
}

}  // namespace kelv::mailview::dom::detail
