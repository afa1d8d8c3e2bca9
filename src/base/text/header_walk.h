// The walk over a raw header block shared by the header readers of this
// folder (not for use outside it).
#pragma once

#include <string>
#include <string_view>

#include "base/text/header_text.h"

namespace kelv::base::text {

// Calls fn(name, value) for each field up to the first empty line: the name
// trimmed, the value as written with its continuation lines added after a
// newline.
template <class Fn>
void for_each_header(std::string_view block, Fn&& fn) {
  std::string name;
  std::string value;
  bool open = false;
  auto finish = [&] {
    if (open) fn(std::string_view(name), std::string_view(value));
    open = false;
  };
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t end = block.find('\n', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      finish();
      break;  // end of the header block
    }
    if (line.front() == ' ' || line.front() == '\t') {
      if (open) {
        value += '\n';
        value += line;
      }
      continue;
    }
    finish();
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    name = std::string(trim_ascii_space(line.substr(0, colon)));
    value = std::string(line.substr(colon + 1));
    open = true;
  }
  finish();
}

// A field's value lines, each trimmed, the empty ones left out, joined with
// one space.
inline std::string joined_value_lines(std::string_view v) {
  std::string joined;
  std::size_t pos = 0;
  while (pos <= v.size()) {
    std::size_t end = v.find('\n', pos);
    if (end == std::string_view::npos) end = v.size();
    const auto piece = trim_ascii_space(v.substr(pos, end - pos));
    if (!piece.empty()) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    pos = end + 1;
  }
  return joined;
}

}  // namespace kelv::base::text
