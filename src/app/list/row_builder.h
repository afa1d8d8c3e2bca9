// The row record of one list entry: what a message row shows of a cached
// message (sender, initials and colour, subject, snippet, date, state
// flags), completed for conversations, the combined inbox and search hits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/records.h"
#include "core/records/message.h"

namespace kelv::app::list {

// Priority "high" outside the promotions, notifications and newsletters.
bool item_is_important(const core::records::MailListItem& item);
// An expiry time that is set (not 0) and reached; `now` in seconds.
bool item_is_expired(const core::records::MailListItem& item, std::int64_t now);
// The text the avatar colour hashes: the address, else the name (even
// blank), else "?".
std::string avatar_key(const core::records::MailListItem& item);

// What a row of the Sent or Drafts folder shows in place of the sender:
// the To label in the window's language, then each recipient's name (its
// address when the name is missing or blank), joined with ", "; empty
// when the message names no recipient.
QString recipients_line(const core::records::MailListItem& item, std::uint8_t lang);

// The row of one message shown alone; `lang` picks the date's wording.
ui::MessageRow build_message_row(const core::records::MailListItem& item, std::uint8_t lang, std::int64_t now);

}  // namespace kelv::app::list
