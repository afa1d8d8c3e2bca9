// The strict JSON text reader under every record reader.
//
// It reads RFC 8259 text straight into records (no intermediate tree): the
// record codecs (codec.h) drive it token by token. Every string is checked
// for valid UTF-8 as it is read; objects and arrays nest at most 127 levels;
// the first problem stops the read and is kept, with its line and column, in
// `error`. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records/json_error.h"

namespace kelv::core::records {

// A number as the text wrote it: a whole number that fits 64 bits, or a
// floating-point value (fraction, exponent, or a whole number beyond 64 bits).
struct ParsedNumber {
  enum class Kind : std::uint8_t { U64, I64, F64 } kind = Kind::U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  Unexpected unexpected() const;
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text)
      : p_(reinterpret_cast<const std::uint8_t*>(text.data())), n_(text.size()) {}

  // The first error met; set once, never cleared.
  std::optional<JsonError> error;

  // --- low-level cursor ---------------------------------------------------
  // Skips white space and returns the next byte, or -1 at the end.
  int peek_ws() {
    while (i_ < n_) {
      const auto c = p_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++i_;
    }
    return -1;
  }
  int peek() const { return i_ < n_ ? p_[i_] : -1; }
  void eat() { ++i_; }
  std::size_t index() const { return i_; }

  // --- errors -------------------------------------------------------------
  // Error at the position after the last byte read.
  bool fail(std::string message);
  // Error at the position of the next byte.
  bool fail_peek(std::string message);
  // Error without a position yet (settled by fix()).
  bool fail_bare(std::string message);
  // Gives a position-less error the position after the last byte read.
  void fix();
  // The end of a record's object or array after its visitor failed without
  // a position: consumes white space and the closing bracket when it is
  // next, then places the error there.
  void fix_after_map();
  void fix_after_seq();

  // --- tokens ---------------------------------------------------------------
  // Reads the rest of a literal after its first letter ("ull" of null).
  bool ident(const char* rest);
  // After the opening quote: the string's content into out (escapes
  // decoded, UTF-8 checked).
  bool string_body(std::string& out);
  // After the opening quote: a key, without copying when it has no escape.
  bool key_body(std::string_view& out);
  // A number; the sign, when any, is still to be read.
  bool number(ParsedNumber& out);
  // Reports the value that stands at the cursor as the wrong type for
  // `expected` (reading over it to say what it was).
  bool invalid_type_here(std::string_view expected);
  // Reads over one well-formed value.
  bool skip_value();
  // Reads one value into a generic tree.
  bool value(nlohmann::json& out);

  // Nesting: call before eating "[" or "{" (refuses the 128th level), and
  // leave() after the matching close.
  bool enter();
  void leave() { ++remaining_depth_; }

  // Sequence and map steps of a container being read.
  // has_next: true when another element follows (first: no comma before it).
  bool next_element(bool& first, bool& has);
  // has: true when another key follows; the key is read into key.
  bool next_key(bool& first, bool& has, std::string_view& key);
  bool colon();
  bool end_seq();
  bool end_map();
  // Only white space may follow the top-level value.
  bool end();

 private:
  struct Position {
    std::uint64_t line, column;
  };
  Position position_of(std::size_t index) const;
  bool string_impl(std::string& out, bool ignore);
  bool escape(std::string& out);
  bool hex4(std::uint16_t& out);
  bool integer(bool positive, ParsedNumber& out, std::size_t start);
  bool set_error(std::string message, std::size_t index, bool with_position);

  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  int remaining_depth_ = 128;
  std::string key_scratch_;
};

// True when s is well-formed UTF-8.
bool valid_utf8(std::string_view s);

}  // namespace kelv::core::records
