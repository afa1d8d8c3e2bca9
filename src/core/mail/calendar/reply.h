// The answer to a received invitation: the iTIP REPLY object (RFC 5546)
// with the user's participation status, and the mail that carries it back
// to the organizer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/mail/compose/outgoing_parts.h"
#include "core/records/calendar.h"

namespace kelv::core::mail::calendar {

// "ACCEPTED", "DECLINED" or "TENTATIVE" in any ASCII case, upper-cased.
std::optional<std::string> normalize_answer(std::string_view answer);

// The REPLY object, or nothing for an unknown answer, an unreadable
// calendar, no event, or no organizer.
std::optional<std::string> build_calendar_reply(const records::CalendarInvite& invite, std::string_view user_address,
                                                const std::optional<std::string>& display_name,
                                                std::string_view answer, std::int64_t now_unix);

struct CalendarReplyMail {
  std::string message_id;
  std::string to;       // the organizer's address
  std::string message;  // CR LF line ends
};

// Nothing when the organizer's address is unusable or the object cannot be
// built.
std::optional<CalendarReplyMail> build_calendar_reply_mail(std::string_view account_email,
                                                           const std::optional<std::string>& display_name,
                                                           const records::CalendarInvite& invite,
                                                           std::string_view answer, const compose::LocalTime& now,
                                                           int lang, const compose::IdSource& ids = compose::random_ids());

}  // namespace kelv::core::mail::calendar
