/*
 * Reads recipient texts and writes them back. parse_recipient splits a text into name and address
 * and has is_plausible_address judge the address; recipient_address lower-cases that same address.
 * recipient_display_text goes the other way, and parse_recipient_list uses it to turn each
 * bracketed address of a pasted text into one recipient. The functions share no state, and each
 * can be called alone.
 */
#include "app/composer/recipient_texts.h"

#include <utility>

#include "app/helpers/names.h"
#include "app/helpers/recipients.h"
#include "app/helpers/trim.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace text = base::text;

namespace {

std::string_view trim(std::string_view s) { return text::trim_unicode_space(s); }

std::string_view strip_quotes(std::string_view s) {
  return trim(helpers::trim_double_quotes(trim(s)));
}

bool has_white_space(std::string_view s) {
  for (char32_t c : text::code_points(s))
    if (text::is_white_space(c)) return true;
  return false;
}

}  // namespace

std::vector<std::string> split_at_blanks(std::string_view s, std::string_view separators) {
  std::vector<std::string> out;
  std::string piece;
  std::size_t p = 0;
  while (p < s.size()) {
    const std::size_t start = p;
    const char32_t c = text::next_code_point(s, p);
    // The range check comes before the cast because a wide code point cut down to a char could
    // look like a separator: U+012C would become 0x2C, a comma.
    const bool cut = text::is_white_space(c) || (c < 0x80 && separators.find(static_cast<char>(c)) != std::string_view::npos);
    if (cut) {
      if (!piece.empty()) out.push_back(std::exchange(piece, {}));
    } else {
      // The source bytes are copied as they stand, so a piece keeps its original encoding.
      piece.append(s.substr(start, p - start));
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

ParsedRecipient parse_recipient(std::string_view input) {
  ParsedRecipient r;
  const std::string_view t = trim(input);
  r.text = std::string(t);
  r.address = r.text;
  if (!t.empty() && t.back() == '>') {
    const auto lt = t.rfind('<');
    if (lt != std::string_view::npos) {
      const std::string_view inner = t.substr(lt + 1, t.size() - lt - 2);
      if (inner.find_first_of("<>") == std::string_view::npos) {
        r.address = std::string(trim(inner));
        const auto name = strip_quotes(t.substr(0, lt));
        if (!name.empty()) r.name = std::string(name);
      }
    }
  }
  r.valid = is_plausible_address(r.address);
  return r;
}

std::string recipient_address(std::string_view t) { return text::lower_full(parse_recipient(t).address); }

bool is_plausible_address(std::string_view a) {
  const auto at = a.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  for (char32_t c : text::code_points(a)) {
    if (text::is_white_space(c)) return false;
  }
  const std::string_view local = a.substr(0, at);
  // The cut is at the first "@", so a second one falls in the domain, where the banned characters
  // catch it.
  const std::string_view domain = a.substr(at + 1);
  constexpr std::string_view kBanned = "\"(),:;<>@";
  if (local.find_first_of(kBanned) != std::string_view::npos) return false;
  // A domain that starts with a dot is no host name, whatever follows.
  if (domain.empty() || domain.front() == '.' || domain.find_first_of(kBanned) != std::string_view::npos) return false;
  // A dot that is not the domain's first character, followed by at least
  // two characters.
  for (std::size_t i = 1; i < domain.size(); ++i) {
    // With the domain b.fr, i is 1 and 4 - 1 - 1 = 2 characters follow, which is enough; b.c
    // leaves only 1.
    if (domain[i] == '.' && domain.size() - i - 1 >= 2) return true;
  }
  return false;
}

std::string recipient_display_text(std::string_view address, std::string_view name) {
  // Nothing in the name may end the header's name before the address.
  const std::string cleaned = helpers::clean_header_name_chars(name);
  std::string joined;
  // Splitting and joining again turns each run of white space, line breaks included, into one
  // space.
  for (const auto& piece : split_at_blanks(cleaned, "")) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  if (joined.empty() || text::lower_full(joined) == text::lower_full(address)) return std::string(address);
  return joined + " <" + std::string(address) + ">";
}

std::vector<std::string> parse_recipient_list(std::string_view t) {
  std::vector<std::string> out;
  std::size_t from = 0;
  std::size_t group_end = 0;
  while (true) {
    const auto lt = t.find('<', from);
    if (lt == std::string_view::npos) break;
    const auto gt = t.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    const std::string_view inner = t.substr(lt + 1, gt - lt - 1);
    if (inner.find('@') != std::string_view::npos && !has_white_space(inner)) {
      std::string_view stretch = t.substr(group_end, lt - group_end);
      const auto sep = stretch.find_last_of(",;");
      if (sep != std::string_view::npos) stretch.remove_prefix(sep + 1);
      out.push_back(recipient_display_text(inner, strip_quotes(stretch)));
    }
    // The end moves on even when the brackets held no address, so that their text does not run
    // into the next name.
    group_end = gt + 1;
    from = gt + 1;
  }
  if (!out.empty()) return out;
  // No bracketed address: the field's words are the addresses.
  return helpers::address_tokens(t);
}

}  // namespace kelv::app::composer
