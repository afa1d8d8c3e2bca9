// The composer's status sentence: a ComposerNotice (its kind, the number of
// a ComposerNoticeKind from 0 to 36, two texts and a count) worded at
// display time in the current language.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

std::string send_status_text(Lang lang, int kind, std::string_view text, std::string_view detail, int count);

// What a save the user asked for says once it is done: whether the draft
// was saved. It is handed to the composer as an already written sentence,
// so that no kind of its own is taken after the ones above.
std::string draft_save_text(Lang lang, bool saved);

}  // namespace kelv::app::texts
