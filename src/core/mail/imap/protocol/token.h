// The generic token tree of a server response: atoms, numbers, strings
// (quoted or literal), NIL and parenthesised lists. Typed readers
// (envelope, body structure, FETCH items) work on this tree.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/header_text.h"

namespace kelv::core::mail::imap {

struct Value {
  enum class Kind : std::uint8_t { Atom, Number, String, Nil, List };
  Kind kind = Kind::Nil;
  std::string text;  // atom text or string bytes; digits of a number
  std::uint64_t number = 0;
  std::vector<Value> list;

  bool is_nil() const { return kind == Kind::Nil; }
  bool is_list() const { return kind == Kind::List; }
  bool is_string() const { return kind == Kind::String; }
  bool is_number() const { return kind == Kind::Number; }
  // An atom, a number or a string: something with a text.
  bool is_textual() const { return kind == Kind::Atom || kind == Kind::Number || kind == Kind::String; }
  bool atom_is(std::string_view upper) const;
};

// Position-only parse failures: the reason never quotes the server's bytes,
// which may hold tokens or passwords that must not reach a log.
struct TokenError {
  std::size_t offset = 0;
  std::string reason;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view s, std::size_t max_depth = 128) : s_(s), max_depth_(max_depth) {}

  std::size_t offset() const { return pos_; }
  bool at_end() const;  // only the line end (or nothing) is left
  bool skip_space();    // true when at least one space was skipped
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  // One value: list, string, literal, NIL, number or atom. Atoms take a
  // bracketed section and a <partial> suffix whole (BODY[HEADER.FIELDS (A B)]<0>).
  std::expected<Value, TokenError> value();
  // A bare word (letters, digits and . - _ \ $ etc.) with no brackets.
  std::expected<std::string, TokenError> word();
  // The rest of the line without its line end.
  std::string_view rest_of_line();

 private:
  std::expected<Value, TokenError> value_at(std::size_t depth);
  std::expected<Value, TokenError> quoted();
  std::expected<Value, TokenError> literal();
  std::expected<Value, TokenError> atom();
  TokenError err(std::string reason) const { return {pos_, std::move(reason)}; }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t max_depth_;
};

// Helpers for the typed readers.
using base::text::ascii_iequals;
using base::text::ascii_lower;
using base::text::ascii_upper;

}  // namespace kelv::core::mail::imap
