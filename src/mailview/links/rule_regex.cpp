// Wraps PCRE2 for the link rules. cached_rule_regex looks a pattern up under one mutex and on a
// miss calls compile, which ties the compiled code to a match context holding the three limits.
// The matching methods only read that shared object and create their own match data per call, so
// several threads may use one RuleRegex at once. Most go through Impl::run, which turns no match,
// a limit and an error alike into 0; remove_all calls PCRE2 itself, because it must tell the end
// of the matches from a failure.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "mailview/links/rule_regex.h"

#include <pcre2.h>

#include <atomic>
#include <map>
#include <mutex>

namespace kelv::mailview::links {

namespace {

// Enough for every honest rule on a long link; a catastrophic pattern
// stops in well under a millisecond per 10,000 steps.
constexpr std::uint32_t kMatchLimit = 200'000;
constexpr std::uint32_t kDepthLimit = 2'000;
// PCRE2 takes this limit in KiB, so the value is 8 MiB.
constexpr std::uint32_t kHeapLimitKib = 8 * 1024;

std::atomic<std::size_t> g_compilations{0};

}  // namespace

struct RuleRegex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* mctx = nullptr;

  ~Impl() {
    if (mctx) pcre2_match_context_free(mctx);
    if (code) pcre2_code_free(code);
  }

  // >0 match, 0 no match or failure. `md` receives the offsets.
  int run(std::string_view text, std::size_t start, pcre2_match_data* md, std::uint32_t options = 0) const {
    // `md` stays unwritten here; the callers see 0, and group() gives none for it before reading
    // any offset.
    if (text.size() > kMaxSubjectBytes) return 0;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options, md, mctx);
    return rc > 0 ? rc : 0;
  }
};

namespace {

struct MatchData {
  explicit MatchData(const pcre2_code* code) : md(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(md); }
  pcre2_match_data* md;
};

std::optional<std::string> group(std::string_view text, pcre2_match_data* md, int rc, int n) {
  // `rc` is one more than the highest group that took part, so groups at or past it have no
  // offsets to read.
  if (rc <= n) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  // A lower group can still be unset: (a)|(b) on "b" gives rc 3 with group 1 unset.
  if (ov[2 * n] == PCRE2_UNSET) return std::nullopt;
  return std::string(text.substr(ov[2 * n], ov[2 * n + 1] - ov[2 * n]));
}

std::shared_ptr<const RuleRegex> compile(std::string_view pattern) {
  // Counts attempts, so a pattern refused for its length or its syntax counts too.
  ++g_compilations;
  if (pattern.size() > kMaxPatternBytes) return nullptr;
  const std::string full = "(?i)" + std::string(pattern);
  int err = 0;
  PCRE2_SIZE offset = 0;
  // Links may hold broken UTF-8; with PCRE2_MATCH_INVALID_UTF a match steps around such bytes
  // instead of the run failing.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(full.data()), full.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
  if (!code) return nullptr;
  auto impl = std::make_unique<RuleRegex::Impl>();
  impl->code = code;
  impl->mctx = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl->mctx, kMatchLimit);
  pcre2_set_depth_limit(impl->mctx, kDepthLimit);
  pcre2_set_heap_limit(impl->mctx, kHeapLimitKib);
  return std::make_shared<const RuleRegex>(std::move(impl));
}

}  // namespace

RuleRegex::RuleRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RuleRegex::~RuleRegex() = default;

bool RuleRegex::search(std::string_view text) const {
  MatchData m(impl_->code);
  return impl_->run(text, 0, m.md) > 0;
}

bool RuleRegex::full_match(std::string_view text) const {
  MatchData m(impl_->code);
  // Anchoring both ends makes the engine backtrack until the match spans the text: a|ab matches
  // "ab", although a plain search would stop at "a".
  const int rc = impl_->run(text, 0, m.md, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  return rc > 0;
}

std::optional<std::string> RuleRegex::first_group(std::string_view text) const {
  MatchData m(impl_->code);
  const int rc = impl_->run(text, 0, m.md);
  return group(text, m.md, rc, 1);
}

std::optional<std::pair<std::string, std::string>> RuleRegex::first_two_groups(std::string_view text) const {
  MatchData m(impl_->code);
  const int rc = impl_->run(text, 0, m.md);
  auto a = group(text, m.md, rc, 1);
  auto b = group(text, m.md, rc, 2);
  if (!a || !b) return std::nullopt;
  return std::pair{std::move(*a), std::move(*b)};
}

// Copies the gaps between matches: for \d+ on "a1b22c" it appends "a", then "b", then the tail
// "c".
std::optional<std::string> RuleRegex::remove_all(std::string_view text) const {
  if (text.size() > kMaxSubjectBytes) return std::nullopt;
  MatchData m(impl_->code);
  std::string out;
  std::size_t pos = 0, copied = 0;
  while (pos <= text.size()) {
    // The whole text is passed with a start offset, not a shortened view, so look-behind still
    // sees what stands before `pos`.
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0, m.md,
                               impl_->mctx);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc <= 0) return std::nullopt;  // a limit or another failure
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.md);
    out.append(text.substr(copied, ov[0] - copied));
    copied = ov[1];
    if (ov[1] == ov[0]) {
      // An empty match: step over one character (a whole UTF-8 sequence).
      if (ov[1] >= text.size()) break;
      // Only `pos` moves on; `copied` stays at the empty match, so the character stepped over is
      // kept with the next piece.
      std::size_t next = ov[1] + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      pos = next;
    } else {
      pos = ov[1];
    }
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

std::shared_ptr<const RuleRegex> cached_rule_regex(std::string_view pattern) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const RuleRegex>, std::less<>> cache;
  // Held for the whole lookup, compilation included: no text is compiled
  // twice, even by two threads at once.
  std::lock_guard lock(mutex);
  // The transparent comparator lets the string_view be looked up without building a string. A
  // stored null is a hit as well.
  if (auto it = cache.find(pattern); it != cache.end()) return it->second;
  auto compiled = compile(pattern);
  if (cache.size() < kMaxCachedPatterns) cache.emplace(std::string(pattern), compiled);
  return compiled;
}

std::size_t rule_regex_compilations() { return g_compilations; }

}  // namespace kelv::mailview::links
