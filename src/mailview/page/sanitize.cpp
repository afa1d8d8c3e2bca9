#include "mailview/page/sanitize.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <array>
#include <map>

#include <re2/re2.h>

#include "base/text/header_text.h"
#include "base/text/charsets.h"
#include "base/text/hex_digit.h"
#include "mailview/dom/give_up.h"
#include "mailview/page/css.h"

namespace kelv::mailview::page {

using kelv::base::text::hex_digit_value;

namespace text = base::text;

namespace records = core::records;
using dom::Document;
using dom::NodeId;
using dom::NodeKind;

namespace {

// Unicode White_Space, spelled out: RE2's \s is ASCII only.
#define KELV_MV_WS "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"

const RE2& cid_pattern() {
  static const RE2 re("(?i)cid:([^\"')" KELV_MV_WS ">]+)");
  return re;
}

// "%HH" escapes decoded; nothing when an escape is broken or the bytes are
// not UTF-8 (the caller then uses the text as written).
std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() + 0 || hex_digit_value(s[i + 1]) < 0 || hex_digit_value(s[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hex_digit_value(s[i + 1]) * 16 + hex_digit_value(s[i + 2]));
    i += 2;
  }
  if (!base::text::is_valid_utf8(out)) return std::nullopt;
  return out;
}

// A media type safe to write into a data URL: "type/subtype" of token
// characters only, so that a hostile type cannot end the attribute.
std::string safe_media_type(std::string_view mime) {
  auto token = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
  };
  const auto slash = mime.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == mime.size()) return "application/octet-stream";
  for (std::size_t i = 0; i < mime.size(); ++i)
    if (i != slash && !token(mime[i])) return "application/octet-stream";
  return text::ascii_lower(mime);
}

bool is_base64_text(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

template <std::size_t N>
bool listed(std::string_view name, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Removed with everything inside them.
constexpr std::array<std::string_view, 22> kDropped = {
    "script", "iframe", "frame",   "frameset", "object",  "embed",  "applet", "noscript",
    "noembed", "noframes", "template", "base",  "link",    "meta",   "param",  "input",
    "select",  "datalist", "keygen",  "portal", "dialog", "plaintext"};

// Kept as they are (with their allowed attributes); any other element is
// replaced by its content.
constexpr std::array<std::string_view, 93> kAllowed = {
    "html",  "head",     "body",   "style",    "title",   "div",     "span",    "p",       "br",
    "hr",    "a",        "img",    "table",    "thead",   "tbody",   "tfoot",   "tr",      "td",
    "th",    "caption",  "colgroup", "col",    "ul",      "ol",      "li",      "dl",      "dt",
    "dd",    "h1",       "h2",     "h3",       "h4",      "h5",      "h6",      "b",       "i",
    "u",     "s",        "strike", "em",       "strong",  "small",   "big",     "sub",     "sup",
    "font",  "center",   "blockquote", "q",    "cite",    "pre",     "code",    "kbd",     "samp",
    "var",   "tt",       "abbr",   "acronym",  "address", "article", "aside",   "footer",  "header",
    "main",  "nav",      "section", "figure",  "figcaption", "details", "summary", "mark", "ins",
    "del",   "time",     "label",  "fieldset", "legend",  "picture", "source",  "video",   "audio",
    "map",   "area",     "wbr",    "bdi",      "bdo",     "ruby",    "rt",      "rp",      "dfn",
    "nobr",  "listing",  "xmp"};

constexpr std::array<std::string_view, 71> kAllowedAttributes = {
    "abbr",        "align",       "alink",      "alt",         "axis",       "background", "bgcolor",
    "border",      "bordercolor", "cellpadding", "cellspacing", "char",       "charoff",    "cite",
    "class",       "clear",       "color",      "cols",        "colspan",    "compact",    "controls",
    "coords",      "datetime",    "dir",        "face",        "frame",      "headers",    "height",
    "href",        "hreflang",    "hspace",     "id",          "label",      "lang",       "leftmargin",
    "link",        "marginheight", "marginwidth", "media",     "name",       "noshade",    "nowrap",
    "open",        "poster",      "rel",        "reversed",    "role",       "rows",       "rowspan",
    "rules",       "scope",       "shape",      "size",        "sizes",      "span",       "src",
    "srcset",      "start",       "style",      "summary",     "target",     "text",       "title",
    "topmargin",   "type",        "usemap",     "valign",      "value",      "vlink",      "vspace",
    "width"};

// Attributes whose value the page would fetch.
constexpr std::array<std::string_view, 4> kFetched = {"src", "srcset", "poster", "background"};

// A list looked up once per element or attribute of every page: an open
// table hashed on the length and three of the characters, so that a look-up
// is a few loads and one comparison of a name of the right length.
class NameSet {
 public:
  template <std::size_t N>
  explicit NameSet(const std::array<std::string_view, N>& list) {
    static_assert(N * 4 <= kSlots);
    for (std::string_view n : list) {
      std::size_t i = slot(n);
      while (!names_[i].empty()) i = (i + 1) & (kSlots - 1);
      names_[i] = n;
    }
  }
  bool contains(std::string_view n) const {
    if (n.empty()) return false;
    for (std::size_t i = slot(n);; i = (i + 1) & (kSlots - 1)) {
      const std::string_view s = names_[i];
      if (s.empty()) return false;
      if (s.size() != n.size()) continue;
      // Compared byte by byte: names are shorter than the call to the
      // library's comparison.
      std::size_t k = 0;
      while (k < n.size() && s[k] == n[k]) ++k;
      if (k == n.size()) return true;
    }
  }

 private:
  static constexpr std::size_t kSlots = 512;
  static std::size_t slot(std::string_view n) {
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(n[i])); };
    return (n.size() * 131 + c(0) * 31 + c(n.size() / 2) * 7 + c(n.size() - 1)) & (kSlots - 1);
  }
  std::array<std::string_view, kSlots> names_{};
};

