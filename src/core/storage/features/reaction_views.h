// The views under a message: the emoji reactions it received (reduced to
// each sender's latest), the answers to an invitation, the user's own
// answer, and the previous version of an invitation. Also the tables this
// client writes for them: reactions sent, the user's answers and the
// version of the invitation each answer was given to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/calendar.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct ReactionEntry {
  std::string target;
  std::vector<std::string> emoji;
  std::string fromAddr;
  std::optional<std::string> fromName;
  std::int64_t at = 0;
  bool operator==(const ReactionEntry&) const = default;
};

struct AttendeeAnswer {
  std::string email;
  std::string partstat;
  std::optional<std::string> name;
  std::int64_t at = 0;
  bool operator==(const AttendeeAnswer&) const = default;
};

// The entries reduced by the reaction rule of the mail text code: newest
// entry per target and sender (letter case ignored) wins, an empty
// newest list withdraws the sender's reaction; oldest first, equal times
// in their given order.
std::vector<ReactionEntry> latest_reactions(std::vector<ReactionEntry> entries);

Result<void> reaction_sent_save(CacheDb& db, std::string_view account_id, std::string_view target,
                                const std::vector<std::string>& emoji, std::int64_t at);
Result<std::vector<ReactionEntry>> reactions_for_targets(CacheDb& db, std::string_view account_id,
                                                         std::string_view own_address,
                                                         const std::vector<std::string>& targets);
Result<void> calendar_answer_save(CacheDb& db, std::string_view account_id, std::string_view event_uid,
                                  std::string_view partstat, std::int64_t at);
Result<std::optional<std::string>> calendar_answer_get(CacheDb& db, std::string_view account_id,
                                                       std::string_view event_uid);

// The version of an invitation the user answered: its sequence number and
// times as they were when he answered, so that a later update can be told
// apart from the version he saw. One per event, the latest answer's.
struct AnsweredVersion {
  std::uint32_t sequence = 0;
  std::optional<records::CalTime> start;
  std::optional<records::CalTime> end;
  bool operator==(const AnsweredVersion&) const = default;
};
Result<void> calendar_answered_version_save(CacheDb& db, std::string_view account_id, std::string_view event_uid,
                                            const AnsweredVersion& version);
// None when no answer recorded its version; a time that no longer reads
// counts as absent.
Result<std::optional<AnsweredVersion>> calendar_answered_version_get(CacheDb& db, std::string_view account_id,
                                                                     std::string_view event_uid);
// One answer per attendee, the newest. A reply speaks only for its sender:
// of its attendees only the one whose address is the reply's From counts,
// and a reply whose message is no longer cached (sender unknown) is left out.
Result<std::vector<AttendeeAnswer>> calendar_replies_for_event(CacheDb& db, std::string_view account_id,
                                                               std::string_view event_uid);
Result<std::optional<records::CalendarInvite>> calendar_request_previous(CacheDb& db, std::string_view account_id,
                                                                         const records::CalendarInvite& shown);

}  // namespace kelv::core::storage
