#include "base/text/index_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "base/text/charsets.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower_ascii(s[at + i]) != word[i]) return false;
  }
  return true;
}

// First position >= from where `needle` (lower-case) occurs, ASCII case
// ignored; npos when none. Compares in place, no lower-cased copy.
std::size_t find_ci(std::string_view s, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from;
  const char first = needle[0];
  for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
    if (lower_ascii(s[i]) == first && starts_with_ci(s, i, needle)) return i;
  }
  return std::string_view::npos;
}

std::string drop_scripts(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    std::string_view closing;
    std::size_t name_end = 0;
    if (starts_with_ci(s, lt + 1, "script")) {
      closing = "</script";
      name_end = lt + 7;
    } else if (starts_with_ci(s, lt + 1, "style")) {
      closing = "</style";
      name_end = lt + 6;
    } else {
      out += '<';
      i = lt + 1;
      continue;
    }
    const std::size_t close = find_ci(s, closing, name_end);
    if (close == std::string_view::npos) return out;
    const std::size_t gt = s.find('>', close + closing.size());
    out += ' ';
    if (gt == std::string_view::npos) return out;
    i = gt + 1;
  }
  return out;
}

std::string drop_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_tag = false;
  for (char c : s) {
    if (c == '>') {
      out += ' ';
      in_tag = false;
    } else if (in_tag) {
      continue;
    } else if (c == '<') {
      in_tag = true;
    } else {
      out += c;
    }
  }
  return out;
}

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

constexpr NamedReference kNamedReferences[] = {
#include "base/text/html_references.inc"
};
constexpr std::size_t kLongestReferenceName = 32;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const NamedReference* named_reference(std::string_view name) {
  const auto* end = std::end(kNamedReferences);
  const auto* at = std::lower_bound(std::begin(kNamedReferences), end, name,
                                    [](const NamedReference& r, std::string_view n) { return r.name < n; });
  return at != end && at->name == name ? at : nullptr;
}

// The reference at s[amp] == '&': the text it stands for and the length it
// takes, or nothing when the text there is no reference. Numeric references
// are read with or without their semicolon; a named one is the name of the
// table followed by its semicolon, or else the longest of the legacy names
// (those read without one) that the text begins with, as a browser reads
// text between tags.
std::optional<std::pair<std::string, std::size_t>> reference_at(std::string_view s, std::size_t amp) {
  std::size_t i = amp + 1;
  if (i < s.size() && s[i] == '#') {
    std::size_t k = i + 1;
    const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
    if (hex) ++k;
    const std::size_t digits = k;
    while (k < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[k])) != 0 : (s[k] >= '0' && s[k] <= '9')))
      ++k;
    if (k == digits || k - digits > 8) return std::nullopt;
    // A reference to no character (0, a surrogate, past U+10FFFF) stays as written.
    const auto value = numeric_reference_value(s.substr(i, k - i));
    if (!value || *value == 0) return std::nullopt;
    if (k < s.size() && s[k] == ';') ++k;
    std::string out;
    append_utf8(out, *value);
    // 128 to 159 name the windows-1252 characters of those bytes (&#146; is
    // a right quote), as a browser reads them.
    if (*value >= 0x80 && *value <= 0x9F) out = fix_c1_controls(std::move(out));
    return std::pair{std::move(out), k - amp};
  }
  std::size_t k = i;
  while (k < s.size() && k - i < kLongestReferenceName && is_ascii_alnum(s[k])) ++k;
  if (k == i) return std::nullopt;
  if (k < s.size() && s[k] == ';') {
    if (const auto* r = named_reference(s.substr(i, k + 1 - i))) return std::pair{std::string(r->text), k + 1 - amp};
  }
  for (std::size_t n = k - i; n >= 2; --n) {
    if (const auto* r = named_reference(s.substr(i, n))) return std::pair{std::string(r->text), n + 1};
  }
  return std::nullopt;
}

