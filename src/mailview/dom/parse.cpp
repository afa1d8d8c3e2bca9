// Parsing a page into a Document: the fast parse of common markup first,
// the full library where it declines, both reading a text whose nesting is
// bounded.
#include "mailview/dom/document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "base/text/header_text.h"
#include "mailview/dom/common_parse.h"
#include "mailview/dom/give_up.h"
#include "mailview/dom/node_parts.h"

namespace kelv::mailview::dom {

namespace text = base::text;
using detail::is_raw_text;
using detail::is_void;
using detail::make_element;
using detail::make_node;

namespace {

std::string element_name(const GumboElement& el) {
  if (el.tag != GUMBO_TAG_UNKNOWN) {
    if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
      if (const char* fixed = gumbo_normalize_svg_tagname(&el.original_tag)) return fixed;
    }
    return gumbo_normalized_tagname(el.tag);
  }
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? std::string_view(piece.data, piece.length) : std::string_view{});
  // The original text of an end-tag-less element may carry attributes.
  auto cut = name.find_first_of(" \t\n\f\r/>");
  if (cut != std::string::npos) name.resize(cut);
  return el.tag_namespace == GUMBO_NAMESPACE_HTML ? text::ascii_lower(name) : name;
}

Namespace to_ns(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG: return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return Namespace::MathMl;
    default: return Namespace::Html;
  }
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The elements a tag scan can tell are still open, closed the way the tree
// builder closes them where that is certain from the names alone: an end tag
// closes the nearest open element of its name, a new paragraph, list item,
// option, table row or cell closes the one before it. Wherever the scan
// cannot be sure (foreign content, templates, select boxes, a table part
// outside a table), it closes nothing, so the count it keeps is never below
// the depth of the parser's stack by more than the parts a parser adds on
// its own (the html, body and table sections), and bounding the count bounds
// the parser. A formatting element closed by another's end tag stays
// counted until its own end tag: the parser opens it again at the next text
// or tag (so `<font><b></font>` leaves one more element open each time).
class OpenElements {
 public:
  std::size_t size() const { return open_.size() + reopened_; }

  // The count once the elements from `kept` on are closed, as `pop_to`
  // would leave it.
  std::size_t size_closed_to(std::size_t kept) const {
    std::size_t reopened = reopened_;
    std::size_t frame = frames_.size() - 1;
    std::size_t added = 0;  // to the frame of the innermost marker left
    for (std::size_t k = open_.size(); k-- > kept;) {
      const GumboTag t = open_[k].tag;
      if (is_marker(t)) {
        reopened -= frames_[frame].total + added;
        added = 0;
        --frame;
      } else if (is_formatting(t)) {
        ++added;
        ++reopened;
      }
    }
    return kept + reopened;
  }

  void push(GumboTag tag, std::uint64_t name) {
    open_.push_back({tag, name});
    count(tag, 1);
    if (is_marker(tag)) frames_.emplace_back();
  }

  // How many of the open elements stay open when the start tag `tag` comes:
  // the end tags it implies close the rest. Nothing is closed here, as a
  // start tag that is cut out of the text closes nothing.
  std::size_t kept_by_start_tag(GumboTag tag) const {
    const std::size_t n = open_.size();
    if (foreign_ > 0 || templates_ > 0) return n;
    switch (tag) {
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        return n > 0 && open_.back().tag == GUMBO_TAG_OPTION ? n - 1 : n;
      case GUMBO_TAG_LI:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        return selects_ > 0 ? n : paragraph_closed(list_item_closed(tag, n));
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_TR:
        return selects_ > 0 ? n : table_part_closed(tag == GUMBO_TAG_TR ? GUMBO_TAG_TR : GUMBO_TAG_TD, n);
      default:
        return selects_ == 0 && closes_paragraph(tag) ? paragraph_closed(n) : n;
    }
  }

  void close_to(std::size_t kept) {
    if (kept < open_.size()) pop_to(kept);
  }

