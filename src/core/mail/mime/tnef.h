// TNEF containers (winmail.dat): the attachments and the plain or HTML body
// they carry. Every length is checked against the bytes left.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::mail::mime {

struct TnefAttachment {
  std::string name;
  std::string bytes;
  std::optional<std::string> mime;
  std::optional<std::string> content_id;
};

struct TnefContents {
  std::vector<TnefAttachment> attachments;
  std::optional<std::string> text;
  std::optional<std::string> html;
};

// None without the TNEF signature; empty contents when nothing is readable.
std::optional<TnefContents> parse_tnef(std::string_view bytes);

}  // namespace kelv::core::mail::mime
