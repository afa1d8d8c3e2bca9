/*
 * Parses JSON by moving one cursor forward over bytes that the caller must keep alive. The steps
 * return a bool, and the reason for a false goes into error, where the first one wins, so callers
 * can simply pass the false on. A container is read with enter, the opening bracket, repeated
 * next_element or next_key plus colon, then leave and end_seq or end_map; value() shows the whole
 * sequence. Keys with escapes and skipped strings share key_scratch_, which limits how long a key
 * view stays usable.
 */
#include "core/records/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text/hex_digit.h"
#include "base/text/utf8_sequence.h"

namespace kelv::core::records {

namespace {
// These texts reach JsonError::message exactly as written here, so rewording one changes what
// callers see.
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kIdent = "expected ident";
constexpr const char* kValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailing = "trailing characters";
constexpr const char* kEndOfHex = "unexpected end of hex escape";
constexpr const char* kRecursion = "recursion limit exceeded";

// Takes an int so that the -1 which peek() gives at the end of the text can be passed straight in
// and counts as no digit.
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Moves by whole sequences: ASCII bytes singly or eight at a time, longer sequences through
// utf8_multibyte_seq, where a length of 0 means ill-formed. Empty text is valid.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight bytes are all ASCII when none has its top bit set, so one mask test clears them
    // together. memcpy allows the read at any alignment, and the mask is the same in every byte,
    // so byte order does not matter. A tail shorter than eight goes byte by byte.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = base::text::utf8_multibyte_seq(p + i, n - i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// kind decides which field counts; the other two are not kept in step with it and must not be
// read.
Unexpected ParsedNumber::unexpected() const {
  switch (kind) {
    case Kind::U64: return Unexpected::unsigned_int(u);
    case Kind::I64: return Unexpected::signed_int(i);
    case Kind::F64: return Unexpected::floating(f);
  }
  return Unexpected::floating(f);
}

JsonReader::Position JsonReader::position_of(std::size_t index) const {
  std::size_t start_of_line = 0;
  std::uint64_t lines = 0;
  for (std::size_t k = 0; k < index; ++k) {
    if (p_[k] == '\n') {
      ++lines;
      start_of_line = k + 1;
    }
  }
  return {1 + lines, index - start_of_line};
}

bool JsonReader::set_error(std::string message, std::size_t index, bool with_position) {
  if (error) return false;
  JsonError e;
  e.message = std::move(message);
  if (with_position) {
    const auto pos = position_of(index);
    e.line = pos.line;
    e.column = pos.column;
  }
  error = std::move(e);
  return false;
}

bool JsonReader::fail(std::string message) { return set_error(std::move(message), i_, true); }
// One past the cursor makes the column name the next byte counted from 1: with "[1 2" and the
// cursor at 3, the error is at column 4. At the end of the text the index is held at n_.
bool JsonReader::fail_peek(std::string message) {
  return set_error(std::move(message), std::min(n_, i_ + 1), true);
}
bool JsonReader::fail_bare(std::string message) { return set_error(std::move(message), 0, false); }

// The place is taken from the cursor, so this has to run before anything else is read. An error
// that already has a position is left alone.
void JsonReader::fix() {
  if (error && error->line == 0) {
    const auto pos = position_of(i_);
    error->line = pos.line;
    error->column = pos.column;
  }
}

void JsonReader::fix_after_map() {
  if (error && error->line == 0) {
    if (peek_ws() == '}') eat();
    fix();
  }
}

// Unlike the map form, this also steps over a comma and the white space behind it, so the error
// lands just before the next element.
void JsonReader::fix_after_seq() {
  if (error && error->line == 0) {
    const int c = peek_ws();
    if (c == ']') {
      eat();
    } else if (c == ',') {
      eat();
      peek_ws();
    }
    fix();
  }
}

// Each byte is consumed before it is compared, so a mismatch is placed on the wrong byte itself:
// "nulx" fails at column 4.
bool JsonReader::ident(const char* rest) {
  for (const char* r = rest; *r; ++r) {
    if (i_ >= n_) return fail(kEofValue);
    const auto c = p_[i_++];
    if (c != static_cast<std::uint8_t>(*r)) return fail(kIdent);
  }
  return true;
}

// Consumes all four bytes even when one is no hex digit, so the error stands after the group; with
// fewer than four left the cursor jumps to the end. out is written only on success, for example
// "00e9" gives 0xE9.
bool JsonReader::hex4(std::uint16_t& out) {
  if (n_ - i_ < 4) {
    i_ = n_;
    return fail(kEofString);
  }
  int v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int h = base::text::hex_digit_value(p_[i_ + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    v = v * 16 + (h < 0 ? 0 : h);
  }
  i_ += 4;
  if (!ok) return fail(kInvalidEscape);
  out = static_cast<std::uint16_t>(v);
  return true;
}

bool JsonReader::escape(std::string& out) {
  if (i_ >= n_) return fail(kEofString);
  const auto ch = p_[i_++];
  switch (ch) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail(kInvalidEscape);
  }
  std::uint16_t n1 = 0;
  if (!hex4(n1)) return false;
  // A trailing surrogate cannot come first. Values outside the surrogate range are complete
  // characters and need no second escape.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail(kLoneSurrogate);
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    base::text::append_utf8_scalar(out, n1);
    return true;
  }
  if (i_ >= n_) return fail(kEofString);
  if (p_[i_] != '\\') {
    ++i_;
    return fail(kEndOfHex);
  }
  ++i_;
  if (i_ >= n_) return fail(kEofString);
  if (p_[i_] != 'u') {
    ++i_;
    return fail(kEndOfHex);
  }
  ++i_;
  std::uint16_t n2 = 0;
  if (!hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(kLoneSurrogate);
  const std::uint32_t cp = ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000u;
  base::text::append_utf8_scalar(out, cp);
  return true;
}

// Copies plain runs in one piece and stops only at a quote, a backslash or a control byte; start
// marks the beginning of the run not yet copied. ignore changes only where a control character is
// reported: skipped strings are still decoded into out and checked.
bool JsonReader::string_impl(std::string& out, bool ignore) {
  out.clear();
  std::size_t start = i_;
  for (;;) {
    while (i_ < n_) {
      const auto c = p_[i_];
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    if (i_ == n_) return fail(kEofString);
    const auto c = p_[i_];
    if (c == '"') {
      out.append(reinterpret_cast<const char*>(p_ + start), i_ - start);
      ++i_;
      // Checking the finished string once covers every run, and places the error after the closing
      // quote.
      if (!valid_utf8(out)) return fail(kInvalidCodePoint);
      return true;
    }
    if (c == '\\') {
      out.append(reinterpret_cast<const char*>(p_ + start), i_ - start);
      ++i_;
      if (!escape(out)) return false;
      // The next run begins behind the escape; otherwise its raw letters would be copied as well.
      start = i_;
      continue;
    }
    // A raw control character: an ignored value reports it where it stands,
    // a read one just after it.
    if (!ignore) ++i_;
    return fail(kControl);
  }
}

bool JsonReader::string_body(std::string& out) { return string_impl(out, false); }

// Looks ahead with k and leaves the cursor alone, so a key that turns out to need decoding can be
// read again from its start by string_impl. The view points into the input text or into
// key_scratch_; in the second case the next escaped key or skipped string overwrites it.
bool JsonReader::key_body(std::string_view& out) {
  const std::size_t start = i_;
  std::size_t k = i_;
  while (k < n_) {
    const auto c = p_[k];
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++k;
  }
  if (k < n_ && p_[k] == '"') {
    std::string_view view(reinterpret_cast<const char*>(p_ + start), k - start);
    i_ = k + 1;
    if (!valid_utf8(view)) return fail(kInvalidCodePoint);
    out = view;
    return true;
  }
  if (!string_impl(key_scratch_, false)) return false;
  out = key_scratch_;
  return true;
}

// Checks the grammar and collects the digits in one pass, starting after any sign, while start
// still points at the sign. Whole numbers are built directly; anything else is converted from the
// text at the end.
bool JsonReader::integer(bool positive, ParsedNumber& out, std::size_t start) {
  if (i_ >= n_) return fail(kEofValue);
  const auto first = p_[i_++];
  std::uint64_t significand = 0;
  bool is_float = false;
  if (first == '0') {
    // A leading zero must stand alone, so "01" is refused while "0", "0.5" and "0e3" go on.
    if (is_digit(peek())) return fail_peek(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = first - '0';
    while (is_digit(peek())) {
      const std::uint64_t d = static_cast<std::uint64_t>(p_[i_] - '0');
      // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 collected,
      // a next digit of 5 still fits and gives the largest 64-bit value, while 6 switches to
      // floating point.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        is_float = true;  // beyond 64 bits: read as floating point
        while (is_digit(peek())) ++i_;
        break;
      }
      significand = significand * 10 + d;
      ++i_;
    }
  } else {
    return fail(kInvalidNumber);
  }
  // Remembers whether every digit before the exponent is zero, because a huge exponent is harmless
  // on zero.
  bool mantissa_zero = significand == 0 && !is_float;
  if (peek() == '.') {
    is_float = true;
    ++i_;
    std::size_t digits = 0;
    while (is_digit(peek())) {
      if (p_[i_] != '0') mantissa_zero = false;
      ++i_;
      ++digits;
    }
    if (digits == 0) return fail_peek(i_ < n_ ? kInvalidNumber : kEofValue);
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++i_;
    bool positive_exp = true;
    if (peek() == '+') {
      ++i_;
    } else if (peek() == '-') {
      ++i_;
      positive_exp = false;
    }
    if (i_ >= n_) return fail(kEofValue);
    if (!is_digit(p_[i_++])) return fail(kInvalidNumber);
    std::int64_t exp = p_[i_ - 1] - '0';
    while (is_digit(peek())) {
      exp = exp * 10 + (p_[i_] - '0');
      ++i_;
      // Stopping here keeps exp far from overflowing. "1e99999999999" is out of range, but
      // "0e99999999999" and "1e-99999999999" are both read as zero with the sign kept, once the
      // remaining digits are consumed.
      if (exp > std::numeric_limits<std::int32_t>::max()) {
        if (!mantissa_zero && positive_exp) return fail(kOutOfRange);
        while (is_digit(peek())) ++i_;
        out.kind = ParsedNumber::Kind::F64;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
    }
  }
  // A negative zero becomes a double, since an integer would lose the sign. The negative range
  // reaches 2^63 in magnitude: "-9223372036854775808" stays an integer, and one further becomes a
  // double. Subtracting from unsigned 0 avoids negating a signed value that has no positive
  // counterpart.
  if (!is_float) {
    if (positive) {
      out.kind = ParsedNumber::Kind::U64;
      out.u = significand;
    } else if (significand == 0) {
      out.kind = ParsedNumber::Kind::F64;
      out.f = -0.0;
    } else if (significand <= (std::uint64_t{1} << 63)) {
      out.kind = ParsedNumber::Kind::I64;
      out.i = static_cast<std::int64_t>(0 - significand);
    } else {
      out.kind = ParsedNumber::Kind::F64;
      out.f = -static_cast<double>(significand);
    }
    return true;
  }
  double v = 0;
  const char* b = reinterpret_cast<const char*>(p_ + start);
  const char* e = reinterpret_cast<const char*>(p_ + i_);
  // The scan above has already settled where the number ends, so the whole span is handed over,
  // minus sign included.
  const auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Tell an overflow from an underflow by the decimal exponent of the
    // leading significant digit.
    std::int64_t lead = 0;
    bool seen_point = false, found = false;
    std::int64_t exp = 0;
    // lead places the first non-zero digit relative to the decimal point. "1e400" has lead 1 and
    // exp 400, sum 401, an overflow; "0.001e-400" has lead -2, sum -402, and becomes zero. The
    // exponent's plus sign is stepped over because from_chars for integers does not accept one.
    for (const char* q = b; q < e; ++q) {
      if (*q == '.') {
        seen_point = true;
      } else if (*q == 'e' || *q == 'E') {
        std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), e, exp);
        break;
      } else if (is_digit(*q)) {
        if (!found && *q != '0') {
          found = true;
        } else if (!found && seen_point) {
          --lead;
        }
        if (found && !seen_point) ++lead;
      }
    }
    if (found && lead + exp > 0) return fail(kOutOfRange);
    v = positive ? 0.0 : -0.0;
  } else if (r.ec != std::errc() || std::isinf(v)) {
    return fail(kOutOfRange);
  }
  out.kind = ParsedNumber::Kind::F64;
  out.f = v;
  return true;
}

bool JsonReader::number(ParsedNumber& out) {
  const std::size_t start = i_;
  bool positive = true;
  if (peek() == '-') {
    ++i_;
    positive = false;
  }
  return integer(positive, out, start);
}

// Scalars are read in full, so a malformed one reports its own syntax error instead of the type
// mismatch. An array or object is judged by its opening bracket alone, and the cursor stays in
// front of it.
bool JsonReader::invalid_type_here(std::string_view expected) {
  const int c = peek();
  Unexpected found;
  switch (c) {
    case 'n':
      ++i_;
      if (!ident("ull")) return false;
      found = Unexpected::of(Unexpected::Kind::Null);
      break;
    case 't':
      ++i_;
      if (!ident("rue")) return false;
      found = Unexpected::boolean(true);
      break;
    case 'f':
      ++i_;
      if (!ident("alse")) return false;
      found = Unexpected::boolean(false);
      break;
    case '"': {
      ++i_;
      std::string s;
      if (!string_body(s)) return false;
      found = Unexpected::string(std::move(s));
      break;
    }
    case '[': found = Unexpected::of(Unexpected::Kind::Seq); break;
    case '{': found = Unexpected::of(Unexpected::Kind::Map); break;
    default:
      if (c == '-' || is_digit(c)) {
        ParsedNumber num;
        if (!number(num)) return false;
        found = num.unexpected();
        break;
      }
      return fail_peek(kValue);
  }
  fail_bare(msg::invalid_type(found, expected));
  fix();
  return false;
}

// The counter starts at 128, so 127 open containers leave it at 1 and the next brings it to 0 and
// fails. Calling this before the bracket is eaten puts the error on the bracket.
bool JsonReader::enter() {
  if (--remaining_depth_ == 0) return fail_peek(kRecursion);
  return true;
}

// Leaves the closing bracket unread when has becomes false, for end_seq to consume. Start each
// array with first set to true; the first call clears it, and from then on a comma is required
// between elements.
bool JsonReader::next_element(bool& first, bool& has) {
  const int c = peek_ws();
  if (c < 0) return fail_peek(kEofList);
  if (c == ']') {
    has = false;
    return true;
  }
  if (first) {
    first = false;
    has = true;
    return true;
  }
  if (c == ',') {
    eat();
    const int d = peek_ws();
    if (d == ']') return fail_peek(kTrailingComma);
    if (d < 0) return fail_peek(kEofValue);
    has = true;
    return true;
  }
  return fail_peek(kListCommaOrEnd);
}

// On success with has true, the cursor stands after the key's closing quote and colon() must come
// next. The closing brace is left for end_map. A comma before the first key is not taken as a
// separator and fails as a key that is no string.
bool JsonReader::next_key(bool& first, bool& has, std::string_view& key) {
  int c = peek_ws();
  if (c == '}') {
    has = false;
    return true;
  }
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c >= 0) {
    if (first) {
      first = false;
    } else {
      return fail_peek(kObjectCommaOrEnd);
    }
  } else {
    return fail_peek(kEofObject);
  }
  if (c == '"') {
    eat();
    has = true;
    return key_body(key);
  }
  if (c == '}') return fail_peek(kTrailingComma);
  if (c < 0) return fail_peek(kEofValue);
  return fail_peek(kKeyString);
}

