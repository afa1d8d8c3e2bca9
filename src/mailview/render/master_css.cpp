/*
 * Cuts the built-in style sheet down to the rules a given page can use. The sheet's text is split
 * once, on first use, into rules and their selectors, and each tag they select is given a bit
 * number. A page's markup is then scanned for tag names to set the bits it needs, and those bits
 * pick the selectors and rules that are written out again as CSS. The numbers follow from the
 * sheet's text, so a cut means something only beside the sheet it was made with.
 */
#include "mailview/render/master_css.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kelv::mailview::render {

// Noscript content is hidden: nothing of the page runs, but what stands
// there is written for browsers and often loads remote trackers.
const char* const kMasterCss = R"css(
html { display: block; position: relative; }
head, meta, title, link, style, script, template, noscript, base, param, datalist { display: none; }
body { display: block; margin: 8px; }
p { display: block; margin-top: 1em; margin-bottom: 1em; }
div, section, article, aside, header, footer, nav, main, figure, figcaption, address, form, fieldset,
details, summary, hgroup, legend { display: block; }
center { display: block; text-align: center; }
h1 { display: block; font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { display: block; font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { display: block; font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { display: block; margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { display: block; font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { display: block; font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
pre, xmp, listing, plaintext { display: block; white-space: pre; font-family: monospace; margin-top: 1em; margin-bottom: 1em; }
code, tt, kbd, samp { font-family: monospace; }
blockquote { display: block; margin-top: 1em; margin-bottom: 1em; margin-left: 40px; margin-right: 40px; }
hr { display: block; height: 0; border-top: 1px solid #a0a0a0; margin-top: 0.5em; margin-bottom: 0.5em; }
ul, menu, dir { display: block; list-style-type: disc; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ol { display: block; list-style-type: decimal; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
dl { display: block; margin-top: 1em; margin-bottom: 1em; }
dt { display: block; }
dd { display: block; margin-left: 40px; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
img { display: inline-block; }
a:link, a:visited, a { color: #0000ee; text-decoration: underline; cursor: pointer; }
br { display: block; }
input, button, select, textarea { display: inline-block; }
mark { background-color: yellow; color: black; }
[dir=rtl], [dir=RTL], [dir=Rtl] { direction: rtl; }
[dir=ltr], [dir=LTR], [dir=Ltr] { direction: ltr; }
)css";

namespace {

// Used on both sides, selectors and markup, so that a name ends alike in each: digits let h1
// through, while a colon, a bracket, a space or a slash stops it.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// ASCII only and free of the locale; sheet tags and page tags both pass through it, so TD in a
// mail finds td.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns a narrower view of the same text, with nothing copied; a piece of blanks alone comes
// back empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Selector {
  std::string text;
  // The bit of the selected element's tag in a cut; none for a selector of
  // any element, which every cut keeps.
  std::optional<std::size_t> tag_bit;
};

struct Rule {
  // In the sheet's order; a rule is written out as long as one of these survives the cut.
  std::vector<Selector> selectors;
  std::string body;  // "{ ... }"
};

// The tag of the element a selector selects: the last compound's type.
std::string selected_tag(std::string_view selector) {
  // Relies on trimmed input: a trailing space would count as a combinator and leave an empty last
  // part, and so no tag.
  const std::size_t start = selector.find_last_of(" >+~");
  std::string_view last = start == std::string_view::npos ? selector : selector.substr(start + 1);
  std::string tag;
  for (char c : last) {
    // Stops at a pseudo-class or a condition: "ul ul" gives ul, "a:link" gives a, and "[dir=rtl]"
    // gives an empty name, which stands for any element.
    if (!name_char(c)) break;
    tag.push_back(lower(c));
  }
  return tag;
}

struct MasterSheet {
  std::vector<Rule> rules;
  // The bits of the selected tags, by name.
  struct NameHash {
    using is_transparent = void;
    // The transparent hash, with equal_to<>, lets a string_view be looked up without making a
    // std::string for each tag of the page.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> tag_bits;
  // Bounds the names worth looking up; with this sheet it is 10, from blockquote and figcaption.
  std::size_t longest_tag = 0;
  // What every page has: the tags the parser makes by itself.
  MasterCut implied;
};

const MasterSheet& master_sheet() {
  // The language runs this initialiser once even when several threads arrive together; the sheet
  // is const afterwards, so they read it without a lock.
  static const MasterSheet sheet = [] {
    MasterSheet out;
    auto bit_of = [&out](const std::string& tag) {
      // The size is read before the insertion, so a new tag takes the next free number (html 0,
      // head 1, meta 2) and a repeated one keeps its first.
      const auto [it, added] = out.tag_bits.emplace(tag, out.tag_bits.size());
      if (added) out.longest_tag = std::max(out.longest_tag, tag.size());
      return it->second;
    };
    const std::string_view css(kMasterCss);
    std::size_t at = 0;
    for (;;) {
      // A rule runs from the end of the one before to the next closing brace. This holds only for
      // a flat sheet: a nested block such as @media would be split wrongly, and a CSS comment
      // would be read as part of a selector.
      const std::size_t open = css.find('{', at);
      if (open == std::string_view::npos) break;
      const std::size_t close = css.find('}', open);
      Rule r;
      r.body = std::string(css.substr(open, close - open + 1));
      std::string_view list = css.substr(at, open - at);
      // The last piece has no comma after it: comma is then the list's size, and from steps one
      // past it, which ends the loop.
      for (std::size_t from = 0; from <= list.size();) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view one = trimmed(list.substr(from, comma - from));
        if (!one.empty()) {
          const std::string tag = selected_tag(one);
          r.selectors.push_back({std::string(one), tag.empty() ? std::nullopt : std::optional(bit_of(tag))});
        }
        from = comma + 1;
      }
      out.rules.push_back(std::move(r));
      at = close + 1;
    }
    // The sheet is ours: a tag past the bits of a cut is a mistake here.
    if (out.tag_bits.size() > kMaxMasterTags) __builtin_trap();
    // These are set for every page because their start tags may be absent from the markup: a bare
    // table row still gets a tbody, and HTML parsing turns an "image" tag into img.
    for (const char* implied : {"html", "head", "body", "tbody", "tr", "colgroup", "img"}) {
      if (const auto it = out.tag_bits.find(implied); it != out.tag_bits.end()) out.implied.set(it->second);
    }
    return out;
  }();
  return sheet;
}

}  // namespace

// Works on raw text, not on a parsed tree, so a tag name inside a comment or a script counts too.
// Such an extra bit only keeps rules that match nothing, whereas a missed tag would lose its
// default style.
MasterCut master_cut_for(std::string_view html) {
  const MasterSheet& sheet = master_sheet();
  MasterCut cut = sheet.implied;
  // A start tag's name, lower-cased in place of a copy: a name longer than
  // the sheet's longest tag selects nothing.
  std::array<char, 32> name{};
  // The second bound keeps the copy below inside the buffer, whatever tags are added to the sheet.
  const std::size_t room = std::min(sheet.longest_tag, name.size());
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    std::size_t end = i + 1;
    while (end < html.size() && name_char(html[end])) ++end;
    // For "<H1 class" this is 2 and the name looked up is "h1"; it is 0 when no name character
    // follows the bracket, as in "a < b".
    const std::size_t n = end - i - 1;
    if (n == 0 || n > room) continue;
    for (std::size_t k = 0; k < n; ++k) name[k] = lower(html[i + 1 + k]);
    if (const auto it = sheet.tag_bits.find(std::string_view(name.data(), n)); it != sheet.tag_bits.end()) cut.set(it->second);
  }
  return cut;
}

// Keeps the order of rules and selectors, since between rules of equal specificity the later one
// wins.
std::string master_css_of(const MasterCut& cut) {
  std::string out;
  for (const Rule& r : master_sheet().rules) {
    // Tells both whether a comma is due and whether the rule has a selector left; a body written
    // without one would be invalid CSS.
    bool any = false;
    for (const Selector& s : r.selectors) {
      // With b in the cut but not strong, "b, strong" shrinks to "b". Only the last tag is tested,
      // so "ol ul" stays on a page that has ul and no ol, where it matches nothing.
      if (s.tag_bit && !cut.test(*s.tag_bit)) continue;
      if (any) out += ", ";
      out += s.text;
      any = true;
    }
    if (!any) continue;
    out += ' ';
    out += r.body;
    out += '\n';
  }
  return out;
}

// For callers that keep nothing between pages; one that caches by cut calls the two steps itself.
std::string master_css_for(std::string_view html) { return master_css_of(master_cut_for(html)); }

}  // namespace kelv::mailview::render
