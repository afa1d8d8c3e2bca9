/*
 * Works on message HTML as plain text, using regular expressions instead of a parsed tree.
 * scan_remote_content reads the <img> tags, reduces each address with parse_remote_url and judges
 * it by service path, size and visibility; tracker_services and remote_urls_without_trackers build
 * on its result. collect_remote_urls gathers addresses exactly as written, so its output can be
 * filtered and later used as search keys for embed_loaded_remote_content. The shared state is
 * static: the compiled patterns and two host tables, which do not change once built, and the
 * mutex-guarded pattern cache in path_matches.
 */
#include "mailview/page/remote.h"
#include "mailview/page/regex_each.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <curl/curl.h>
#include <re2/re2.h>

#include "base/text/header_text.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "mailview/page/sanitize.h"

namespace kelv::mailview::page {

namespace text = base::text;

namespace {


struct Patterns {
  RE2 style_element{R"re((?i)<style\b[^>]*>([\s\S]*?)</style>)re"};
  // The lazy body runs to the first "}" that is followed by another "}", and the group keeps the
  // inner brace. "@media print{.a{display:block}}" yields ".a{display:block}", so style_rule can
  // still match the last rule of the block.
  RE2 media_block{R"re((?i)@media[^{]*\{([\s\S]*?\})\s*\})re"};
  RE2 style_rule{R"re(([^{}]+)\{([^}]*)\})re"};
  RE2 display{R"re((?i)display\s*:\s*([a-z-]+))re"};
  RE2 class_selector{R"re(\.([A-Za-z0-9_-]+))re"};
  RE2 image{R"re((?i)<img\b[^>]*>)re"};
  // The value lands in group 2, 3 or 4 for double-quoted, single-quoted and bare values. Callers
  // must pick the group that took part in the match. An attribute without "=" is not matched.
  RE2 attribute{R"re(([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))re"};
  // Accepts plain numbers and px only: "2" and "2.5px" match, while "50%", "1em" and "auto" do not
  // and so count as no known size.
  RE2 length{R"re((?i)^(\d+(?:\.\d+)?)(px)?$)re"};
  RE2 named_ref{R"re((?i)&(amp|quot|apos|#39);)re"};
  RE2 decimal_ref{R"re(&#(\d+);)re"};
  RE2 hex_ref{R"re((?i)&#x([0-9a-f]+);)re"};
  RE2 source_attr{R"re((?i)\b(?:src|poster|background)\s*=\s*["']([^"']*)["'])re"};
  RE2 srcset_attr{R"re((?i)\bsrcset\s*=\s*["']([^"']*)["'])re"};
  RE2 css_address{R"re((?i)url\(\s*["']?([^"')]+)["']?\s*\))re"};
  RE2 remote_address{R"re((?i)^\s*(?:https?:)?//)re"};
};

// Compiled once, on first use, by whichever thread comes first.
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

std::string_view trim(std::string_view s) { return text::trim_unicode_space(s); }


// Yields an empty string for a surrogate, a value above 0x10FFFF or digits that overflow 32 bits,
// so such a reference disappears from the decoded text. For example, "41" in base 16 gives "A",
// while "D800" gives nothing.
std::string numeric_reference(std::string_view digits, int base) {
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc{} || ptr != digits.data() + digits.size() || (value >= 0xD800 && value <= 0xDFFF) ||
      value > 0x10FFFF)
    return {};
  std::string out;
  text::append_utf8(out, value);
  return out;
}

