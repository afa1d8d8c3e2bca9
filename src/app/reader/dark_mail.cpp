/*
 * Decides whether an HTML mail can be shown on a dark page and, where it can, rewrites its text
 * colours and adds a dark style sheet. dark_mail_css is the way in: it gates on the inputs, on
 * light backgrounds and on the number of text colours, then recolours style blocks, style
 * attributes, and font and body attributes in turn, and puts the sheet in last. Each colour goes
 * through parse_color and adjust_text_color, which measure it against the page colour. The state
 * shared between calls is the compiled patterns and the page luminance, both built once and
 * constant afterwards.
 */
#include "app/reader/dark_mail.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "mailview/page/regex_each.h"

namespace kelv::app::reader {

namespace {

using mailview::page::for_each_match;
using mailview::page::replace_each;
using mailview::page::sv;
namespace text = base::text;

constexpr std::string_view kBackground = "#131c2e";
constexpr std::string_view kText = "#f4f1ea";
constexpr std::string_view kMuted = "#b7becd";
constexpr std::string_view kLine = "#2d394f";
constexpr std::string_view kLink = "#6ea7ea";
// A ratio on the scale of contrast(), which runs from 1 for equal luminances to 21 for black on
// white.
constexpr double kWantedContrast = 4.5;
// The limit is inclusive: a mail with four distinct colours is still adapted, one with five is
// left as it is.
constexpr std::size_t kMostTextColours = 4;

// The patterns named rewrite also capture what precedes the value, so that a callback can write it
// back unchanged; their reading counterparts capture the value alone.
struct Patterns {
  RE2 style_block_pattern{R"re((?is)<style\b[^>]*>(.*?)</style>)re"};
  RE2 style_attribute_pattern{R"re((?is)\sstyle\s*=\s*(?:"([^"]*)"|'([^']*)'))re"};
  RE2 style_attribute_rewrite_pattern{R"re((?is)(\sstyle\s*=\s*)(?:"([^"]*)"|'([^']*)'))re"};
  // The first group keeps background-color from matching, since a hyphen is not among the
  // characters allowed before the name. The value stops at an exclamation mark, so !important
  // stays outside the match and survives a rewrite.
  RE2 color_declaration_pattern{R"re((?i)(^|[;{\s"'])color(\s*:\s*)([^;}"<>!]*))re"};
  RE2 bgcolor_attribute_pattern{R"re((?i)<(?:body|table|tr|td|th|div|center|p|span|v:\w+)\b[^>]*?\sbgcolor\s*=\s*["']?([^"'\s>]*))re"};
  RE2 background_attribute_pattern{R"re((?i)<(?:body|table|tr|td|th)\b[^>]*\sbackground\s*=\s*["']?[^"'\s>]+)re"};
  // Transparent only when an alpha value of 0 follows three channels: an
  // opaque rgb() whose blue happens to be 0 is a coloured page.
  RE2 light_background_pattern{
      R"re((?i)^(?:#fff(?:fff)?(?:ff)?|white|transparent|none|inherit|initial|unset|rgba?\(\s*255\s*[, ]\s*255\s*[, ]\s*255\s*(?:[,/]\s*(?:1|1\.0|100%)\s*)?\)|rgba?\(\s*[\d.%]+\s*,\s*[\d.%]+\s*,\s*[\d.%]+\s*[,/]\s*0(?:\.0+)?\s*\))$)re"};
  RE2 font_color_pattern{R"re((?i)<font\b[^>]*?\scolor\s*=\s*["']?([^"'\s>]+))re"};
  RE2 font_color_rewrite_pattern{R"re((?i)(<font\b[^>]*?\scolor\s*=\s*)(["']?)([^"'\s>]+))re"};
  RE2 body_color_rewrite_pattern{R"re((?i)(<body\b[^>]*?\s(?:text|link|vlink|alink)\s*=\s*)(["']?)([^"'\s>]+))re"};
  RE2 short_hex_pattern{R"re(^#([0-9a-f]{3})$)re"};
  // An alpha pair is accepted but not captured, so #11223380 reads as #112233.
  RE2 long_hex_pattern{R"re(^#([0-9a-f]{6})(?:[0-9a-f]{2})?$)re"};
  RE2 rgb_function_pattern{R"re(^rgba?\(\s*(\d{1,3})\s*[, ]\s*(\d{1,3})\s*[, ]\s*(\d{1,3})\s*(?:[,/]\s*[\d.%]+\s*)?\)$)re"};
  RE2 head_tag_pattern{R"re((?i)<head\b[^>]*>)re"};
  RE2 html_tag_pattern{R"re((?i)<html\b[^>]*>)re"};
  RE2 doctype_pattern{R"re((?i)^\s*<!doctype[^>]*>)re"};
};

