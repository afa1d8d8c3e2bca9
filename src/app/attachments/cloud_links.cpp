/*
 * Finds links to file-sharing services in a message body and turns them into rows for display.
 * find_cloud_links gathers candidates in three passes: the HTML's anchors, the addresses in the
 * plain text, then those in the HTML's visible text. Each candidate goes to one Collector, which
 * drops repeats, caps the count and asks cloud_link_provider for the service. Anchors come first
 * because they alone bring a caption, and the first listing of an address stands. The HTML is
 * scanned by position rather than parsed into a tree.
 */
#include "app/attachments/cloud_links.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "app/helpers/file_names.h"
#include "app/helpers/trim.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "net/url.h"

namespace kelv::app::attachments {

namespace {

namespace mt = base::text;

// An oversized candidate or opening tag is skipped whole, whereas inner HTML and captions are only
// cut, so a long caption does not cost the link.
constexpr std::size_t kMaxCandidateBytes = 2048;
constexpr std::size_t kMaxOpeningTagBytes = 8192;
constexpr std::size_t kMaxInnerHtmlBytes = 2000;
constexpr std::size_t kMaxCaptionChars = 120;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded to lower case, so `word` must be given in lower case. The length test
// comes first and keeps the loop inside the text.
bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[at + i]) != word[i]) return false;
  return true;
}

bool is_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// Whether a Unicode white-space character starts at `at`; its length.
std::size_t white_at(std::string_view s, std::size_t at) {
  // next_code_point moves p past the character it reads, so the difference is its length in bytes:
  // 1 for a tab, 2 for a no-break space. Callers make sure that `at` lies inside the text.
  std::size_t p = at;
  const char32_t c = mt::next_code_point(s, p);
  return mt::is_white_space(c) ? p - at : 0;
}

std::size_t skip_white(std::string_view s, std::size_t at) {
  while (at < s.size()) {
    const auto n = white_at(s, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

// Every match of https?://[^\s<>"'`]+ (scheme in any case), in order.
std::vector<std::string_view> web_addresses(std::string_view text) {
  // The results are views into `text`, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The first of either case: two finds would each run to the end of a
    // body that lacks one of them, at every match of the other.
    const auto h = text.find_first_of("hH", pos);
    if (h == std::string_view::npos) break;
    std::size_t after = 0;
    if (starts_with_nocase(text, h, "http://")) after = h + 7;
    else if (starts_with_nocase(text, h, "https://")) after = h + 8;
    if (after == 0) {
      pos = h + 1;
      continue;
    }
    std::size_t end = after;
    while (end < text.size()) {
      const char c = text[end];
      if (c == '<' || c == '>' || c == '"' || c == '\'' || c == '`') break;
      if (white_at(text, end) > 0) break;
      std::size_t p = end;
      mt::next_code_point(text, p);
      end = p;
    }
    // A scheme with nothing after it is no address; the search goes on from the next byte.
    if (end == after) {
      pos = h + 1;
      continue;
    }
    out.push_back(text.substr(h, end - h));
    // Resuming at the end means that an address carried inside another, such as in its query, is
    // not reported separately.
    pos = end;
  }
  return out;
}

// Closing tags </a\s*>: their (start, end) positions.
std::vector<std::pair<std::size_t, std::size_t>> closing_tags(std::string_view html) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t pos = 0;
  while ((pos = html.find("</", pos)) != std::string_view::npos) {
    if (pos + 2 < html.size() && lower(html[pos + 2]) == 'a') {
      // White space may stand before the '>', but a longer tag name such as "abbr" stops here on
      // its 'b' and is passed over.
      const auto q = skip_white(html, pos + 3);
      if (q < html.size() && html[q] == '>') {
        out.emplace_back(pos, q + 1);
        pos = q + 1;
        continue;
      }
    }
    pos += 2;
  }
  return out;
}

// The next "<a" followed by a word boundary, from `from`.
std::size_t next_opening(std::string_view html, std::size_t from) {
  while ((from = html.find('<', from)) != std::string_view::npos) {
    // The boundary test turns away tags such as "abbr" and "article". An opening at the very end
    // of the text passes, and extract_anchors then finds no '>' and stops.
    if (from + 1 < html.size() && lower(html[from + 1]) == 'a' &&
        (from + 2 >= html.size() || !is_word_byte(static_cast<unsigned char>(html[from + 2]))))
      return from;
    ++from;
  }
  return std::string_view::npos;
}

// \bhref\s*=\s*("…"|'…') inside an opening tag; the quoted value.
std::optional<std::string_view> href_of(std::string_view tag) {
  std::size_t pos = 0;
  while (pos + 4 <= tag.size()) {
    const auto at = pos;
    pos += 1;
    if (!starts_with_nocase(tag, at, "href")) continue;
    // A word byte just before the name means it is the tail of a longer one, such as "xhref".
    if (at > 0 && is_word_byte(static_cast<unsigned char>(tag[at - 1]))) continue;
    auto q = skip_white(tag, at + 4);
    if (q >= tag.size() || tag[q] != '=') continue;
    q = skip_white(tag, q + 1);
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) continue;
    // The value ends at the same kind of quote that opened it, so an apostrophe inside double
    // quotes stays part of the address.
    const auto close = tag.find(tag[q], q + 1);
    if (close == std::string_view::npos) continue;
    return tag.substr(q + 1, close - q - 1);
  }
  return std::nullopt;
}

