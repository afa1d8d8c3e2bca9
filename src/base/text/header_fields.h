// A raw header block read once (as UTF-8, invalid sequences replaced) for
// the many lookups that classify one message: each lookup is a hash probe
// instead of a pass over the block, and every lookup keeps the meaning of
// the one-shot reader it stands for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelv::base::text {

class HeaderFields {
 public:
  explicit HeaderFields(std::string_view raw_headers);
  HeaderFields(const HeaderFields&) = delete;
  HeaderFields& operator=(const HeaderFields&) = delete;

  // Fields end at the first empty line. Continuation lines (starting with
  // space or tab) belong to the field above; the name is trimmed and
  // compared ASCII case-insensitively.

  // Every field of that name, in order, each value trimmed
  // (raw_header_values).
  std::vector<std::string> values(std::string_view name) const;
  // The first field of that name, its lines trimmed and joined with one
  // space; empty when absent (header_value).
  std::string value(std::string_view name) const;
  // Every field of that name, each read as value() does, joined with one
  // space: a list such as References split over several fields reads as
  // one; empty when absent.
  std::string joined(std::string_view name) const;

  // The looser reading of the category cues: the first line of the whole
  // text, folded or not, whose part before a colon is the name (Unicode
  // spaces trimmed), its rest trimmed and the continuation lines after it
  // added after one space; nothing when no line has that name.
  std::optional<std::string> line_value(std::string_view name) const;

 private:
  struct Field {
    std::string name;  // ASCII lower case
    std::string value;  // as written, continuation lines after "\n"
  };
  std::string text_;
  std::vector<Field> fields_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_name_;
  std::vector<std::string_view> lines_;
  std::unordered_map<std::string, std::size_t> first_line_;
};

}  // namespace kelv::base::text