// Splits at Unicode white space.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    // next_code_point advances i, so the start of the code point is saved first; a word has to end
    // before the white space, which may be several bytes long.
    const std::size_t at = i;
    const char32_t cp = text::next_code_point(s, i);
    if (text::is_white_space(cp)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// The candidates of a srcset value with the pieces split at Unicode white
// space, as the rest of this file reads attribute words.
std::vector<std::string> srcset_words(std::string_view value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = value.find(',', start);
    const auto piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Only the first word of a piece is the address; the width or density after it is dropped.
    // "a.png 1x, b.png 2x" gives "a.png" and "b.png", and a piece of nothing but white space gives
    // no entry. The words are copied, so the result may outlive value.
    if (auto w = words(piece); !w.empty()) out.emplace_back(w.front());
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Matches the listed domain itself or a subdomain of it. The check for a dot keeps out names that
// merely end alike: "open.mjt.lu" matches "mjt.lu", but "xmjt.lu" does not. Both sides are
// compared as they are, so host must already be lower case, as parse_remote_url leaves it.
bool host_matches(std::string_view host, std::string_view listed) {
  return host == listed || (host.size() > listed.size() && host.ends_with(listed) &&
                            host[host.size() - listed.size() - 1] == '.');
}


// An optional number "[sign] digits [fraction] [exponent]" equal to zero.
bool is_zero_number(std::string_view s) {
  static const RE2 number(R"([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)");
  if (!RE2::FullMatch(re2::StringPiece(s.data(), s.size()), number)) return false;
  // The string copy is needed because strtod reads up to a terminating null, which a view does not
  // promise.
  return std::strtod(std::string(s).c_str(), nullptr) == 0.0;
}

// A row for is_tracker_url. Without a path pattern, every address on the host counts as a tracker.
struct TrackerHost {
  std::string_view host;
  std::optional<std::string_view> path;
};

const std::vector<TrackerHost>& tracker_host_table() {
  static const std::vector<TrackerHost> table = {
      {"list-manage.com", "^/track/"},
      {"sendgrid.net", "^/(?:wf|ls)/"},
      {"exct.net", R"re((?i)/open\.aspx$)re"},
      {"rs6.net", R"re(^/(?:on|tn)\.jsp$)re"},
      {"google-analytics.com", std::nullopt},
      {"mjt.lu", "^/(?:oo|lnk)/"},
      {"hubspotemail.net", "^/e2t/"},
      {"hubspotlinks.com", std::nullopt},
      {"sendibt3.com", "^/tr/"},
      {"sendibt2.com", "^/tr/"},
  };
  return table;
}

}  // namespace

// The first row with a matching host names the service, so order would matter if hosts overlapped.
// A row without an open path only names the service; its images must still be found by size or
// visibility to count as pixels.
const std::vector<TrackerService>& tracker_service_table() {
  static const std::vector<TrackerService> table = {
      {"Mailchimp", {"list-manage.com"}, "^/track/open"},
      {"SendGrid", {"sendgrid.net"}, "^/wf/open"},
      {"Salesforce Marketing Cloud", {"exct.net"}, R"re((?i)/open\.aspx$)re"},
      {"Constant Contact", {"rs6.net"}, R"re(^/on\.jsp$)re"},
      {"Google Analytics", {"google-analytics.com"}, "^/(?:g/)?collect$"},
      {"HubSpot", {"hubspotemail.net", "hubspot.com", "hubspotlinks.com"}, std::nullopt},
      {"Mailjet", {"mjt.lu"}, std::nullopt},
      {"Brevo", {"sendibt3.com", "sendibt2.com", "sendibm1.com", "brevo.com"}, std::nullopt},
      {"Mailgun", {"mailgun.org", "mailgun.net"}, std::nullopt},
      {"Klaviyo", {"klaviyomail.com", "klaviyo.com"}, std::nullopt},
  };
  return table;
}

// Decodes in three passes, each over the output of the one before: named references, then
// hexadecimal, then decimal. Names match in any letter case, and names outside the pattern stay as
// written.
std::string decode_html_entities(std::string_view input) {
  const auto& p = patterns();
  std::string s = replace_each(p.named_ref, input, [](const auto& m) -> std::string {
    const std::string name = text::ascii_lower(sv(m[1]));
    if (name == "quot") return "\"";
    if (name == "amp") return "&";
    // Reached for both "apos" and "#39", the remaining alternatives of the pattern.
    return "'";
  });
  s = replace_each(p.hex_ref, s, [](const auto& m) { return numeric_reference(sv(m[1]), 16); });
  return replace_each(p.decimal_ref, s, [](const auto& m) { return numeric_reference(sv(m[1]), 10); });
}

// Accepts http, https and scheme-relative addresses; anything else, including a relative path or
// data:, gives nullopt. "//Mjt.LU/oo/1?x=2" becomes host "mjt.lu" and path "/oo/1": the query is
// not part of the path, so the table patterns never see it.
std::optional<RemoteUrl> parse_remote_url(std::string_view input) {
  std::string s(trim(input));
  if (s.empty()) return std::nullopt;
  if (s.starts_with("//")) s = "https:" + s;
  const std::string lower = text::ascii_lower(s);
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return std::nullopt;
  // The handle is released on every return path by the unique_ptr.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  RemoteUrl out;
  // Copies one URL part and frees curl's own buffer. A part that cannot be read leaves the string
  // empty, and curl_free accepts the null pointer of that case.
  auto part = [&](CURLUPart what, std::string& into) {
    char* v = nullptr;
    if (curl_url_get(u.get(), what, &v, 0) == CURLUE_OK && v) into = v;
    curl_free(v);
  };
  part(CURLUPART_URL, out.serialized);
  part(CURLUPART_HOST, out.host);
  part(CURLUPART_PATH, out.path);
  out.host = text::ascii_lower(out.host);
  if (out.path.empty()) out.path = "/";
  return out;
}

std::optional<std::string> css_declaration_value(std::string_view style, std::string_view property) {
  // Read by hand, not by a pattern built for the property: this runs for
  // every image of a page, and compiling a pattern costs far more than the
  // scan. The first declaration of the property (at the start or after a
  // ';') with a value before the next ';' or '!' answers.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (property.empty()) return std::nullopt;
  // Tries to read the property as the declaration that starts at i. The name must stand right
  // there and be followed by ":", so "max-width" is not taken for "width". "width: 1px !important"
  // gives "1px".
  auto at = [&](std::size_t i) -> std::optional<std::string> {
    while (i < style.size() && space(style[i])) ++i;
    // i never passes the end of style, so the subtraction cannot wrap around; an empty rest after
    // a final ";" ends here.
    if (style.size() - i < property.size()) return std::nullopt;
    for (std::size_t k = 0; k < property.size(); ++k)
      if (lower(style[i + k]) != lower(property[k])) return std::nullopt;
    i += property.size();
    while (i < style.size() && space(style[i])) ++i;
    if (i >= style.size() || style[i] != ':') return std::nullopt;
    ++i;
    const std::size_t end = std::min(style.find_first_of(";!", i), style.size());
    if (end == i) return std::nullopt;
    return std::string(trim(style.substr(i, end - i)));
  };
  // Moves from one ";" to the next. With "max-width:5px;width:1px" and property "width", the try
  // at 0 fails, the one at 14 returns "1px".
  for (std::size_t from = 0;;) {
    if (auto value = at(from)) return value;
    const std::size_t semi = style.find(';', from);
    if (semi == std::string_view::npos) return std::nullopt;
    from = semi + 1;
  }
}

std::optional<double> parse_css_pixels(const std::optional<std::string>& t) {
  if (!t) return std::nullopt;
  const std::string_view s = trim(*t);
  re2::StringPiece number;
  if (!RE2::FullMatch(re2::StringPiece(s.data(), s.size()), patterns().length, &number)) return std::nullopt;
  return std::strtod(std::string(sv(number)).c_str(), nullptr);
}

// Runs in two passes: first it collects class names that a media query may show, then it judges
// each <img>. The first pass must be complete before the second, because a style sheet can stand
// after the images it affects.
std::vector<TrackingPixel> scan_remote_content(std::string_view html) {
  const auto& p = patterns();
  std::set<std::string, std::less<>> revealed;
  for_each_match(p.style_element, html, [&](const auto& sheet) {
    for_each_match(p.media_block, sv(sheet[1]), [&](const auto& media) {
      for_each_match(p.style_rule, sv(media[1]), [&](const auto& rule) {
        re2::StringPiece display;
        if (!RE2::PartialMatch(rule[2], p.display, &display)) return;
        if (text::ascii_lower(sv(display)) == "none") return;
        // Every class in the selector is recorded, whatever the media condition says; nothing here
        // evaluates the query.
        for_each_match(p.class_selector, sv(rule[1]), [&](const auto& cls) { revealed.emplace(sv(cls[1])); });
      });
    });
  });

  std::vector<TrackingPixel> pixels;
  for_each_match(p.image, html, [&](const auto& img) {
    std::vector<std::pair<std::string, std::string>> attrs;
    // The four characters skipped are "<img", in whatever letter case.
    for_each_match(p.attribute, sv(img[0]).substr(4), [&](const auto& a) {
      std::string name = text::ascii_lower(sv(a[1]));
      // The first of several attributes with the same name wins, as in HTML parsing.
      for (const auto& [n, v] : attrs)
        if (n == name) return;
      // RE2 gives a group that took no part a null data pointer, while an empty quoted value
      // points into the text. Testing data() instead of empty() therefore keeps src="" as an empty
      // value.
      const auto& raw = a[2].data() ? a[2] : a[3].data() ? a[3] : a[4];
      attrs.emplace_back(std::move(name), decode_html_entities(sv(raw)));
    });
    auto get = [&](std::string_view name) -> std::optional<std::string> {
      for (const auto& [n, v] : attrs)
        if (n == name) return v;
      return std::nullopt;
    };
    const std::string src = get("src").value_or("");
    const std::vector<std::string> candidates = srcset_words(get("srcset").value_or(""));
    auto url = parse_remote_url(src);
    // The srcset is consulted only when src has no usable remote address; the first candidate that
    // parses then stands for the image.
    for (std::size_t i = 0; !url && i < candidates.size(); ++i) url = parse_remote_url(candidates[i]);
    if (!url) return;

    const TrackerService* service = nullptr;
    if (!url->host.empty()) {
      for (const auto& row : tracker_service_table()) {
        if (std::any_of(row.hosts.begin(), row.hosts.end(), [&](auto h) { return host_matches(url->host, h); })) {
          service = &row;
          break;
        }
      }
    }
    // An open path of the matched service settles the question, whatever size or style the image
    // has.
    bool pixel = service && service->open_path && path_matches(*service->open_path, url->path);
    const std::string style = get("style").value_or("");
    if (!pixel) {
      // An inline style takes precedence over the attribute, even when its value is not a pixel
      // length: style="width:auto" with width="1" leaves the width unknown.
      const auto width_text = css_declaration_value(style, "width").or_else([&] { return get("width"); });
      const auto height_text = css_declaration_value(style, "height").or_else([&] { return get("height"); });
      const auto w = parse_css_pixels(width_text);
      const auto h = parse_css_pixels(height_text);
      // Both sides must be at most 2 pixels. If no height is given at all, the width alone
      // decides; a height that is given but unreadable, such as "50%", prevents that.
      if (w && h) pixel = *w <= 2 && *h <= 2;
      else if (w && !height_text) pixel = *w <= 2;
    }
    if (!pixel) {
      // The fallback "x" is not a number, so a missing opacity is not mistaken for zero.
      const bool hidden = css_declaration_value(style, "display") == "none" ||
                          css_declaration_value(style, "visibility") == "hidden" ||
                          is_zero_number(css_declaration_value(style, "opacity").value_or("x"));
      bool shown_by_class = false;
      // Needs to be a named string, because words returns views into it that the loop reads.
      const std::string classes = get("class").value_or("");
      for (auto w : words(classes))
        shown_by_class = shown_by_class || revealed.contains(w);
      // An image hidden inline but carrying a class that a media query displays is treated as
      // content for some screens, not as a pixel.
      pixel = hidden && !shown_by_class;
    }
    if (!pixel) return;
    TrackingPixel t;
    t.urls.emplace_back(trim(src));
    t.urls.insert(t.urls.end(), candidates.begin(), candidates.end());
    // Points into the static service table or is null, so it stays valid after the scan returns.
    t.service = service;
    pixels.push_back(std::move(t));
  });
  return pixels;
}

// Names appear once, in the order their first pixel occurs in the page.
std::vector<std::string> tracker_services(std::string_view html) {
  std::vector<std::string> names;
  for (const auto& px : scan_remote_content(html)) {
    if (!px.service) continue;
    const std::string name(px.service->name);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// The result is grouped by source, not by position in the page: quoted attributes first, then
// srcset candidates, then url() values. Addresses are trimmed and listed once, but their entities
// stay encoded, so they can be found again in the same HTML.
std::vector<std::string> collect_remote_urls(std::string_view html) {
  const auto& p = patterns();
  std::vector<std::string> out;
  auto keep = [&](std::string_view value) {
    const std::string v(trim(value));
    if (!RE2::PartialMatch(v, p.remote_address)) return;
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  };
  for_each_match(p.source_attr, html, [&](const auto& m) { keep(sv(m[1])); });
  for_each_match(p.srcset_attr, html, [&](const auto& m) {
    for (const auto& c : srcset_words(sv(m[1]))) keep(c);
  });
  for_each_match(p.css_address, html, [&](const auto& m) { keep(sv(m[1])); });
  return out;
}

// The match is unanchored, so a pattern needs its own "^" or "$" to fix an end. A pattern that
// does not compile matches nothing.
bool path_matches(std::string_view pattern, std::string_view path) {
  // The patterns are the tables' few: each is compiled once and kept (a
  // compile per image was most of the time a page of images took). Past
  // the bound, a pattern from elsewhere is compiled for its one use.
  constexpr std::size_t kKeptPatterns = 64;
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<const RE2>, std::less<>> kept;
  const RE2* re = nullptr;
  // Owns a pattern that did not fit in the cache; it is declared outside the locked block so that
  // it lives until the match below is done.
  std::unique_ptr<const RE2> once;
  {
    // Compiling happens under the lock, so threads asking for the same new pattern do not both
    // build it. The match itself runs after the lock is released.
    std::lock_guard lock(guard);
    if (auto it = kept.find(pattern); it != kept.end()) {
      re = it->second.get();
    } else {
      auto made = std::make_unique<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), RE2::Quiet);
      if (kept.size() < kKeptPatterns) {
        // The raw pointer is taken before ownership moves into the map; the object itself stays
        // where it is.
        re = made.get();
        kept.emplace(std::string(pattern), std::move(made));
      } else {
        once = std::move(made);
        re = once.get();
      }
    }
  }
  // A kept pattern is never removed, and RE2 matches from many threads.
  return re->ok() && RE2::PartialMatch(re2::StringPiece(path.data(), path.size()), *re);
}

bool is_tracker_url(const RemoteUrl& url) {
  if (url.host.empty()) return false;
  for (const auto& row : tracker_host_table()) {
    if (!host_matches(url.host, row.host)) continue;
    // A matching host with another path does not end the search, as a later row could still match.
    if (!row.path || path_matches(*row.path, url.path)) return true;
  }
  return false;
}

std::vector<std::string> remote_urls_without_trackers(const std::vector<std::string>& urls, std::string_view html) {
  std::set<std::string, std::less<>> pixel_urls;
  for (const auto& px : scan_remote_content(html)) pixel_urls.insert(px.urls.begin(), px.urls.end());
  std::vector<std::string> out;
  for (const auto& u : urls) {
    const std::string trimmed(trim(u));
    // Pixel addresses from the scan are decoded, while the given ones may still hold "&amp;", so
    // both forms are looked up.
    const std::string decoded = decode_html_entities(trimmed);
    if (!pixel_urls.empty() && (pixel_urls.contains(decoded) || pixel_urls.contains(trimmed))) continue;
    // An address that does not parse is not treated as a tracker and is kept.
    if (auto parsed = parse_remote_url(decoded); parsed && is_tracker_url(*parsed)) continue;
    // The address goes out as it came in, neither trimmed nor decoded, so it still matches the
    // caller's own list.
    out.push_back(u);
  }
  return out;
}

std::string embed_loaded_remote_content(std::string_view html,
                                        const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::vector<std::pair<std::string, std::string>> pairs = replacements;
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::string page(html);
  for (const auto& [find, with] : pairs) {
    // A replacement lands inside an attribute or a style: one that could
    // close it (quotes, angle brackets) is not used.
    if (find.empty() || with.find_first_of("\"'<>") != std::string::npos) continue;
    // Builds the new page in one pass and resumes after each match, so inserted text is not
    // searched again for the same address. This needs a non-empty address: an empty one would
    // match at the same position forever, which is why it is skipped above.
    std::string next;
    std::size_t last = 0;
    for (std::size_t at; (at = page.find(find, last)) != std::string::npos; last = at + find.size()) {
      next.append(page, last, at - last);
      next += with;
    }
    next.append(page, last);
    page = std::move(next);
  }
  // Active content is removed again (the replacements come from outside too)
  // and what is still remote stays blocked; the policy element is always in
  // front, exactly once.
  return prepare_html(page, {}).html;
}

}  // namespace kelv::mailview::page