template <const auto& List>
const NameSet& hashed() {
  static const NameSet set(List);
  return set;
}

// Tested on every attribute: kFetched spelled out, and the attributes
// holding a link or a reference.
bool is_fetched(std::string_view n) { return n == "src" || n == "srcset" || n == "poster" || n == "background"; }
bool is_link(std::string_view n) { return n == "href" || n == "cite" || n == "usemap"; }

bool attribute_allowed(std::string_view name) {
  if (name.starts_with("on")) return false;
  if (name.starts_with("data-") || name.starts_with("aria-")) return true;
  return hashed<kAllowedAttributes>().contains(name);
}

UrlKind classify_fetched(std::string_view name, std::string_view value) {
  if (name != "srcset") return classify_url(value);
  UrlKind worst = UrlKind::Local;
  for (const auto& c : srcset_candidates(value)) {
    const UrlKind k = classify_url(c);
    if (k == UrlKind::Unsafe) return k;
    if (k == UrlKind::Remote) worst = k;
  }
  return worst;
}

// Whether url_scheme_view(url) starts with the lower-case `prefix`, read
// without building it.
bool scheme_view_starts_with(std::string_view url, std::string_view prefix) {
  std::size_t k = 0;
  for (char c : url) {
    if (k == prefix.size()) return true;
    if (static_cast<unsigned char>(c) <= 0x20) continue;
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != prefix[k]) return false;
    ++k;
  }
  return k == prefix.size();
}

bool in_tree(const Document& doc, NodeId id) {
  for (NodeId n = id; n != dom::kNoNode; n = doc.parent(n))
    if (n == doc.root()) return true;
  return false;
}

void remove_subtree(Document& doc, NodeId id) { doc.detach_node(id); }

}  // namespace

std::vector<std::string> srcset_candidates(std::string_view value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= value.size()) {
    auto comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view piece = value.substr(start, comma - start);
    const auto b = piece.find_first_not_of(" \t\n\r\f");
    if (b != std::string_view::npos) {
      piece.remove_prefix(b);
      out.emplace_back(piece.substr(0, piece.find_first_of(" \t\n\r\f")));
    }
    start = comma + 1;
  }
  return out;
}

