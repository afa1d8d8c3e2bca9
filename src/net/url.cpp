/*
 * Turns text into Url values with one canonical spelling, so that two ways of writing an address
 * give the same fields and the same href. An input is capped, stripped and cut at its scheme;
 * schemes with an authority are then tidied, parsed by libcurl and finished in from_curl, while
 * the others are split by hand and keep their text. Resolving lets libcurl join the reference to
 * the base and sends the result back through parse_url, so both entry points end in the same form.
 * Nothing is shared between calls: each libcurl handle lives for one call, and from_curl changes
 * it before reading the href.
 */
#include "net/url.h"

#include <curl/curl.h>

#include <memory>

#include "base/text/header_text.h"
#include "base/text/idna.h"
#include "base/text/public_address.h"

namespace kelv::net {

namespace text = kelv::base::text;

namespace {

// Measured on the raw input, before anything is copied. Escaping makes three bytes of one at
// worst, so an encoded tail stays within 192 KiB and a host length fits the int that
// curl_easy_unescape takes.
constexpr std::size_t kMaxUrlBytes = 64 * 1024;

struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// An absent part and a failed read both give nullopt. With flags 0 libcurl neither decodes escapes
// nor fills in a default port, so a port found here was written in the URL. The text belongs to
// libcurl until it is copied and released with curl_free.
std::optional<std::string> part(CURLU* u, CURLUPart p) {
  char* s = nullptr;
  if (curl_url_get(u, p, &s, 0) != CURLUE_OK || !s) return std::nullopt;
  std::string out(s);
  curl_free(s);
  return out;
}

// Compares exact lower case, which leading_scheme has already produced.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// Leading and trailing C0 controls and spaces go, tabs and line breaks
// anywhere go, as a browser does.
std::string strip_controls(std::string_view in) {
  // For input made only of blanks b reaches e, the second loop stops at once and the result is
  // empty. A space inside the text survives, to be escaped later by encode_tail.
  std::size_t b = 0, e = in.size();
  while (b < e && is_c0_or_space(static_cast<unsigned char>(in[b]))) ++b;
  while (e > b && is_c0_or_space(static_cast<unsigned char>(in[e - 1]))) --e;
  std::string out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    if (in[i] == '\t' || in[i] == '\n' || in[i] == '\r') continue;
    out += in[i];
  }
  return out;
}

// The scheme at the start (letters, digits, "+", "-", "." after a letter,
// then ":"), lower-cased; none when the text does not start with one.
std::optional<std::string> leading_scheme(std::string_view s) {
  // Setting bit 0x20 folds "A" (0x41) onto "a" (0x61); the neighbours "@" and "[" land on 0x60 and
  // 0x7b, just outside the range.
  if (s.empty() || !((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')) return std::nullopt;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    // A host with a port but no scheme also matches: "localhost:8080" gives the scheme
    // "localhost", and parse_url then treats the rest as an opaque path.
    if (c == ':') return text::ascii_lower(s.substr(0, i));
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  return std::nullopt;
}

// Takes an unsigned byte so that the shift gives 0 to 15; a negative char would index before the
// table. 0xC3 becomes "%C3".
void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Percent-encodes what a browser encodes after the authority: controls,
// space, quotes, angle brackets, backtick and non-ASCII bytes (the single
// quote in the query of special schemes too); "\" becomes "/" in the path.
std::string encode_tail(std::string_view tail) {
  std::string out;
  out.reserve(tail.size());
  // The first "?" opens the query and the first "#" the fragment; later ones are plain data.
  // "\a?b\c" therefore becomes "/a?b\c", as only the path's backslash is turned.
  bool in_query = false, in_fragment = false;
  for (char ch : tail) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '#' && !in_fragment) {
      in_fragment = true;
      out += ch;
      continue;
    }
    if (ch == '?' && !in_query && !in_fragment) {
      in_query = true;
      out += ch;
      continue;
    }
    if (ch == '\\' && !in_query && !in_fragment) {
      out += '/';
      continue;
    }
    // "%" is not in the list, so existing escapes are not doubled: "a%20b c" becomes "a%20b%20c".
    // That matters because resolve_url sends text through here twice.
    const bool escape = c < 0x21 || c >= 0x7f || ch == '"' || ch == '<' || ch == '>' ||
                        (ch == '`' && in_fragment) || (ch == '\'' && in_query && !in_fragment);
    if (escape) append_escaped(out, c);
    else out += ch;
  }
  return out;
}

// Splits "scheme://authority" + tail for a special scheme whose text may use
// backslashes or any number of slashes after the scheme.
std::string normalise_special(std::string_view scheme, std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == '/' || rest[i] == '\\')) ++i;
  std::string_view after = rest.substr(i);
  if (scheme == "file") return std::string(scheme) + ":///" + encode_tail(after);
  const std::size_t end = after.find_first_of("/\\?#");
  const std::string_view authority = after.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? std::string_view{} : after.substr(end);
  std::string out = std::string(scheme) + "://";
  // Non-ASCII in the authority is left for the host step (UTS 46).
  out += authority;
  out += encode_tail(tail);
  return out;
}

