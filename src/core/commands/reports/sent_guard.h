// What a received notice may speak about: only messages this account sent,
// and only the people they went to. Anybody can mail a forged report, so a
// notice naming another Message-ID or another recipient is not stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::reports {

struct SentMessageFacts {
  bool known = false;                  // the account sent this Message-ID
  std::vector<std::string> addressees; // sender keys of To, Cc and receipt requests
};

// Looks the Message-ID up among the account's cached messages written from
// its own address and among its read-receipt requests. A database failure
// gives an unknown message (the notice is skipped, never stored unchecked).
SentMessageFacts sent_copy(storage::CacheDb& db, std::string_view account_id, std::string_view account_email,
                   std::string_view message_id);

// True when the recipient (any case, white space trimmed) is one of them.
bool was_sent_to(const SentMessageFacts& copy, std::string_view recipient);

// Recipients of read-receipt requests only: the people asked for a receipt.
std::vector<std::string> receipt_askees(storage::CacheDb& db, std::string_view account_id,
                                        std::string_view message_id);

}  // namespace kelv::core::commands::reports
