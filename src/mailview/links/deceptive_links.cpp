/*
 * Compares the host an anchor's text shows with the host its href leads to. check_clicked_link
 * parses the clicked URL, collect_anchors pulls href and text pairs out of the HTML, and
 * find_clicked_anchor passes those with the same address to check_link_text. That check reduces
 * both sides with normalized_link_host and reports a mismatch only if neither host equals or
 * contains the other. An empty result therefore means either that the hosts agree or that there
 * was nothing to compare.
 */
#include "mailview/links/deceptive_links.h"

#include <re2/re2.h>

#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "net/url.h"

namespace kelv::mailview::links {

namespace text = kelv::base::text;

namespace {

RE2::Options fixed_options() {
  RE2::Options o;
  o.set_log_errors(false);
  // Enough for the anchor pattern over a whole message.
  o.set_max_mem(64 << 20);
  return o;
}

// The lazy body ends an anchor at the first closing tag, and the "s" flag lets it run over line
// breaks. The word boundary keeps tags such as "<abbr" out. Like the patterns below, it is
// compiled once, on first use.
const RE2& anchor_re() {
  static const RE2 re(R"((?is)<\s*a\b([^>]*)>(.*?)<\s*/\s*a\s*>)", fixed_options());
  return re;
}
const RE2& tag_re() {
  static const RE2 re(R"(<[^>]*>)", fixed_options());
  return re;
}
const RE2& entity_re() {
  static const RE2 re(R"((?i)&(#x[0-9a-f]+|#\d+|[a-z]+);)", fixed_options());
  return re;
}
const RE2& address_re() {
  static const RE2 re(R"((?i)^(?:[a-z][a-z0-9+.-]*://)?[^\s/@]+\.[a-z]{2,}(?::\d+)?(?:[/?#].*)?$)", fixed_options());
  return re;
}
const RE2& scheme_re() {
  static const RE2 re(R"((?i)^[a-z][a-z0-9+.-]*://)", fixed_options());
  return re;
}
// The character before "href" may not be a word character or "-", so "data-href" is not taken for
// it. One group each serves double-quoted, single-quoted and bare values.
const RE2& href_re() {
  static const RE2 re(R"re((?i)(?:^|[^\w-])href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re", fixed_options());
  return re;
}

std::string trimmed(std::string_view s) { return std::string(text::trim_unicode_space(s)); }

bool has_white_space(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (text::is_white_space(text::next_code_point(s, pos))) return true;
  }
  return false;
}

std::string collapse_white(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  bool gap = false;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point(s, pos);
    if (text::is_white_space(c)) {
      gap = true;
      continue;
    }
    // A space is written only once a further visible character turns up, so leading and trailing
    // white space leaves nothing: "  a   b " gives "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(s.substr(start, pos - start));
  }
  return out;
}

std::optional<char32_t> numeric_reference(std::string_view digits, int base) {
  std::uint64_t v = 0;
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Stopping here keeps a long run of digits from overflowing the 64-bit value.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  // Values beyond Unicode and surrogate halves are no characters; the caller then leaves the
  // reference as it was written.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

}  // namespace

std::string decode_link_text_entities(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  re2::StringPiece input(in.data(), in.size());
  re2::StringPiece whole, ref;
  const char* copied = in.data();
  while (RE2::FindAndConsume(&input, entity_re(), &ref)) {
    // The whole match ends where the input now begins; it starts at "&".
    const char* end = input.data();
    // The group begins right after the "&", so one byte back is the start of the match. The text
    // between copied and start goes out unchanged.
    const char* start = ref.data() - 1;
    out.append(copied, start);
    copied = end;
    const std::string_view r(ref.data(), ref.size());
    std::optional<std::string> repl;
    // Hexadecimal has to be tested first, because the decimal branch accepts anything that starts
    // with "#". "&#x41;" and "&#65;" both give "A".
    if (r.size() > 2 && r[0] == '#' && (r[1] == 'x' || r[1] == 'X')) {
      if (auto cp = numeric_reference(r.substr(2), 16)) {
        repl.emplace();
        text::append_utf8(*repl, *cp);
      }
    } else if (r.size() > 1 && r[0] == '#') {
      if (auto cp = numeric_reference(r.substr(1), 10)) {
        repl.emplace();
        text::append_utf8(*repl, *cp);
      }
    } else {
      const std::string name = text::ascii_lower(r);
      if (name == "lt") repl = "<";
      else if (name == "gt") repl = ">";
      else if (name == "amp") repl = "&";
      else if (name == "quot") repl = "\"";
      else if (name == "apos") repl = "'";
      else if (name == "nbsp") repl = " ";
    }
    // Output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
    if (repl) out += *repl;
    else out.append(start, end);
  }
  out.append(copied, in.data() + in.size());
  return out;
}