std::string decode_references(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    if (auto r = reference_at(s, amp)) {
      out += r->first;
      i = amp + r->second;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

std::string currency_signs(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '$') {
      out += " dollars ";
    } else if (s.substr(i, 3) == "\xE2\x82\xAC") {
      out += " euros ";
      i += 2;
    } else if (s.substr(i, 2) == "\xC2\xA3") {
      out += " livres ";
      i += 1;
    } else if (s.substr(i, 2) == "\xC2\xA5") {
      out += " yens ";
      i += 1;
    } else if (s.substr(i, 2) == "\xC2\xA2") {
      out += " cents ";
      i += 1;
    } else {
      out += c;
    }
  }
  return out;
}

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return is_alphabetic(c) || is_numeric(c);
}

std::string_view currency_word(std::string_view w) {
  if (w.size() != 3) return {};
  std::string l{lower_ascii(w[0]), lower_ascii(w[1]), lower_ascii(w[2])};
  if (l == "eur") return "euros";
  if (l == "usd") return "dollars";
  if (l == "gbp") return "livres";
  if (l == "jpy") return "yens";
  if (l == "chf") return "francs";
  return {};
}

// Currency codes as words, then white space folded, in one pass.
std::string codes_and_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending_space = false;
  auto put = [&](std::string_view piece) {
    if (pending_space && !out.empty()) out += ' ';
    pending_space = false;
    out += piece;
  };
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const auto b = static_cast<unsigned char>(s[pos]);
    char32_t c;
    if (b < 0x80) {
      c = b;
      ++pos;
    } else {
      c = next_code_point(s, pos);
    }
    if (is_word_char(c)) {
      std::size_t end = pos;
      std::size_t chars = 1;
      while (end < s.size()) {
        std::size_t p = end;
        const auto bb = static_cast<unsigned char>(s[p]);
        const char32_t cc = bb < 0x80 ? (++p, bb) : next_code_point(s, p);
        if (!is_word_char(cc)) break;
        end = p;
        ++chars;
      }
      const std::string_view word = s.substr(start, end - start);
      const std::string_view w = chars == 3 ? currency_word(word) : std::string_view();
      put(w.empty() ? word : w);
      pos = end;
    } else if (c < 0x80 ? (c == ' ' || (c >= 0x09 && c <= 0x0D)) : is_white_space(c)) {
      pending_space = true;
    } else {
      put(s.substr(start, pos - start));
    }
  }
  return out;
}

// ---- the visible text of an HTML body ----

constexpr std::size_t kMaxOpenElements = 256;

bool is_space_ascii(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'; }

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (n == name) return true;
  return false;
}

// Elements whose text runs on with the text around them.
bool is_inline(std::string_view n) {
  return one_of(n, {"a", "abbr", "b", "bdi", "bdo", "big", "cite", "code", "data", "del", "dfn", "em", "font", "i",
                    "ins", "kbd", "mark", "q", "s", "samp", "small", "span", "strike", "strong", "sub", "sup", "time",
                    "tt", "u", "var", "wbr", "nobr", "label"});
}
bool is_void(std::string_view n) {
  return one_of(n, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "keygen", "link",
                    "meta", "param", "source", "track", "wbr"});
}
// Elements whose content is never shown as text: skipped to their closing tag.
bool is_raw(std::string_view n) {
  return one_of(n, {"script", "style", "title", "textarea", "template", "noscript", "xmp", "iframe", "noembed",
                    "noframes", "object"});
}
// Elements that a new one of the same name closes.
bool closes_itself(std::string_view n) { return one_of(n, {"p", "li", "td", "th", "tr", "dt", "dd", "option"}); }

