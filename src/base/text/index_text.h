// Plain words for the full-text index from an HTML body: scripts, styles
// and tags dropped, character references decoded, currency signs
// and codes written as words, white space folded. Also the accent folding
// of search texts. Linear, no length limit, never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::base::text {

std::string html_to_index_text(std::string_view html);

// The words a reader of the HTML body sees, in the same form as
// html_to_index_text: besides scripts and styles, the content of <head>,
// <title>, <template>, <noscript> and <textarea> is dropped, and so is every
// element hidden by its own markup (the hidden attribute; an inline style
// with display:none, visibility:hidden, opacity:0, font-size:0, or a zero
// height or width with overflow:hidden). Text inside inline elements (<b>,
// <span>, <a>, ...) keeps its words whole; any other tag separates words.
// The <style> elements' top-level rules hide too, when their selector names
// one element by its name, classes or id (".preheader", "div.promo",
// "#bait") and the element's own style does not set its display or
// visibility; rules under an at-rule (@media, ...) and selectors with
// combinators or pseudo-classes are left out. Linear in the input, with the
// style sheets read to 256 KiB and 512 rules; nesting is followed to 256
// levels, deeper elements count as shown unless an outer one is hidden.
// Every character reference is decoded: the named ones of HTML (with their
// semicolon, or the legacy ones without it) and numeric ones; soft hyphens
// are dropped, so that a word a page may hyphenate is one word.
std::string html_visible_text(std::string_view html);
// The same visible text as lines, for showing an HTML body as plain text:
// the block elements (<p>, <div>, <br>, <li>, <tr>, headings, ...) start a
// line, runs of white space are one space, no line is empty and none
// starts or ends with a space; currency signs stay as written. The reader's
// text form of an HTML body and the index both read the body through this
// one extraction.
std::string html_visible_lines(std::string_view html);
std::string fold_accents(std::string_view text);

// The character of a numeric reference name without its "&" and ";"
// ("#65", "#x41", "#+65"): none when it is not one or not a Unicode
// scalar value.
std::optional<char32_t> numeric_reference_value(std::string_view name);

}  // namespace kelv::base::text
