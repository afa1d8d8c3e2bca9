// How many {} fields a text of a table takes, for the tests that check a
// table's three languages agree: a translation with a field too few or too
// many would throw or drop a value when the program fills it.
#pragma once

#include <string_view>

#include <fmt/args.h>
#include <fmt/format.h>

namespace kelv::test {

// The number of fields of `text` (the fewest values it formats with), or
// -1 when it is no valid format with up to eight values.
inline int format_fields(std::string_view text) {
  for (int n = 0; n <= 8; ++n) {
    fmt::dynamic_format_arg_store<fmt::format_context> args;
    for (int i = 0; i < n; ++i) args.push_back("x");
    try {
      (void)fmt::vformat(text, args);
      return n;
    } catch (const fmt::format_error&) {
    }
  }
  return -1;
}

}  // namespace kelv::test
