// The automatic inbox category every cached message gets before any learned
// model or user rule: three cheap cues (list, campaign, automated sender)
// read from the raw header fields the summary fetch asks for, the sender's
// address and the subject. Pure: no database, no network, no model; every
// input yields a category.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/header_fields.h"

namespace kelv::core::mail::category {

enum class InboxCategory : std::uint8_t {
  Primary = 0,
  Newsletters = 1,
  Promotions = 2,
  Notifications = 3,
};

// "primary", "newsletters", "promotions" or "notifications": the name stored
// with a summary.
std::string_view category_name(InboxCategory c);

// Borrowed values; the caller keeps them alive for the call. A missing
// subject counts as empty; missing header text sets no header cue.
struct CategoryInput {
  std::optional<std::string_view> sender;   // the sender's address
  std::optional<std::string_view> subject;  // decoded subject
  std::optional<std::string_view> headers;  // raw header fields, folding allowed
  // The same fields already read by the caller; used instead of `headers`
  // when given.
  const base::text::HeaderFields* fields = nullptr;
};

InboxCategory heuristic_category(const CategoryInput& input);

// The value of the first header field named `name` (ASCII case ignored),
// trimmed, with its continuation lines joined by one blank; nothing when no
// field has that name. The text is read as UTF-8, invalid bytes replaced.
// Lines are searched without regard to folding, so a continuation line
// holding "name:" matches as well.
std::optional<std::string> cue_header_value(std::string_view headers, std::string_view name);

}  // namespace kelv::core::mail::category
