// The page the reader paints for an HTML body, as the reader prepares it
// (active content removed, remote content blocked, the policy element in
// front): the HTML on standard input, the page on standard output. The
// end-to-end run gives the same page to a browser, to compare the two
// drawings.
#include <iostream>
#include <iterator>
#include <string>

#include "mailview/page/sanitize.h"

int main() {
  std::ios::sync_with_stdio(false);
  const std::string html{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::cout << kelv::mailview::page::prepare_html(html, {}).html;
  return std::cout ? 0 : 1;
}