// True when `prop` (such as "height:") is set to a zero length in the
// style `s` (lower case, without white space). The property must start the
// declaration, so "line-height:" is not "height:".
bool zero_value(std::string_view s, std::string_view prop) {
  for (std::size_t at = s.find(prop); at != std::string_view::npos; at = s.find(prop, at + 1)) {
    if (at > 0 && s[at - 1] != ';' && s[at - 1] != '{' && s[at - 1] != '"' && s[at - 1] != '\'') continue;
    std::size_t i = at + prop.size();
    bool digit = false, nonzero = false;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
      if (s[i] >= '1' && s[i] <= '9') nonzero = true;
      if (s[i] != '.') digit = true;
      ++i;
    }
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || s[i] == '%')) ++i;
    if (digit && !nonzero && (i == s.size() || s[i] == ';' || s[i] == '!')) return true;
  }
  return false;
}

bool style_hides(std::string_view style) {
  std::string s;
  s.reserve(style.size());
  for (char c : style)
    if (!is_space_ascii(c)) s += lower_ascii(c);
  if (s.find("display:none") != std::string::npos || s.find("visibility:hidden") != std::string::npos) return true;
  if (zero_value(s, "opacity:") || zero_value(s, "font-size:")) return true;
  const bool clipped = s.find("overflow:hidden") != std::string::npos;
  return clipped && (zero_value(s, "height:") || zero_value(s, "max-height:") || zero_value(s, "width:") ||
                     zero_value(s, "max-width:"));
}

// ---- hiding rules of the style sheets ----

// Bounds of the style sheets' reading: the text of the <style> elements read
// (the rest counts as absent), the rules kept, and the classes of an
// element compared.
constexpr std::size_t kMaxStyleText = 256 * 1024;
constexpr std::size_t kMaxHidingRules = 512;
constexpr std::size_t kMaxClassesCompared = 32;

// A selector the reading understands: an optional element name, classes
// and an optional id, all of one element (".preheader", "div.a.b",
// "#promo", "span"), names lower-cased (mail is mostly read in quirks
// mode, where class names are compared without case).
struct SimpleSelector {
  std::string tag;
  std::vector<std::string> classes;
  std::string id;
  bool operator==(const SimpleSelector&) const = default;
};

// The selectors whose last top-level rule hides their elements.
struct HidingRules {
  std::vector<SimpleSelector> hiding;
  bool empty() const { return hiding.empty(); }
};

bool is_css_name_char(char c) {
  return is_name_char(c) || static_cast<unsigned char>(c) >= 0x80;
}