// Built at the first call, which C++ makes safe across threads, and only read after that;
// compiling these for each mail would be costly.
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// Names are lower case because parse_color lowers its input before comparing. A name not listed
// here does not parse: its text keeps its colour and is not counted.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kNamed{{
    {"black", "#000000"},     {"white", "#ffffff"},     {"gray", "#808080"},     {"grey", "#808080"},
    {"silver", "#c0c0c0"},    {"red", "#ff0000"},       {"maroon", "#800000"},   {"orange", "#ffa500"},
    {"yellow", "#ffff00"},    {"olive", "#808000"},     {"lime", "#00ff00"},     {"green", "#008000"},
    {"aqua", "#00ffff"},      {"cyan", "#00ffff"},      {"teal", "#008080"},     {"blue", "#0000ff"},
    {"navy", "#000080"},      {"fuchsia", "#ff00ff"},   {"magenta", "#ff00ff"},  {"purple", "#800080"},
    {"darkblue", "#00008b"},  {"darkred", "#8b0000"},   {"darkgreen", "#006400"}, {"darkgray", "#a9a9a9"},
    {"darkgrey", "#a9a9a9"},  {"dimgray", "#696969"},   {"dimgrey", "#696969"},  {"brown", "#a52a2a"},
    {"crimson", "#dc143c"},   {"indigo", "#4b0082"},    {"royalblue", "#4169e1"}, {"midnightblue", "#191970"},
    {"steelblue", "#4682b4"},
}};

// Takes lower-case hex digits only; callers match a pattern on lowered text first.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The search resumes where the erased text began. The text to remove must not be empty, or the
// loop would never move on.
std::string remove_all(std::string s, std::string_view what) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
  return s;
}

// Rounding and clamping keep each channel to two digits, which is why eight bytes hold the hash
// sign, six digits and the terminator.
std::string hex_of(double r, double g, double b) {
  auto channel = [](double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0)); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(r), channel(g), channel(b));
  return buf;
}

// Undoes the sRGB curve: a channel from 0 to 255 becomes a light intensity from 0 to 1.
double linear(double c) {
  const double s = c / 255.0;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& c) {
  return 0.2126 * linear(std::round(c.r)) + 0.7152 * linear(std::round(c.g)) + 0.0722 * linear(std::round(c.b));
}

// The order of the arguments does not matter. The 0.05 also keeps a black operand from causing a
// division by zero.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

double page_luminance() {
  // The page's own colour always parses; black, the darkest page, stands in
  // should it not.
  static const double l = luminance(parse_color(kBackground).value_or(Rgb{}));
  return l;
}

std::string_view group(const std::vector<re2::StringPiece>& m, std::size_t i) {
  return i < m.size() ? sv(m[i]) : std::string_view{};
}

