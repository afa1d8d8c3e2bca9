// The text of an HTML body as a reply quotes it or a forward copies it:
// paragraphs and headings followed by one blank line, block elements on
// lines of their own, the content of head, style and script left out, the
// common character references decoded, white space collapsed, at most one
// blank line in a row. A "<" opens a tag only where an HTML tokeniser would
// open one (a letter, "/", "!" or "?" after it); anywhere else it is text.
// Control characters, raw or referenced, are dropped.
#pragma once

#include <string>
#include <string_view>

namespace kelv::app::composer {

std::string html_quote_text(std::string_view html);

}  // namespace kelv::app::composer
