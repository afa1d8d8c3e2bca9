// Adapting an HTML message to the dark theme. Only a message designed as
// dark text on a light or transparent page, with at most four text colours,
// is adapted: its text colours that lack contrast on the dark page are
// lightened and a style sheet paints the page, links, quotes, signatures and
// forwarded blocks with the dark palette. Anything else stays as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::reader {

struct Rgb {
  double r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

std::optional<Rgb> parse_color(std::string_view text);
// "#rrggbb", or nothing when the text is not a colour.
std::optional<std::string> normalize_color(std::string_view value);
// The colour to show on the dark page, or the input as written when it
// already reads well or is not a colour.
std::string adjust_text_color(std::string_view text);
bool is_light_background(std::string_view value);
// Raw values of a CSS property in style elements, then style attributes.
std::vector<std::string> css_property_values(std::string_view html, std::string_view property);
std::string recolor_css_text(std::string_view css);

struct DarkInputs {
  bool dark_theme = false;
  // The "darkMail" preference says "asis".
  bool keep_as_is = false;
  bool show_original = false;
};

struct DarkResult {
  bool adaptable = false;
  bool applied = false;
  std::string html;
};

// `html` is absent for a message without an HTML part or a failed load.
DarkResult dark_mail_css(const std::optional<std::string>& html, const DarkInputs& in);

}  // namespace kelv::app::reader
