// What was learned from a message's content and is needed again without
// its body (table mail_extras): the calendar invitation it carries, the
// emoji reaction it expresses and the kind its content shows. The content
// is parsed elsewhere; these operations take the parsed MailDetail.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct MailExtraRow {
  std::optional<std::string> message_id;
  std::optional<std::string> calendar;
  std::optional<std::string> reaction;
  std::optional<std::string> target_id;
};

// "reaction", "calendar-reply" (method exactly "REPLY", no comment) or "".
std::string kind_of_content(const records::MailDetail& d);
bool is_calendar_attachment(std::string_view mime, std::string_view name);
// Both Message-IDs absent, or both present and equal once stripped.
bool extras_match(const std::optional<std::string>& row_message_id,
                  const std::optional<std::string>& message_id);

Result<std::optional<MailExtraRow>> mail_extra_get(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                   std::uint32_t uid);
Result<records::MailDetail> mail_extra_apply(CacheDb& db, std::string_view account_id, std::string_view folder,
                                             records::MailDetail detail);
Result<void> mail_extra_save(CacheDb& db, std::string_view account_id, std::string_view folder,
                             const records::MailDetail& detail);
// The same on a connection the caller holds inside its own transaction.
Result<void> mail_extra_row_save(Connection& c, std::string_view account_id, std::string_view folder,
                                 const records::MailDetail& detail);
Result<void> mail_extra_mark_read(CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid);
Result<bool> mail_extra_for_message(CacheDb& db, std::string_view account_id, std::string_view folder,
                                    const records::MailDetail& detail);
Result<std::vector<std::pair<std::string, std::uint32_t>>> extras_pending_list(
    CacheDb& db, std::string_view account_id, std::string_view kind,
    const std::optional<std::vector<std::string>>& targets, std::size_t limit);
Result<std::set<std::uint32_t>> calendar_rescan_uids(CacheDb& db, std::string_view account_id,
                                                     std::string_view folder);
// The same among `uids` only (any length), read over their UID range on
// the folder's unique key rather than over the whole folder.
Result<std::set<std::uint32_t>> calendar_rescan_uids(CacheDb& db, std::string_view account_id,
                                                     std::string_view folder, std::span<const std::uint32_t> uids);

}  // namespace kelv::core::storage