  void end_tag(GumboTag tag, std::uint64_t name) {
    if (open_of(tag) == 0) {
      // Nothing of that name open: it may end one the parser opened again.
      // The parser looks for it only since the last marker.
      if (const int f = formatting_index(tag); f >= 0 && frames_.back().of[static_cast<std::size_t>(f)] > 0) {
        --frames_.back().of[static_cast<std::size_t>(f)];
        --frames_.back().total;
        --reopened_;
      }
      return;
    }
    if (tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
      if (!open_.empty() && open_.back().tag == tag) pop_to(open_.size() - 1, true);
      return;
    }
    if (tag == GUMBO_TAG_SELECT) {
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].tag == GUMBO_TAG_SELECT) return pop_to(i, true);
        if (open_[i].tag != GUMBO_TAG_OPTION && open_[i].tag != GUMBO_TAG_OPTGROUP) return;
      }
      return;
    }
    if (is_table_part(tag) || tag == GUMBO_TAG_TABLE) {
      if (foreign_ > 0 || templates_ > 0 || selects_ > 0) return;
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].tag == tag) {
          if (tag == GUMBO_TAG_TABLE || in_table(i)) pop_to(i, true);
          return;
        }
        if (open_[i].tag == GUMBO_TAG_TABLE || open_[i].tag == GUMBO_TAG_HTML) return;
      }
      return;
    }
    if (foreign_ == 0 && templates_ == 0 && selects_ == 0 && closes_block(tag)) {
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].tag == tag) return pop_to(i, true);
        if (bounds_scope(open_[i].tag) || (tag == GUMBO_TAG_P && open_[i].tag == GUMBO_TAG_BUTTON) ||
            (tag == GUMBO_TAG_LI && (open_[i].tag == GUMBO_TAG_OL || open_[i].tag == GUMBO_TAG_UL)))
          return;
      }
      return;
    }
    if (is_special(tag)) return;
    // Any other element: closed when nothing special stands above it.
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i].tag == tag && (tag != GUMBO_TAG_UNKNOWN || open_[i].name == name)) return pop_to(i, true);
      if (is_special(open_[i].tag)) return;
    }
  }

  bool in_foreign_content() const { return foreign_ > 0; }

 private:
  struct Entry {
    GumboTag tag;
    std::uint64_t name;  // for an unknown tag, its lowered name's hash
  };

  void count(GumboTag tag, int by) {
    of_tag_[tag] += by;
    if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) foreign_ += by;
    if (tag == GUMBO_TAG_TEMPLATE) templates_ += by;
    if (tag == GUMBO_TAG_SELECT) selects_ += by;
  }

  // Closes the elements from `i` on; `own` when the one at `i` is closed by
  // its own end tag. A formatting element closed by another's stays counted
  // (the parser opens it again), unless a table cell or other marker of the
  // parser's formatting list closes with it, which forgets it.
  void pop_to(std::size_t i, bool own = false) {
    for (std::size_t k = open_.size(); k-- > i;) {
      const GumboTag t = open_[k].tag;
      count(t, -1);
      if (is_marker(t)) {
        reopened_ -= frames_.back().total;
        frames_.pop_back();
      } else if (const int f = formatting_index(t); f >= 0 && !(own && k == i)) {
        ++frames_.back().of[static_cast<std::size_t>(f)];
        ++frames_.back().total;
        ++reopened_;
      }
    }
    open_.resize(i);
  }

  static bool is_marker(GumboTag t) {
    return t == GUMBO_TAG_TD || t == GUMBO_TAG_TH || t == GUMBO_TAG_CAPTION || t == GUMBO_TAG_APPLET ||
           t == GUMBO_TAG_MARQUEE || t == GUMBO_TAG_OBJECT || t == GUMBO_TAG_TEMPLATE;
  }

  static int formatting_index(GumboTag t) {
    switch (t) {
      case GUMBO_TAG_A: return 0;
      case GUMBO_TAG_B: return 1;
      case GUMBO_TAG_BIG: return 2;
      case GUMBO_TAG_CODE: return 3;
      case GUMBO_TAG_EM: return 4;
      case GUMBO_TAG_FONT: return 5;
      case GUMBO_TAG_I: return 6;
      case GUMBO_TAG_NOBR: return 7;
      case GUMBO_TAG_S: return 8;
      case GUMBO_TAG_SMALL: return 9;
      case GUMBO_TAG_STRIKE: return 10;
      case GUMBO_TAG_STRONG: return 11;
      case GUMBO_TAG_TT: return 12;
      case GUMBO_TAG_U: return 13;
      default: return -1;
    }
  }

  static bool is_formatting(GumboTag t) { return formatting_index(t) >= 0; }

  // Of the first `n` open elements, those left when a paragraph open in
  // button scope is closed.
  std::size_t paragraph_closed(std::size_t n) const {
    if (open_of(GUMBO_TAG_P) == 0) return n;
    for (std::size_t i = n; i-- > 0;) {
      if (open_[i].tag == GUMBO_TAG_P) return i;
      if (bounds_scope(open_[i].tag) || open_[i].tag == GUMBO_TAG_BUTTON) return n;
    }
    return n;
  }

  // A list item (or definition part) closes the open one, unless a special
  // element other than address, div and p stands above it.
  std::size_t list_item_closed(GumboTag tag, std::size_t n) const {
    if (tag == GUMBO_TAG_LI ? open_of(GUMBO_TAG_LI) == 0 : open_of(GUMBO_TAG_DD) + open_of(GUMBO_TAG_DT) == 0) return n;
    for (std::size_t i = n; i-- > 0;) {
      const GumboTag t = open_[i].tag;
      if (tag == GUMBO_TAG_LI ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT)) return i;
      if (is_special(t) && t != GUMBO_TAG_ADDRESS && t != GUMBO_TAG_DIV && t != GUMBO_TAG_P) return n;
    }
    return n;
  }

  // A row closes the open row, a cell the open cell, with all they hold,
  // when that row or cell is one of the nearest open table's.
  std::size_t table_part_closed(GumboTag part, std::size_t n) const {
    if (part == GUMBO_TAG_TR ? open_of(GUMBO_TAG_TR) == 0 : open_of(GUMBO_TAG_TD) + open_of(GUMBO_TAG_TH) == 0) return n;
    for (std::size_t i = n; i-- > 0;) {
      const GumboTag t = open_[i].tag;
      if (part == GUMBO_TAG_TR ? t == GUMBO_TAG_TR : (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH))
        return in_table(i) ? i : n;
      if (t == GUMBO_TAG_TABLE || t == GUMBO_TAG_CAPTION || t == GUMBO_TAG_HTML) return n;
    }
    return n;
  }

  // Whether the table part at `i` stands where a table puts it: a cell in a
  // row, a row in a section or a table, a section in a table.
  bool in_table(std::size_t i) const {
    GumboTag want = open_[i].tag;
    while (i-- > 0) {
      const GumboTag t = open_[i].tag;
      switch (want) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
          if (t != GUMBO_TAG_TR) return false;
          want = GUMBO_TAG_TR;
          break;
        case GUMBO_TAG_TR:
          if (t == GUMBO_TAG_TABLE) return true;
          if (t != GUMBO_TAG_TBODY && t != GUMBO_TAG_THEAD && t != GUMBO_TAG_TFOOT) return false;
          want = GUMBO_TAG_TBODY;
          break;
        default:
          return t == GUMBO_TAG_TABLE;
      }
    }
    return false;
  }

  static bool is_table_part(GumboTag t) {
    switch (t) {
      case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR:
      case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        return true;
      default: return false;
    }
  }

  // Elements that end the scope an end tag or a paragraph is looked for in.
  static bool bounds_scope(GumboTag t) {
    switch (t) {
      case GUMBO_TAG_APPLET: case GUMBO_TAG_CAPTION: case GUMBO_TAG_HTML: case GUMBO_TAG_TABLE:
      case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT:
      case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_MI: case GUMBO_TAG_MO: case GUMBO_TAG_MN: case GUMBO_TAG_MS:
      case GUMBO_TAG_MTEXT: case GUMBO_TAG_ANNOTATION_XML: case GUMBO_TAG_FOREIGNOBJECT: case GUMBO_TAG_DESC:
      case GUMBO_TAG_TITLE:
        return true;
      default: return false;
    }
  }

  // Start tags that close an open paragraph.
  static bool closes_paragraph(GumboTag t) {
    switch (t) {
      case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
      case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
      case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV:
      case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
      case GUMBO_TAG_H6: case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING:
        return true;
      default: return false;
    }
  }

  // End tags that close their element with all it holds, when it is in scope.
  static bool closes_block(GumboTag t) {
    switch (t) {
      case GUMBO_TAG_BUTTON: case GUMBO_TAG_LI: case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT:
        return true;
      default: return closes_paragraph(t);
    }
  }

  static bool is_special(GumboTag t) {
    switch (t) {
      case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
      case GUMBO_TAG_BODY: case GUMBO_TAG_BR: case GUMBO_TAG_BUTTON: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_EMBED: case GUMBO_TAG_FORM: case GUMBO_TAG_FRAME:
      case GUMBO_TAG_FRAMESET: case GUMBO_TAG_HEAD: case GUMBO_TAG_HR: case GUMBO_TAG_IFRAME: case GUMBO_TAG_IMG:
      case GUMBO_TAG_INPUT: case GUMBO_TAG_ISINDEX: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LI: case GUMBO_TAG_LINK:
      case GUMBO_TAG_MENUITEM: case GUMBO_TAG_META: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES:
      case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_PARAM: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_SELECT: case GUMBO_TAG_SOURCE: case GUMBO_TAG_STYLE: case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TFOOT: case GUMBO_TAG_THEAD: case GUMBO_TAG_TR:
      case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: case GUMBO_TAG_XMP: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
        return true;
      default: return bounds_scope(t) || closes_paragraph(t);
    }
  }

  // How many of each tag are open: most searches end here at zero.
  int open_of(GumboTag tag) const { return of_tag_[tag]; }

  std::vector<Entry> open_;
  std::array<int, GUMBO_TAG_LAST + 1> of_tag_{};
  // Formatting elements closed by another's end tag, by kind, since each
  // open marker (the first since the start of the page).
  struct Frame {
    std::array<std::size_t, 14> of{};
    std::size_t total = 0;
  };
  std::vector<Frame> frames_ = std::vector<Frame>(1);
  std::size_t reopened_ = 0;
  int foreign_ = 0, templates_ = 0, selects_ = 0;
};

