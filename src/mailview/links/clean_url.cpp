/*
 * Turns a wrapped or tracked link into its destination by rewriting one working string in a loop.
 * Each round first offers the string to the decoders that the rule set names, then to the
 * providers, whose redirections may yield an inner link and whose rules otherwise strip parameters
 * from the query and fragment. An inner link replaces the string and starts the next round, so
 * nested wrappers are peeled from the outside in. Whichever path finds an inner link, it must pass
 * is_web_link, or the wrapper stays in place.
 */
#include "mailview/links/clean_url.h"

#include "base/text/base64.h"
#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/hex_digit.h"
#include "core/records/json_reader.h"
#include "mailview/links/rule_regex.h"
#include "net/url.h"

namespace kelv::mailview::links {

using kelv::base::text::hex_digit_value;

namespace text = kelv::base::text;

namespace {

// Decoder and redirection unwraps count together against this limit, which is what ends a chain of
// wrappers that lead back to each other.
constexpr int kMaxUnwraps = 5;

// One pass of %XX decoding; none on a "%" without two hex digits.
std::optional<std::string> decode_pass(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the text, so "%4" at the end fails the whole pass. The caller
    // then keeps its earlier text rather than a half-decoded one.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_digit_value(s[i + 1]);
    const int lo = hex_digit_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// For a name without a label of its own, the result is a view into the argument, so it must not
// outlive that string. clean_link_url copies it into a std::string at once.
std::string_view label_of(const std::string& provider) {
  if (provider == "google" || provider == "kelvaran:google-url") return "Google";
  if (provider == "facebook") return "Facebook";
  if (provider == "kelvaran:outlook-safelinks") return "Outlook SafeLinks";
  return provider;
}

bool has_decoder(const LinkRules& rules, std::string_view name) {
  for (const auto& d : rules.decoders) {
    if (d == name) return true;
  }
  return false;
}

// The value of the first query parameter of that name, form-decoded.
std::optional<std::string> query_value(const std::optional<std::string>& query, std::string_view name) {
  if (!query) return std::nullopt;
  std::string_view q = *query;
  while (true) {
    const auto amp = q.find('&');
    const std::string_view piece = q.substr(0, amp);
    const auto eq = piece.find('=');
    // The name is compared as written, without decoding and with its letter case. With no "=", eq
    // is npos and the whole piece is the name, so a bare "u" is found with an empty value.
    if (piece.substr(0, eq) == name) {
      std::string v(eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1));
      for (char& c : v) {
        if (c == '+') c = ' ';
      }
      // Malformed escapes stay as written, as a browser's form decoding does.
      std::string out;
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
          const int hi = hex_digit_value(v[i + 1]);
          const int lo = hex_digit_value(v[i + 2]);
          if (hi >= 0 && lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            continue;
          }
        }
        out += v[i];
      }
      return out;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    q = q.substr(amp + 1);
  }
}

std::optional<std::string> decode_proofpoint_v2(const net::Url& url) {
  const std::string host = text::ascii_lower(url.host);
  const std::string_view pp = "urldefense.proofpoint.com";
  // The dot before the suffix limits the match to the host itself and its subdomains; a longer
  // name that merely ends in the same letters fails.
  const bool host_ok = host == pp || (host.size() > pp.size() && host.ends_with(pp) &&
                                      host[host.size() - pp.size() - 1] == '.');
  if (!host_ok || !url.path.starts_with("/v2/url")) return std::nullopt;
  auto u = query_value(url.query, "u");
  if (!u) return std::nullopt;
  for (char& c : *u) {
    if (c == '-') c = '%';
  }
  for (char& c : *u) {
    if (c == '_') c = '/';
  }
  std::string decoded = percent_decode_repeated(*u);
  if (!is_web_link(decoded)) return std::nullopt;
  return decoded;
}

}  // namespace