// The sheet lands ahead of the mail's own styles, so it needs !important to win over their plain
// rules. The font family goes without it, so a font the mail sets on its body still holds.
std::string insert_style(std::string html) {
  std::string sheet = "<style data-kelvaran-dark>";
  const std::pair<std::string_view, std::string_view> pieces[] = {
      {":root{color-scheme:dark}html,body{background:", kBackground},
      {"!important;color:", kText},
      {"!important}body{font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",sans-serif}a,a:link,"
       "a:visited{color:",
       kLink},
      {"!important}blockquote{border-left-color:", kLine},
      {"!important;color:", kMuted},
      {"!important}hr{border-color:", kLine},
      {"!important}.kv-quote>summary,.kv-quote>summary:hover{background:", kLine},
      {"!important;color:", kMuted},
      {"!important}.kv-sig,.kv-sigfold>summary,.kv-fwd-by{color:", kMuted},
      {"!important;border-color:", kLine},
      {"!important}.kv-sigfold>summary:hover{background:", kLine},
      {"!important}.kv-fwd{border-color:", kLine},
      {"!important}.kv-fwd-head{border-color:", kLine},
      {"!important;color:", kMuted},
      {"!important}.kv-fwd-from{color:", kText},
      {"!important}.kv-fwd-k{color:", kMuted},
      {"!important}", ""},
  };
  // A piece ends where its colour belongs and the next one opens with the !important that closes
  // that declaration, so pieces cannot be reordered or dropped singly.
  for (const auto& [piece, colour] : pieces) {
    sheet += piece;
    sheet += colour;
  }
  sheet += "</style>";
  const auto& p = patterns();
  // Tried from the best place to the worst. Going after the doctype matters because markup ahead
  // of it would put an HTML parser in quirks mode.
  for (const RE2* re : {&p.head_tag_pattern, &p.html_tag_pattern, &p.doctype_pattern}) {
    re2::StringPiece m;
    re2::StringPiece input(html.data(), html.size());
    if (re->Match(input, 0, html.size(), RE2::UNANCHORED, &m, 1)) {
      // The offset is worked out before the insertion, which may move the string's buffer and
      // leave the match dangling.
      const auto end = static_cast<std::size_t>(m.data() - html.data()) + m.size();
      html.insert(end, sheet);
      return html;
    }
  }
  return sheet + html;
}

// The pattern must capture the text up to the value, the opening quote (or nothing) and the value.
// The closing quote is outside the match and stays in place.
std::string recolor_attribute_colors(const RE2& re, std::string_view html) {
  return replace_each(re, html, [](const std::vector<re2::StringPiece>& m) {
    return std::string(group(m, 1)) + std::string(group(m, 2)) + adjust_text_color(group(m, 3));
  });
}

// One background that is not light, or one background attribute naming a picture, rules the mail
// out. A mail that sets no background counts as light.
bool backgrounds_are_light(std::string_view html) {
  const auto& p = patterns();
  bool light = true;
  for_each_match(p.bgcolor_attribute_pattern, html, [&](const std::vector<re2::StringPiece>& m) {
    if (!is_light_background(group(m, 1))) light = false;
  });
  if (!light) return false;
  if (RE2::PartialMatch(re2::StringPiece(html.data(), html.size()), p.background_attribute_pattern)) return false;
  for (std::string_view name : {"background", "background-color", "background-image"}) {
    for (const auto& v : css_property_values(html, name))
      if (!is_light_background(v)) return false;
  }
  return true;
}

// Counts colours by their normalized form, so red and #f00 are one. Values that do not parse, such
// as inherit, are not counted.
std::size_t text_colour_count(std::string_view html) {
  std::set<std::string> seen;
  for (const auto& v : css_property_values(html, "color"))
    if (auto c = normalize_color(v)) seen.insert(*c);
  for_each_match(patterns().font_color_pattern, html, [&](const std::vector<re2::StringPiece>& m) {
    if (auto c = normalize_color(group(m, 1))) seen.insert(*c);
  });
  return seen.size();
}

}  // namespace

// A known name is swapped for its hex form and then read by the same patterns. Anything else, such
// as hsl(), gives nullopt, which callers take as leave alone.
std::optional<Rgb> parse_color(std::string_view input) {
  std::string t = text::ascii_lower(text::trim_unicode_space(input));
  for (const auto& [name, hex] : kNamed) {
    if (t == name) {
      t = hex;
      break;
    }
  }
  const auto& p = patterns();
  std::string digits;
  if (RE2::FullMatch(t, p.short_hex_pattern, &digits)) {
    // Times 17 doubles the digit: a is 10 and gives 170, the same as aa.
    auto d = [&](int i) { return hex_value(digits[i]) * 17.0; };
    return Rgb{d(0), d(1), d(2)};
  }
  if (RE2::FullMatch(t, p.long_hex_pattern, &digits)) {
    auto d = [&](int i) { return hex_value(digits[i * 2]) * 16.0 + hex_value(digits[i * 2 + 1]); };
    return Rgb{d(0), d(1), d(2)};
  }
  int r = 0, g = 0, b = 0;
  // The pattern lets three digits through, up to 999, hence the cap.
  if (RE2::FullMatch(t, p.rgb_function_pattern, &r, &g, &b))
    return Rgb{double(std::min(r, 255)), double(std::min(g, 255)), double(std::min(b, 255))};
  return std::nullopt;
}

