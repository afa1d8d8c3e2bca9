// Wraps PCRE2: the constructor compiles a pattern once, and searches go through match_at, which
// turns a match into byte offsets. Each match allocates its own match data, while the compiled
// code and the match context are shared and only read. The macro must come before pcre2.h, which
// needs the code unit width.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "mailview/quotes/pattern.h"

#include <memory>

#include <pcre2.h>

#include "shim/fatal.h"

namespace kelv::mailview::quotes {

namespace {

// Enough for every pattern here on one line of mail; pathological
// backtracking ends as "no match" instead of running for ever.
constexpr uint32_t kMatchLimit = 1'000'000;

pcre2_match_context* match_context() {
  static pcre2_match_context* ctx = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(c, kMatchLimit);
    return c;
  }();
  return ctx;
}

}  // namespace

Pattern::Pattern(std::string_view pattern) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                        PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF, &err, &offset,
                        nullptr);
  if (!code_) shim::fatal("regex");
  // The result may be ignored: without JIT code pcre2_match uses its interpreter.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::vector<std::size_t> Pattern::match_at(std::string_view text, std::size_t from) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
  // Passing `from` as an offset, not cutting the text, lets \b and lookbehind see what precedes
  // it.
  const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, md.get(),
                             match_context());
  // Errors, the match limit included, are negative and end here too.
  if (rc <= 0) return {};
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  const uint32_t pairs = pcre2_get_ovector_count(md.get());
  std::vector<std::size_t> out;
  for (uint32_t i = 0; i < pairs * 2; ++i)
    out.push_back(ov[i] == PCRE2_UNSET ? std::string::npos : static_cast<std::size_t>(ov[i]));
  // `rc` is one more than the highest group set: with four pairs and rc 2, groups 2 and 3 are
  // marked absent.
  for (uint32_t g = static_cast<uint32_t>(rc); g < pairs; ++g) out[2 * g] = out[2 * g + 1] = std::string::npos;
  return out;
}

// A match of zero length still yields offsets, so it counts as found.
bool Pattern::search(std::string_view text) const { return !match_at(text, 0).empty(); }

// The returned views point into `text` and must not outlive it.
std::optional<std::vector<std::optional<std::string_view>>> Pattern::captures(std::string_view text) const {
  const auto m = match_at(text, 0);
  if (m.empty()) return std::nullopt;
  std::vector<std::optional<std::string_view>> groups;
  for (std::size_t g = 0; g + 1 < m.size(); g += 2)
    groups.push_back(m[g] == std::string::npos ? std::nullopt : std::optional(text.substr(m[g], m[g + 1] - m[g])));
  return groups;
}

}  // namespace kelv::mailview::quotes
