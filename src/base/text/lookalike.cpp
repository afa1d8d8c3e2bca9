/*
 * Decides whether a sender domain is displayed in Unicode or in punycode with a warning flag.
 * domain_display trims the text, settles invisible characters and plain ASCII early, then gets
 * both forms from IDNA or, when either conversion fails, from domain_display_fallback. The Unicode
 * form is then split at its dots, and one label that label_suspicious objects to is enough to
 * switch the result to the ASCII form. The split labels are views, so the string they came from
 * must stay unchanged while they are in use.
 */
#include "base/text/lookalike.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/idna.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

// Empty labels are kept: "a..b" gives "a", "" and "b", and an empty text gives one empty label.
// The result therefore has at least one element, which labels.back() in domain_display relies on.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    const auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_invisible(std::string_view s) {
  for (char32_t c : code_points(s)) {
    if (is_invisible(c)) return true;
  }
  return false;
}

// Script groups that languages mix within one word.
const std::array<std::set<std::string>, 3>& allowed_groups() {
  static const std::array<std::set<std::string>, 3> groups = {{
      {"Latn", "Hani", "Hira", "Kana"},
      {"Latn", "Hani", "Bopo"},
      {"Latn", "Hani", "Hang"},
  }};
  return groups;
}

constexpr std::array<char32_t, 15> kCyrillicLookalikes = {0x430, 0x435, 0x43E, 0x440, 0x441, 0x443, 0x445, 0x456,
                                                          0x458, 0x455, 0x4BB, 0x501, 0x51B, 0x51D, 0x4CF};

bool label_suspicious(std::string_view label, bool tld_ascii) {
  std::set<std::string> scripts;
  for (char32_t c : code_points(label)) {
    std::string sc = script_code(c);
    // Common, inherited and unknown scripts say nothing about mixing, so digits and hyphens do not
    // count: "a1-b" yields only Latn.
    if (sc == "Zyyy" || sc == "Zinh" || sc == "Zzzz") continue;
    scripts.insert(std::move(sc));
  }
  if (scripts.size() >= 2) {
    bool inside = false;
    for (const auto& g : allowed_groups()) {
      // std::includes needs both ranges sorted, which std::set provides. {Hani, Latn} fits a
      // group, while {Cyrl, Latn} fits none and makes the label suspicious.
      if (std::includes(g.begin(), g.end(), scripts.begin(), scripts.end())) inside = true;
    }
    if (!inside) return true;
  }
  if (tld_ascii) {
    bool any_letter = false;
    for (char32_t c : code_points(label)) {
      const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!ascii_letter && !is_alphabetic(c)) continue;
      // One ASCII letter, or one letter outside the table, clears the label. Under "com", a label
      // spelled U+0441 U+043E U+0440 U+0430 is flagged since each letter is listed; under a
      // non-ASCII last label this test does not run.
      if (ascii_letter) return false;
      const char32_t lower = lower_simple(c);
      if (std::find(kCyrillicLookalikes.begin(), kCyrillicLookalikes.end(), lower) == kCyrillicLookalikes.end()) {
        return false;
      }
      any_letter = true;
    }
    if (any_letter) return true;
  }
  return false;
}

}  // namespace

DomainForms domain_display_fallback(std::string_view domain) {
  DomainForms f;
  f.ascii = lower_full(domain);
  std::string unicode;
  bool first = true;
  for (std::string_view label : split_dots(f.ascii)) {
    if (!first) unicode += '.';
    first = false;
    // A bare "xn--" has nothing to decode and stays as it is, as does a label that punycode_decode
    // refuses. The lower-case prefix suffices because f.ascii was lower-cased first.
    if (label.size() > 4 && label.starts_with("xn--")) {
      if (auto d = punycode_decode(label.substr(4))) {
        unicode += *d;
        continue;
      }
    }
    unicode += label;
  }
  f.unicode = std::move(unicode);
  return f;
}

std::optional<DomainDisplay> domain_display(std::string_view domain) {
  std::string_view d = trim_unicode_space(domain);
  while (!d.empty() && d.back() == '.') d.remove_suffix(1);
  if (has_invisible(d)) return DomainDisplay{mask_invisible_characters(lower_full(d)), true};
  bool punycode = false;
  for (std::string_view label : split_dots(d)) {
    // A punycode label is pure ASCII yet may decode to lookalike letters, so it must not take the
    // early return for plain ASCII below.
    if (label.size() >= 5 && ascii_iequals(label.substr(0, 4), "xn--")) punycode = true;
  }
  if (is_ascii(d) && !punycode) return std::nullopt;

  std::string ascii;
  std::string unicode;
  auto a = idna_to_ascii(d);
  auto u = a ? idna_to_unicode(*a) : std::nullopt;
  if (a && u) {
    ascii = std::move(*a);
    unicode = std::move(*u);
  } else {
    DomainForms f = domain_display_fallback(d);
    ascii = std::move(f.ascii);
    unicode = std::move(f.unicode);
  }
  // Invisible characters are looked for a second time because punycode can hide them from the test
  // on the input.
  bool suspicious = has_invisible(unicode);
  if (!suspicious) {
    const auto labels = split_dots(unicode);
    const bool tld_ascii = is_ascii(labels.back());
    for (std::string_view label : labels) {
      if (label_suspicious(label, tld_ascii)) {
        suspicious = true;
        break;
      }
    }
  }
  if (suspicious) return DomainDisplay{ascii, true};
  return DomainDisplay{unicode, false};
}

}  // namespace kelv::base::text