std::optional<std::string> normalize_color(std::string_view value) {
  // Values from css_property_values still carry !important, which no colour pattern accepts.
  auto v = remove_all(remove_all(std::string(value), "!important"), "!IMPORTANT");
  auto c = parse_color(v);
  if (!c) return std::nullopt;
  return hex_of(c->r, c->g, c->b);
}

// Returns the input unchanged when it does not parse or already contrasts enough; recolor_css_text
// relies on this to spot untouched values. Otherwise it keeps hue and saturation and raises the
// lightness.
std::string adjust_text_color(std::string_view input) {
  const auto c = parse_color(input);
  if (!c) return std::string(input);
  const double page = page_luminance();
  const double lum = luminance(*c);
  if (contrast(lum, page) >= kWantedContrast) return std::string(input);

  const double r = c->r / 255, g = c->g / 255, b = c->b / 255;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  double s = 0, h = 0;
  if (mx != mn) {
    const double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 keeps the hue from going negative when blue exceeds green, so the sector tests
    // below see 0 to 360.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
  }
  // Greys and near greys have no hue worth keeping. Black becomes kText, while #808080, with a
  // luminance near 0.22, just misses the wanted contrast and becomes kMuted, so secondary text
  // stays secondary.
  if (mx == mn || s < 0.2) return std::string(lum > 0.1 ? kMuted : kText);
  if (l > 0.97) return std::string(kText);
  // Takes the first lightness that contrasts enough, staying close to the mail's colour. For
  // #0000ff the lightness starts at 0.5; at 0.72 the contrast is about 4.4, and at 0.74 about 4.9,
  // so #7a7aff is returned.
  for (int k = 0;; ++k) {
    const double n = l + 0.02 * k;
    if (n > 0.97) break;
    const double chroma = (1 - std::abs(2 * n - 1)) * s;
    const double x = chroma * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
    // Added to all three channels, this centres them on the lightness n.
    const double m = n - chroma / 2;
    double rr = 0, gg = 0, bb = 0;
    if (h < 60) rr = chroma, gg = x;
    else if (h < 120) rr = x, gg = chroma;
    else if (h < 180) gg = chroma, bb = x;
    else if (h < 240) gg = x, bb = chroma;
    else if (h < 300) rr = x, bb = chroma;
    else rr = chroma, bb = x;
    const Rgb candidate{std::round((rr + m) * 255), std::round((gg + m) * 255), std::round((bb + m) * 255)};
    if (contrast(luminance(candidate), page) >= kWantedContrast)
      return hex_of(candidate.r, candidate.g, candidate.b);
  }
  return std::string(kText);
}

// Values may end in a stray quote, because the pattern of css_property_values does not stop at an
// apostrophe. An empty value counts as light.
bool is_light_background(std::string_view value) {
  auto v = remove_all(std::string(value), "!important");
  while (!v.empty() && (v.back() == '\'' || v.back() == '"')) v.pop_back();
  const auto trimmed = text::trim_unicode_space(v);
  const auto lower = text::ascii_lower(trimmed);
  // Must come before the word loop: in "#fff url(x.png)" the first word alone would pass, though
  // the picture may be dark.
  if (lower.find("url(") != std::string::npos || lower.find("gradient") != std::string::npos) return false;
  if (trimmed.empty()) return true;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t at = 0;
  while (at < trimmed.size()) {
    while (at < trimmed.size() && space(trimmed[at])) ++at;
    auto end = at;
    while (end < trimmed.size() && !space(trimmed[end])) ++end;
    // One light word is enough, so "#fff no-repeat" passes on its first.
    if (end > at && RE2::FullMatch(re2::StringPiece(trimmed.data() + at, end - at), patterns().light_background_pattern))
      return true;
    at = end;
  }
  return false;
}