// The selector `text` (one of a comma-separated list) when it is a simple
// selector; nullopt for combinators, pseudo-classes, attributes and the
// universal selector, which the reading leaves alone.
std::optional<SimpleSelector> simple_selector(std::string_view text) {
  while (!text.empty() && is_space_ascii(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space_ascii(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  SimpleSelector sel;
  std::size_t i = 0;
  auto name_at = [&](std::size_t from) {
    std::string n;
    while (i < text.size() && is_css_name_char(text[i])) n += lower_ascii(text[i++]);
    return i > from ? std::optional<std::string>(std::move(n)) : std::nullopt;
  };
  if (is_name_start(text[0]))
    if (auto tag = name_at(0)) sel.tag = std::move(*tag);
  while (i < text.size()) {
    const char k = text[i++];
    if (k != '.' && k != '#') return std::nullopt;
    auto n = name_at(i);
    if (!n) return std::nullopt;
    if (k == '.') sel.classes.push_back(std::move(*n));
    else if (sel.id.empty()) sel.id = std::move(*n);
    else return std::nullopt;
  }
  return sel;
}

// What a block of declarations says of showing: true when it hides, false
// when it sets display or visibility to a showing value, nullopt when it
// says neither.
std::optional<bool> declarations_hide(std::string_view block) {
  if (style_hides(block)) return true;
  std::string s;
  for (char c : block)
    if (!is_space_ascii(c)) s += lower_ascii(c);
  for (std::string_view prop : {"display:", "visibility:"}) {
    for (std::size_t at = s.find(prop); at != std::string::npos; at = s.find(prop, at + 1))
      if (at == 0 || s[at - 1] == ';') return false;
  }
  return std::nullopt;
}

// Reads the rules of one style sheet into `rules`. Rules inside at-rules (@media, @supports, ...) are
// left out: they hold for some screens only, and the text they hide counts
// as shown. A later rule for the same selector replaces an earlier one.
void read_style_sheet(std::string_view css, std::vector<std::pair<SimpleSelector, bool>>& rules) {
  // Comments out.
  std::string text;
  text.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    if (css.substr(i, 2) == "/*") {
      const std::size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
      text += ' ';
    } else {
      text += css[i++];
    }
  }
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find_first_of("{;", i);
    if (open == std::string::npos) return;
    const std::string_view prelude = std::string_view(text).substr(i, open - i);
    const bool at_rule = prelude.find('@') != std::string_view::npos;
    if (text[open] == ';') {  // @import, @charset, or stray text
      i = open + 1;
      continue;
    }
    // The block's end, nested blocks included.
    std::size_t depth = 1, k = open + 1;
    for (; k < text.size() && depth > 0; ++k) {
      if (text[k] == '{') ++depth;
      else if (text[k] == '}') --depth;
    }
    const std::string_view block = std::string_view(text).substr(open + 1, k - open - 1 - (depth == 0 ? 1 : 0));
    i = k;
    if (at_rule) continue;
    const auto says = declarations_hide(block);
    if (!says) continue;
    for (std::size_t from = 0; from <= prelude.size();) {
      const std::size_t comma = std::min(prelude.find(',', from), prelude.size());
      if (auto sel = simple_selector(prelude.substr(from, comma - from))) {
        auto same = std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r.first == *sel; });
        if (same != rules.end()) same->second = *says;
        else if (rules.size() < kMaxHidingRules) rules.emplace_back(std::move(*sel), *says);
      }
      from = comma + 1;
    }
  }
}

// The hiding rules of every <style> element of the document, wherever it
// stands (a style sheet holds for the whole document).
HidingRules hiding_rules(std::string_view s) {
  std::vector<std::pair<SimpleSelector, bool>> rules;
  std::size_t budget = kMaxStyleText;
  for (std::size_t at = find_ci(s, "<style", 0); at != std::string_view::npos && budget > 0;
       at = find_ci(s, "<style", at + 6)) {
    const std::size_t gt = s.find('>', at);
    if (gt == std::string_view::npos) break;
    const std::size_t close = find_ci(s, "</style", gt + 1);
    const std::size_t end = close == std::string_view::npos ? s.size() : close;
    const std::size_t n = std::min(end - gt - 1, budget);
    budget -= n;
    read_style_sheet(s.substr(gt + 1, n), rules);
    if (close == std::string_view::npos) break;
    at = close;
  }
  HidingRules out;
  for (auto& [sel, hides] : rules)
    if (hides) out.hiding.push_back(std::move(sel));
  return out;
}

// The words of a class attribute, lower-cased, at most kMaxClassesCompared.
std::vector<std::string> class_names(std::string_view value) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < value.size() && out.size() < kMaxClassesCompared;) {
    while (i < value.size() && is_space_ascii(value[i])) ++i;
    std::string n;
    while (i < value.size() && !is_space_ascii(value[i])) n += lower_ascii(value[i++]);
    if (!n.empty()) out.push_back(std::move(n));
  }
  return out;
}

bool rules_hide(const HidingRules& rules, std::string_view tag, const std::vector<std::string>& classes,
                std::string_view id) {
  for (const auto& r : rules.hiding) {
    if (!r.tag.empty() && r.tag != tag) continue;
    if (!r.id.empty() && r.id != id) continue;
    const bool all = std::all_of(r.classes.begin(), r.classes.end(), [&](const std::string& c) {
      return std::find(classes.begin(), classes.end(), c) != classes.end();
    });
    if (all) return true;
  }
  return false;
}

