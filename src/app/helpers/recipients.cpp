/*
 * Compares, filters and formats lists of mail recipients. Recipient texts, which may carry a
 * display name, are reduced to the bare address by recipient_address before they are compared; the
 * address lists they are checked against are used as given, so these must already be in that bare
 * form. A second group of functions cuts free text into entries and drops the empty ones.
 */
#include "app/helpers/recipients.h"

#include <algorithm>
#include <unordered_set>

#include "app/helpers/trim.h"
#include "base/text/unicode.h"
#include "core/storage/features/contacts.h"

namespace kelv::app::helpers {

namespace text = base::text;

namespace {

std::unordered_set<std::string> bare_addresses(const std::vector<std::string>& recipients) {
  std::unordered_set<std::string> set;
  for (const auto& r : recipients) set.insert(recipient_address(r));
  return set;
}

// Counts entries of addresses, so one that is listed twice and missing counts twice, while
// duplicates among the recipients make no difference.
std::size_t missing_count(const std::vector<std::string>& recipients, const std::vector<std::string>& addresses) {
  const auto set = bare_addresses(recipients);
  return static_cast<std::size_t>(
      std::count_if(addresses.begin(), addresses.end(), [&](const std::string& a) { return !set.contains(a); }));
}

std::string_view strip_brackets(std::string_view s) {
  // Outer white space has to go first, or the brackets would not be at the ends.
  s = trim_whitespace(s);
  while (!s.empty() && s.front() == '<') s.remove_prefix(1);
  while (!s.empty() && s.back() == '>') s.remove_suffix(1);
  return s;
}

}  // namespace

core::records::EmailAddress parse_recipient(std::string_view t) { return core::storage::parse_address_text(t); }

std::string recipient_address(std::string_view t) { return parse_recipient(t).addr; }

std::vector<std::string> addresses_not_in_recipients(const std::vector<std::string>& addresses,
                                                     const std::vector<std::string>& recipients) {
  // Built once as a set, so each address needs one lookup; the result keeps the order and the
  // duplicates of addresses.
  const auto set = bare_addresses(recipients);
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    if (!set.contains(a)) out.push_back(a);
  }
  return out;
}

// Returns 0 for first and i + 1 for others[i].
std::size_t fewest_missing_recipients(const std::vector<std::string>& first,
                                      const std::vector<std::vector<std::string>>& others,
                                      const std::vector<std::string>& addresses) {
  std::size_t best = 0;
  std::size_t best_missing = missing_count(first, addresses);
  for (std::size_t i = 0; i < others.size(); ++i) {
    const std::size_t m = missing_count(others[i], addresses);
    // Strictly fewer, so the earliest list wins a tie: with 2 missing in first and 1 in both
    // others[0] and others[1], the result is 1.
    if (m < best_missing) {
      best = i + 1;
      best_missing = m;
    }
  }
  return best;
}

bool addressed_to_self(const std::vector<std::vector<std::string>>& recipient_lists,
                       const std::vector<std::string>& own_addresses) {
  if (own_addresses.empty()) return false;
  for (const auto& list : recipient_lists) {
    for (const auto& r : list) {
      if (std::find(own_addresses.begin(), own_addresses.end(), recipient_address(r)) != own_addresses.end()) {
        return true;
      }
    }
  }
  return false;
}

bool recipients_covered(const std::vector<std::string>& addresses, const std::vector<std::string>& covered) {
  // With no addresses nothing is missing, and the count below would report them as covered.
  if (addresses.empty()) return false;
  return missing_count(covered, addresses) == 0;
}

std::vector<std::string> strings_in_list(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Only b becomes a set, so the result follows the order of a and keeps its repeats. Texts must
  // match exactly.
  const std::unordered_set<std::string> in_b(b.begin(), b.end());
  std::vector<std::string> out;
  for (const auto& t : a) {
    if (in_b.contains(t)) out.push_back(t);
  }
  return out;
}

std::vector<std::string> recipient_labels(const std::vector<std::string>& recipients) {
  std::vector<std::string> out;
  out.reserve(recipients.size());
  for (const auto& r : recipients) {
    auto a = parse_recipient(r);
    // One label per recipient, in the same positions; an empty name counts as none.
    out.push_back(a.name && !a.name->empty() ? *a.name : a.addr);
  }
  return out;
}

std::vector<std::string> valid_recipient_addresses(const std::vector<std::string>& recipients) {
  std::vector<std::string> out;
  for (const auto& r : recipients) {
    auto a = recipient_address(r);
    // The presence of '@' is the whole test; the rest of the address is not checked.
    if (a.find('@') != std::string::npos) out.push_back(std::move(a));
  }
  return out;
}

// White space separates too, so a display name becomes tokens of its own: "Ann <p>, q;" gives
// "Ann", "p" and "q". Empty pieces between neighbouring separators are dropped in flush.
std::vector<std::string> address_tokens(std::string_view t) {
  std::vector<std::string> out;
  std::size_t pos = 0, start = 0;
  auto flush = [&](std::size_t end) {
    const auto piece = strip_brackets(t.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
  };
  while (pos < t.size()) {
    const std::size_t at = pos;
    const char32_t c = text::next_code_point(t, pos);
    if (c == ',' || c == ';' || text::is_white_space(c)) {
      flush(at);
      // A separator can be several bytes long in UTF-8, so the next piece starts at pos, not at +
      // 1.
      start = pos;
    }
  }
  // The last piece has no separator after it to trigger the flush.
  flush(t.size());
  return out;
}

std::vector<std::string> clean_address_list(const std::vector<std::string>& addresses) {
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    // Entries are trimmed but not split: one that contains a comma stays whole.
    const auto piece = strip_brackets(a);
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

std::vector<std::string> split_list_items(std::string_view t, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto end = t.find(separator, start);
    const auto piece = trim_whitespace(t.substr(start, end == std::string_view::npos ? t.npos : end - start));
    if (!piece.empty()) out.emplace_back(piece);
    // Must come before the next line, because npos + 1 wraps to 0 and the scan would start again
    // from the beginning.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string joined_address_labels(const std::vector<core::records::EmailAddress>& addresses) {
  std::string out;
  for (const auto& a : addresses) {
    if (!out.empty()) out += ", ";
    // A name of white space alone counts as none, so the address then stands without angle
    // brackets.
    const std::string_view name = a.name ? trim_whitespace(*a.name) : std::string_view();
    out += name.empty() ? a.addr : std::string(name) + " <" + a.addr + ">";
  }
  return out;
}

}  // namespace kelv::app::helpers