std::string fill_wildcards(std::string_view pattern, const std::vector<char32_t>& replacements) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t next = 0;
  for (char c : pattern) {
    // With "a*b*" and the single replacement "é", the first star is filled and the second falls to
    // the else branch, giving "aéb*".
    if (c == '*' && next < replacements.size()) text::append_utf8(out, replacements[next++]);
    else out += c;
  }
  return out;
}

namespace {

// The first group is the destination with a "*" for each character taken out, the second those
// characters as URL-safe base64 of UTF-8. For example, "caf*" with "w6k" decodes to the bytes C3
// A9, one code point, and gives "café". Without stars the second group is not decoded at all.
std::optional<std::string> decode_proofpoint_v3(std::string_view link) {
  auto re = cached_rule_regex(R"(^https?://(?:[a-z0-9-]+\.)*urldefense\.com/v3/__(.+?)__;([A-Za-z0-9+/=_-]*)!!)");
  if (!re) return std::nullopt;
  auto groups = re->first_two_groups(link);
  if (!groups) return std::nullopt;
  const std::string& encoded = groups->first;
  // The steps below pair one star with one character, so a link with two adjacent stars is given
  // up and stays wrapped.
  if (encoded.find("**") != std::string::npos) return std::nullopt;
  std::size_t stars = 0;
  for (char c : encoded) stars += c == '*';
  std::string candidate = encoded;
  if (stars > 0) {
    std::string b64 = groups->second;
    for (char& c : b64) {
      if (c == '-') c = '+';
      else if (c == '_') c = '/';
    }
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    auto bytes = text::base64_decode_unpadded(b64);
    if (!bytes) return std::nullopt;
    const auto replacements = text::code_points(text::utf8_replace_bad_bytes(*bytes));
    // A star left without its character would open a garbled address: the
    // link stays wrapped instead.
    if (replacements.size() < stars) return std::nullopt;
    candidate = fill_wildcards(encoded, replacements);
  }
  if (!is_web_link(candidate)) return std::nullopt;
  return candidate;
}

// Filters a fragment only when it holds "=" before its first "/".
bool fragment_has_params(std::string_view fragment) {
  const auto slash = fragment.find('/');
  const auto eq = fragment.find('=');
  // "a=1/b" is filtered, while "/route?x=1" is a path inside the page and stays as it is.
  return eq != std::string_view::npos && (slash == std::string_view::npos || eq < slash);
}

std::string rebuild_params(const std::string& link, const std::vector<std::string>& rules,
                           std::vector<std::string>& removed) {
  std::string_view rest = link;
  std::optional<std::string> fragment;
  // The fragment is cut off before the query is looked for, because a "?" after the "#" belongs to
  // the fragment. A query or fragment that ends up empty loses its "?" or "#" too.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  std::optional<std::string_view> query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  const std::string new_query = query ? filter_query_params(*query, rules, removed) : std::string();
  std::string out(rest);
  if (!new_query.empty()) out += "?" + new_query;
  if (fragment) {
    const std::string f = fragment_has_params(*fragment) ? filter_query_params(*fragment, rules, removed) : *fragment;
    if (!f.empty()) out += "#" + f;
  }
  return out;
}

}  // namespace

std::string percent_decode_repeated(std::string_view input) {
  std::string current(input);
  for (int pass = 0; pass < 3; ++pass) {
    auto next = decode_pass(current);
    // "%2541" becomes "%41", then "A", and the third pass changes nothing and returns. The UTF-8
    // test discards a pass that would put broken bytes into the link or into the reported names.
    if (!next || !core::records::valid_utf8(*next) || *next == current) return current;
    current = std::move(*next);
  }
  return current;
}