struct OpenTag {
  std::string name;
  bool self_closed = false;
  bool hidden = false;
  std::size_t end = 0;  // just past the '>'
};

// Reads the start tag at s[lt] == '<' (a letter follows); nullopt when it
// never ends. An element is hidden by its hidden attribute, its own style,
// or a hiding rule of the style sheets that its own style does not
// overrule by showing it (a display or visibility of its own).
std::optional<OpenTag> read_start_tag(std::string_view s, std::size_t lt, const HidingRules& rules) {
  OpenTag t;
  std::vector<std::string> classes;
  std::string id;
  bool own_shows = false;
  std::size_t i = lt + 1;
  while (i < s.size() && is_name_char(s[i])) t.name += lower_ascii(s[i++]);
  while (i < s.size()) {
    while (i < s.size() && (is_space_ascii(s[i]) || s[i] == '/')) {
      t.self_closed = s[i] == '/';
      ++i;
    }
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '>') {
      t.end = i + 1;
      if (!t.hidden && !own_shows && !rules.empty()) t.hidden = rules_hide(rules, t.name, classes, id);
      return t;
    }
    t.self_closed = false;
    std::string attr;
    while (i < s.size() && !is_space_ascii(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
      attr += lower_ascii(s[i++]);
    while (i < s.size() && is_space_ascii(s[i])) ++i;
    std::string_view value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && is_space_ascii(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const std::size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        value = s.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t start = i;
        while (i < s.size() && !is_space_ascii(s[i]) && s[i] != '>') ++i;
        value = s.substr(start, i - start);
      }
    }
    if (attr == "hidden") {
      t.hidden = true;
    } else if (attr == "style") {
      const auto says = declarations_hide(value);
      if (says && *says) t.hidden = true;
      own_shows = own_shows || (says && !*says);
    } else if (attr == "class" && !rules.empty()) {
      classes = class_names(value);
    } else if (attr == "id" && !rules.empty()) {
      for (char c : value) id += lower_ascii(c);
    }
  }
  return std::nullopt;
}

// Elements that start a new line of the text form.
bool breaks_line(std::string_view n) {
  return one_of(n, {"br", "p", "div", "tr", "li", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "table", "ul",
                    "ol", "dl", "dt", "dd", "pre", "hr", "section", "article", "header", "footer", "center",
                    "address", "figure", "main", "nav", "aside", "form", "fieldset", "caption"});
}

