#include "mailview/render/master_css.h"

#include <algorithm>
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

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Selector {
  std::string text;
  std::string tag;  // the selected element's tag; empty for any element
};

struct Rule {
  std::vector<Selector> selectors;
  std::string body;  // "{ ... }"
};

// The tag of the element a selector selects: the last compound's type.
std::string selected_tag(std::string_view selector) {
  const std::size_t start = selector.find_last_of(" >+~");
  std::string_view last = start == std::string_view::npos ? selector : selector.substr(start + 1);
  std::string tag;
  for (char c : last) {
    if (!name_char(c)) break;
    tag.push_back(lower(c));
  }
  return tag;
}

const std::vector<Rule>& master_rules() {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> out;
    const std::string_view css(kMasterCss);
    std::size_t at = 0;
    for (;;) {
      const std::size_t open = css.find('{', at);
      if (open == std::string_view::npos) break;
      const std::size_t close = css.find('}', open);
      Rule r;
      r.body = std::string(css.substr(open, close - open + 1));
      std::string_view list = css.substr(at, open - at);
      for (std::size_t from = 0; from <= list.size();) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view one = trimmed(list.substr(from, comma - from));
        if (!one.empty()) r.selectors.push_back({std::string(one), selected_tag(one)});
        from = comma + 1;
      }
      out.push_back(std::move(r));
      at = close + 1;
    }
    return out;
  }();
  return rules;
}

}  // namespace

std::string master_css_for(std::string_view html) {
  std::vector<std::string> tags = {"html", "head", "body", "tbody", "tr", "colgroup", "img"};
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    std::size_t end = i + 1;
    while (end < html.size() && name_char(html[end])) ++end;
    if (end == i + 1) continue;
    std::string tag;
    tag.reserve(end - i - 1);
    for (std::size_t k = i + 1; k < end; ++k) tag.push_back(lower(html[k]));
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  std::string out;
  for (const Rule& r : master_rules()) {
    std::string kept;
    for (const Selector& s : r.selectors) {
      if (!s.tag.empty() && std::find(tags.begin(), tags.end(), s.tag) == tags.end()) continue;
      if (!kept.empty()) kept += ", ";
      kept += s.text;
    }
    if (!kept.empty()) out += kept + " " + r.body + "\n";
  }
  return out;
}

}  // namespace kelv::mailview::render
