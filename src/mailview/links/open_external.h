// Opens a link the user clicked in a message with the desktop's handler.
// Only http:, https: and mailto: links pass; the link is parsed and its
// serialised form handed to `xdg-open` as one argument, without a shell.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelv::mailview::links {

// The text given to the handler, or nothing when the link is refused
// (another scheme, a scheme in capitals, control characters or white space
// anywhere, or a link that does not parse).
std::optional<std::string> external_link_target(std::string_view url);

// Logs and starts `xdg-open` (looked up on PATH, not waited for); a refused
// link is logged as a warning and nothing else happens.
void open_link_externally(std::string_view url);

}  // namespace kelv::mailview::links