// The shown text of the markup: tags, comments, raw-text elements and
// hidden elements removed; references are left for decode_references.
// Tags other than inline ones separate words with a space, or with `lines`
// the tags of breaks_line with a line break (the markup's own line breaks
// and tabs then count as spaces, as a browser lays them out).
std::string visible_markup_text(std::string_view s, bool lines) {
  const HidingRules rules = hiding_rules(s);
  std::string out;
  out.reserve(s.size() / 2);
  std::vector<std::pair<std::string, bool>> open;  // name, hidden
  std::size_t hidden = 0;
  auto pop_to = [&](std::size_t keep) {
    while (open.size() > keep) {
      if (open.back().second) --hidden;
      open.pop_back();
    }
  };
  auto find_open = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t k = open.size(); k-- > 0;)
      if (open[k].first == name) return k;
    return std::nullopt;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    const std::size_t text_end = lt == std::string_view::npos ? s.size() : lt;
    if (hidden == 0) {
      if (!lines) {
        out.append(s.substr(i, text_end - i));
      } else {
        for (const char c : s.substr(i, text_end - i))
          if (c != '\r') out += (c == '\n' || c == '\t') ? ' ' : c;
      }
    }
    if (lt == std::string_view::npos) break;
    const char next = lt + 1 < s.size() ? s[lt + 1] : '\0';
    if (s.substr(lt, 4) == "<!--") {
      const std::size_t close = s.find("-->", lt + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
    } else if (next == '!' || next == '?') {
      const std::size_t gt = s.find('>', lt);
      if (gt == std::string_view::npos) break;
      i = gt + 1;
    } else if (next == '/' && lt + 2 < s.size() && is_name_start(s[lt + 2])) {
      std::string name;
      std::size_t k = lt + 2;
      while (k < s.size() && is_name_char(s[k])) name += lower_ascii(s[k++]);
      const std::size_t gt = s.find('>', k);
      if (gt == std::string_view::npos) break;
      if (auto at = find_open(name)) pop_to(*at);
      if (!is_inline(name)) out += lines && breaks_line(name) ? '\n' : ' ';
      i = gt + 1;
    } else if (is_name_start(next)) {
      auto tag = read_start_tag(s, lt, rules);
      if (!tag) break;
      i = tag->end;
      if (!is_inline(tag->name)) out += lines && breaks_line(tag->name) ? '\n' : ' ';
      if (is_raw(tag->name) && !tag->self_closed) {
        const std::string closing = "</" + tag->name;
        const std::size_t close = find_ci(s, closing, i);
        if (close == std::string_view::npos) break;
        const std::size_t gt = s.find('>', close + closing.size());
        if (gt == std::string_view::npos) break;
        i = gt + 1;
        continue;
      }
      if (tag->name == "body") {
        if (auto at = find_open("head")) pop_to(*at);
        continue;
      }
      if (is_void(tag->name) || tag->self_closed) continue;
      if (closes_itself(tag->name) && !open.empty() && open.back().first == tag->name) pop_to(open.size() - 1);
      if (open.size() >= kMaxOpenElements) continue;
      const bool hides = tag->hidden || tag->name == "head";
      open.emplace_back(std::move(tag->name), hides);
      if (hides) ++hidden;
    } else {
      if (hidden == 0) out += '<';
      i = lt + 1;
    }
  }
  return out;
}

}  // namespace

std::string html_to_index_text(std::string_view html) {
  return codes_and_space(currency_signs(decode_references(drop_tags(drop_scripts(html)))));
}

namespace {

// The text without its soft hyphens (U+00AD), which a page shows only where
// a line breaks inside the word: the word is read whole.
std::string without_soft_hyphens(std::string text) {
  for (std::size_t at = text.find("\xC2\xAD"); at != std::string::npos; at = text.find("\xC2\xAD", at))
    text.erase(at, 2);
  return text;
}

}  // namespace

std::string html_visible_text(std::string_view html) {
  return codes_and_space(currency_signs(without_soft_hyphens(decode_references(visible_markup_text(html, false)))));
}

std::string html_visible_lines(std::string_view html) {
  const std::string text = decode_references(visible_markup_text(html, true));
  // Runs of spaces as one, none at the ends of a line, no empty line.
  std::string out;
  out.reserve(text.size());
  bool space = false, line = false;
  for (const char c : text) {
    if (c == ' ') {
      space = true;
    } else if (c == '\n') {
      line = true;
      space = false;
    } else {
      if (!out.empty()) {
        if (line) out += '\n';
        else if (space) out += ' ';
      }
      space = line = false;
      out += c;
    }
  }
  return out;
}

std::string fold_accents(std::string_view text) {
  return replace_code_points(text, [](char32_t c) {
    char r = 0;
    switch (c) {
      case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'æ': r = 'a'; break;
      case U'ç': r = 'c'; break;
      case U'è': case U'é': case U'ê': case U'ë': r = 'e'; break;
      case U'ì': case U'í': case U'î': case U'ï': r = 'i'; break;
      case U'ñ': r = 'n'; break;
      case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'œ': r = 'o'; break;
      case U'ù': case U'ú': case U'û': case U'ü': r = 'u'; break;
      case U'ý': case U'ÿ': r = 'y'; break;
      default: break;
    }
    return r;
  });
}

std::optional<char32_t> numeric_reference_value(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  std::string_view digits = name.substr(1);
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace kelv::base::text