bool JsonReader::colon() {
  const int c = peek_ws();
  if (c == ':') {
    eat();
    return true;
  }
  if (c < 0) return fail_peek(kEofObject);
  return fail_peek(kExpectedColon);
}

// After next_element has reported the end, the bracket is next and this just eats it. The other
// branches serve a caller that stops before the array does, for whom further elements are an
// error.
bool JsonReader::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    if (peek_ws() == ']') return fail_peek(kTrailingComma);
    return fail_peek(kTrailing);
  }
  if (c < 0) return fail_peek(kEofList);
  return fail_peek(kTrailing);
}

bool JsonReader::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return fail_peek(kTrailingComma);
  if (c < 0) return fail_peek(kEofObject);
  return fail_peek(kTrailing);
}

bool JsonReader::end() {
  if (peek_ws() >= 0) return fail_peek(kTrailing);
  return true;
}

// Applies the same token rules as a real read: strings are decoded into key_scratch_ and numbers
// converted, so bad UTF-8 or an out-of-range number fails here too. A key view held in
// key_scratch_ does not survive this call.
bool JsonReader::skip_value() {
  const int c = peek_ws();
  if (c < 0) return fail_peek(kEofValue);
  switch (c) {
    case 'n': eat(); return ident("ull");
    case 't': eat(); return ident("rue");
    case 'f': eat(); return ident("alse");
    case '"': eat(); return string_impl(key_scratch_, true);
    case '[': {
      if (!enter()) return false;
      eat();
      int d = peek_ws();
      if (d < 0) return fail_peek(kEofList);
      if (d != ']') {
        for (;;) {
          if (!skip_value()) return false;
          d = peek_ws();
          if (d == ',') {
            eat();
            continue;
          }
          if (d == ']') break;
          return fail_peek(d < 0 ? kEofList : kListCommaOrEnd);
        }
      }
      eat();
      leave();
      return true;
    }
    case '{': {
      if (!enter()) return false;
      eat();
      int d = peek_ws();
      if (d < 0) return fail_peek(kEofObject);
      if (d != '}') {
        for (;;) {
          if (d != '"') return fail_peek(d < 0 ? kEofObject : kKeyString);
          eat();
          if (!string_impl(key_scratch_, true)) return false;
          d = peek_ws();
          if (d != ':') return fail_peek(d < 0 ? kEofObject : kExpectedColon);
          eat();
          if (!skip_value()) return false;
          d = peek_ws();
          if (d == ',') {
            eat();
            // d has to be refreshed after the comma, since the top of the loop tests it for the
            // quote of the next key.
            d = peek_ws();
            continue;
          }
          if (d == '}') break;
          return fail_peek(d < 0 ? kEofObject : kObjectCommaOrEnd);
        }
      }
      eat();
      leave();
      return true;
    }
    default:
      if (c == '-' || is_digit(c)) {
        ParsedNumber num;
        return number(num);
      }
      return fail_peek(kValue);
  }
}