// The lowered name's hash, told apart for names the tag list lacks.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    h *= 1099511628211ull;
  }
  return h;
}

// The HTML5 tree builder walks its stack of open elements for nearly every
// tag, so a document nested thousands deep costs time quadratic in its size.
// Before parsing, start tags beyond `max_open` open elements are cut out of
// the text (with as many of the end tags that follow), which keeps the
// parser's stack, and so its work per tag, bounded. Text is never cut.
// Returns nothing when no tag is cut (the text is then used as it is).
std::optional<std::string> bound_nesting(std::string_view html, std::size_t max_open) {
  // The text is copied only from the first cut on.
  std::string out;
  bool copying = false;
  auto keep = [&](std::string_view part) {
    if (copying) out.append(part);
  };
  OpenElements open;
  std::size_t dropped = 0;
  std::size_t i = 0;
  // The next `c` from `from` on, or npos: the first bytes read here one by
  // one, as most tags and texts are shorter than the call to the library's
  // search, which reads the rest.
  auto find_byte = [&](char c, std::size_t from) {
    const std::size_t near = std::min(html.size(), from + 16);
    for (std::size_t k = from; k < near; ++k)
      if (html[k] == c) return k;
    return near < html.size() ? html.find(c, near) : std::string_view::npos;
  };
  auto tag_name_end = [&](std::size_t from) {
    std::size_t e = from;
    while (e < html.size() && html[e] != '>' && html[e] != '/' && html[e] != ' ' && html[e] != '\t' &&
           html[e] != '\n' && html[e] != '\r' && html[e] != '\f')
      ++e;
    return e;
  };
  while (i < html.size()) {
    const std::size_t lt = find_byte('<', i);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) {
      keep(html.substr(i));
      break;
    }
    keep(html.substr(i, lt - i));
    i = lt;
    if (lt + 3 < html.size() && html[lt + 1] == '!' && html[lt + 2] == '-' && html[lt + 3] == '-') {
      std::size_t end = html.find("-->", lt + 4);
      end = end == std::string_view::npos ? html.size() : end + 3;
      keep(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    const bool closing = html[lt + 1] == '/';
    const std::size_t name_at = lt + (closing ? 2 : 1);
    if (name_at >= html.size() || !is_ascii_alpha(html[name_at])) {
      keep("<");
      i = lt + 1;
      continue;
    }
    const std::size_t name_end = tag_name_end(name_at);
    const std::string_view raw_name = html.substr(name_at, name_end - name_at);
    const GumboTag tag = gumbo_tagn_enum(raw_name.data(), static_cast<unsigned>(raw_name.size()));
    const std::uint64_t name = tag == GUMBO_TAG_UNKNOWN ? name_hash(raw_name) : 0;
    if (closing) {
      // Only where it ends matters (its name holds no '>').
      std::size_t gt = find_byte('>', name_end);
      gt = gt == std::string_view::npos ? html.size() : gt + 1;
      if (dropped > 0) {
        --dropped;
      } else {
        open.end_tag(tag, name);
        keep(html.substr(lt, gt - lt));
      }
      i = gt;
      continue;
    }
    std::array<char, 16> lowered{};
    const std::size_t name_size = raw_name.size();
    for (std::size_t k = 0; k < std::min(name_size, lowered.size()); ++k)
      lowered[k] = (raw_name[k] >= 'A' && raw_name[k] <= 'Z') ? static_cast<char>(raw_name[k] + 32) : raw_name[k];
    // Longer names are none of those looked for below.
    const std::string_view lname = name_size <= lowered.size() ? std::string_view(lowered.data(), name_size) : "-";
    std::size_t gt = find_byte('>', name_end);
    gt = gt == std::string_view::npos ? html.size() : gt + 1;
    const std::string_view text_of_tag = html.substr(lt, gt - lt);
    // "/>" ends an element only in foreign content (and on svg and math
    // themselves); on an HTML element it is ignored and the element stays open.
    const bool self_closing = text_of_tag.size() >= 2 && text_of_tag[text_of_tag.size() - 2] == '/' &&
                              (open.in_foreign_content() || tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH);
    if (is_raw_text(lname) || lname == "title" || lname == "textarea") {
      // Copied with its raw content up to its own end tag.
      std::size_t end = gt;
      for (;;) {
        end = html.find("</", end);
        if (end == std::string_view::npos) {
          end = html.size();
          break;
        }
        if (text::ascii_iequals(html.substr(end + 2, lname.size()), lname)) break;
        end += 2;
      }
      keep(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    if (is_void(lname) || self_closing) {
      keep(text_of_tag);
    } else {
      const std::size_t kept = open.kept_by_start_tag(tag);
      if (open.size_closed_to(kept) >= max_open) {
        if (!copying) {
          copying = true;
          out.reserve(html.size());
          out.assign(html.substr(0, lt));
        }
        ++dropped;
      } else {
        open.close_to(kept);
        open.push(tag, name);
        keep(text_of_tag);
      }
    }
    i = gt;
  }
  if (!copying) return std::nullopt;
  return out;
}

}  // namespace

namespace {

// Parsing always yields html with head and body; a truncated parse may
// have stopped before body, so make sure of it.
void ensure_html_and_body(Document& doc) {
  NodeId html_el = doc.html_element();
  if (html_el == kNoNode) {
    html_el = doc.create_element("html");
    doc.append_child(doc.root(), html_el);
  }
  bool has_body = false;
  for (NodeId c : doc.children(html_el)) has_body = has_body || doc.is(c, "body") || doc.is(c, "frameset");
  if (!has_body) doc.append_child(html_el, doc.create_element("body"));
}

// The number of '<' in `s`, eight bytes at a time: tags sit a few bytes
// apart, too close for a search per tag. The bytes found are summed in
// the eight lanes of a word (each under 256: added up every 255 words): the
// baseline x86-64 target has no instruction counting the bits of a word,
// and the library call standing in for it costs more than the count.
std::size_t count_tag_openers(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kLt = kOnes * static_cast<unsigned char>('<');
  // The eight lanes added up: their sum lands in the top byte.
  const auto lane_sum = [](std::uint64_t lanes) {
    return static_cast<std::size_t>(((lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL)) *
                                        0x0001000100010001ULL >>
                                    48);
  };
  std::size_t n = 0, i = 0;
  while (i + 8 <= s.size()) {
    std::uint64_t lanes = 0;
    for (int k = 0; k < 255 && i + 8 <= s.size(); ++k, i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      const std::uint64_t x = w ^ kLt;  // zero where '<' stands
      // 1 in each byte where x is zero, with no carry between bytes.
      lanes += (~(((x & kLow7) + kLow7) | x | kLow7)) >> 7;
    }
    n += lane_sum(lanes);
  }
  for (; i < s.size(); ++i) n += s[i] == '<' ? 1 : 0;
  return n;
}

// The input as both parsers see it: with its nesting bounded. Only a text
// with that many tags can nest that deep.
std::string_view bounded_input(std::string_view html, const ParseLimits& limits, std::string& storage) {
  if (count_tag_openers(html) <= limits.max_depth) return html;
  auto bounded = bound_nesting(html, limits.max_depth);
  if (!bounded) return html;
  storage = std::move(*bounded);
  return storage;
}

}  // namespace

Document Document::library_parse(std::string_view html, const ParseLimits& limits) {
  Document doc;
  doc.nodes_.clear();
  doc.add(make_node(NodeKind::Document));

  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list is not used; do not let hostile input grow it
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  // The walk below may be given up (a throw): the library's tree goes with it.
  struct OutputGuard {
    GumboOptions* options;
    GumboOutput* output;
    ~OutputGuard() { gumbo_destroy_output(options, output); }
  } guard{&options, output};

  // Iterative walk: a hostile document may be nested far deeper than any
  // stack would allow.
  struct Frame {
    const GumboNode* node;
    std::size_t next_child;
    NodeId into;       // where this node's children go
    std::size_t depth;  // depth of `into`
  };
  std::vector<Frame> stack;
  stack.push_back({output->document, 0, doc.root(), 0});
  while (!stack.empty()) {
    poll_give_up();
    Frame& f = stack.back();
    const GumboVector* kids = nullptr;
    if (f.node->type == GUMBO_NODE_DOCUMENT) {
      kids = &f.node->v.document.children;
    } else if (f.node->type == GUMBO_NODE_ELEMENT || f.node->type == GUMBO_NODE_TEMPLATE) {
      kids = &f.node->v.element.children;
    }
    if (!kids || f.next_child >= kids->length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(kids->data[f.next_child++]);
    const NodeId into = f.into;
    const std::size_t depth = f.depth;
    if (doc.nodes_.size() >= limits.max_nodes) {
      doc.truncated_ = true;
      break;
    }
    switch (child->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = child->v.element;
        if (depth >= limits.max_depth) {
          // Too deep: the element itself is dropped, its content flattened
          // into the deepest element allowed.
          stack.push_back({child, 0, into, depth});
          break;
        }
        Node n = make_element(to_ns(el.tag_namespace), element_name(el));
        for (unsigned i = 0; i < el.attributes.length && i < kMaxElementAttributes; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
          std::string name = a->name;
          switch (a->attr_namespace) {
            case GUMBO_ATTR_NAMESPACE_XLINK: name = "xlink:" + name; break;
            case GUMBO_ATTR_NAMESPACE_XML: name = "xml:" + name; break;
            case GUMBO_ATTR_NAMESPACE_XMLNS: name = name == "xmlns" ? name : "xmlns:" + name; break;
            default: break;
          }
          n.attrs.push_back({std::move(name), a->value});
        }
        const NodeId id = doc.add(std::move(n));
        doc.nodes_[id].parent = into;
        doc.nodes_[into].children.push_back(id, doc.lists());
        stack.push_back({child, 0, id, depth + 1});
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        std::string_view t = child->v.text.text;
        // Adjacent text (possible after flattening) is joined, as a parser would.
        auto& siblings = doc.nodes_[into].children;
        if (!siblings.empty() && doc.nodes_[siblings.back()].kind == NodeKind::Text) {
          doc.nodes_[siblings.back()].data += t;
        } else {
          const NodeId id = doc.add(make_node(NodeKind::Text, std::string(t)));
          doc.nodes_[id].parent = into;
          doc.nodes_[into].children.push_back(id, doc.lists());
        }
        break;
      }
      case GUMBO_NODE_COMMENT: {
        const NodeId id = doc.add(make_node(NodeKind::Comment, child->v.text.text));
        doc.nodes_[id].parent = into;
        doc.nodes_[into].children.push_back(id, doc.lists());
        break;
      }
      default: break;
    }
  }
  if (output->document->v.document.has_doctype) {
    const NodeId id = doc.add(make_node(NodeKind::Doctype, output->document->v.document.name));
    doc.nodes_[id].parent = doc.root();
    doc.nodes_[doc.root()].children.insert(0, id, doc.lists());
  }

  ensure_html_and_body(doc);
  return doc;
}

std::optional<Document> Document::common_parse(std::string_view html, const ParseLimits& limits, std::size_t tags,
                                               std::size_t* cut) {
  Document doc;
  doc.nodes_.clear();
  // About one text beside each element.
  doc.nodes_.reserve(std::min(limits.max_nodes, 2 * tags + 8));
  // An element for every two tags, each list with room for six ids.
  doc.lists_ = std::make_unique<std::pmr::monotonic_buffer_resource>(
      std::min(limits.max_nodes, tags + 8) / 2 * 6 * sizeof(NodeId));
  doc.add(make_node(NodeKind::Document));
  if (!detail::parse_common(html, limits, doc, cut)) return std::nullopt;
  ensure_html_and_body(doc);
  return doc;
}

// The fast parse bounds its own stack (it leaves a page nested deeper than
// the limit to the library), so it reads the text as it came; only where it
// declines is the nesting of the text bounded, for the library and for a
// second fast parse of the bounded text. A page the fast parse answers is
// never cut, and a library parse only ever reads a text whose nesting is
// bounded, either by the cut or by the fast parse having answered it.
//
// Past the node limit the rest of the input is dropped where the fast parse
// finds it: the page is the parse of the text before the token that passed
// the limit. The library would parse the whole text before its walk cuts
// its tree (two seconds and 500 MiB for twelve megabytes of short
// elements, where the beginning takes a tenth of that).
Document Document::parse(std::string_view html, const ParseLimits& limits) {
  std::size_t tags = count_tag_openers(html);
  std::size_t cut = std::string_view::npos;
  if (auto doc = common_parse(html, limits, tags, &cut)) return std::move(*doc);
  const bool cut_short = cut != std::string_view::npos;
  if (cut_short) {
    html = html.substr(0, cut);
    tags = count_tag_openers(html);
    if (auto doc = common_parse(html, limits, tags)) {
      doc->truncated_ = true;
      return std::move(*doc);
    }
  }
  std::string storage;
  const std::string_view input = bounded_input(html, limits, storage);
  std::optional<Document> doc;
  if (input.data() != html.data()) doc = common_parse(input, limits, tags);
  if (!doc) doc = library_parse(input, limits);
  doc->truncated_ = doc->truncated_ || cut_short;
  return std::move(*doc);
}

Document Document::parse_with_library(std::string_view html, const ParseLimits& limits) {
  if (common_parse(html, limits, 0)) return library_parse(html, limits);
  std::string storage;
  return library_parse(bounded_input(html, limits, storage), limits);
}

std::optional<Document> Document::parse_common_markup(std::string_view html, const ParseLimits& limits) {
  if (auto doc = common_parse(html, limits, 0)) return doc;
  std::string storage;
  const std::string_view input = bounded_input(html, limits, storage);
  if (input.data() == html.data()) return std::nullopt;
  return common_parse(input, limits, 0);
}

}  // namespace kelv::mailview::dom