std::string normalize_content_id(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '<' && c != '>') s += c;
  const std::string_view trimmed = [&]() -> std::string_view {
    std::string_view v = s;
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= 0x20) v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= 0x20) v.remove_suffix(1);
    return v;
  }();
  return text::ascii_lower(trimmed);
}

std::string inline_cid_references(std::string_view html, const std::vector<records::Attachment>& attachments) {
  // Each image the body may show in place, by its content id: its type and
  // its content.
  struct Inline {
    std::string_view mime;
    std::string_view base64;
  };
  std::map<std::string, Inline> by_id;
  for (const auto& a : attachments)
    if (a.contentId && a.contentBase64 && is_base64_text(*a.contentBase64))
      by_id[normalize_content_id(*a.contentId)] = Inline{a.mime, *a.contentBase64};
  if (by_id.empty()) return std::string(html);
  std::string out;
  re2::StringPiece input(html.data(), html.size());
  re2::StringPiece match[2];
  std::size_t pos = 0;
  while (pos <= html.size() && cid_pattern().Match(input, pos, html.size(), RE2::UNANCHORED, match, 2)) {
    const std::size_t at = static_cast<std::size_t>(match[0].data() - html.data());
    out.append(html.substr(pos, at - pos));
    const std::string_view id(match[1].data(), match[1].size());
    const std::string key = normalize_content_id(percent_decoded(id).value_or(std::string(id)));
    if (auto it = by_id.find(key); it != by_id.end()) {
      out += "data:";
      out += safe_media_type(it->second.mime);
      out += ";base64,";
      out += it->second.base64;
    } else {
      out.append(match[0].data(), match[0].size());
    }
    pos = at + match[0].size();
  }
  out.append(html.substr(std::min(pos, html.size())));
  return out;
}

namespace {

// One node of the tree: removed, replaced by its content, or kept with its
// attributes judged. True when it stays as an element. With `blocked`, its
// remote content is held back as well, as block_node would do next.
bool strip_node(Document& doc, NodeId n, bool* blocked = nullptr) {
  const auto& node = doc.node(n);
  if (node.kind == NodeKind::Comment) {
    remove_subtree(doc, n);
    return false;
  }
  if (node.kind != NodeKind::Element) return false;
  if (node.ns != dom::Namespace::Html || hashed<kDropped>().contains(node.data)) {
    remove_subtree(doc, n);
    return false;
  }
  if (!hashed<kAllowed>().contains(node.data)) {
    doc.unwrap(n);
    return false;
  }
  // Most elements have no attributes to judge.
  if (!node.attrs.empty()) {
    // Each attribute judged once, in order, and kept, changed or dropped.
    std::vector<dom::Attribute> attrs = doc.take_attrs(n);
    std::size_t kept = 0;
    std::array<std::optional<std::string>, kFetched.size()> held;  // remote values, in kFetched order
    for (auto& a : attrs) {
      const std::string_view name = a.name;
      std::string& value = a.value;
      if (!attribute_allowed(name)) continue;
      if (is_fetched(name)) {
        if (classify_fetched(name, value) == UrlKind::Unsafe) continue;
        if (value.find('@') == std::string::npos) {
          // No name or password in it.
        } else if (name != "srcset") {
          // A name and password in an image address would go out as credentials.
          if (std::string plain = without_userinfo(value); plain != value) value = std::move(plain);
        } else {
          std::string rebuilt = value;
          for (const auto& c : srcset_candidates(value)) {
            if (const std::string plain = without_userinfo(c); plain != c) {
              if (const auto at = rebuilt.find(c); at != std::string::npos) rebuilt.replace(at, c.size(), plain);
            }
          }
          value = std::move(rebuilt);
        }
        if (blocked && classify_fetched(name, value) == UrlKind::Remote) {
          const auto at = std::find(kFetched.begin(), kFetched.end(), std::string_view(name)) - kFetched.begin();
          held[static_cast<std::size_t>(at)] = std::move(value);
          *blocked = true;
          continue;
        }
      } else if (is_link(name)) {
        const bool ok = classify_url(value) != UrlKind::Unsafe || scheme_view_starts_with(value, "mailto:") ||
                        scheme_view_starts_with(value, "tel:");
        // data: is for images, never for something a click would open: a
        // link to one is disabled like a script link, so that a click on it
        // says so instead of doing nothing.
        const bool refused = !ok || scheme_view_starts_with(value, "data:");
        if (refused && name == "href" && (std::string_view(node.data) == "a" || std::string_view(node.data) == "area")) {
          value = kDisabledLink;
        } else if (refused) {
          continue;
        }
      } else if (name == "style") {
        bool unused = false;
        value = sanitize_css(value, false, unused);
        if (blocked) value = sanitize_css(value, true, *blocked);
      }
      if (&attrs[kept] != &a) attrs[kept] = std::move(a);
      ++kept;
    }
    attrs.resize(kept);
    doc.set_attrs(n, std::move(attrs));
    // Held values come back renamed, at the end, as rename_attr puts them.
    for (std::size_t i = 0; i < held.size(); ++i)
      if (held[i]) doc.set_element_attribute(n, "data-blocked-" + std::string(kFetched[i]), *held[i]);
  }
  if (std::string_view(node.data) == "style") {
    bool unused = false;
    for (NodeId c : doc.children(n)) {
      if (!doc.is_text(c)) continue;
      std::string css = sanitize_css(doc.text(c), false, unused);
      if (blocked) css = sanitize_css(css, true, *blocked);
      doc.set_text(c, std::move(css));
    }
  }
  return true;
}

// One element's fetched addresses and styles with remote content held back.
void block_node(Document& doc, NodeId n, bool& blocked) {
  for (std::string_view name : kFetched) {
    auto value = doc.attr(n, name);
    if (!value || classify_fetched(name, *value) != UrlKind::Remote) continue;
    doc.rename_attr(n, name, "data-blocked-" + std::string(name));
    blocked = true;
  }
  if (auto style = doc.attr(n, "style")) doc.set_element_attribute(n, "style", sanitize_css(*style, true, blocked));
  if (doc.is(n, "style")) {
    for (NodeId c : doc.children(n))
      if (doc.is_text(c)) doc.set_text(c, sanitize_css(doc.text(c), true, blocked));
  }
}

}  // namespace