std::string filter_query_params(std::string_view query, const std::vector<std::string>& rules,
                                std::vector<std::string>& removed) {
  if (query.empty()) return {};
  std::string out;
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    // After the last piece, start goes one past the size to end the loop. After a trailing "&" it
    // equals the size, which still allows substr and gives an empty piece.
    start = amp == std::string_view::npos ? query.size() + 1 : amp + 1;
    if (piece.empty()) continue;
    const std::string name = percent_decode_repeated(piece.substr(0, piece.find('=')));
    bool drop = false;
    if (!name.empty()) {
      for (const auto& rule : rules) {
        // The match must end where the name ends: the engine's "$" alone
        // would also stop before a final line feed ("fbclid%0A").
        auto re = cached_rule_regex("^(?:" + rule + ")$");
        // The group in the pattern keeps a rule such as "a|b" within both anchors. Stopping at the
        // first match records the name once even if several rules fit.
        if (re && re->full_match(name)) {
          removed.push_back(name);
          drop = true;
          break;
        }
      }
    }
    if (drop) continue;
    if (!out.empty()) out += '&';
    // Decoding serves the comparison only; a piece that stays is copied exactly as it was written.
    out += piece;
  }
  return out;
}

bool is_web_link(std::string_view s) {
  std::size_t n = std::min<std::size_t>(8, s.size());
  // Do not cut a multi-byte character: take the whole text then.
  if (s.size() > 8 && (static_cast<unsigned char>(s[8]) & 0xC0) == 0x80) n = s.size();
  const std::string head = text::ascii_lower(s.substr(0, n));
  return head.starts_with("http://") || head.starts_with("https://");
}

CleanedLink clean_link_url(std::string_view link, const LinkRules& rules) {
  CleanedLink out;
  std::string working(text::trim_unicode_space(link));
  if (working.size() > kMaxCleanedLinkBytes) {
    out.url = std::move(working);
    return out;
  }
  int unwraps = 0;
  for (;;) {
    // A string that does not parse ends the loop and is returned in its current state, including
    // what earlier rounds changed.
    auto parsed = net::parse_url(working);
    if (!parsed) break;
    std::optional<std::pair<std::string, std::string>> unwrap;  // label, new link
    if (has_decoder(rules, "proofpoint-v2")) {
      if (auto d = decode_proofpoint_v2(*parsed)) unwrap = {"Proofpoint", std::move(*d)};
    }
    if (!unwrap && has_decoder(rules, "proofpoint-v3")) {
      if (auto d = decode_proofpoint_v3(working)) unwrap = {"Proofpoint", std::move(*d)};
    }
    if (!unwrap) {
      // Providers work in turn on the same string, so each one matches against what the ones
      // before it left. The first redirection that gives a web link ends the round.
      for (const auto& [name, provider] : rules.providers) {
        auto url_re = cached_rule_regex(provider.urlPattern);
        if (!url_re || !url_re->search(working)) continue;
        bool excepted = false;
        for (const auto& e : provider.exceptions) {
          auto re = cached_rule_regex(e);
          if (re && re->search(working)) {
            excepted = true;
            break;
          }
        }
        // An exception switches off the whole provider for this link, its redirections as well as
        // its parameter rules.
        if (excepted) continue;
        for (const auto& r : provider.redirections) {
          auto re = cached_rule_regex(r);
          if (!re) continue;
          auto g = re->first_group(working);
          if (!g) continue;
          std::string decoded = percent_decode_repeated(*g);
          if (is_web_link(decoded)) {
            unwrap = {std::string(label_of(name)), std::move(decoded)};
            break;
          }
        }
        if (unwrap) break;
        for (const auto& r : provider.rawRules) {
          auto re = cached_rule_regex(r);
          if (!re) continue;
          if (auto cut = re->remove_all(working)) working = std::move(*cut);
        }
        // Names removed here stay in the report even if a later provider unwraps the link they
        // were removed from.
        working = rebuild_params(working, provider.rules, out.removed);
      }
    }
    if (!unwrap) break;
    out.unwrapped.push_back(std::move(unwrap->first));
    working = std::move(unwrap->second);
    // The fifth inner link is returned as it was decoded, with no further round to strip its
    // parameters.
    if (++unwraps >= kMaxUnwraps) break;
  }
  out.url = std::move(working);
  return out;
}

}  // namespace kelv::mailview::links
