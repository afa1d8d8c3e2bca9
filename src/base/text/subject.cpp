/*
 * Strips reply and forward marks from a subject so that messages of one conversation compare
 * equal. normalize_subject peels the front in passes, matching a pattern with match_start and
 * asking subject_prefix_kind whether the captured word really is a prefix, then cuts a trailing
 * "(fwd)". thread_subject_key_of_normalized takes that result, drops leading list tags as well,
 * and evens out spaces and case to make the key.
 */
#include "base/text/subject.h"

#include <array>

#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

// The White_Space property and the full-width colon, as RE2 class members.
#define KELV_WS "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
#define KELV_S "[" KELV_WS "]"
#define KELV_D "\\p{Nd}"

RE2::Options utf8_options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingUTF8);
  o.set_log_errors(false);
  return o;
}

// Entries are compared with lower_full output, so they must be lower case. The literal before
// "rif" is split because "f" is a hex digit and would otherwise be read as part of the escape.
constexpr std::array<std::string_view, 28> kReplyWords = {
    "re",  "r\xC3\xA9",  "ref", "r\xC3\xA9" "f", "rif", "res", "aw", "antw", "antwort", "sv",
    "vs",  "odp", "odg", "ynt", "atb", "v\xC3\xA1",
    "\xCE\xB1\xCF\x80",                          // απ
    "\xCF\x83\xCF\x87\xCE\xB5\xCF\x84",          // σχετ
    "\xD0\xBE\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82",  // ответ
    "\xD0\xBE\xD1\x82\xD0\xB2",                  // отв
    "\xE5\x9B\x9E\xE5\xA4\x8D",                  // 回复
    "\xE7\xAD\x94\xE5\xA4\x8D",                  // 答复
    "\xE5\x9B\x9E\xE8\xA6\x86",                  // 回覆
    "\xE8\xBF\x94\xE4\xBF\xA1",                  // 返信
    "\xED\x9A\x8C\xEC\x8B\xA0",                  // 회신
    "\xD8\xB1\xD8\xAF",                          // رد
    "\xD7\xAA\xD7\x92\xD7\x95\xD7\x91\xD7\x94",  // תגובה
    "\xD7\xAA\xD7\xA9\xD7\x95\xD7\x91\xD7\x94",  // תשובה
};

// lower_full turns "İLT" into "i", U+0307 and "lt", hence an entry for that form beside plain
// "ilt".
constexpr std::array<std::string_view, 23> kForwardWords = {
    "fw", "tr", "wg", "rv", "vl", "vb", "pd", "fwd", "enc", "ilt", "trans",
    "i\xCC\x87lt",                                                    // i̇lt
    "doorst",
    "\xCF\x80\xCF\x81\xCE\xB8",                                       // πρθ
    "\xE8\xBD\xAC\xE5\x8F\x91",                                       // 转发
    "\xE8\xBD\x89\xE5\xAF\x84",                                       // 轉寄
    "\xE8\xBD\x89\xE7\x99\xBC",                                       // 轉發
    "\xE8\xBB\xA2\xE9\x80\x81",                                       // 転送
    "\xEC\xA0\x84\xEB\x8B\xAC",                                       // 전달
    "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB5\xD1\x81\xD0\xBB\xD0\xB0\xD0\xBD\xD0\xBE",  // переслано
    "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB5\xD1\x81\xD0\xBB",               // пересл
    "\xD7\x94\xD7\xA2\xD7\x91\xD7\xA8",                               // העבר
    "\xD8\xAA\xD8\xAD\xD9\x88\xD9\x8A\xD9\x84",                       // تحويل
};

bool is_lower_latin(char32_t c) {
  if (c >= 'a' && c <= 'z') return true;
  const bool in_range = (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);
  // The ranges keep out Greek and Cyrillic letters, so a lower-case "ответ" still reaches the word
  // tables.
  return in_range && is_lower_case_letter(c);
}

// Matches `re` at the start of `text`; gives the length of the whole match
// and the first group.
bool match_start(const RE2& re, std::string_view text, std::size_t& len, std::string_view& group) {
  re2::StringPiece m[2];
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_START, m, 2)) return false;
  len = m[0].size();
  group = std::string_view(m[1].data(), m[1].size());
  return true;
}

}  // namespace

const RE2& REPLY_PREFIX_RE() {
  // Ordinary short words before a colon match too, "Note:" for one, so the captured word must
  // still go through subject_prefix_kind. "Re[2]: Budget" captures "Re" and consumes "Re[2]: ".
  static const RE2 re("^" KELV_S "*([^" KELV_WS ":\\x{FF1A}\\[\\]()^]{1,12})" KELV_S "*(?:\\[" KELV_D "+\\]|\\(" KELV_D
                      "+\\)|\\^" KELV_D "+)?" KELV_S "*[:\\x{FF1A}]" KELV_S "*",
                      utf8_options());
  return re;
}

