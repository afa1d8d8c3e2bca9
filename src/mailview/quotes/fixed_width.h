// Whether a plain-text body was written for a fixed-width font: a patch
// (unified diff hunks, "diff --git" headers, a diffstat), a table of columns
// aligned with runs of spaces, or drawings of boxes and lines. Such text is
// shown in a monospace font so that its columns stay where the sender put
// them; any other text (format=flowed paragraphs included) keeps the
// proportional font.
#pragma once

#include <string_view>

namespace kelv::mailview::quotes {

bool wants_fixed_width(std::string_view text);

}  // namespace kelv::mailview::quotes
