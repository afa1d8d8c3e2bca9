// A plain-text body split into its parts, written as the page the reader
// paints: own text in <div>, quotes in a gmail_quote blockquote, the
// signature in a gmail_signature div (the folds the page marks find them
// there). The text is not re-flowed: each line is a block of its own with
// its white space kept, an empty line keeps the height of a line, and text
// written for a fixed-width font is set in monospace.
#pragma once

#include <string>
#include <vector>

#include "mailview/quotes/quote_text.h"

namespace kelv::mailview::quotes {

std::string plain_text_page(const std::vector<QuotePart>& parts, bool fixed_width);

}  // namespace kelv::mailview::quotes
