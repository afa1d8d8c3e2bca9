// The newsletter copies an account sent: by Message-ID, which list and
// which subscriber each went to. A bounce names its returned copy by that
// Message-ID, and only a bounce of one of these copies may suppress its
// subscriber.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct NewsletterCopyRow {
  std::string list_id;
  std::string subscriber_id;
  std::string email;
  bool operator==(const NewsletterCopyRow&) const = default;
};

// The Message-ID is kept without its angle brackets.
Result<void> newsletter_copy_record(CacheDb& db, std::string_view account_id, std::string_view message_id,
                                    const NewsletterCopyRow& copy, std::int64_t sent_at);
Result<std::optional<NewsletterCopyRow>> newsletter_copy_find(CacheDb& db, std::string_view account_id,
                                                              std::string_view message_id);

}  // namespace kelv::core::storage