// Cuts to at most `limit` bytes without splitting a character. With a limit of 2000 and a
// three-byte character starting at byte 1999, byte 2000 is a continuation byte, so the end steps
// back to 1999 and the whole character is left out.
std::string_view cut_utf8(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// Accepts the domain itself or a subdomain. The dot test matters: "files.sharepoint.com" matches,
// but in "notsharepoint.com" the byte before the domain is 't', so it does not.
bool host_matches(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

// Looks for a key in an &-separated query, with or without a value. Keys are compared as written,
// with no percent-decoding. For "usp=sharing&id=7" the first round sees "usp", the second "id".
bool has_form_parameter(const std::optional<std::string>& query, std::string_view name) {
  if (!query) return false;
  std::string_view q = *query;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const auto pair = q.substr(0, amp);
    const auto key = pair.substr(0, pair.find('='));
    if (key == name) return true;
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return false;
}

// Takes the path after "/drive/". Besides "folders/X" it accepts an account part: "u/0/folders/X"
// loses "u/", then the digits, then the slashes, and "folders/X" is left.
bool drive_folder_path(std::string_view rest) {
  if (rest.starts_with("folders/")) return true;
  if (!rest.starts_with("u/")) return false;
  rest.remove_prefix(2);
  while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.starts_with("folders/");
}

std::string collapse_white(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  bool pending_space = false;
  while (pos < text.size()) {
    if (const auto n = white_at(text, pos); n > 0) {
      pos += n;
      // A run of white space is only noted here and written before the next visible character.
      // Leading and trailing white space therefore leave no space in the result.
      pending_space = !out.empty();
      continue;
    }
    std::size_t p = pos;
    mt::next_code_point(text, p);
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(pos, p - pos));
    pos = p;
  }
  return out;
}

struct Collector {
  std::vector<CloudLink> links;
  std::unordered_set<std::string> listed;

  void consider(std::string_view candidate, const std::optional<std::string>& caption) {
    // Measured before trimming, so surrounding white space counts towards the limit.
    if (candidate.size() > kMaxCandidateBytes) return;
    auto address = helpers::trim_trailing_link_punctuation(helpers::trim_whitespace(candidate));
    if (links.size() >= kMaxCloudLinks) return;
    const std::string text(address);
    if (listed.contains(text)) return;
    auto url = net::parse_url(text);
    if (!url || (url->scheme != "http" && url->scheme != "https") || !url->has_host()) return;
    auto provider = cloud_link_provider(url->host, url->path, url->query);
    if (!provider) return;
    // Recorded only once a provider is known, so the set holds just the listed addresses. A later
    // occurrence returns early and cannot replace the first one's caption.
    listed.insert(text);
    std::optional<std::string> label;
    if (caption) {
      std::string c(helpers::first_chars(collapse_white(*caption), kMaxCaptionChars));
      // A caption that is itself an address or merely names the provider adds nothing, so the link
      // is listed without a label. The tests use the lower-case copy; the label keeps its own
      // case.
      const auto l = mt::lower_full(c);
      if (!c.empty() && !l.starts_with("http://") && !l.starts_with("https://") && !l.starts_with("www.") &&
          l != mt::lower_full(*provider))
        label = std::move(c);
    }
    links.push_back({text, std::move(label), std::move(*provider)});
  }
};

}  // namespace

