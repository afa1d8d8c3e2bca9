// The disposition type of a read receipt's Disposition field (RFC 8098):
// "manual-action/MDN-sent-manually; displayed" gives "displayed".
#pragma once

#include <string>
#include <string_view>

namespace kelv::core::mail::mime {

// The part after the last ";" that is not at the very end (the whole text
// without one), cut at its first "/", trimmed and lower-cased (ASCII).
std::string disposition_type(std::string_view field);

}  // namespace kelv::core::mail::mime
