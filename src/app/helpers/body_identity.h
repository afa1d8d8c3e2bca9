// What the reader and its strips keep of a message's body is kept under the
// body's identity, taken often (at every update of a card): for a large body
// its size, head and tail only, so that taking it never reads megabytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelv::app::helpers {

// Bodies up to this size (text and HTML together) are read on the window's
// thread when a card shows them; larger ones on a worker first.
inline constexpr std::size_t kBodyReadAtOnceBytes = 256 * 1024;

std::size_t body_identity(const std::optional<std::string>& text, const std::optional<std::string>& html);
std::size_t body_bytes(const std::optional<std::string>& text, const std::optional<std::string>& html);

}  // namespace kelv::app::helpers
