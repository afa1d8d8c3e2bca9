// A small, separate adapter over GMime that turns a decrypted entity into
// what the reader shows (text body, HTML body, attachments). It stands in for
// the shared MIME layer's message parser until that one is available here;
// only this file knows GMime.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::mail::openpgp {

struct ShownAttachment {
  std::string name;
  std::string mime;
  std::string content;  // decoded bytes
};

struct ShownContent {
  std::string body_text;
  std::optional<std::string> body_html;
  std::vector<ShownAttachment> attachments;
};

// Parses a MIME message; fails with the parser's text.
std::expected<ShownContent, std::string> parse_shown_content(std::string_view raw);

}  // namespace kelv::core::mail::openpgp