// Pairs each quoted href with the HTML up to the next closing tag. The closing tags are collected
// once and `close` only moves forward along with `pos`, so a body with many unclosed anchors does
// not cause repeated searches to its end.
std::vector<std::pair<std::string, std::string>> extract_anchors(std::string_view html) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto closes = closing_tags(html);
  std::size_t close = 0;
  std::size_t pos = 0;
  while (true) {
    const auto open = next_opening(html, pos);
    if (open == std::string_view::npos) break;
    const auto gt = html.find('>', open + 2);
    if (gt == std::string_view::npos) break;
    const auto content = gt + 1;
    while (close < closes.size() && closes[close].first < content) ++close;
    // With no closing tag left, no later anchor can be complete either.
    if (close >= closes.size()) break;
    const auto tag = html.substr(open, content - open);
    if (tag.size() > kMaxOpeningTagBytes) {
      pos = content;
      continue;
    }
    const auto href = href_of(tag);
    if (!href) {
      pos = content;
      continue;
    }
    const auto inner = cut_utf8(html.substr(content, closes[close].first - content), kMaxInnerHtmlBytes);
    out.emplace_back(std::string(*href), std::string(inner));
    // Going on after the closing tag means an anchor opened inside this one's content is not
    // reported by itself.
    pos = closes[close].second;
  }
  return out;
}

std::string strip_tags(std::string_view html) {
  std::string out;
  std::size_t pos = 0;
  while (pos < html.size()) {
    const auto lt = html.find('<', pos);
    if (lt == std::string_view::npos) {
      out.append(html.substr(pos));
      break;
    }
    out.append(html.substr(pos, lt - pos));
    const auto gt = html.find('>', lt);
    // A '<' that is never closed is kept as text with all that follows it.
    if (gt == std::string_view::npos) {
      out.append(html.substr(lt));
      break;
    }
    // The space keeps text on both sides of a tag apart, so two addresses separated only by a line
    // break do not run together.
    out += ' ';
    pos = gt + 1;
  }
  return out;
}

std::string decode_html_entities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {{"quot", '"'}, {"apos", '\''}, {"lt", '<'},
                                                                   {"gt", '>'},   {"nbsp", ' '},  {"amp", '&'}};
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    const auto semi = text.find(';', amp + 1);
    bool done = false;
    // The longest accepted form is "#x" with 8 digits, 10 bytes, which puts the semicolon 11 bytes
    // after the ampersand. Eight hexadecimal digits also just fit the 32-bit value below.
    if (semi != std::string_view::npos && semi - amp <= 11) {
      const auto body = text.substr(amp + 1, semi - amp - 1);
      if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const auto digits = body.substr(hex ? 2 : 1);
        const bool ok = !digits.empty() && digits.size() <= 8 &&
                        std::ranges::all_of(digits, [hex](char c) {
                          return (c >= '0' && c <= '9') ||
                                 (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
                        });
        if (ok) {
          std::uint32_t v = 0;
          for (char c : digits) {
            const std::uint32_t d = c <= '9' ? static_cast<std::uint32_t>(c - '0')
                                             : static_cast<std::uint32_t>(lower(c) - 'a' + 10);
            v = v * (hex ? 16u : 10u) + d;
          }
          // Surrogates and values past the end of Unicode have no UTF-8 form, so they become the
          // replacement character.
          if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
          mt::append_utf8(out, static_cast<char32_t>(v));
          done = true;
        }
      } else {
        for (const auto& [name, c] : kNamed) {
          if (body == name) {
            out += c;
            done = true;
            break;
          }
        }
      }
    }
    if (done) {
      // Decoded output is not read again, so an escaped ampersand followed by "lt;" stays as the
      // text of an entity instead of becoming '<'.
      pos = semi + 1;
    } else {
      out += '&';
      pos = amp + 1;
    }
  }
  return out;
}