// Recurses once per nested container, with enter() bounding the depth. On failure out may already
// hold a partial value, even for a literal, which is stored before its remaining letters are
// checked.
bool JsonReader::value(nlohmann::json& out) {
  const int c = peek_ws();
  if (c < 0) return fail_peek(kEofValue);
  switch (c) {
    case 'n': eat(); out = nullptr; return ident("ull");
    case 't': eat(); out = true; return ident("rue");
    case 'f': eat(); out = false; return ident("alse");
    case '"': {
      eat();
      std::string s;
      if (!string_body(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      if (!enter()) return false;
      eat();
      out = nlohmann::json::array();
      bool first = true, has = false;
      for (;;) {
        if (!next_element(first, has)) return false;
        if (!has) break;
        nlohmann::json elem;
        if (!value(elem)) return false;
        out.push_back(std::move(elem));
      }
      leave();
      return end_seq();
    }
    case '{': {
      if (!enter()) return false;
      eat();
      out = nlohmann::json::object();
      bool first = true, has = false;
      std::string_view key;
      for (;;) {
        if (!next_key(first, has, key)) return false;
        if (!has) break;
        // Copied before the member's value is read, because a nested escaped key would overwrite
        // key_scratch_ beneath the view.
        std::string k(key);
        if (!colon()) return false;
        nlohmann::json elem;
        if (!value(elem)) return false;
        out[std::move(k)] = std::move(elem);  // a repeated name keeps its last value
      }
      leave();
      return end_map();
    }
    default:
      if (c == '-' || is_digit(c)) {
        ParsedNumber num;
        if (!number(num)) return false;
        switch (num.kind) {
          case ParsedNumber::Kind::U64: out = num.u; break;
          case ParsedNumber::Kind::I64: out = num.i; break;
          case ParsedNumber::Kind::F64: out = num.f; break;
        }
        return true;
      }
      return fail_peek(kValue);
  }
}

}  // namespace kelv::core::records
