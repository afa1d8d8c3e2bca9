// Hostile pages made from a seed: a shape (many elements, deep nesting, a
// wide table, long selectors, a long word, many lines, links, images,
// attributes or spans) and a count drawn from 10 to 1,000,000 on a log
// scale, so that every order of magnitude is tried as often as any other.
// The same seed always makes the same page: a failing seed is replayed by
// itself, then kept as a fixed case.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

namespace kelv::test {

// Pages stop growing here: a larger message is refused before the reader.
inline constexpr std::size_t kShapeBytes = 12u << 20;

struct PageShape {
  std::string what;  // the shape and its count, for the failure's message
  std::string html;
};

namespace shape_detail {

inline void add(std::string& out, std::string_view piece, std::size_t times) {
  times = std::min(times, (kShapeBytes - std::min(out.size(), kShapeBytes)) / std::max<std::size_t>(piece.size(), 1));
  out.reserve(out.size() + piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
}

inline const char* pick(std::mt19937_64& r, std::initializer_list<const char*> from) {
  return *(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(r));
}

}  // namespace shape_detail

inline PageShape page_shape(std::uint64_t seed) {
  using namespace shape_detail;
  std::mt19937_64 r(seed);
  const double exponent = std::uniform_real_distribution<double>(1.0, 6.0)(r);
  const auto n = static_cast<std::size_t>(std::pow(10.0, exponent));
  const int kind = std::uniform_int_distribution<int>(0, 9)(r);
  std::string html = "<html><body>";
  std::string what;
  switch (kind) {
    case 0:
      what = "elements";
      add(html, pick(r, {"<p>mot</p>", "<span>mot</span> ", "<div></div>", "<b>g</b><i>i</i>"}), n);
      break;
    case 1: {
      const std::string tag = pick(r, {"div", "span", "table", "blockquote", "ul", "font"});
      what = "nested " + tag;
      const std::string open = tag == "table" ? "<table><tr><td>" : tag == "ul" ? "<ul><li>" : "<" + tag + ">";
      add(html, open, n);
      html += "fond";
      break;
    }
    case 2: {
      what = "table cells";
      const auto columns = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n))));
      html += "<table>";
      std::string row = "<tr>";
      for (std::size_t c = 0; c < columns; ++c) row += "<td>c</td>";
      add(html, row + "</tr>", n / columns);
      html += "</table>";
      break;
    }
    case 3: {
      what = "selectors";
      const int parts = std::uniform_int_distribution<int>(1, 12)(r);
      std::string selector;
      for (int p = 0; p < parts; ++p) selector += std::string(pick(r, {"div", ".a", "p", "*", "td", "div >"})) + " ";
      html += "<style>";
      add(html, selector + "p{color:red}\n", n);
      html += "</style>";
      const int depth = std::uniform_int_distribution<int>(1, 60)(r);
      for (int d = 0; d < depth; ++d) html += "<div class=a>";
      for (int p = 0; p < 200; ++p) html += "<p>t</p>";
      break;
    }
    case 4:
      what = "one word of bytes";
      add(html, pick(r, {"x", "é", "\xe2\x80\x8b"}), n);
      break;
    case 5:
      what = "lines";
      html += "<p>";
      add(html, pick(r, {"<br>", "ligne<br>", "\n"}), n);
      break;
    case 6:
      what = "links";
      add(html, "<a href='https://example.org/a'>lien</a> ", n);
      break;
    case 7:
      what = "images";
      add(html, pick(r, {"<img src='cid:x'>", "<img width=2000 height=2000>", "<img src='data:image/png;base64,AAAA'>"}),
          n);
      break;
    case 8: {
      what = "attributes of one element";
      html += "<p";
      for (std::size_t i = 0; i < n && html.size() < kShapeBytes; ++i) html += " a" + std::to_string(i) + "=v";
      html += ">x</p>";
      break;
    }
    default:
      what = "spanned cells";
      html += "<table>";
      add(html, std::string("<tr><td colspan=") + pick(r, {"2", "1000", "65534"}) + " rowspan=" +
                    pick(r, {"1", "3", "65534"}) + ">s</td></tr>",
          n);
      html += "</table>";
      break;
  }
  return {what + " \u00d7 " + std::to_string(n) + " (seed " + std::to_string(seed) + ")", std::move(html)};
}

}  // namespace kelv::test
