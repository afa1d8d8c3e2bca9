#include "mailview/render/data_url.h"

#include "base/text/base64.h"
#include "base/text/header_text.h"
#include "base/text/small_text.h"

namespace kelv::mailview::render {

namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<DataUrl> decode_data_url(std::string_view url, std::size_t max_bytes) {
  url = trim(url);
  if (url.size() < 5 || !base::text::ascii_iequals(url.substr(0, 5), "data:")) return std::nullopt;
  url.remove_prefix(5);
  if (const auto hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view meta = trim(url.substr(0, comma));
  const std::string_view body = url.substr(comma + 1);

  bool base64 = false;
  if (const auto semi = meta.rfind(';'); semi != std::string_view::npos) {
    std::string_view last = trim(meta.substr(semi + 1));
    if (base::text::ascii_iequals(last, "base64")) {
      base64 = true;
      meta = trim(meta.substr(0, semi));
    }
  }
  DataUrl out;
  std::string_view type = meta.substr(0, meta.find(';'));
  type = trim(type);
  out.mime_type = type.empty() ? "text/plain" : std::string(type);
  for (char& c : out.mime_type) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);

  // A body whose decoding cannot fit the bound is refused before any work:
  // base64 gives three bytes for four characters, a percent escape one byte
  // for three characters.
  if (base64 ? body.size() > max_bytes / 3 * 4 + 8 + max_bytes % 3 * 2 : body.size() / 3 > max_bytes) {
    return std::nullopt;
  }
  // Percent-decoding never grows the text, so the input bound holds for it.
  std::string decoded = base::text::percent_decode_bytes(body);
  if (base64) {
    std::string compact;
    compact.reserve(decoded.size());
    for (char c : decoded) {
      if (!ascii_space(c)) compact.push_back(c);
    }
    if (compact.size() % 4 == 0 && !compact.empty() && compact.back() == '=') {
      compact.pop_back();
      if (!compact.empty() && compact.back() == '=') compact.pop_back();
    }
    auto bytes = base::text::base64_decode_unpadded(compact);
    if (!bytes) return std::nullopt;
    out.bytes = std::move(*bytes);
  } else {
    out.bytes = std::move(decoded);
  }
  if (out.bytes.size() > max_bytes) return std::nullopt;
  return out;
}

}  // namespace kelv::mailview::render
