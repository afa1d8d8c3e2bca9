// Small routines several mail commands share: announcing a changed inbox,
// filling the conversation fields of a page of list rows, and dropping
// authentication results that the account's provider did not add.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/mail/auth/auth_results.h"
#include "core/records/message.h"
#include "shim/app_handle.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::core::commands {

// "mail:inbox_changed" with {"accountId": id}; nothing when the payload
// cannot be built.
void emit_inbox_changed(const shim::AppHandle& handle, std::string_view account_id);

// Sets threadId and threadSize of the rows the database knows a
// conversation for; the others, and every row on a failure, stay as they
// were.
Result<void> thread_sizes_for_messages(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::vector<records::MailListItem>& rows);

// Keeps the record's authentication results only when their
// authentication-service id belongs to the provider of `domain`. Results
// without an id are kept only for a Microsoft domain, whose servers leave
// the id out; for any other provider anyone on the way can have added such
// a header (RFC 8601 makes the id mandatory).
template <class Record>
Record filter_by_same_provider(Record record, std::string_view domain);

bool auth_results_trusted(const records::AuthResults& auth, std::string_view domain);

template <class Record>
Record filter_by_same_provider(Record record, std::string_view domain) {
  record.meta.auth = mail::auth::auth_for_account(record.meta.auth, domain);
  return record;
}

}  // namespace kelv::core::commands
