#include "core/storage/cache/messages_batch.h"

#include <optional>

#include "core/storage/db/bound_exec.h"
#include "core/storage/db/sqlite.h"
#include "core/storage/cache/mail_extras.h"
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
      KELV_TRY(envelope_row_upsert(c, account_id, folder, items[i], category_rules[i]));
    return {};
  });
}

Result<PageWritten> envelopes_upsert_page(CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::span<const records::MailListItem> items,
                                          const std::vector<GmailIds>& gmail) {
  std::vector<std::optional<std::string>> rules;
  rules.reserve(items.size());
  for (const auto& item : items) rules.push_back(envelope_rule_category(db, item));
  // The threading lock before the connection, as assign_conversations
  // takes them; held by another run, the page's rows wait for that run or
  // the next one.
  std::unique_lock run(db.thread_assign_lock(), std::try_to_lock);
  PageWritten out;
  bool rebuild = false;
  {
    auto g = db.lock();
    RelaxedSync relaxed(g.conn());
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      for (std::size_t i = 0; i < items.size(); ++i)
        KELV_TRY(envelope_row_upsert(c, account_id, folder, items[i], rules[i]));
      if (!gmail.empty())
        out.gmail = with_savepoint(c, "page_gmail_ids", [&](Connection& s) -> Result<std::uint64_t> {
          return gmail_ids_write(s, account_id, folder, gmail);
        });
      if (!run.owns_lock()) return {};
      out.assigned = with_savepoint(c, "page_conversations", [&](Connection& s) -> Result<std::uint64_t> {
        KELV_TRY_ASSIGN(auto waiting, waiting_candidates(s, account_id));
        if (waiting.size() > kIncrementalLimit) {
          rebuild = true;
          return 0;
        }
        if (waiting.empty()) return 0;
        return assign_waiting(s, account_id, std::move(waiting));
      });
      return {};
    }));
  }
  if (rebuild) out.assigned = rebuild_conversations(db, account_id, [] {});
  return out;
}

Result<void> messages_store_full_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::span<const records::MailDetail> messages) {
  if (messages.empty()) return {};
  for (const auto& m : messages) message_peer_cert_remember(db, m);
  const std::int64_t now = unix_now();
  {
    auto g = db.lock();
    RelaxedSync relaxed(g.conn());
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      // The full-text rows after all the others (see message_cache_row_store).
      for (const auto& m : messages) {
        KELV_TRY(message_cache_row_store(c, account_id, folder, m, now));
        KELV_TRY(mail_extra_row_save(c, account_id, folder, m));
      }
      for (const auto& m : messages)
        KELV_TRY(message_search_row_store(c, account_id, folder, m, now));
      return {};
    }));
  }
  db.notify_indexer();
  return {};
}

}  // namespace kelv::core::storage
