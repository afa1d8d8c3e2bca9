// The page's elements as the layout engine builds them, with three changes:
// an element remembers the values of inherited properties it was asked for,
// answers a property from an index of its own declarations, and takes the
// declarations of a style text read once for the page.
//
// The engine answers an inherited property by looking it up in the
// element's own style map and then in every ancestor's until one sets it;
// it asks for some twenty of them per element and for several per word, so
// a page of nested tables spends much of its build on the same walks. Each
// element here keeps what the walk found (or that it found nothing) and its
// children ask it, so a walk stops at the parent.
//
// The engine finds an element's own declaration by a map search on a copy
// of the name, some sixty times an element; the index numbers the names
// the engine asks for and lists the element's declarations by number.
//
// The engine reads a style rule's text again for every element the rule
// selects, and an element's style attribute when it styles the element; a
// newsletter repeats the same few texts over thousands of elements. The
// container keeps each text's declarations as the engine reads them, and an
// element adds those, in the engine's order of precedence (a later
// declaration replaces an earlier one unless only the earlier is
// important), which is what reading the text again would give. A text that
// refers to custom properties is read for each element, as the engine does.
//
// What is remembered is dropped whenever the styles can change: the engine
// restyles an element (a pointer entering a link, a change of media) through
// `refresh_styles`, which moves the page's generation on. Nothing is kept
// before the engine styles the page's root, while the style maps are still
// being filled.
#pragma once
#include <litehtml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace kelv::mailview::render {

class PropertyNames;  // the numbers of property names (engine_elements.cpp)
class ParsedStyles;   // the style texts read for a thread's pages (engine_elements.cpp)

// Shared by the elements of the pages one container hosts.
struct StyleMemo {
  std::uint64_t generation = 1;
  bool active = false;
  // Off: the engine makes every element itself (to compare the two).
  bool enabled = true;
  // Off: the elements lay out and draw as the engine's own do, what a
  // browser adds (browser_layout.h) left out (to compare their styles).
  bool browser_layout = true;
  // The page is laid out as a browser lays out a page without a doctype
  // or with an old one (quirks and limited-quirks modes: the heights of
  // lines, browser_layout.h). Set before the page is built.
  bool quirks = false;
  // Taken with the first element (both are the thread's), kept by the
  // pages' elements.
  std::shared_ptr<PropertyNames> names;
  std::shared_ptr<ParsedStyles> styles;
  // Which blocks (div elements), by their attributes as parsed, leave their
  // content unstyled while the page is built (content shown by nothing, a
  // folded quote): the engine neither styles nor prepares it until the
  // block is restyled (restyle_element). None: all content is styled with
  // the page.
  std::function<bool(std::string_view tag, const litehtml::string_map& attributes)> defer_content;
  // Called as each element is styled, by the host to stop a page past its
  // budget: the engine's styling of a page calls nothing else of the host.
  std::function<void()> check_budget;
  // A gap between blocks of `exact` pixels (0.83 em of a 20-pixel
  // heading: 16.6) as the whole pixels the engine takes: rounded with what
  // the gaps before lacked carried over.
  int round_margin(double exact) {
    const int m = static_cast<int>(std::floor(exact + margin_carry + 0.5));
    margin_carry = std::clamp(margin_carry + exact - m, -0.5, 0.5);
    return m;
  }
  double margin_carry = 0;
  // A new page is being built: nothing is remembered until its root is styled.
  void begin_page() {
    active = false;
    ++generation;
    margin_carry = 0;
  }
};

// The element the engine would make for `tag` (its own class for the tags
// it treats apart), remembering inherited properties; or none for the tags
// whose classes are not plain styled elements, which the engine then makes.
std::shared_ptr<litehtml::element> create_memo_element(const char* tag, const litehtml::string_map& attributes,
                                                       const std::shared_ptr<litehtml::document>& doc,
                                                       const std::shared_ptr<StyleMemo>& memo);

// The engine's class an element made above extends (for the check that it
// matches the class the engine makes for the same tag), or null for an
// element made by the engine.
const std::type_info* engine_class_of(const litehtml::element& el);

// Styles an element of a built page again after its style attribute
// changed, as the engine restyles the page when the media change, without
// reading the rules of the page anew: the element's own declarations are
// those of the rules selecting it now (among the rules that selected it when
// the page was styled) and of its style attribute; its descendants keep
// theirs and take again what they inherit. What the rules give its
// generated content stays there. Content left unstyled at the build is
// styled and prepared now as the engine does at a build (its tables
// completed, their grids of cells made). False, and nothing done, for an
// element the engine made itself.
bool restyle_element(litehtml::element& el);

}  // namespace kelv::mailview::render