// Names the service only when the path or query looks like a shared item, so a service's home page
// gives nothing. Hosts are compared byte for byte with lower-case names, so the caller must pass
// the host in lower case.
std::optional<std::string> cloud_link_provider(std::string_view host, std::string_view path,
                                               const std::optional<std::string>& query) {
  const bool has_query = query && !query->empty();
  if (host == "1drv.ms") return path.size() >= 2 ? std::optional<std::string>("OneDrive") : std::nullopt;
  if (host == "onedrive.live.com")
    return path.size() >= 2 || has_query ? std::optional<std::string>("OneDrive") : std::nullopt;
  if (host_matches(host, "sharepoint.com")) {
    const auto p = mt::lower_full(path);
    // Matches the short sharing form, a single letter between colons: "/:w:/s/x" has '/', ':',
    // 'w', ':' in its first four bytes.
    const bool letter = p.size() >= 4 && p[0] == '/' && p[1] == ':' && p[2] >= 'a' && p[2] <= 'z' && p[3] == ':';
    if (letter || p.starts_with("/personal/") || p.starts_with("/sites/")) return "SharePoint";
    return std::nullopt;
  }
  if (host == "db.tt" || host == "dl.dropboxusercontent.com")
    return path.size() >= 2 ? std::optional<std::string>("Dropbox") : std::nullopt;
  if (host == "dropbox.com" || host == "www.dropbox.com") {
    for (std::string_view p : {"/s/", "/sh/", "/scl/fi/", "/scl/fo/", "/t/", "/l/"})
      if (path.size() >= 3 && path.starts_with(p)) return "Dropbox";
    return std::nullopt;
  }
  if (host == "docs.google.com") {
    for (std::string_view p : {"/document/d/", "/spreadsheets/d/", "/presentation/d/"})
      if (path.starts_with(p)) return "Google Drive";
    return std::nullopt;
  }
  if (host == "drive.google.com") {
    if (path.starts_with("/file/d/")) return "Google Drive";
    if (path.starts_with("/drive/") && drive_folder_path(path.substr(7))) return "Google Drive";
    if (path == "/open" && has_form_parameter(query, "id")) return "Google Drive";
    return std::nullopt;
  }
  if (host == "we.tl") return path.size() >= 2 ? std::optional<std::string>("WeTransfer") : std::nullopt;
  if (host_matches(host, "wetransfer.com"))
    return path.starts_with("/downloads/") ? std::optional<std::string>("WeTransfer") : std::nullopt;
  if (host_matches(host, "swisstransfer.com"))
    return path.starts_with("/d/") ? std::optional<std::string>("SwissTransfer") : std::nullopt;
  return std::nullopt;
}

std::vector<CloudLink> find_cloud_links(const std::optional<std::string>& html, const std::optional<std::string>& text) {
  Collector c;
  std::string visible;
  std::vector<std::pair<std::string, std::string>> anchors;
  if (html) {
    anchors = extract_anchors(*html);
    for (const auto& [href, inner] : anchors) {
      if (c.links.size() >= kMaxCloudLinks) break;
      c.consider(decode_html_entities(href), decode_html_entities(strip_tags(inner)));
    }
    // Tags go before entities are decoded; the other way round, text that spells out a tag with
    // entities would turn into a tag and vanish.
    visible = decode_html_entities(strip_tags(*html));
  }
  if (text) {
    for (auto match : web_addresses(*text)) {
      if (c.links.size() >= kMaxCloudLinks) break;
      c.consider(match, std::nullopt);
    }
  }
  if (html) {
    // Sorted, so that the targets an address starts are found by a search
    // rather than a pass over them all for every address of the text.
    std::vector<std::string> targets;
    for (const auto& [href, inner] : anchors) {
      const auto decoded = decode_html_entities(href);
      // Trimmed as Collector trims a candidate, so that the comparison below sees both sides in
      // the same form.
      targets.emplace_back(helpers::trim_trailing_link_punctuation(helpers::trim_whitespace(decoded)));
    }
    std::sort(targets.begin(), targets.end());
    for (auto match : web_addresses(visible)) {
      if (c.links.size() >= kMaxCloudLinks) break;
      const auto trimmed = helpers::trim_trailing_link_punctuation(match);
      const auto first = std::lower_bound(targets.begin(), targets.end(), trimmed,
                                          [](const std::string& t, const auto& v) { return std::string_view(t) < v; });
      const bool shortened = first != targets.end() && first->starts_with(trimmed);
      if (!shortened) c.consider(match, std::nullopt);
    }
  }
  return c.links;
}

std::vector<CloudLinkRow> cloud_link_rows(const std::vector<CloudLink>& links) {
  std::vector<CloudLinkRow> rows;
  for (const auto& l : links) {
    CloudLinkRow r;
    auto url = net::parse_url(l.url);
    // An address that gives no host is shown whole, so the row is not left without one.
    std::string host = url && url->has_host() ? url->host : l.url;
    // Every leading "www." goes, as many as the host repeats.
    if (url && url->has_host())
      while (host.starts_with("www.")) host.erase(0, 4);
    r.host = std::move(host);
    r.label = l.label.value_or("");
    r.provider = l.provider;
    r.url = l.url;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace kelv::app::attachments
