// The error value of the record layer and the texts it carries.
//
// A failed read yields exactly one JsonError. Its message follows the wording
// the rest of the program (and the other ends of our formats) already knows:
// "missing field `x`", "invalid type: null, expected a string", "trailing
// characters", ... A read from JSON text adds the position where the problem
// was found (" at line L column C"); a read from a value tree has none.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelv::core::records {

struct JsonError {
  std::string message;
  // 0 means "no position" (reads from a value tree, or errors not tied to
  // a place in a text).
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  // The message, followed by " at line L column C" when there is a position.
  std::string text() const;
  // Kind Parse, carrying text().
  CoreError to_core() const { return CoreError::parse(text()); }

  bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// What a wrong value was, for "invalid type: <found>, expected <what>".
struct Unexpected {
  enum class Kind : std::uint8_t {
    Bool, Unsigned, Signed, Float, Str, Null, Seq, Map,
    UnitVariant, NewtypeVariant, StructVariant, Bytes,
  };
  Kind kind = Kind::Null;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string s;

  static Unexpected boolean(bool v) { Unexpected x; x.kind = Kind::Bool; x.b = v; return x; }
  static Unexpected unsigned_int(std::uint64_t v) { Unexpected x; x.kind = Kind::Unsigned; x.u = v; return x; }
  static Unexpected signed_int(std::int64_t v) { Unexpected x; x.kind = Kind::Signed; x.i = v; return x; }
  static Unexpected floating(double v) { Unexpected x; x.kind = Kind::Float; x.f = v; return x; }
  static Unexpected string(std::string v) { Unexpected x; x.kind = Kind::Str; x.s = std::move(v); return x; }
  static Unexpected of(Kind k) { Unexpected x; x.kind = k; return x; }

  std::string text() const;
};

namespace msg {
std::string invalid_type(const Unexpected& found, std::string_view expected);
std::string invalid_value(const Unexpected& found, std::string_view expected);
std::string invalid_length(std::uint64_t len, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names);
// "struct Name with N elements" ("element" when N is 1).
std::string struct_with(std::string_view name, std::size_t n);
}  // namespace msg

// The shortest digits that read back as the same double, laid out as the
// JSON writers put a number: 25.0, 0.001, 1e300, 1.5e-7, NaN, inf.
std::string format_float(double v);

// The same shortest digits as a found-text shows them: always positional,
// with at least one digit after the point (25.0, 0.00000015,
// 100000000000000000000.0), or NaN, inf and -inf.
std::string float_found_text(double v);

// A text between double quotes with its special characters escaped (\n, \",
// \u{301} for combining and invisible characters), as found-texts show it.
std::string debug_quote(std::string_view s);

}  // namespace kelv::core::records
