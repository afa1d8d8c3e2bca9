// Pages that cost the layout engine time exponential in their nesting.
#pragma once
#include <string>

namespace kelv::mailview::render::test {

inline std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// `depth` elements of `tag` inside each other, each laid out as a table cell
// by its style (`inline`) or by a class of the page's style sheet.
inline std::string css_table_bomb(std::string_view tag, int depth, bool by_class) {
  const std::string t(tag);
  const std::string open = by_class ? "<" + t + " class='Cell'>" : "<" + t + " style='display:table-cell;padding:1px'>";
  std::string head = by_class ? "<style>.cell{display:table-cell;padding:1px}</style>" : "";
  return "<html><head>" + head + "</head><body>" + repeated(open, depth) + "fond du puits" +
         repeated("</" + t + ">", depth) + "</body></html>";
}

// `depth` tables inside each other around `text_bytes` of text.
inline std::string nested_table_bomb(int depth, std::size_t text_bytes) {
  std::string text;
  while (text.size() < text_bytes) text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
  return "<html><body>" + repeated("<table><tr><td>", depth) + "<p>" + text + "</p>" +
         repeated("</td></tr></table>", depth) + "</body></html>";
}

}  // namespace kelv::mailview::render::test
