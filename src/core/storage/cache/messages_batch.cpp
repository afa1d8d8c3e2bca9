#include "core/storage/cache/messages_batch.h"

#include <optional>

#include "core/storage/db/bound_exec.h"
#include "core/storage/db/sqlite.h"
#include "core/storage/features/mail_extras.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/relaxed_sync.h"

namespace kelv::core::storage {

Result<void> envelopes_upsert_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                    std::span<const records::MailListItem> items) {
  std::vector<std::optional<std::string>> rules;
  rules.reserve(items.size());
  for (const auto& item : items) rules.push_back(envelope_rule_category(db, item));
  return envelopes_upsert_batch_with_rules(db, account_id, folder, items, rules);
}

Result<void> envelopes_upsert_batch_with_rules(CacheDb& db, std::string_view account_id, std::string_view folder,
                                               std::span<const records::MailListItem> items,
                                               std::span<const std::optional<std::string>> category_rules) {
  if (category_rules.size() != items.size())
    return fail(CoreError::invalid("one rule category per summary"));
  if (items.empty()) return {};
  auto g = db.lock();
  RelaxedSync relaxed(g.conn());
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (auto r = envelope_row_upsert(c, account_id, folder, items[i], category_rules[i]); !r) return r;
    return {};
  });
}

Result<void> messages_store_full_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::span<const records::MailDetail> messages) {
  if (messages.empty()) return {};
  for (const auto& m : messages) message_peer_cert_remember(db, m);
  const std::int64_t now = unix_now();
  {
    auto g = db.lock();
    RelaxedSync relaxed(g.conn());
    auto r = with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      // The full-text rows after all the others (see message_cache_row_store).
      for (const auto& m : messages) {
        if (auto w = message_cache_row_store(c, account_id, folder, m, now); !w) return w;
        if (auto x = mail_extra_row_save(c, account_id, folder, m); !x) return x;
      }
      for (const auto& m : messages)
        if (auto w = message_search_row_store(c, account_id, folder, m, now); !w) return w;
      return {};
    });
    if (!r) return r;
  }
  db.notify_indexer();
  return {};
}

}  // namespace kelv::core::storage
