/*
 * Compiles patterns with PCRE2 and runs them over UTF-8 text. The compiled code is held by a
 * shared pointer, so copies of a UnicodePattern share it and the last one frees it. Matching goes
 * through match_from, which makes its own match data on each call and returns views into the
 * subject, so the subject must outlive the groups.
 */
#include "base/text/unicode_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "shim/fatal.h"

namespace kelv::base::text {

namespace {
// Heavy backtracking that passes either limit makes pcre2_match return a negative code, which
// match_from reports as no match.
constexpr std::uint32_t kMatchLimit = 1000000;
constexpr std::uint32_t kDepthLimit = 10000;
}  // namespace

struct UnicodePattern::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

std::optional<UnicodePattern> UnicodePattern::compile(std::string_view pattern, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // With DOLLAR_ENDONLY, "abc$" does not match "abc\n". NEVER_BACKSLASH_C refuses \C, which could
  // split a character between its bytes.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (caseless) options |= PCRE2_CASELESS;
  pcre2_code* c =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
  if (!c) return std::nullopt;
  // Patterns are matched often: compiled to machine code where the
  // platform allows (the interpreter serves otherwise).
  pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
  // From here Code owns the compiled pattern and its destructor frees it.
  auto code = std::make_shared<Code>();
  code->code = c;
  return UnicodePattern(std::move(code));
}

UnicodePattern UnicodePattern::fixed(std::string_view pattern, bool caseless) {
  auto p = compile(pattern, caseless);
  if (!p) shim::fatal("regex");
  return std::move(*p);
}

std::optional<std::vector<std::optional<std::string_view>>> UnicodePattern::match(std::string_view subject) const {
  auto m = match_from(subject, 0);
  if (!m) return std::nullopt;
  return std::move(m->second);
}


std::optional<std::pair<std::size_t, std::vector<std::optional<std::string_view>>>> UnicodePattern::match_from(
    std::string_view subject, std::size_t from) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> ctx(pcre2_match_context_create(nullptr),
                                                                                &pcre2_match_context_free);
  if (!md || !ctx) return std::nullopt;
  pcre2_set_match_limit(ctx.get(), kMatchLimit);
  pcre2_set_depth_limit(ctx.get(), kDepthLimit);
  // The whole subject is passed with an offset, not cut at `from`, so that \b and lookbehind still
  // see the text before it.
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                             md.get(), ctx.get());
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  // Counts the groups of the pattern, not those that took part: (a)|(b) on "a" gives three
  // entries, the last one none.
  const std::uint32_t pairs = pcre2_get_ovector_count(md.get());
  std::vector<std::optional<std::string_view>> groups;
  for (std::uint32_t i = 0; i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) {
      groups.emplace_back();
    } else {
      groups.emplace_back(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
    }
  }
  return std::pair{static_cast<std::size_t>(ov[0]), std::move(groups)};
}

std::string quote_pattern_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // A plain char may be signed; the cast keeps bytes from 0x80 up comparable, and they pass
    // through unescaped as parts of UTF-8 characters.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      // Controls (NUL included) as \x{hh}, never raw in the pattern.
      out += "\\x{";
      // High digit first: a line feed, 0x0A, becomes \x{0a}.
      out += kHex[u >> 4];
      out += kHex[u & 15];
      out += '}';
    } else {
      out += '\\';
      out += c;
    }
  }
  return out;
}

}  // namespace kelv::base::text
