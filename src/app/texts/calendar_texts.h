// Reader texts of a calendar invitation card: the message kind, the user's
// own answer, each attendee's answer and the answer counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

// 1 invitation, 2 cancelled, 3 updated, 4 reply, 5 new time, 6 sent by the
// user, any other an event.
std::string event_kind_label(Lang lang, double kind);
std::string untitled_event_label(Lang lang);
std::string all_day_label(Lang lang);
// 0 accepted, 1 maybe, 2 declined, any other not answered.
std::string calendar_answer_text(Lang lang, double code);
// As above, with 4 delegated.
std::string attendee_answer_text(Lang lang, double code, std::string_view name);
std::string accepted_count_text(Lang lang, int count);
std::string maybe_count_text(Lang lang, int count);
std::string declined_count_text(Lang lang, int count);
std::string no_reply_count_text(Lang lang, int count);
std::string attendee_count_text(Lang lang, int count);
// What the reader shows in place of an invitation whose calendar file the
// limits refused: `limit` "bytes" (the limit `max` in bytes, shown in MB),
// "lines" or "depth"; empty for any other.
std::string calendar_refused_text(Lang lang, std::string_view limit, std::uint64_t max);

}  // namespace kelv::app::texts