void strip_active_content(Document& doc) {
  for (NodeId n : doc.descendants_preorder(doc.root())) {
    if (n != doc.root() && in_tree(doc, n)) strip_node(doc, n);
  }
}

bool block_remote_resources(Document& doc) {
  bool blocked = false;
  for (NodeId n : doc.descendants_preorder(doc.root()))
    if (doc.is_element(n)) block_node(doc, n, blocked);
  return blocked;
}

std::size_t frame_blocked_images(Document& doc) {
  auto length = [&](NodeId n, std::string_view name) -> std::optional<double> {
    auto v = doc.attr(n, name);
    if (!v || v->empty() || v->find_first_not_of("0123456789.px ") != std::string_view::npos) return std::nullopt;
    return std::strtod(std::string(*v).c_str(), nullptr);
  };
  std::size_t framed = 0;
  for (NodeId n : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (!doc.is(n, "img") || doc.has_attr(n, "src")) continue;
    if (!doc.has_attr(n, "data-blocked-src") && !doc.has_attr(n, "data-blocked-srcset")) continue;
    const auto w = length(n, "width");
    const auto h = length(n, "height");
    if ((w && *w <= 2) || (h && *h <= 2)) continue;
    std::string style = "display:inline-block;box-sizing:border-box;border:1px solid #c4c9d2;color:#61697a;"
                        "font:12px/1.4 sans-serif;padding:2px 4px;overflow:hidden;vertical-align:bottom";
    if (w) style += ";width:" + std::to_string(static_cast<int>(*w)) + "px";
    if (h) style += ";height:" + std::to_string(static_cast<int>(*h)) + "px";
    if (auto own = doc.attr(n, "style"); own && !own->empty()) style = std::string(*own) + ";" + style;
    const NodeId box = doc.create_element("span");
    doc.set_element_attribute(box, "style", style);
    const std::string alt(doc.attr(n, "alt").value_or(""));
    if (!alt.empty()) doc.append_child(box, doc.create_text(alt));
    doc.insert_before(n, box);
    doc.detach_node(n);
    ++framed;
  }
  return framed;
}

