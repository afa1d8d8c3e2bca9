// Subject normalisation: reply and forward prefixes in many languages,
// counters, list tags and "(fwd)" trailers are removed to find the subject
// a conversation shares, and a conversation key is made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace kelv::base::text {

// The three subject patterns, each compiled once, on first use, behind a
// one-time guard, then shared read-only by every thread. White space is the
// Unicode White_Space set and digits are \p{Nd}, spelled out because RE2's
// \s and \d are ASCII only.
const RE2& REPLY_PREFIX_RE();  // leading prefix word, optional counter, colon
const RE2& LIST_TAG_RE();      // leading [tag] of 1 to 60 characters
const RE2& FWD_SUFFIX_RE();    // trailing "(fwd)", any letter case

enum class PrefixKind : std::uint8_t { None, Reply, Forward };

struct NormalizedSubject {
  std::string subject;
  std::optional<std::string> list_tag;
  PrefixKind prefix_kind = PrefixKind::None;
  bool operator==(const NormalizedSubject&) const = default;
};

// Reply, Forward, or None (not a prefix) for one captured prefix word.
PrefixKind subject_prefix_kind(std::string_view word);

NormalizedSubject normalize_subject(std::string_view subject);

// Lower-cased words of the normalised subject joined by single spaces;
// none when empty.
std::optional<std::string> thread_subject_key(std::string_view subject);
// The same from the subject's normalize_subject, for a caller that needs
// both: the normalisation is the dear part.
std::optional<std::string> thread_subject_key_of_normalized(const NormalizedSubject& normalized);

// The normalised subject, preceded by its list tag and a space if any.
std::string join_two_with_space(std::string_view subject);

}  // namespace kelv::base::text
