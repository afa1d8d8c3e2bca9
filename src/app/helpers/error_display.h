// The short text a failed core command shows in the window: the server's
// own words when the error carries them, without the protocol prefixes, on
// one line, at most 120 characters.
#pragma once

#include <string>

#include "base/error.h"

namespace kelv::app::helpers {

std::string error_display_text(const core::CoreError& error);

}  // namespace kelv::app::helpers
