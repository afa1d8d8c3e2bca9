// A text of the core's tables named by its key, with the data that fills its
// {} fields: what the core hands up instead of words in one language. The
// text is rendered only where it is shown, in the language asked for then,
// so a failure kept across a change of language reads in the new one.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/texts/core_text_keys.h"

namespace kelv::base::texts {

struct CodedText;

// One datum of a coded text: a value shown as it is (a host name, a count,
// a server's or the operating system's own words), or another text of the
// tables, rendered in the same language as the text that holds it. When it
// holds both, the datum reads as `data` followed by that text (a failure's
// "IMAP: " prefix before its table text).
struct TextArg {
  std::string data;
  std::vector<CodedText> text;  // empty, or the one table text this datum is

  std::string render(int lang) const;

  bool operator==(const TextArg& o) const;
};

struct CodedText {
  CodedText() = default;
  // A table text is a coded text without data.
  CodedText(CoreText k, std::vector<TextArg> a = {}) : key(k), args(std::move(a)) {}

  CoreText key{};
  std::vector<TextArg> args;

  // The row of `key` in a language number (1 English, 2 German, any other
  // value French) with its fields filled in order.
  std::string render(int lang) const;
  // The same in the interface language.
  std::string render() const;

  bool operator==(const CodedText& o) const = default;
};

inline bool TextArg::operator==(const TextArg& o) const { return data == o.data && text == o.text; }

// The interface language, for rendering where no language is given: one
// process-wide byte, set by the application (core/lang sets it).
std::uint8_t interface_lang();
void set_interface_lang(std::uint8_t lang);

namespace detail {
inline TextArg arg(const CodedText& t) { return TextArg{{}, {t}}; }
inline TextArg arg(CodedText&& t) { return TextArg{{}, {std::move(t)}}; }
inline TextArg arg(CoreText k) { return TextArg{{}, {CodedText{k, {}}}}; }
inline TextArg arg(TextArg a) { return a; }
inline TextArg arg(std::string s) { return TextArg{std::move(s), {}}; }
inline TextArg arg(std::string_view s) { return TextArg{std::string(s), {}}; }
inline TextArg arg(const char* s) { return TextArg{std::string(s ? s : ""), {}}; }
template <class T>
  requires(std::is_arithmetic_v<std::remove_cvref_t<T>> || fmt::is_formattable<std::remove_cvref_t<T>>::value) &&
          (!std::convertible_to<T, std::string_view>)
TextArg arg(const T& v) {
  return TextArg{fmt::format("{}", v), {}};
}
}  // namespace detail

// `key` with its data: strings and numbers are data (a number reads as the
// table's `{}` would print it), a CodedText or a CoreText is a nested text.
template <class... Args>
CodedText coded(CoreText key, Args&&... args) {
  CodedText t{key, {}};
  t.args.reserve(sizeof...(Args));
  (t.args.push_back(detail::arg(std::forward<Args>(args))), ...);
  return t;
}

}  // namespace kelv::base::texts
