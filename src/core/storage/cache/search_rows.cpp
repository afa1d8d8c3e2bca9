/*
 * Builds the SELECT that fetches mail rows for a list of hits, and turns its result into list
 * items keyed by cache id. The select list and the row reader share one fixed column order, so a
 * change to either must be made in both. Between the two public calls the caller prepares the
 * statement and binds its placeholders.
 */
#include "core/storage/cache/search_rows.h"

#include <string_view>

#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/effective_category.h"

namespace kelv::core::storage {
namespace {

using records::MailListItem;

// Columns: 0 id, 1 account_id (not read), 2 folder, 3 uid, 4-8 message_id,
// from_addr, from_name, subject, snippet, 9 received_at, 10-12 seen,
// flagged, has_attachments, 13 category, 14 kind, 15 in_reply_to,
// 16 thread_refs, 17 thread_id.
Result<MailListItem> search_row(const Stmt& st) {
  MailListItem m;
  KELV_TRY_ASSIGN(m.folder, st.text(2));
  KELV_TRY_ASSIGN(auto uid, st.int64(3));
  m.uid = static_cast<std::uint32_t>(uid);
  // The order here must follow columns 4 to 8. All five targets have the same type, so a swapped
  // pair would still compile.
  std::optional<std::string>* texts[] = {&m.messageId, &m.fromAddr, &m.fromName, &m.subject, &m.snippet};
  for (int i = 0; i < 5; ++i) {
    KELV_TRY_ASSIGN(*texts[i], st.opt_text(4 + i));
  }
  KELV_TRY_ASSIGN(m.receivedAt, st.opt_int64(9));
  bool* flags[] = {&m.seen, &m.flagged, &m.hasAttachments};
  for (int i = 0; i < 3; ++i) {
    KELV_TRY_ASSIGN(auto v, st.int64(10 + i));
    *flags[i] = v != 0;
  }
  std::optional<std::string>* more[] = {&m.category, &m.kind, &m.inReplyTo};
  for (int i = 0; i < 3; ++i) {
    KELV_TRY_ASSIGN(*more[i], st.opt_text(13 + i));
  }
  KELV_TRY_ASSIGN(auto refs, st.opt_text(16));
  m.references = parse_thread_refs(refs);
  KELV_TRY_ASSIGN(m.threadId, st.opt_text(17));
  return m;
}

}  // namespace

// Whichever column the IN list tests, column 0 stays the id, so the result map is keyed the same
// way. For n = 3 the text ends in IN (?1,?2,?3); for n = 0 it ends in IN (), which SQLite accepts
// and which matches no row.
std::string search_rows_sql(std::size_t n, bool by_row) {
  std::string sql =
      "SELECT id, account_id, folder, uid, message_id, from_addr, from_name,\n"
      "subject, snippet, received_at, seen, flagged, has_attachments, " +
      std::string(effective_category_expr) +
      ",\nkind, in_reply_to, thread_refs, thread_id\nFROM emails_cache WHERE ";
  sql += by_row ? "rowid IN (" : "id IN (";
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) sql += ',';
    sql += '?';
    sql += std::to_string(i);
  }
  sql += ')';
  return sql;
}

std::map<std::string, MailListItem> summaries_by_id(Stmt& st) {
  std::map<std::string, MailListItem> out;
  while (true) {
    auto more = st.step();
    if (!more || !*more) break;
    auto id = st.text(0);
    if (!id) continue;
    auto row = search_row(st);
    if (!row) continue;
    out.insert_or_assign(std::move(*id), std::move(*row));
  }
  return out;
}

}  // namespace kelv::core::storage
