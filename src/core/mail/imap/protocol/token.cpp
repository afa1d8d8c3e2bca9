/*
 * Turns the text of a server response into a tree of values by recursive descent, with one cursor,
 * pos_, that only moves forward. value() enters value_at, which picks list, quoted string, literal
 * or atom by the first character and calls itself for the items of a list. An error carries the
 * offset the cursor had reached, and the cursor stays there: nothing rewinds to the start of the
 * failed value.
 */
#include "core/mail/imap/protocol/token.h"

namespace kelv::core::mail::imap {

bool Value::atom_is(std::string_view upper) const {
  return kind == Kind::Atom && ascii_iequals(text, upper);
}

bool Tokenizer::at_end() const {
  // Looks ahead on a copy of the cursor, so asking consumes nothing.
  std::size_t p = pos_;
  while (p < s_.size() && (s_[p] == '\r' || s_[p] == '\n')) ++p;
  return p >= s_.size();
}

bool Tokenizer::skip_space() {
  std::size_t start = pos_;
  while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  return pos_ > start;
}

std::string_view Tokenizer::rest_of_line() {
  std::size_t end = s_.find('\n', pos_);
  if (end == std::string_view::npos) end = s_.size();
  // "OK done\r\nA1" gives "OK done" and leaves the cursor on A1. The view points into the input,
  // so it lives no longer than that buffer.
  std::size_t stop = end;
  if (stop > pos_ && s_[stop - 1] == '\r') --stop;
  std::string_view out = s_.substr(pos_, stop - pos_);
  pos_ = end < s_.size() ? end + 1 : end;
  return out;
}

std::expected<Value, TokenError> Tokenizer::value() { return value_at(0); }

std::expected<std::string, TokenError> Tokenizer::word() {
  std::size_t start = pos_;
  while (pos_ < s_.size()) {
    char c = s_[pos_];
    if (c == ' ' || c == '(' || c == ')' || c == '[' || c == ']' || c == '\r' || c == '\n' || c == '"' ||
        c == '{' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      break;
    ++pos_;
  }
  if (pos_ == start) return std::unexpected(err("word expected"));
  return std::string(s_.substr(start, pos_ - start));
}

std::expected<Value, TokenError> Tokenizer::value_at(std::size_t depth) {
  if (pos_ >= s_.size()) return std::unexpected(err("value expected"));
  char c = s_[pos_];
  if (c == '(') {
    // Bounds the recursion, and with it the stack, that a server's nesting can ask for: with a
    // limit of 1, "(a)" passes and "((a))" is refused.
    if (depth >= max_depth_) return std::unexpected(err("nesting too deep"));
    ++pos_;
    Value v;
    v.kind = Value::Kind::List;
    // Most lists of a FETCH answer (envelopes, addresses, structures and
    // their parameters) hold a handful of items: one allocation instead of
    // four growing steps.
    v.list.reserve(8);
    for (;;) {
      // The result is ignored because items may touch, as in "((a)(b))".
      skip_space();
      if (pos_ >= s_.size()) return std::unexpected(err("unterminated list"));
      if (s_[pos_] == ')') {
        ++pos_;
        return v;
      }
      auto item = value_at(depth + 1);
      if (!item) return item;
      v.list.push_back(std::move(*item));
    }
  }
  if (c == '"') return quoted();
  if (c == '{') return literal();
  if (c == '~' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '{') {
    // Step over the ~ of a binary literal: literal() expects the cursor on the brace.
    ++pos_;
    return literal();
  }
  if (c == ')' || c == '\r' || c == '\n' || c == ' ') return std::unexpected(err("value expected"));
  return atom();
}

std::expected<Value, TokenError> Tokenizer::quoted() {
  ++pos_;
  Value v;
  v.kind = Value::Kind::String;
  while (pos_ < s_.size()) {
    // Copy the plain run up to the next quote, backslash or line end at once.
    std::size_t run = pos_;
    while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' && s_[run] != '\r' && s_[run] != '\n') ++run;
    v.text.append(s_.substr(pos_, run - pos_));
    pos_ = run;
    if (pos_ >= s_.size()) break;
    char c = s_[pos_++];
    if (c == '"') return v;
    if (c == '\r' || c == '\n') break;
    if (c == '\\') {
      if (pos_ >= s_.size()) break;
      // The character after a backslash is taken as it stands, so an escaped quote does not end
      // the string.
      c = s_[pos_++];
    }
    v.text.push_back(c);
  }
  return std::unexpected(err("unterminated quoted string"));
}

std::expected<Value, TokenError> Tokenizer::literal() {
  ++pos_;  // '{'
  std::uint64_t n = 0;
  std::size_t digits = 0;
  while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
    // Any 19-digit number is below 2^64, so n cannot wrap before it is compared with the input
    // left.
    if (++digits > 19) return std::unexpected(err("literal size too large"));
    n = n * 10 + static_cast<std::uint64_t>(s_[pos_++] - '0');
  }
  if (digits == 0) return std::unexpected(err("literal size expected"));
  if (pos_ < s_.size() && s_[pos_] == '+') ++pos_;
  if (pos_ >= s_.size() || s_[pos_] != '}') return std::unexpected(err("literal brace expected"));
  ++pos_;
  if (pos_ < s_.size() && s_[pos_] == '\r') ++pos_;
  if (pos_ >= s_.size() || s_[pos_] != '\n') return std::unexpected(err("line end after literal size expected"));
  ++pos_;
  // pos_ is at most the input size here, so the subtraction cannot wrap. In "{5}\r\nhello" 5
  // octets are left and all are taken, line ends and quotes included if there were any.
  if (n > s_.size() - pos_) return std::unexpected(err("literal truncated"));
  Value v;
  v.kind = Value::Kind::String;
  v.text.assign(s_.substr(pos_, static_cast<std::size_t>(n)));
  pos_ += static_cast<std::size_t>(n);
  return v;
}

std::expected<Value, TokenError> Tokenizer::atom() {
  std::size_t start = pos_;
  while (pos_ < s_.size()) {
    char c = s_[pos_];
    if (c == '[') {
      // A section: everything up to the matching bracket, spaces and
      // parenthesised field lists included.
      int nest = 0;
      while (pos_ < s_.size()) {
        char d = s_[pos_];
        if (d == '\r' || d == '\n') return std::unexpected(err("unterminated section"));
        ++pos_;
        if (d == '[') ++nest;
        else if (d == ']' && --nest == 0) break;
      }
      if (nest != 0) return std::unexpected(err("unterminated section"));
      continue;
    }
    // Only right after a section does < open a partial; elsewhere it is an ordinary atom
    // character. The > must follow within 24 octets, so a distant one is not taken for its end.
    if (c == '<' && pos_ > start && s_[pos_ - 1] == ']') {
      std::size_t close = s_.find('>', pos_);
      if (close == std::string_view::npos || close - pos_ > 24) return std::unexpected(err("bad partial"));
      pos_ = close + 1;
      continue;
    }
    if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n' || c == '"' || c == '{' ||
        static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      break;
    ++pos_;
  }
  if (pos_ == start) return std::unexpected(err("atom expected"));
  Value v;
  v.text.assign(s_.substr(start, pos_ - start));
  // Only a bare NIL gets here: a quoted "NIL" has already become a String.
  if (ascii_iequals(v.text, "NIL")) {
    v.kind = Value::Kind::Nil;
    v.text.clear();
    return v;
  }
  // Longer digit runs stay an Atom, since they may not fit in 64 bits. A Number keeps its text as
  // well: 007 has number 7 and text "007".
  bool digits = v.text.size() <= 19;
  for (char d : v.text)
    if (d < '0' || d > '9') digits = false;
  if (digits) {
    v.kind = Value::Kind::Number;
    for (char d : v.text) v.number = v.number * 10 + static_cast<std::uint64_t>(d - '0');
  } else {
    v.kind = Value::Kind::Atom;
  }
  return v;
}

}  // namespace kelv::core::mail::imap
