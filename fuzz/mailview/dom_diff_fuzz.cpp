// The fast parse of common mail markup against the full HTML parser library
// on mutated input: wherever the fast parse answers, both trees must be the
// same, or the run stops with the input and both trees. The page prepared in
// one walk must also be the page of the strip and block passes in turn.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dom_tree.h"
#include "mailview/dom/document.h"
#include "mailview/page/sanitize.h"
#include "support/mutation_driver.h"

using namespace kelv::mailview;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "<table>", "<tr>", "<td>", "</td>", "</tr>", "</table>", "<tbody>", "</tbody>", "<th>", "<thead>",
      "<font color=red>", "</font>", "<b>", "</b>", "<i>", "</i>", "<a href=x>", "</a>", "<nobr>", "<p>", "</p>",
      "<li>", "<ul>", "</ul>", "<dd>", "<dt>", "<h1>", "</h2>", "<div>", "</div>", "<center>", "<span>", "</span>",
      "<blockquote>", "</blockquote>", "<o:p>", "</o:p>", "<x-y>", "</x-y>", "<br>", "</br>", "<hr/>", "<img src=a>",
      "<pre>\n", "</pre>", "<style>", "</style>", "<title>", "</title>", "<head>", "</head>", "<body>", "</body>",
      "</html>", "<html>", "<meta charset=utf-8>", "<!--", "-->", "<!DOCTYPE html>", "&amp;", "&amp", "&copy",
      "&copy;", "&#233;", "&#x263a;", "&nbsp;", "&eacute", "&notin;", "&x=", "\r\n", "\r", "\n", " ", "'", "\"",
      "=", "/>", "<", ">", "&", "\xc3\xa9", "\xe2\x80\x94",
      // Removed around remote content, and the other start tags after which a line feed is dropped.
      "<script>", "</script>", "<object>", "</object>", "<img src=https://t.example/p.gif>", "<listing>\n",
      "</listing>", "<textarea>\n", "</textarea>", "<wbr>"};
  return t;
}

namespace {

void same_page_in_one_walk(std::string_view html) {
  dom::Document doc = dom::Document::parse(html);
  page::strip_active_content(doc);
  const bool blocked = page::block_remote_resources(doc);
  const std::string two = std::string(page::kContentSecurityPolicy) + doc.serialize();
  const page::PreparedPage one = page::prepare_html(html, {});
  if (one.html != two || one.blocked != blocked) {
    std::fprintf(stderr, "the one-walk page differs on:\n%.*s\n--- one walk:\n%s\n--- two passes:\n%s\n",
                 static_cast<int>(html.size()), html.data(), one.html.c_str(), two.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  same_page_in_one_walk(html);
  const dom::ParseLimits limits{.max_depth = 64, .max_nodes = 20000};
  auto common = dom::Document::parse_common_markup(html, limits);
  if (!common) return 0;
  const std::string ours = dom::tree_dump(*common);
  const std::string library = dom::tree_dump(dom::Document::parse_with_library(html, limits));
  if (ours != library) {
    std::fprintf(stderr, "the two parses differ on:\n%.*s\n--- fast parse:\n%s--- library:\n%s",
                 static_cast<int>(size), html.data(), ours.c_str(), library.c_str());
    std::abort();
  }
  return 0;
}
