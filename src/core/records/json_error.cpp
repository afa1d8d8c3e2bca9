/*
 * Produces the texts of failed reads. Unexpected::text describes the value that was found, with
 * float_found_text and debug_quote doing the harder kinds; the msg functions build the sentence
 * around it, and JsonError::text adds the position. The two float formatters share shortest_digits
 * and differ in layout: format_float may switch to an exponent, float_found_text never does.
 * Nothing here keeps state.
 */
#include "core/records/json_error.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kelv::core::records {

std::string JsonError::text() const {
  // `line` alone decides; a column without a line is ignored.
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

namespace {

// A finite non-zero double as its shortest round-trip digits (no leading
// zero) and the decimal exponent of the first digit: v = ±d.ddd × 10^e10.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int e10 = 0;
};

// Expects a finite, non-zero value; callers handle the rest first. Without a precision, to_chars
// writes the shortest round-trip form, which is then taken apart: -0.0015 is written "-1.5e-03"
// and gives negative, digits "15" and e10 -3. The longest such text has 24 characters, so the
// buffer suffices.
ShortestDigits shortest_digits(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  ShortestDigits d;
  if (sci.front() == '-') {
    d.negative = true;
    sci.remove_prefix(1);
  }
  const auto epos = sci.find('e');
  for (char c : sci.substr(0, epos))
    if (c != '.') d.digits.push_back(c);
  // from_chars accepts a minus sign but no plus sign, so a "+" after the "e" has to be skipped.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), d.e10);
  return d;
}

}  // namespace

std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Negative zero compares equal to zero, so only signbit can tell the two apart.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  const ShortestDigits d = shortest_digits(v);
  const std::string& digits = d.digits;
  std::string out = d.negative ? "-" : "";
  const int olength = static_cast<int>(digits.size());
  // For 1500 the digits are "15" and e10 is 3, so k is 2 and kk is 4: two zeros are appended,
  // giving "1500.0".
  const int k = d.e10 - (olength - 1);  // value = digits * 10^k
  const int kk = olength + k;           // position of the decimal point
  // The limit of 16 is where whole numbers change to an exponent: 1e15 has kk 16 and is written
  // out in full, 1e16 has kk 17 and becomes "1e16".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - olength), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 12.5 has digits "125" and kk 2.
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Small values get -kk zeros after the point: 0.00001 has kk -4 and is still positional, while
    // 0.000001 has kk -5 and becomes "1e-6".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (olength == 1) {
    out += digits;
    out += fmt::format("e{}", kk - 1);
  } else {
    // Several digits with an exponent: 1.5e-7 has digits "15" and kk -6, and kk - 1 restores the
    // exponent -7.
    out += digits[0];
    out += '.';
    out += digits.substr(1);
    out += fmt::format("e{}", kk - 1);
  }
  return out;
}

std::string float_found_text(double v) {
  if (!std::isfinite(v)) return format_float(v);
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  const ShortestDigits d = shortest_digits(v);
  const std::string& digits = d.digits;
  std::string out = d.negative ? "-" : "";
  // The decimal point stands after `point` digits (before them when <= 0);
  // a double's exponent keeps the text within some 330 characters.
  const int point = d.e10 + 1;
  const int n = static_cast<int>(digits.size());
  if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else if (point > 0) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  }
  return out;
}

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  while (i < n) {
    UChar32 c;
    // Advances `i` past at least one byte even on ill-formed input, so the loop ends. Such input
    // yields a negative `c` and is shown as the escape for the replacement character. The macro
    // indexes with 32-bit integers, so the text's length must fit in one.
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      out += "\\u{fffd}";
      continue;
    }
    switch (c) {
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    bool escape = false;
    // Printable ASCII is settled without a property lookup; the quote and the backslash were
    // already escaped above.
    if (c >= 0x20 && c < 0x7f) {
      escape = false;
    } else if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) {
      escape = true;
    } else {
      switch (u_charType(c)) {
        case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED: case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_SPACE_SEPARATOR:
          escape = c != ' ';
          break;
        default: break;
      }
    }
    if (escape) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      char tmp[4];
      std::int32_t len = 0;
      UBool err = false;
      // `c` was decoded from well-formed UTF-8, so it fits the four bytes and the error flag stays
      // unset.
      U8_APPEND(reinterpret_cast<std::uint8_t*>(tmp), len, 4, c, err);
      (void)err;
      out.append(tmp, static_cast<std::size_t>(len));
    }
  }
  out += '"';
  return out;
}

// Reads only the member that belongs to `kind`; the others hold defaults. The last four kinds and
// Null, Seq and Map carry no value to show.
std::string Unexpected::text() const {
  switch (kind) {
    case Kind::Bool: return fmt::format("boolean `{}`", b ? "true" : "false");
    case Kind::Unsigned: return fmt::format("integer `{}`", u);
    case Kind::Signed: return fmt::format("integer `{}`", i);
    case Kind::Float: return fmt::format("floating point `{}`", float_found_text(f));
    case Kind::Str: return "string " + debug_quote(s);
    case Kind::Null: return "null";
    case Kind::Seq: return "sequence";
    case Kind::Map: return "map";
    case Kind::UnitVariant: return "unit variant";
    case Kind::NewtypeVariant: return "newtype variant";
    case Kind::StructVariant: return "struct variant";
    case Kind::Bytes: return "byte array";
  }
  // Reached only if `kind` holds a number outside the enumerators.
  return "value";
}

namespace msg {
std::string invalid_type(const Unexpected& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found.text(), expected);
}
std::string invalid_value(const Unexpected& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found.text(), expected);
}
std::string invalid_length(std::uint64_t len, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", len, expected);
}
std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }
// The wording depends on the number of names: one gives "expected `a`", two give "expected `a` or
// `b`", three give "expected one of `a`, `b`, `c`". The names keep the order of the span.
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names) {
  std::string out = fmt::format("unknown variant `{}`, ", given);
  if (names.empty()) return out + "there are no variants";
  out += "expected ";
  if (names.size() == 1) return out + fmt::format("`{}`", names[0]);
  if (names.size() == 2) return out + fmt::format("`{}` or `{}`", names[0], names[1]);
  out += "one of ";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += ", ";
    out += fmt::format("`{}`", names[k]);
  }
  return out;
}
std::string struct_with(std::string_view name, std::size_t n) {
  return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
}
}  // namespace msg

}  // namespace kelv::core::records
