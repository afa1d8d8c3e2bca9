/*
 * Turns a message's subject, body and sender into one searchable row, and ties that row to the
 * cache id through a shared row number. The upsert looks the id up first: a known message is
 * rewritten under its old number, a new one takes the number SQLite hands out. Several statements
 * make up one change and nothing here rolls back, so on an error the caller's transaction has to
 * undo the earlier ones.
 */
#include "core/storage/message_index_row.h"

#include "core/mail/text/index_text.h"
#include "core/storage/cache_db.h"

namespace kelv::core::storage {

std::string from_text_for_index(const std::optional<std::string>& name, const std::optional<std::string>& addr) {
  if (name && addr) return *name + " " + *addr;
  if (name) return *name;
  if (addr) return *addr;
  return {};
}

std::optional<std::string> body_for_index(const std::optional<std::string>& text,
                                          const std::optional<std::string>& html) {
  // Presence decides, not content: an empty but present text is still used and the HTML is not
  // converted.
  if (text) return text;
  if (html) return mail::text::html_to_index_text(*html);
  return std::nullopt;
}

Result<void> message_index_row_upsert(Connection& c, std::string_view id, const std::optional<std::string>& subject,
                                      const std::optional<std::string>& body, std::string_view from_text,
                                      std::int64_t queued_at) {
  std::string base;
  if (subject) {
    auto hooks = content_hooks();
    // Without a registered hook the subject is indexed as it stands.
    base = hooks.base_subject_for_index ? hooks.base_subject_for_index(*subject) : *subject;
  }
  const std::string body_text = body.value_or("");

  auto find = c.prepare_cached("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1");
  if (!find) return fail(find.error());
  if (auto r = find->bind(1, id); !r) return r;
  auto found = find->step();
  if (!found) return fail(found.error());
  if (*found) {
    auto rowid = find->int64(0);
    if (!rowid) return fail(rowid.error());
    const std::int64_t row = *rowid;
    find = Result<Stmt>{};  // back to the cache before the next statements
    // Delete and insert reuse the same number, so the link row, found by cache id, still points at
    // the new text.
    auto del = c.prepare_cached("DELETE FROM emails_fts WHERE rowid = ?1");
    if (!del) return fail(del.error());
    if (auto r = del->bind(1, row); !r) return r;
    if (auto r = del->run(); !r) return r;
    auto ins = c.prepare_cached("INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (?1, ?2, ?3, ?4)");
    if (!ins) return fail(ins.error());
    if (auto r = ins->bind_all(row, base, body_text, from_text); !r) return r;
    if (auto r = ins->run(); !r) return r;
    // Clearing indexed_at puts the message back in the state a new one starts in.
    auto upd = c.prepare_cached("UPDATE emails_search_meta SET indexed_at = NULL, queued_at = ?1 WHERE rowid = ?2");
    if (!upd) return fail(upd.error());
    if (auto r = upd->bind_all(queued_at, row); !r) return r;
    return upd->run();
  }
  find = Result<Stmt>{};
  auto ins = c.prepare_cached("INSERT INTO emails_fts(subject, body, from_text) VALUES (?1, ?2, ?3)");
  if (!ins) return fail(ins.error());
  if (auto r = ins->bind_all(base, body_text, from_text); !r) return r;
  if (auto r = ins->run(); !r) return r;
  // Read straight after the insert, since another insert on this connection could replace the
  // value.
  const std::int64_t row = c.last_insert_rowid();
  auto meta = c.prepare_cached(
      "INSERT INTO emails_search_meta (cache_id, rowid, indexed_at, queued_at) VALUES (?1, ?2, NULL, ?3)");
  if (!meta) return fail(meta.error());
  if (auto r = meta->bind_all(id, row, queued_at); !r) return r;
  return meta->run();
}

}  // namespace kelv::core::storage
