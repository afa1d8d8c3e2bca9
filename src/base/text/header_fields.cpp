/*
 * Decodes a header block once and indexes it in two ways. The constructor first records each line,
 * and the first line of each name, for line_value(); then it walks the proper fields for values(),
 * value() and joined(). Both indexes hold positions under ASCII lower-case names, so the lookups
 * lower their argument too.
 */
#include "base/text/header_fields.h"

#include "base/text/charsets.h"
#include "base/text/header_text.h"
#include "base/text/header_walk.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

// lines_ holds views into text_, so text_ must stay unchanged for the life of the object.
HeaderFields::HeaderFields(std::string_view raw_headers) : text_(utf8_lossy_decoder(raw_headers)) {
  const std::string_view block = text_;
  std::size_t pos = 0;
  // Every line of the text, for the cue lookups.
  while (pos <= block.size()) {
    std::size_t end = block.find('\n', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back(line);
    // Folded lines and lines past the first empty one count here too; try_emplace keeps the
    // earliest line of a name.
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      first_line_.try_emplace(ascii_lower(trim_unicode_space(line.substr(0, colon))), lines_.size() - 1);
  }
  for_each_header(block, [&](std::string_view n, std::string_view v) {
    fields_.push_back({ascii_lower(n), std::string(v)});
    by_name_[fields_.back().name].push_back(fields_.size() - 1);
  });
}

std::vector<std::string> HeaderFields::values(std::string_view name) const {
  std::vector<std::string> out;
  // Trims only the ends, so a folded value keeps its inner newlines, unlike in value().
  if (auto it = by_name_.find(ascii_lower(name)); it != by_name_.end())
    for (auto i : it->second) out.emplace_back(trim_ascii_space(fields_[i].value));
  return out;
}

std::string HeaderFields::value(std::string_view name) const {
  auto it = by_name_.find(ascii_lower(name));
  if (it == by_name_.end()) return {};
  return joined_value_lines(fields_[it->second.front()].value);
}

std::string HeaderFields::joined(std::string_view name) const {
  std::string out;
  if (auto it = by_name_.find(ascii_lower(name)); it != by_name_.end())
    for (auto i : it->second) {
      auto v = joined_value_lines(fields_[i].value);
      if (v.empty()) continue;
      if (!out.empty()) out += ' ';
      out += v;
    }
  return out;
}

std::optional<std::string> HeaderFields::line_value(std::string_view name) const {
  auto it = first_line_.find(ascii_lower(name));
  if (it == first_line_.end()) return std::nullopt;
  const std::string_view line = lines_[it->second];
  // The index holds only lines with a colon, so this find() succeeds.
  std::string value(trim_unicode_space(line.substr(line.find(':') + 1)));
  for (std::size_t i = it->second + 1; i < lines_.size(); ++i) {
    const std::string_view more = lines_[i];
    if (more.empty() || (more.front() != ' ' && more.front() != '\t')) break;
    // The space is added even when the continuation line holds nothing but blanks.
    value.push_back(' ');
    value.append(trim_unicode_space(more));
  }
  return value;
}

}  // namespace kelv::base::text