// Letters, digits, "-" and "." only, no empty label and no punycode label
// (those need the full UTS 46 check).
bool plain_ascii_host(std::string_view h) {
  // A single trailing dot passes, so "example.com." still counts as plain.
  if (h.empty() || h.front() == '.' || h.find("..") != std::string_view::npos) return false;
  for (char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  std::size_t start = 0;
  while (start < h.size()) {
    const auto dot = h.find('.', start);
    const std::string_view label = h.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-') {
      return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// Expects a handle that already holds a parsed URL, and changes it: the canonical host goes in and
// a default port comes out before the href is read, so the href agrees with the separate fields.
std::expected<Url, std::string> from_curl(CURLU* u, const std::string& scheme) {
  Url url;
  url.scheme = scheme;
  if (auto h = part(u, CURLUPART_HOST)) {
    std::string host = *h;
    // Addresses skip the name rules; brackets are put back because parsed IPv6 text is rebuilt
    // without them.
    if (auto ip = text::parse_ip_literal(host)) {
      host = ip->v6 ? "[" + text::ip_to_string(*ip) + "]" : text::ip_to_string(*ip);
    } else {
      if (host.find('%') != std::string::npos) {
        // Percent escapes in a host name are decoded before UTS 46.
        char* dec = nullptr;
        CURL* e = curl_easy_init();
        int n = 0;
        if (e) dec = curl_easy_unescape(e, host.c_str(), static_cast<int>(host.size()), &n);
        // The length n is used instead of a terminator, so a decoded zero byte would not cut the
        // name short. If no handle could be made the "%" stays, and plain_ascii_host leaves the
        // name to the UTS 46 step.
        if (dec) host.assign(dec, static_cast<std::size_t>(n));
        if (dec) curl_free(dec);
        if (e) curl_easy_cleanup(e);
      }
      if (plain_ascii_host(host)) {
        // UTS 46 maps such a name to its lower case and nothing else.
        host = text::ascii_lower(host);
      } else {
        auto ascii = text::idna_to_ascii(host);
        if (!ascii || ascii->empty()) return std::unexpected("invalid host name");
        host = text::ascii_lower(*ascii);
      }
      // Mapping can turn a name into an address: fullwidth digits become plain ones only in
      // idna_to_ascii. Without this second look one IPv4 address would have two spellings.
      if (auto ip = text::parse_ip_literal(host); ip && !ip->v6) host = text::ip_to_string(*ip);
    }
    if (curl_url_set(u, CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) return std::unexpected("invalid host name");
    url.host = host;
  }
  if (auto p = part(u, CURLUPART_PORT)) {
    // libcurl has already refused ports that are not numbers up to 65535, so neither stoul nor the
    // narrowing below can fail.
    const unsigned long v = std::stoul(*p);
    const auto def = default_port(scheme);
    if (def && *def == v) {
      curl_url_set(u, CURLUPART_PORT, nullptr, 0);
    } else {
      url.port = static_cast<std::uint16_t>(v);
    }
  }
  url.username = part(u, CURLUPART_USER).value_or("");
  url.password = part(u, CURLUPART_PASSWORD).value_or("");
  url.path = part(u, CURLUPART_PATH).value_or("/");
  url.query = part(u, CURLUPART_QUERY);
  url.fragment = part(u, CURLUPART_FRAGMENT);
  auto href = part(u, CURLUPART_URL);
  if (!href) return std::unexpected("unusable URL");
  url.href = *href;
  return url;
}

std::expected<Url, std::string> parse_special(const std::string& scheme, std::string_view rest) {
  const std::string normal = normalise_special(scheme, rest);
  CurlUrl u(curl_url());
  if (!u) return std::unexpected("out of memory");
  // The first flag admits schemes this libcurl was not built for. The tail is already escaped, so
  // the second only concerns a space in the authority.
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
  const CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, normal.c_str(), flags);
  if (rc != CURLUE_OK) return std::unexpected(curl_url_strerror(rc));
  if (scheme != "file" && !part(u.get(), CURLUPART_HOST)) return std::unexpected("missing host");
  return from_curl(u.get(), scheme);
}

}  // namespace

std::string_view Url::bare_host() const {
  // The size test keeps front() and back() off an empty host. The view points into `host` and ends
  // with it.
  std::string_view h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

std::optional<std::uint16_t> Url::effective_port() const {
  if (port) return port;
  return default_port(scheme);
}

std::string Url::origin() const {
  std::string o = scheme + "://" + host;
  if (auto p = effective_port()) o += ":" + std::to_string(*p);
  return o;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::expected<Url, std::string> parse_url(std::string_view input) {
  if (input.size() > kMaxUrlBytes) return std::unexpected("URL too long");
  const std::string s = strip_controls(input);
  auto scheme = leading_scheme(s);
  if (!scheme) return std::unexpected("relative URL without a base");
  const std::string_view rest = std::string_view(s).substr(scheme->size() + 1);
  if (is_special(*scheme)) return parse_special(*scheme, rest);
  Url url;
  url.scheme = *scheme;
  url.path = std::string(rest);
  // The fragment is cut before the query because a "?" after "#" belongs to it:
  // "mailto:a@b?x=1#y?z" gives the path "a@b", the query "x=1" and the fragment "y?z".
  if (auto hash = url.path.find('#'); hash != std::string::npos) {
    url.fragment = url.path.substr(hash + 1);
    url.path.resize(hash);
  }
  if (auto q = url.path.find('?'); q != std::string::npos) {
    url.query = url.path.substr(q + 1);
    url.path.resize(q);
  }
  url.href = *scheme + ":" + std::string(rest);
  return url;
}

std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference) {
  if (reference.size() > kMaxUrlBytes) return std::unexpected("URL too long");
  const std::string ref = strip_controls(reference);
  if (auto scheme = leading_scheme(ref)) {
    // "http:foo" against an http base is relative for a browser; anything
    // else with a scheme stands on its own.
    const std::string_view rest = std::string_view(ref).substr(scheme->size() + 1);
    if (!(is_special(*scheme) && *scheme == base.scheme && !rest.starts_with("/") && !rest.starts_with("\\"))) {
      return parse_url(ref);
    }
    // Each round drops at least a letter and a colon, so the recursion ends.
    return resolve_url(base, rest);
  }
  if (!is_special(base.scheme)) return std::unexpected("relative URL against a base without an authority");
  CurlUrl u(curl_url());
  if (!u) return std::unexpected("out of memory");
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
  if (curl_url_set(u.get(), CURLUPART_URL, base.href.c_str(), flags) != CURLUE_OK) {
    return std::unexpected("unusable base URL");
  }
  std::string rel;
  if (ref.starts_with("//") || ref.starts_with("\\\\")) {
    return parse_url(base.scheme + ":" + ref);
  }
  rel = encode_tail(ref);
  const CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, rel.c_str(), flags);
  if (rc != CURLUE_OK) return std::unexpected(curl_url_strerror(rc));
  auto href = part(u.get(), CURLUPART_URL);
  if (!href) return std::unexpected("unusable URL");
  // libcurl has only joined the texts. Parsing again fills the fields, brings a new host to
  // canonical form and applies the length limit to the joined URL.
  return parse_url(*href);
}

}  // namespace kelv::net
