// Reader texts around what comes back for a sent message (read receipts,
// delivery reports) and around a calendar invitation's answers.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

std::string read_status_text(Lang lang, bool several, std::string_view read, std::string_view recipients);
std::string read_by_text(Lang lang, std::string_view reader, std::string_view date);
std::string deleted_without_reading_text(Lang lang, std::string_view reader, std::string_view date);
std::string deleted_unread_label(Lang lang);
std::string others_count_text(Lang lang, int count);
std::string receipt_requested_label(Lang lang);
std::string receipt_request_text(Lang lang, bool other_address, std::string_view address);
std::string not_delivered_text(Lang lang, std::string_view recipient);
std::string relayed_text(Lang lang, std::string_view recipient, std::string_view date);
std::string retrying_text(Lang lang, std::string_view text);
std::string fix_address_label(Lang lang);

// Delivery reports: one recipient's line, the failed count, the state word
// (2 pending, 3 delivered, other relayed) and the failure reason (0 to 9,
// other: could not be delivered).
std::string delivered_to_text(Lang lang, std::string_view recipient, std::string_view date);
std::string not_delivered_count_text(Lang lang, std::string_view count);
std::string delivery_state_label(Lang lang, double state);
std::string delivery_failure_reason(Lang lang, double reason);
std::string receipt_pending_text(Lang lang);
// The failure reason of an enhanced status code ("5.1.1"); 10 when the code
// says nothing known or cannot be read.
int classify_delivery_status(std::string_view status);

std::string answer_sent_text(Lang lang, std::string_view recipient);
std::string answer_not_sent_text(Lang lang, std::string_view error);
std::string cancellation_sent_text(Lang lang);
std::string cancellation_not_sent_text(Lang lang, std::string_view error);
std::string organized_by_text(Lang lang, std::string_view organizer);
std::string save_event_title(Lang lang);

}  // namespace kelv::app::texts
