// What the full-text row of a stored message is made of: the sender text
// and the body to index. The row itself is written by `search_index_upsert`
// (search_index.h).
#pragma once

#include <optional>
#include <string>

namespace kelv::core::storage {

// "name address", or whichever exists, or "".
std::string from_text_for_index(const std::optional<std::string>& name, const std::optional<std::string>& addr);

// The body the index gets: the text body, else the HTML body turned into
// words, else none.
std::optional<std::string> body_for_index(const std::optional<std::string>& text, const std::optional<std::string>& html);

}  // namespace kelv::core::storage
