// A package handed over as text (standard base64, white space around it
// allowed) back to its bytes; a bad text is an Invalid error.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelv::core::commands::kelvpass {

Result<std::vector<std::uint8_t>> decode_package_text(std::string_view text);

// A failure of the opening as the screens take it: a plain message saying
// what the failure says, without its kind's prefix.
CoreError as_plain_message(CoreError e);

}  // namespace kelv::core::commands::kelvpass