// Lists the values from style blocks first, then those from style attributes. Duplicates are kept,
// as is any !important. The pattern is compiled on each call because it depends on the property.
std::vector<std::string> css_property_values(std::string_view html, std::string_view property) {
  const RE2 property_pattern("(?i)(?:^|[;{\\s\"'])" + RE2::QuoteMeta(re2::StringPiece(property.data(), property.size())) +
                        "\\s*:\\s*([^;}\"<>]*)");
  std::vector<std::string> out;
  auto collect = [&](std::string_view css) {
    for_each_match(property_pattern, css,
                   [&](const std::vector<re2::StringPiece>& m) { out.emplace_back(group(m, 1)); });
  };
  const auto& p = patterns();
  for_each_match(p.style_block_pattern, html, [&](const std::vector<re2::StringPiece>& m) { collect(group(m, 1)); });
  for_each_match(p.style_attribute_pattern, html, [&](const std::vector<re2::StringPiece>& m) {
    // A group that took no part in the match has null data, whereas an empty style="" has a
    // pointer and no length; testing for emptiness would confuse the two.
    collect(m[1].data() != nullptr ? group(m, 1) : group(m, 2));
  });
  return out;
}

std::string recolor_css_text(std::string_view css) {
  return replace_each(patterns().color_declaration_pattern, css, [](const std::vector<re2::StringPiece>& m) {
    const auto value = group(m, 3);
    auto adjusted = adjust_text_color(value);
    // Unchanged declarations go back byte for byte. A changed one keeps its separator and whatever
    // follows the value: color:#0000ff!important becomes color:#7a7aff!important.
    if (adjusted == value) return std::string(group(m, 0));
    return std::string(group(m, 1)) + "color" + std::string(group(m, 2)) + adjusted;
  });
}

// Each early return hands back the mail's own HTML. With show_original set, adaptable is true and
// applied false, so a caller can tell a mail shown as it is by choice from one that cannot be
// adapted.
DarkResult dark_mail_css(const std::optional<std::string>& html, const DarkInputs& in) {
  DarkResult out;
  out.html = html.value_or(std::string{});
  if (!html || text::trim_unicode_space(*html).empty() || !in.dark_theme || in.keep_as_is) return out;
  if (!backgrounds_are_light(*html) || text_colour_count(*html) > kMostTextColours) return out;
  out.adaptable = true;
  out.applied = !in.show_original;
  if (!out.applied) return out;

  const auto& p = patterns();
  auto doc = replace_each(p.style_block_pattern, *html, [](const std::vector<re2::StringPiece>& m) {
    const auto whole = group(m, 0);
    const auto inner = group(m, 1);
    // Both views point into the same buffer, so their distance is the length of the opening tag, 7
    // for a bare <style>. The tag and its attributes are copied untouched.
    const auto before = static_cast<std::size_t>(inner.data() - whole.data());
    return std::string(whole.substr(0, before)) + recolor_css_text(inner) +
           std::string(whole.substr(before + inner.size()));
  });
  doc = replace_each(p.style_attribute_rewrite_pattern, doc, [](const std::vector<re2::StringPiece>& m) {
    const bool double_quoted = m[2].data() != nullptr;
    // The quote found is put back. New colours are plain hex and hold no quote, so they cannot end
    // the attribute early.
    const std::string quote = double_quoted ? "\"" : "'";
    return std::string(group(m, 1)) + quote + recolor_css_text(group(m, double_quoted ? 2 : 3)) + quote;
  });
  doc = recolor_attribute_colors(p.font_color_rewrite_pattern, doc);
  doc = recolor_attribute_colors(p.body_color_rewrite_pattern, doc);
  // Goes last so that the passes above run over the mail's own styles and not over the sheet.
  out.html = insert_style(std::move(doc));
  return out;
}

}  // namespace kelv::app::reader
