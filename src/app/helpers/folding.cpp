/*
 * Folds texts for comparison, takes the domain out of an address and groups fingerprints for
 * display. Both foldings lower-case first and share one accent table; they differ in whether the
 * lower-casing sees neighbouring letters.
 */
#include "app/helpers/folding.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/helpers/case_map.h"
#include "app/helpers/trim.h"
#include "base/text/unicode.h"

namespace kelv::app::helpers {

namespace text = base::text;

namespace {

// Expects lower-case input: a capital such as "É" matches no case and would keep its accent. The
// '\0' result marks a character to leave as it is.
std::string accent_table(std::string_view lower) {
  return text::replace_code_points(lower, [](char32_t c) {
    switch (c) {
      case U'à': case U'á': case U'â': case U'ä': return 'a';
      case U'ç': return 'c';
      case U'è': case U'é': case U'ê': case U'ë': return 'e';
      case U'í': case U'î': case U'ï': return 'i';
      case U'ó': case U'ô': case U'ö': return 'o';
      case U'ù': case U'ú': case U'û': case U'ü': return 'u';
      default: return '\0';
    }
  });
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string fold_accents(std::string_view t) { return accent_table(text::lower_full(t)); }

std::string fold_search_text(std::string_view t) {
  std::string lower;
  lower.reserve(t.size());
  std::size_t pos = 0;
  while (pos < t.size()) {
    // Each character alone, so no context rule (final sigma) applies.
    icu::UnicodeString u(static_cast<UChar32>(text::next_code_point(t, pos)));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(lower);
  }
  return accent_table(lower);
}

std::optional<std::string> address_domain(const std::optional<std::string_view>& address) {
  if (!address) return std::nullopt;
  const std::string lower = text::lower_full(trim_whitespace(*address));
  // The last '@' counts, so a quoted local part holding one does no harm: "a@b"@example.org gives
  // example.org.
  const auto at = lower.rfind('@');
  if (at == std::string::npos) return std::nullopt;
  // The first trim only reached the outer ends; this one removes blanks directly after the '@'.
  const std::string_view domain = trim_whitespace(std::string_view(lower).substr(at + 1));
  if (domain.empty()) return std::nullopt;
  return std::string(domain);
}

std::vector<std::string> text_chunks(std::string_view t, std::size_t n) {
  std::vector<std::string> out;
  // A step of 0 would never advance the loop below.
  if (n == 0) return out;
  // The cut counts bytes and may split a character, whose halves then each turn into U+FFFD.
  for (std::size_t i = 0; i < t.size(); i += n)
    out.push_back(text::rewrite_code_points(t.substr(i, n), [](char32_t c) { return c; }));
  return out;
}

std::string group_fingerprint(std::string_view t) {
  std::string up = upper_full(trim_whitespace(t));
  if (up.find(':') != std::string::npos) return up;
  // Passing this check means pure ASCII, so cutting by bytes below cuts by characters:
  // "abcdef1234" gives "ABCD EF12 34". A text already holding blanks fails it and is only
  // upper-cased.
  for (char c : up) {
    if (!is_hex(c)) return up;
  }
  std::string out;
  for (const auto& piece : text_chunks(up, 4)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::string key_fingerprint_groups(const std::optional<std::string_view>& fingerprint) {
  if (!fingerprint) return {};
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(fingerprint->data(), static_cast<std::int32_t>(fingerprint->size())));
  std::string out;
  int in_group = 0;
  // Steps by whole code points, so a surrogate pair counts as one character.
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (u_isUWhiteSpace(c)) continue;
    // The blank is added only once a fifth character arrives, so eight characters give "ABCD EF12"
    // with no trailing blank.
    if (in_group == 4) {
      out += ' ';
      in_group = 0;
    }
    icu::UnicodeString(c).toUTF8String(out);
    ++in_group;
  }
  return out;
}

}  // namespace kelv::app::helpers
