/*
 * Announces inbox changes, fills conversation fields and checks where authentication results come
 * from.
 */
#include "core/commands/shared/mail_routines.h"

#include <nlohmann/json.hpp>

#include "core/mail/auth/auth_results.h"
#include "core/records/events.h"
#include "core/storage/cache/conversation_queries.h"

namespace kelv::core::commands {

void emit_inbox_changed(const shim::AppHandle& handle, std::string_view account_id) {
  records::emit_record(handle, "mail:inbox_changed", records::InboxChangedPayload{std::string(account_id)});
}

Result<void> thread_sizes_for_messages(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::vector<records::MailListItem>& rows) {
  // An empty page needs no query.
  if (rows.empty()) return {};
  std::vector<std::uint32_t> uids;
  uids.reserve(rows.size());
  for (const auto& r : rows) uids.push_back(r.uid);
  auto sizes = storage::thread_sizes(db, account_id, folder, uids);
  // Returns before the loop that writes, so a failed lookup leaves no row half filled.
  if (!sizes) return fail(sizes.error());
  for (auto& r : rows) {
    auto it = sizes->find(r.uid);
    // A uid without a known conversation keeps the row's previous values.
    if (it == sizes->end()) continue;
    r.threadId = it->second.first;
    // Clamped before the cast: -1 would otherwise become 4294967295.
    r.threadSize = static_cast<std::uint32_t>(std::max<std::int64_t>(0, it->second.second));
  }
  return {};
}

bool auth_results_trusted(const records::AuthResults& auth, std::string_view domain) {
  // Compares only the service id with the domain; the results themselves are not looked at.
  return mail::auth::same_provider(auth.authservId, domain);
}

}  // namespace kelv::core::commands