const RE2& LIST_TAG_RE() {
  static const RE2 re("^" KELV_S "*(\\[[^\\]]{1,60}\\])" KELV_S "*", utf8_options());
  return re;
}

const RE2& FWD_SUFFIX_RE() {
  static const RE2 re("(?i)" KELV_S "*\\(fwd\\)" KELV_S "*$", utf8_options());
  return re;
}

PrefixKind subject_prefix_kind(std::string_view word) {
  if (word == "I") return PrefixKind::Forward;
  if (word == "R") return PrefixKind::Reply;
  // next_code_point reads the first byte, so an empty word must leave before it.
  if (word.empty()) return PrefixKind::None;
  std::size_t pos = 0;
  const char32_t first = next_code_point(word, pos);
  const std::string lower = lower_full(word);
  // A word starting with a small Latin letter is taken for ordinary text unless it is "re", "fw"
  // or "fwd" in some letter case: "AW" and "Aw" go on to the tables and are replies, "aw" is not a
  // prefix.
  if (is_lower_latin(first)) {
    if (lower == "re") return PrefixKind::Reply;
    if (lower == "fw" || lower == "fwd") return PrefixKind::Forward;
    return PrefixKind::None;
  }
  for (auto w : kReplyWords) {
    if (lower == w) return PrefixKind::Reply;
  }
  for (auto w : kForwardWords) {
    if (lower == w) return PrefixKind::Forward;
  }
  return PrefixKind::None;
}

NormalizedSubject normalize_subject(std::string_view subject) {
  NormalizedSubject r;
  std::string_view s = trim_unicode_space(subject);
  // "[dev] Re: Fwd: Budget (fwd)" loses "[dev] ", "Re: " and "Fwd: " in three passes and stops in
  // the fourth; the suffix goes last, leaving "Budget", tag "[dev]" and kind Reply. The bound
  // limits the work on a long chain; prefixes left after 20 passes stay in the subject.
  for (int pass = 0; pass < 20; ++pass) {
    std::size_t len = 0;
    std::string_view group;
    if (match_start(LIST_TAG_RE(), s, len, group)) {
      std::size_t plen = 0;
      std::string_view word;
      // A tag is removed only when a prefix follows it: "[dev] Budget" keeps its tag in the
      // subject.
      if (match_start(REPLY_PREFIX_RE(), s.substr(len), plen, word) &&
          subject_prefix_kind(word) != PrefixKind::None) {
        if (!r.list_tag) r.list_tag = std::string(group);
        s.remove_prefix(len);
        continue;
      }
    }
    std::string_view word;
    if (match_start(REPLY_PREFIX_RE(), s, len, word)) {
      const PrefixKind kind = subject_prefix_kind(word);
      if (kind != PrefixKind::None) {
        // The first prefix met, the outermost, decides the kind.
        if (r.prefix_kind == PrefixKind::None) r.prefix_kind = kind;
        s.remove_prefix(len);
        continue;
      }
    }
    break;
  }
  re2::StringPiece m;
  if (FWD_SUFFIX_RE().Match(re2::StringPiece(s.data(), s.size()), 0, s.size(), RE2::UNANCHORED, &m, 1)) {
    s = s.substr(0, static_cast<std::size_t>(m.data() - s.data()));
    if (r.prefix_kind == PrefixKind::None) r.prefix_kind = PrefixKind::Forward;
  }
  r.subject = std::string(trim_unicode_space(s));
  return r;
}

std::optional<std::string> thread_subject_key(std::string_view subject) {
  return thread_subject_key_of_normalized(normalize_subject(subject));
}

std::optional<std::string> thread_subject_key_of_normalized(const NormalizedSubject& normalized) {
  std::string s = normalized.subject;
  for (int i = 0; i < 5; ++i) {
    std::size_t len = 0;
    std::string_view group;
    if (!match_start(LIST_TAG_RE(), s, len, group)) break;
    const std::string_view rest = trim_unicode_space(std::string_view(s).substr(len));
    // A subject that is nothing but a tag keeps it, so "[dev]" still has a key.
    if (rest.empty()) break;
    // Normalising again is needed for "[a] [b] Re: Budget", whose prefix is found only once "[a]"
    // is gone. rest is a view of s, and is read in full before the assignment replaces s.
    s = normalize_subject(rest).subject;
  }
  std::string joined;
  std::size_t pos = 0;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += word;
    word.clear();
  };
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t cp = next_code_point(s, pos);
    if (is_white_space(cp)) {
      flush();
    } else {
      word.append(s, start, pos - start);
    }
  }
  // The last word may have no white space after it to flush it.
  flush();
  if (joined.empty()) return std::nullopt;
  return lower_full(joined);
}

std::string join_two_with_space(std::string_view subject) {
  NormalizedSubject n = normalize_subject(subject);
  if (n.list_tag) return *n.list_tag + " " + n.subject;
  // Returning a member does not move it by itself; without std::move the string would be copied.
  return std::move(n.subject);
}

}  // namespace kelv::base::text
