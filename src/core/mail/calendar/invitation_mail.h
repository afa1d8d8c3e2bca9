// The mail that invites guests to an event, tells them of an update, or
// cancels it: a plain text and an HTML card for mail programs without
// calendar support, the iTIP object as the text/calendar alternative, and
// the same object again as an "invite.ics" attachment.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/mail/compose/outgoing_parts.h"
#include "core/records/calendar.h"

namespace kelv::core::mail::calendar {

struct InvitationMail {
  std::string message_id;
  std::vector<std::string> recipients;
  std::string message;  // CR LF line ends
};

// The map search page our invitations link to, up to the value of its
// "query" parameter.
inline constexpr std::string_view kMapSearchAddress = "https://www.openstreetmap.org/search?query=";

// The address of the map search page for a location (form-urlencoded).
std::string map_search_link(std::string_view location);

// "\"Name\" <addr>", encoded words and "<addr>", or "<addr>" alone (the
// shared mailbox writer); refused for an address that cannot go into a
// header.
Result<std::string> format_sender_address(const std::optional<std::string>& name, std::string_view address);

// Errors (Invalid): "organisateur" for an unusable account address, those
// of normalize_new_event, "ics" when the object cannot be written. `lang`
// is the language of the mail's texts.
Result<InvitationMail> build_invitation_mail(
    std::string_view account_email, const std::optional<std::string>& display_name, const records::NewEvent& event,
    std::string_view method, const compose::LocalTime& now, int lang,
    const compose::IdSource& ids = compose::random_ids());

}  // namespace kelv::core::mail::calendar
