// What a browser's layout does that the engine's leaves out, done on the
// boxes the engine made, from the engine's elements (engine_elements.h):
//   - a table tells the table around it the width it takes, not the width
//     its content would take unbroken, so that a 600-pixel table in a cell
//     keeps its 600 pixels, and a 100 % table inside it takes its share of
//     them; its max-width and min-width bound its width;
//   - each line of a block is placed as the block's text-align and
//     direction say (start and end, justify, right-to-left), its words in
//     the order of the Unicode bidirectional algorithm;
//   - a right-to-left table sets its first column at the right;
//   - a block's top margin collapses with its first child's before the
//     block is placed below its sibling;
//   - a cell's height is its least height;
//   - a line breaks where the exact widths of its words pass its room.
// The words of a line are drawn with the direction of their block, so that
// a full stop after a right-to-left word stands at its left.
#pragma once
#include <litehtml.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::mailview::render {

// The engine's render of `el` (as `base`), then what a browser does beside
// it. The width returned is what the element takes in its container.
int render_as_browser(litehtml::html_tag& el, int x, int y, int max_width, bool second_pass,
                      const std::function<int(int x, int y, int max_width, bool second_pass)>& base);

// The engine's placing of `el` on `block`'s lines (as `base`), a text
// measured by its exact width: the engine adds up whole pixels, so that a
// line held a word more or less than a browser's, whose widths keep their
// fractions; the word is given the whole pixels its exact end takes the
// line to, and breaks the line where a browser's would. `room_lack` is how
// much the block's exact room is narrower than its whole pixels.
// In a page laid out in quirks mode (`quirks`), a line is as high as the
// block's line height only when text of the block itself or a break shows
// on it: a line of a smaller span's text (a reference under an item of a
// receipt), of images or of inline blocks is as high as they are.
int place_as_browser(litehtml::html_tag& block, const litehtml::element::ptr& el, int max_width, double room_lack,
                     bool quirks, const std::function<int(const litehtml::element::ptr&, int)>& base);

// A block's top margin and its first child's collapse into one (the engine
// collapses them only after it placed the block below its sibling above,
// which then stood as far below as both margins add up): called as the
// block's margins are read, before it is placed.
void collapse_first_child_margin(litehtml::html_tag& block, int parent_width);

// Whether the element's inherited direction is right to left.
bool right_to_left(const litehtml::element& el);

// The direction the words being drawn are set in, while an element draws
// its children (a guard per element, innermost wins).
class DrawDirection {
 public:
  explicit DrawDirection(bool rtl);
  ~DrawDirection();
  DrawDirection(const DrawDirection&) = delete;
  DrawDirection& operator=(const DrawDirection&) = delete;
  static bool current_right_to_left();

 private:
  bool before_;
};

// A font face that carries a letter spacing: the family list, a unit
// separator, the spacing as the page wrote it. Empty for a spacing of
// "normal", none or one that is not a length.
std::string spaced_font_face(std::string_view family, std::string_view spacing);
// A font face (spaced or not) that carries the size a browser gives the
// text with its fraction (18.72 pixels for 1.17 em), which the engine
// rounds to whole pixels: another separator, the size.
std::string sized_font_face(std::string_view face, double pixel_size);
struct SpacedFace {
  std::string family;
  double spacing_px = 0;
  double pixel_size = 0;  // the size with its fraction, 0 when the face has none
};
// The family, the spacing in pixels and the fractional size of a face made
// above, for a font of `pixel_size`; a plain face comes back as it is. A
// fractional size more than a pixel from `pixel_size` is not taken.
SpacedFace read_spaced_face(std::string_view face, int pixel_size);

}  // namespace kelv::mailview::render
