// The return date an automatic reply announces ("absent jusqu'au 12/03",
// "away until Monday 5.6.2025", "bis zum 3.4."), as the sender wrote it,
// for the one-line summary the reader shows in place of the reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::app::reader {

// The first plausible day and month after an "until" word, with trailing
// ".", "/" and "-" removed; none when the text names no such date.
std::optional<std::string> find_absence_date(std::optional<std::string_view> text);

}  // namespace kelv::app::reader
