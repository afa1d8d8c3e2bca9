// The composer's status sentence: a ComposerNotice (kind 0 to 36, two texts
// and a count) worded at display time in the current language.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

std::string send_status_text(Lang lang, int kind, std::string_view text, std::string_view detail, int count);

}  // namespace kelv::app::texts
