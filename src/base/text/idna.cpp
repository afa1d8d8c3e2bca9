/*
 * Converts domain names between Unicode and ASCII, decodes bare Punycode and shortens a host to
 * its organizational domain by a small fixed list. Both conversions go through run(), which shares
 * one ICU instance, ignores length and hyphen errors and checks the mapped result for forbidden
 * characters. ascii_domain() adds trimming and lower-casing to that path; punycode_decode() and
 * organizational_domain() do not use it.
 */
#include "base/text/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

struct UidnaCloser {
  void operator()(UIDNA* p) const { uidna_close(p); }
};

// Opened once on first use and kept until exit; null when ICU cannot open it, which run() turns
// into no result.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, UidnaCloser> idna = [] {
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &err);
    return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(err) ? p : nullptr);
  }();
  return idna.get();
}

// Errors the URL Standard does not check (CheckHyphens and VerifyDnsLength
// are off there).
constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                              UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_forbidden_domain_code_point(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|': case '%':
    case 0x7F:
      return true;
    default:
      return c <= 0x1F;
  }
}

std::optional<std::string> run(bool to_ascii, std::string_view in) {
  const UIDNA* idna = uts46();
  // The cap keeps the int32_t casts in range and the first buffer at 4096 * 4 + 64 = 16448 bytes
  // at most.
  if (!idna || in.size() > 4096) return std::nullopt;
  UErrorCode err = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  std::vector<char> out(in.size() * 4 + 64);
  const auto len = static_cast<int32_t>(in.size());
  int32_t n = to_ascii ? uidna_nameToASCII_UTF8(idna, in.data(), len, out.data(), static_cast<int32_t>(out.size()), &info, &err)
                       : uidna_nameToUnicodeUTF8(idna, in.data(), len, out.data(), static_cast<int32_t>(out.size()), &info, &err);
  // On overflow ICU returns the length it needs. The error code must be reset, as ICU calls do
  // nothing when handed a failure.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(n) + 1);
    err = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    n = to_ascii ? uidna_nameToASCII_UTF8(idna, in.data(), len, out.data(), static_cast<int32_t>(out.size()), &info, &err)
                 : uidna_nameToUnicodeUTF8(idna, in.data(), len, out.data(), static_cast<int32_t>(out.size()), &info, &err);
  }
  if (U_FAILURE(err) || (info.errors & ~kIgnored) != 0) return std::nullopt;
  std::string result(out.data(), static_cast<std::size_t>(n));
  // Tested after mapping, since mapping can create such characters: a full-width solidus (U+FF0F)
  // becomes "/".
  for (char32_t c : code_points(result)) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view domain) { return run(true, domain); }
std::optional<std::string> idna_to_unicode(std::string_view ascii_domain) { return run(false, ascii_domain); }

std::optional<std::string> punycode_decode(std::string_view input) {
  constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700, initial_bias = 72, initial_n = 128;
  if (input.size() > 256) return std::nullopt;
  std::vector<char32_t> output;
  // The last hyphen is the separator, because the literal part before it may contain hyphens
  // itself.
  const auto delim = input.rfind('-');
  std::size_t start = 0;
  if (delim != std::string_view::npos) {
    for (std::size_t i = 0; i < delim; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80) return std::nullopt;
      output.push_back(static_cast<unsigned char>(input[i]));
    }
    start = delim + 1;
  }
  std::uint32_t n = initial_n, bias = initial_bias, i = 0;
  auto digit_of = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0' + 26;
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
  };
  std::size_t pos = start;
  // Each round reads one variable-length number into i, which holds both the next code point and
  // its place. For "mnchen-3ya" the digits 29, 24, 0 give i = 29 + 24 * 35 = 869; with 7 places, n
  // = 128 + 869 / 7 = 252 (U+00FC) and the place is 869 % 7 = 1, right after the "m".
  while (pos < input.size()) {
    const std::uint32_t oldi = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = base;; k += base) {
      if (pos >= input.size()) return std::nullopt;
      const int d = digit_of(input[pos++]);
      if (d < 0) return std::nullopt;
      // Checked in 64 bits before adding, as the product can exceed 32 bits; i stays at or below
      // 0x7FFFFFFF.
      if (static_cast<std::uint64_t>(d) * w > 0x7FFFFFFFu - i) return std::nullopt;
      i += static_cast<std::uint32_t>(d) * w;
      // Both limits are tested before the subtraction, so k - bias cannot wrap below zero.
      const std::uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
      if (static_cast<std::uint32_t>(d) < t) break;
      if (static_cast<std::uint64_t>(w) * (base - t) > 0x7FFFFFFFu) return std::nullopt;
      w *= base - t;
    }
    const auto len = static_cast<std::uint32_t>(output.size() + 1);
    // The bias follows the size of the last step: a first step of 869 gives 869 / 700 = 1, then 36
    // * 1 / 39 = 0 as the new bias.
    std::uint32_t delta = oldi == 0 ? (i - oldi) / damp : (i - oldi) / 2;
    delta += delta / len;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    bias = k + (base - tmin + 1) * delta / (delta + skew);
    if (i / len > 0x10FFFF - n) return std::nullopt;
    n += i / len;
    i %= len;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    output.insert(output.begin() + i, n);
    // The next number counts on from behind the character just inserted.
    ++i;
  }
  std::string out;
  for (char32_t c : output) append_utf8(out, c);
  return out;
}

std::optional<std::string> ascii_domain(std::string_view domain) {
  std::string_view d = trim_unicode_space(domain);
  while (!d.empty() && d.back() == '.') d.remove_suffix(1);
  if (d.empty()) return std::nullopt;
  auto a = idna_to_ascii(d);
  if (!a) return std::nullopt;
  std::string lower = ascii_lower(*a);
  // Mapping can drop ignorable characters, such as a soft hyphen, and leave nothing.
  if (lower.empty()) return std::nullopt;
  return lower;
}

std::string organizational_domain(std::string_view host) {
  std::string_view h = trim_unicode_space(host);
  while (!h.empty() && h.back() == '.') h.remove_suffix(1);
  const std::string lower = ascii_lower(h);
  std::vector<std::string_view> labels;
  std::string_view rest = lower;
  while (true) {
    const auto dot = rest.find('.');
    labels.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (labels.size() <= 2) return lower;
  static constexpr std::array<std::string_view, 10> kSecond = {"co", "ac", "ne", "or", "gv", "com", "net", "org", "gov", "edu"};
  std::size_t keep = 2;
  const auto& last = labels.back();
  const auto& before = labels[labels.size() - 2];
  // A listed label before a two-letter last one keeps three: "mail.example.co.uk" gives
  // "example.co.uk", while "mail.example.com" gives "example.com". At least three labels exist
  // here, so the loop's start index cannot wrap.
  if (last.size() == 2 && std::find(kSecond.begin(), kSecond.end(), before) != kSecond.end()) keep = 3;
  std::string out;
  for (std::size_t i = labels.size() - keep; i < labels.size(); ++i) {
    if (!out.empty()) out += '.';
    out += labels[i];
  }
  return out;
}

}  // namespace kelv::base::text
