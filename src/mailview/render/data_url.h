// data: URLs (RFC 2397, read as the Fetch standard processes them), decoded
// with a bound on the decoded size checked before any decoding.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::mailview::render {

struct DataUrl {
  std::string mime_type;  // lower case, without parameters; "text/plain" when absent
  std::string bytes;
};

// Nothing when the text is not a data: URL, its body does not decode, or the
// decoded bytes would pass `max_bytes`.
std::optional<DataUrl> decode_data_url(std::string_view url, std::size_t max_bytes);

}  // namespace kelv::mailview::render
