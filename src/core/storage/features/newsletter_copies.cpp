/*
 * Stores and looks up sent newsletter copies in one table, reducing the Message-ID to the same
 * bare form on both sides so that a written id and a looked-up id meet whichever way each was
 * bracketed.
 */
#include "core/storage/features/newsletter_copies.h"

#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {

namespace {

// Strips any run of spaces and '<' in front and of spaces and '>' behind, so " <a@b> " gives "a@b"
// while brackets inside stay. The result is a view into the caller's text and is empty when
// nothing else is left.
std::string_view bare_id(std::string_view id) {
  while (!id.empty() && (id.front() == ' ' || id.front() == '<')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '>')) id.remove_suffix(1);
  return id;
}

}  // namespace

Result<void> newsletter_copy_record(CacheDb& db, std::string_view account_id, std::string_view message_id,
                                    const NewsletterCopyRow& copy, std::int64_t sent_at) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO newsletter_copies (account_id, message_id, list_id, subscriber_id, email, "
                      "sent_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      account_id, bare_id(message_id), copy.list_id, copy.subscriber_id, copy.email, sent_at));
  return {};
}

Result<std::optional<NewsletterCopyRow>> newsletter_copy_find(CacheDb& db, std::string_view account_id,
                                                              std::string_view message_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st,
                  prepare_bound(*g,
                                "SELECT list_id, subscriber_id, email FROM newsletter_copies WHERE account_id = ?1 AND "
                                "message_id = ?2",
                                account_id, bare_id(message_id)));
  KELV_TRY_ASSIGN(const bool row, st.step());
  // No row is a success holding an empty optional; a failed read comes back as an error instead.
  if (!row) return std::optional<NewsletterCopyRow>{};
  NewsletterCopyRow out;
  std::string* cols[] = {&out.list_id, &out.subscriber_id, &out.email};
  for (int i = 0; i < 3; ++i) {
    KELV_TRY_ASSIGN(*cols[i], st.text(i));
  }
  return std::optional<NewsletterCopyRow>{std::move(out)};
}

}  // namespace kelv::core::storage
