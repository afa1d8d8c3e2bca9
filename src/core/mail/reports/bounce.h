// Returned newsletters: which new messages may be bounce reports, which
// addresses a report says failed for good, and the List-Id of the returned
// copy that tells which list sent it. Transient failures are never bounces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/message.h"

namespace kelv::core::mail::reports {

struct BounceReport {
  std::vector<std::string> addresses;  // ASCII lower case, each with "@"
  std::optional<std::string> listId;   // trimmed
  // The Message-ID of the returned copy, without brackets, when the report
  // carries it: the only proof of which copy (and so which subscriber) the
  // report is about.
  std::optional<std::string> returnedMessageId;
};


// The permanent failures of a MIME delivery report; none for anything else.
std::optional<BounceReport> parse_bounce_report(std::string_view raw);

// The identifier inside the last "<...>", else the whole value; trimmed and
// ASCII lower-cased.
std::string normalize_list_id(std::string_view value);

}  // namespace kelv::core::mail::reports
