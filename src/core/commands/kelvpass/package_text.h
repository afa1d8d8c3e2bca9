// A package handed over as text (standard base64, white space around it
// allowed) back to its bytes; a bad text is an Invalid error in the
// interface language.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kelv::core::commands::kelvpass {

Result<std::vector<std::uint8_t>> decode_package_text(std::string_view text, std::uint8_t lang);

}  // namespace kelv::core::commands::kelvpass
