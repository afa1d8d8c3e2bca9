// Folding of texts for searching and comparing: lower case, then the
// nineteen accented Latin letters of French and German words reduced to
// their base letter (à á â ä, ç, è é ê ë, í î ï, ó ô ö, ù ú û ü). Other
// letters (ñ, ã, å, ø, ß ...) stay, so that "año" and "ano" never meet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::helpers {

// Whole-text lower-casing (a final capital sigma becomes the final form),
// then the accent table. On a text already in lower case this is the
// accent table alone.
std::string fold_accents(std::string_view text);
// Character-by-character lower-casing (a capital sigma always becomes the
// medial form), then the accent table: the folding of the settings search.
std::string fold_search_text(std::string_view text);
// The lower-cased, trimmed domain after the last '@'; none without one or
// when nothing follows it.
std::optional<std::string> address_domain(const std::optional<std::string_view>& address);
// Trimmed and upper-cased; a hexadecimal fingerprint is cut into groups of
// four joined by a blank; a colon-separated one (or anything else) is kept
// as it is.
std::string group_fingerprint(std::string_view text);
// Consecutive pieces of n bytes (the last one shorter), each made valid
// UTF-8 (invalid sequences become U+FFFD); no piece for an empty text.
std::vector<std::string> text_chunks(std::string_view text, std::size_t n);
// A key fingerprint as the account pages group it: every white-space
// character removed and the whole fingerprint cut into groups of four
// characters (Unicode scalar values; the last group may be shorter) joined
// by a blank. Never shortened here: a tail of the fingerprint alone is a
// short id anyone can forge; only the account key page, which shows the
// user's own key for recognition, passes its last sixteen characters
// (transfer::fingerprint_tail_groups). Empty without a fingerprint.
std::string key_fingerprint_groups(const std::optional<std::string_view>& fingerprint);

}  // namespace kelv::app::helpers
