// Row readers of the mail tables: each query's columns, read by position,
// turned into its record. A column is read as one of a few strict kinds; a
// wrong storage class, a NULL where a value is needed, a 32-bit value out of
// range or a position past the last column fails the row with a database
// error that names the column. Gathering a query ends at the first failing
// row, whose error becomes the query's result (rows already read are
// dropped).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/records/reply_draft.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage::rows {

// ---- column kinds ----
Result<std::string> col_text(const Stmt& s, int i);
Result<std::optional<std::string>> col_opt_text(const Stmt& s, int i);
Result<std::int64_t> col_int(const Stmt& s, int i);
Result<std::optional<std::int64_t>> col_opt_int(const Stmt& s, int i);
Result<std::optional<std::int32_t>> col_opt_i32(const Stmt& s, int i);
// INTEGER, non-zero is true.
Result<bool> col_bool(const Stmt& s, int i);
Result<std::string> col_bytes(const Stmt& s, int i);
// A 64-bit integer cut to its low 32 bits.
Result<std::uint32_t> col_uid(const Stmt& s, int i);
// A 32-bit unsigned integer; a value outside 0 to 4294967295 fails the row.
Result<std::uint32_t> col_u32(const Stmt& s, int i);
// A REAL (or INTEGER) column as a 32-bit float.
Result<float> col_f32(const Stmt& s, int i);

// ---- conversions ----
// One float per whole group of 4 little-endian bytes; trailing bytes ignored.
std::vector<float> floats_from_le_bytes(std::string_view bytes);
std::string floats_to_le_bytes(std::span<const float> v);

// ---- gathering ----
// Steps `s` to the end, mapping each row with `f` (Result<T>(const Stmt&)).
template <class F>
auto collect_list(Stmt& s, F&& f) -> Result<std::vector<typename decltype(f(s))::value_type>> {
  std::vector<typename decltype(f(s))::value_type> out;
  for (;;) {
    auto has = s.step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return out;
    auto v = f(static_cast<const Stmt&>(s));
    if (!v) return std::unexpected(v.error());
    out.push_back(std::move(*v));
  }
}
// The first row only; no row fails with the no-row error.
template <class F>
auto collect_one(Stmt& s, F&& f) -> decltype(f(s)) {
  auto has = s.step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::unexpected(no_rows_error());
  return f(static_cast<const Stmt&>(s));
}

// Steps to the end, inserting each row's text into a set.
template <class F>
Result<std::set<std::string>> collect_set(Stmt& s, F&& f) {
  std::set<std::string> out;
  for (;;) {
    auto has = s.step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return out;
    auto v = f(static_cast<const Stmt&>(s));
    if (!v) return std::unexpected(v.error());
    out.insert(std::move(*v));
  }
}
// Steps to the end, inserting each row's (key, value); a later row replaces
// an earlier one with the same key.
template <class F>
auto collect_map(Stmt& s, F&& f) -> Result<std::map<std::string, typename decltype(f(s))::value_type::second_type>> {
  std::map<std::string, typename decltype(f(s))::value_type::second_type> out;
  for (;;) {
    auto has = s.step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return out;
    auto v = f(static_cast<const Stmt&>(s));
    if (!v) return std::unexpected(v.error());
    // Rows read in key order go in at the end without a search.
    out.insert_or_assign(out.end(), std::move(v->first), std::move(v->second));
  }
}

// ---- records filled here ----
struct ThreadRow {
  records::MailListItem item;
  std::string thread_key;
  std::optional<std::int32_t> tz_offset;
  bool operator==(const ThreadRow&) const = default;
};

struct ThreadAuditRow {
  std::string id;
  std::string thread_key;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  std::vector<std::string> thread_refs;
  std::optional<std::string> gm_thrid;
  std::optional<std::string> subject;
  std::optional<std::int64_t> received_at;
  std::optional<std::string> thread_id;
  std::optional<std::string> kind;
  std::optional<std::string> from_addr;
  bool has_attached_message = false;
  bool body_cached = false;
  bool operator==(const ThreadAuditRow&) const = default;
};

struct ContactTally {
  std::string email;
  std::optional<std::string> name;
  std::int64_t count = 0;
  std::optional<std::int64_t> last_at;
  bool open = false;
  std::optional<std::string> open_name;
  bool operator==(const ContactTally&) const = default;
};

struct DeliveryReportRow {
  std::string message_id;
  std::string recipient;
  std::string action;
  std::string status;
  std::optional<std::string> diagnostic;
  std::int64_t at = 0;
  bool operator==(const DeliveryReportRow&) const = default;
};

struct FolderCounts {
  std::string folder;
  std::uint32_t unread = 0;
  std::uint32_t total = 0;
  bool operator==(const FolderCounts&) const = default;
};

struct Pop3Known {
  std::uint32_t uid = 0;
  std::int64_t fetched_at = 0;
  bool operator==(const Pop3Known&) const = default;
};

// ---- readers ----
// Message-list page: uid, message_id, from_addr, from_name, subject,
// snippet, received_at, seen, flagged, has_attachments, category, kind,
// in_reply_to, thread_refs, answered, forwarded, priority, expires_at.
Result<records::MailListItem> list_item_from_row(const Stmt& s, std::string_view folder);
// Conversation: uid, folder, message_id, from_addr, from_name, subject,
// snippet, received_at, seen, flagged, has_attachments, category,
// in_reply_to, thread_refs, gm_msgid, id, kind, labels (joined by U+001F),
// tzOffset.
Result<ThreadRow> thread_row_from_row(const Stmt& s, std::string_view thread_id);
// Conversation audit: id, message_id, in_reply_to, thread_refs, gm_thrid,
// subject, received_at, thread_id, kind, from_addr, gm_msgid, attached
// message flag, body cached flag.
Result<ThreadAuditRow> audit_row_from_row(const Stmt& s);
// Similar-messages candidate: column 11 is the vector blob; `read_similar`
// (the message security's row reader) reads columns 0 to 10 and takes the
// vector.
template <class ReadSimilar>
auto similar_vector_from_row(const Stmt& s, ReadSimilar&& read_similar) -> decltype(read_similar(s, std::vector<float>{})) {
  KELV_TRY_ASSIGN(auto blob, col_bytes(s, 11));
  return read_similar(s, floats_from_le_bytes(blob));
}
Result<ContactTally> contact_tally_from_row(const Stmt& s);
Result<std::int64_t> contact_count(const Stmt& s);
Result<std::pair<std::optional<std::string>, std::optional<std::string>>> contact_names_from_row(const Stmt& s);
Result<std::pair<std::string, std::string>> book_member_from_row(const Stmt& s);
Result<DeliveryReportRow> delivery_report_from_row(const Stmt& s);
Result<FolderCounts> folder_counts_from_row(const Stmt& s);
Result<std::pair<std::string, Pop3Known>> pop3_uidl_from_row(const Stmt& s);
Result<std::string> newsletter_done_from_row(const Stmt& s);
Result<std::pair<std::string, std::string>> smime_identity_from_row(const Stmt& s);
Result<std::string> smime_cert_from_row(const Stmt& s);
Result<std::uint32_t> uid_from_row(const Stmt& s);
// The reply drafts of a query: rows that cannot be read or parsed are
// skipped; a failure to step fails the whole list.
Result<std::vector<records::ReplyDraft>> reply_draft_from_row(Stmt& s);

// A contact's `books` text without `book_id`: split at commas, every piece
// equal to the id dropped, the others (empty ones too) kept in order.
std::string book_ids_without(std::string_view books, std::string_view book_id);

}  // namespace kelv::core::storage::rows