std::string strip_active_content(std::string_view html) {
  Document doc = Document::parse(html);
  strip_active_content(doc);
  return doc.serialize();
}

std::pair<std::string, bool> block_remote_resources(std::string_view html) {
  Document doc = Document::parse(html);
  const bool blocked = block_remote_resources(doc);
  return {std::string(kContentSecurityPolicy) + doc.serialize(), blocked};
}

PreparedPage prepare_html(std::string_view html, const std::vector<records::Attachment>& attachments) {
  const bool any_cid = std::any_of(attachments.begin(), attachments.end(),
                                   [](const records::Attachment& a) { return a.contentId.has_value(); });
  Document doc = any_cid ? Document::parse(inline_cid_references(html, attachments)) : Document::parse(html);
  PreparedPage page;
  // Both passes in one walk: what an element keeps depends on itself alone,
  // so each element is blocked as it is stripped, as the two passes in turn
  // would leave it. The same walk writes the page: a node is final once it
  // is judged, and is written then, as serialising the finished tree would.
  //
  // Walked in document order with a stack of what is left to do: a node's
  // children are judged after it unless it was removed with them (an
  // unwrapped element's children take its place and are judged there);
  // a written element's end tag waits below its children.
  enum class Step : std::uint8_t { Write, JudgeOnly, EndTag };
  struct Item {
    NodeId node;
    Step step;
  };
  std::vector<Item> stack;
  stack.reserve(256);
  const auto& top = doc.children(doc.root());
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, Step::Write});
  page.html = kContentSecurityPolicy;
  // A few dozen bytes a node, as the serialiser reserves them.
  page.html.reserve(page.html.size() + doc.node_count() * 40);
  // The element whose first child is still to be written, when a line feed
  // starting it must be written twice.
  NodeId newline_owner = dom::kNoNode;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const NodeId n = item.node;
    if (item.step == Step::EndTag) {
      newline_owner = dom::kNoNode;
      doc.write_end_tag(n, page.html);
      continue;
    }
    const bool write = item.step == Step::Write;
    const bool element = doc.is_element(n);
    const std::size_t before = stack.size();
    if (element && write) stack.push_back({n, Step::EndTag});
    const auto& kids = doc.children(n);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, item.step});
    strip_node(doc, n, &page.blocked);
    if (doc.parent(n) == dom::kNoNode) {
      if (!doc.children(n).empty()) {
        stack.resize(before);  // removed with its subtree
      } else if (element && write) {
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(before));  // unwrapped: no tags of its own
      }
      continue;
    }
    if (!write) continue;
    if (newline_owner != dom::kNoNode) {
      if (doc.is_text(n) && doc.text(n).starts_with('\n')) page.html += '\n';
      newline_owner = dom::kNoNode;
    }
    if (doc.write_node_start(n, page.html)) {
      if (doc.drops_leading_newline(n)) newline_owner = n;
    } else if (element) {
      // A void element: nothing of its content is written (it has none from
      // a parse), though it is still judged.
      stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(before));
      for (std::size_t i = before; i < stack.size(); ++i) stack[i].step = Step::JudgeOnly;
    }
  }
  return page;
}

void prepare_attachments_for_bridge(std::vector<records::Attachment>& attachments) {
  for (auto& a : attachments) {
    if (a.message) {
      if (a.message->bodyHtml) a.message->bodyHtml = prepare_html(*a.message->bodyHtml, a.message->attachments).html;
      prepare_attachments_for_bridge(a.message->attachments);
    }
    a.contentBase64.reset();
  }
}

records::MailDetail prepare_detail_for_bridge(records::MailDetail detail) {
  if (detail.bodyHtml) detail.bodyHtml = prepare_html(*detail.bodyHtml, detail.attachments).html;
  prepare_attachments_for_bridge(detail.attachments);
  detail.receiptTo.reset();
  detail.mdnSent = true;
  return detail;
}

}  // namespace kelv::mailview::page
