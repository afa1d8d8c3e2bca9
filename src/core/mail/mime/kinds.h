// Message kinds: read receipts, reactions, calendar replies, delivery
// reports and automatic replies, told from headers, parts or stored columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "base/text/header_fields.h"
#include "base/text/header_text.h"
#include "base/text/neighbour_helpers.h"

namespace kelv::core::mail::mime {

// Raw header block helpers (the shared ones, and the lower-cased value).
using base::text::header_value;
using base::text::is_disposition_notification;
using base::text::raw_header_values;
std::string header_value_lower(std::string_view raw_headers, std::string_view name);

struct SplitValue {
  std::string main;
  std::vector<std::pair<std::string, std::string>> params;
};
SplitValue split_header_value(std::string_view value);

bool has_reply_method(const std::vector<std::pair<std::string, std::string>>& params);
bool has_reply_method(const std::vector<Param>& params);

// The kind of a message that is traffic about other mail, as stored in the
// cache's `kind` column: "receipt", "reaction", "calendar-reply", "dsn" or
// "autoreply"; an ordinary message has none.
using MessageKind = std::string;

std::optional<MessageKind> kind_from_headers(std::string_view raw_headers);
std::optional<MessageKind> kind_from_headers(const base::text::HeaderFields& headers);
std::optional<MessageKind> kind_from_part(const ParsedMessage& m, std::size_t index);
bool needs_part_scan(std::string_view raw_headers);
std::optional<MessageKind> classify_fetched_message(const ParsedMessage* m, const std::optional<std::string>& sender,
                                                    const std::optional<std::string>& subject);
struct CalendarFacts {
  std::string method;
  std::optional<std::string> comment;
};
std::optional<MessageKind> classify_stored_message(std::string_view raw_headers,
                                                   const std::optional<std::string>& sender,
                                                   const std::optional<std::string>& subject,
                                                   const std::optional<CalendarFacts>& calendar, bool has_reaction);
std::optional<MessageKind> classify_from_columns(const std::optional<std::string>& sender,
                                                 const std::optional<std::string>& subject, bool known_notice);
bool is_bounce_subject(std::string_view subject);
bool has_autoreply_headers(std::string_view raw_headers);
bool has_autoreply_headers(const base::text::HeaderFields& headers);
bool is_autoreply_subject(std::string_view subject);
bool is_mailer_daemon(std::string_view address);

// Full Unicode lower case of a UTF-8 text (ICU, root locale).
std::string unicode_lower(std::string_view text);

}  // namespace kelv::core::mail::mime
