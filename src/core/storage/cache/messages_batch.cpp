/*
 * Writes lists of summaries and whole messages to the message cache, with one IMMEDIATE
 * transaction per list. Work that must stay off the held connection comes first: rule categories
 * from the hook, certificates, prebuilt row values. The connection lock is then taken, the rows
 * are written through the single-row functions of messages.h, and the first row error ends the
 * transaction body. Waking the indexer or rebuilding conversations waits until the lock's scope
 * has closed, so it follows a successful commit.
 */
#include "core/storage/cache/messages_batch.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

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
  // Checked before the empty case, so two categories with no summaries is an error, not a quiet
  // success. Past this point `category_rules[i]` is in range for every item.
  if (category_rules.size() != items.size())
    return fail(CoreError::invalid("one rule category per summary"));
  if (items.empty()) return {};
  auto g = db.lock();
  // Declared after the lock guard and therefore destroyed before it: its scope covers the whole
  // transaction and ends while the connection is still held.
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
  // Both counts start at 0 and stay there when their step does not run, so 0 can mean "skipped" as
  // well as "nothing changed".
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
        // Read after the upserts in the same transaction, so rows this page has just left without
        // a conversation are among the candidates, along with others of the account.
        KELV_TRY_ASSIGN(auto waiting, waiting_candidates(s, account_id));
        // A count equal to the limit is still assigned here; only one more switches to the
        // rebuild.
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
  // Reached only after the commit, with the connection released but `run` still held. An error
  // goes into `assigned`, and the call itself still succeeds.
  if (rebuild) out.assigned = rebuild_conversations(db, account_id, [] {});
  return out;
}

Result<void> messages_store_full_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::span<const records::MailDetail> messages) {
  if (messages.empty()) return {};
  // This takes the connection lock itself, so it has to precede `db.lock()`. What the hook was
  // given is not undone if the transaction fails later.
  for (const auto& m : messages) message_peer_cert_remember(db, m);
  const std::int64_t now = unix_now();
  {
    auto g = db.lock();
    RelaxedSync relaxed(g.conn());
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      // The full-text rows after all the others (see message_cache_row_store).
      for (const auto& m : messages) {
        KELV_TRY(message_cache_row_store(c, account_id, folder, m, now));
        // Inside the transaction, unlike in messages_store_full: extras that fail here take the
        // whole batch back with them.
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

Result<void> messages_store_with_rows_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                            std::span<const records::MailListItem> rows,
                                            std::span<const records::MailDetail> messages) {
  if (rows.empty() && messages.empty()) return {};
  std::vector<std::optional<std::string>> rules;
  rules.reserve(rows.size());
  for (const auto& item : rows) rules.push_back(envelope_rule_category(db, item));
  for (const auto& m : messages) message_peer_cert_remember(db, m);
  // The message of each summary, when the summary is its UID's only one
  // (a second summary of a UID meets the first one's row, as it would
  // meet a summary's row before the full stores).
  std::unordered_map<std::uint32_t, std::size_t> summaries_of_uid, message_of_uid;
  for (const auto& item : rows) ++summaries_of_uid[item.uid];
  // The first message of a UID wins. With UID 7 at indexes 0 and 2, the map holds 0, and message 2
  // goes through the ordinary row store below, on top of the first.
  for (std::size_t j = 0; j < messages.size(); ++j) message_of_uid.try_emplace(messages[j].uid, j);
  // The attachment copies and address texts before the lock.
  std::vector<FullRowValues> values;
  values.reserve(messages.size());
  for (const auto& m : messages) values.push_back(full_row_values(account_id, folder, m));
  std::vector<bool> whole(messages.size(), false);
  const std::int64_t now = unix_now();
  {
    auto g = db.lock();
    RelaxedSync relaxed(g.conn());
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      // Marks must describe this run of the body only: one left from an undone run would make the
      // loop below skip a message whose row is not there.
      std::fill(whole.begin(), whole.end(), false);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& item = rows[i];
        if (auto it = message_of_uid.find(item.uid); it != message_of_uid.end() && summaries_of_uid[item.uid] == 1) {
          KELV_TRY_ASSIGN(const bool inserted, message_whole_row_insert(c, account_id, folder, item, rules[i],
                                                                        messages[it->second], values[it->second], now));
          // False means the key already had a row and nothing was written, so the summary falls
          // through to the upsert and its message is stored in the next loop.
          if (inserted) {
            whole[it->second] = true;
            continue;
          }
        }
        KELV_TRY(envelope_row_upsert(c, account_id, folder, item, rules[i]));
      }
      // The full-text rows after all the others (see message_cache_row_store).
      for (std::size_t j = 0; j < messages.size(); ++j) {
        // Only the message row is skipped for a whole insert; extras and full-text rows are still
        // due for every message.
        if (!whole[j]) KELV_TRY(message_cache_row_store(c, account_id, folder, messages[j], values[j], now));
        KELV_TRY(mail_extra_row_save(c, account_id, folder, messages[j]));
      }
      for (const auto& m : messages) KELV_TRY(message_search_row_store(c, account_id, folder, m, now));
      return {};
    }));
  }
  // Summaries alone do not wake the indexer.
  if (!messages.empty()) db.notify_indexer();
  return {};
}

}  // namespace kelv::core::storage
