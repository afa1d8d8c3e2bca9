/*
 * Looks up a lower-cased file extension in a fixed table and falls back to a generic binary type.
 */
#include "app/helpers/media_type.h"

#include <array>
#include <string>
#include <utility>

#include "base/text/unicode.h"

namespace kelv::app::helpers {

std::string_view mime_type_for_file_name(std::string_view file_name) {
  // Keep the array size equal to the number of rows: spare elements would be pairs of empty
  // strings, and a name ending in a dot would match one and return an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"md", "text/markdown"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"json", "application/json"},
      {"eml", "message/rfc822"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"zip", "application/zip"},
      {"mp4", "video/mp4"},
  }};
  const auto dot = file_name.rfind('.');
  // Only the last dot counts, so "a.pdf.zip" gives "zip", and a bare "PDF" is looked up as if it
  // were an extension.
  const std::string_view ext = dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
  // Longer than any known extension: no need to lower-case it.
  if (ext.size() <= 8) {
    const std::string lower = base::text::lower_full(ext);
    for (const auto& [e, type] : kTypes) {
      // The view points at a string literal, so it stays valid after the call.
      if (e == lower) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace kelv::app::helpers