std::vector<AnchorLink> collect_anchors(std::string_view html) {
  std::vector<AnchorLink> out;
  re2::StringPiece input(html.data(), html.size());
  re2::StringPiece attrs, content;
  while (RE2::FindAndConsume(&input, anchor_re(), &attrs, &content)) {
    re2::StringPiece a(attrs), dq, sq, bare;
    if (!RE2::PartialMatch(a, href_re(), &dq, &sq, &bare)) continue;
    // A group that took no part in the match has a null data pointer, while an empty quoted value
    // has a non-null one. Testing the pointer rather than the length keeps href="" as an empty
    // link.
    const re2::StringPiece value = dq.data() ? dq : sq.data() ? sq : bare;
    if (!value.data()) continue;
    AnchorLink link;
    link.href = trimmed(decode_link_text_entities(std::string_view(value.data(), value.size())));
    std::string body(content.data(), content.size());
    // Tags go before entities are decoded; in the other order, a written "&lt;b&gt;" would turn
    // into a tag and vanish from the text.
    RE2::GlobalReplace(&body, tag_re(), " ");
    link.text = collapse_white(decode_link_text_entities(body));
    out.push_back(std::move(link));
  }
  return out;
}

std::optional<std::string> normalized_link_host(std::string_view t) {
  std::string candidate(t);
  // Text such as "example.org/a" has no scheme, and one is put in front so that the URL parser
  // finds a host in it.
  if (!RE2::PartialMatch(candidate, scheme_re())) candidate = "http://" + candidate;
  auto url = net::parse_url(candidate);
  if (!url || !url->has_host()) return std::nullopt;
  std::string host = text::lower_full(url->host);
  if (host.starts_with("www.")) host.erase(0, 4);
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<LinkMismatch> check_link_text(std::string_view href, std::string_view visible) {
  auto url = net::parse_url(text::trim_unicode_space(href));
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  auto actual = normalized_link_host(url->href);
  if (!actual) return std::nullopt;
  const std::string shown_text = trimmed(visible);
  // The address pattern's "\s" covers ASCII only, so other Unicode white space is caught here.
  if (shown_text.empty() || has_white_space(shown_text)) return std::nullopt;
  if (!RE2::PartialMatch(shown_text, address_re())) return std::nullopt;
  auto shown = normalized_link_host(shown_text);
  if (!shown) return std::nullopt;
  auto under = [](const std::string& a, const std::string& b) {
    return a.size() > b.size() && a.ends_with(b) && a[a.size() - b.size() - 1] == '.';
  };
  // A subdomain counts as agreement in both directions: "example.org" shown for "mail.example.org"
  // passes, and so does the reverse. "example.org" against "example.net" is reported.
  if (*shown == *actual || under(*shown, *actual) || under(*actual, *shown)) return std::nullopt;
  return LinkMismatch{std::move(*shown), std::move(*actual)};
}

std::optional<LinkMismatch> find_clicked_anchor(
    const std::vector<AnchorLink>& anchors, const net::Url& clicked,
    const std::function<std::optional<LinkMismatch>(std::string_view href, std::string_view text)>& evaluate) {
  for (const auto& anchor : anchors) {
    auto u = net::parse_url(anchor.href);
    // Both sides are compared in serialised form, so differences in spelling that the parser evens
    // out do not matter. Several anchors may share the address, and the search goes on past those
    // without a finding.
    if (!u || u->href != clicked.href) continue;
    if (auto m = evaluate(anchor.href, anchor.text)) return m;
  }
  return std::nullopt;
}

std::optional<LinkMismatch> check_clicked_link(std::string_view html, std::string_view clicked) {
  auto target = net::parse_url(text::trim_unicode_space(clicked));
  if (!target) return std::nullopt;
  return find_clicked_anchor(collect_anchors(html), *target, check_link_text);
}

}  // namespace kelv::mailview::links
