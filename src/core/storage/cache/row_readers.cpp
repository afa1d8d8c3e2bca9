/*
 * Turns the current row of a prepared statement into typed records. The col_ functions read one
 * column each, checking its index first and then, where the type needs it, its encoding or range.
 * The row functions chain them through Reader, which holds the first error so that a record is
 * returned whole or not at all. Column numbers are fixed here, so a query must select its columns
 * in the order its row function expects. The caller steps the statement, except for
 * reply_draft_from_row, which runs it to the end itself.
 */
#include "core/storage/cache/row_readers.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/records/json_reader.h"
#include "core/storage/cache/cache_keys.h"


namespace kelv::core::storage::rows {
namespace {

// Gives "index 4 (subject)" for a column with that name. SQLite may return no name, when memory
// runs out for instance, and the label is then the index alone.
std::string column_label(const Stmt& s, int i) {
  std::string out = "index " + std::to_string(i);
  if (const char* n = sqlite3_column_name(s.raw(), i)) out += std::string(" (") + n + ")";
  return out;
}

// SQLite leaves the result of reading a column outside the row undefined, so the index is checked
// before the value is touched.
Result<void> check_index(const Stmt& s, int i) {
  if (i < 0 || i >= s.column_count()) return fail(sqlite_error(SQLITE_RANGE, "Invalid column index: " + std::to_string(i)));
  return {};
}

// A TEXT value that is not UTF-8 cannot become a record's text: the row
// fails like one of another storage class, naming the column.
CoreError not_utf8(const Stmt& s, int i) {
  return sqlite_error(SQLITE_MISMATCH, "Invalid UTF-8 text at " + column_label(s, i));
}

}  // namespace

Result<std::string> col_text(const Stmt& s, int i) {
  KELV_TRY(check_index(s, i));
  auto v = s.text(i);
  if (v && !records::valid_utf8(*v)) return fail(not_utf8(s, i));
  return v;
}

Result<std::optional<std::string>> col_opt_text(const Stmt& s, int i) {
  KELV_TRY(check_index(s, i));
  auto v = s.opt_text(i);
  // Two layers are unwrapped: v says whether the read succeeded, *v whether there was a text. Only
  // a present text is checked for UTF-8; an absent one is returned as it is.
  if (v) {
    if (const auto& text = *v; text && !records::valid_utf8(*text)) return fail(not_utf8(s, i));
  }
  return v;
}

Result<std::int64_t> col_int(const Stmt& s, int i) {
  KELV_TRY(check_index(s, i));
  return s.int64(i);
}

Result<std::optional<std::int64_t>> col_opt_int(const Stmt& s, int i) {
  KELV_TRY(check_index(s, i));
  return s.opt_int64(i);
}

// A value that does not fit is an error rather than a truncation: 2147483648 fails, 2147483647
// passes.
Result<std::optional<std::int32_t>> col_opt_i32(const Stmt& s, int i) {
  KELV_TRY_ASSIGN(auto v, col_opt_int(s, i));
  if (!v) return std::optional<std::int32_t>{};
  if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return fail(sqlite_error(SQLITE_RANGE, "Integer " + std::to_string(*v) + " out of range at " + column_label(s, i)));
  return std::optional<std::int32_t>{static_cast<std::int32_t>(*v)};
}

// Refuses negative values and those above 4294967295, where col_uid would wrap them.
Result<std::uint32_t> col_u32(const Stmt& s, int i) {
  KELV_TRY_ASSIGN(auto v, col_int(s, i));
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
    return fail(sqlite_error(SQLITE_RANGE, "Integer " + std::to_string(v) + " out of range at " + column_label(s, i)));
  return static_cast<std::uint32_t>(v);
}

Result<bool> col_bool(const Stmt& s, int i) {
  KELV_TRY_ASSIGN(auto v, col_int(s, i));
  return v != 0;
}

// The bytes are returned without a UTF-8 check, as certificates and keys are not text.
Result<std::string> col_bytes(const Stmt& s, int i) {
  KELV_TRY(check_index(s, i));
  return s.blob(i);
}

// Keeps the low 32 bits and never fails on range: 4294967297 reads as 1, and -1 as 4294967295. Use
// col_u32 where such a value must be refused.
Result<std::uint32_t> col_uid(const Stmt& s, int i) {
  KELV_TRY_ASSIGN(auto v, col_int(s, i));
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xffffffffu);
}

Result<float> col_f32(const Stmt& s, int i) {
  KELV_TRY(check_index(s, i));
  KELV_TRY_ASSIGN(auto v, s.real(i));
  return static_cast<float>(v);
}

// Builds each number from its highest byte down, so the result does not depend on the machine's
// byte order: 00 00 80 3F becomes 0x3F800000, which is 1.0. One to three bytes left at the end are
// ignored, so 10 bytes give two floats.
std::vector<float> floats_from_le_bytes(std::string_view bytes) {
  std::vector<float> out;
  out.reserve(bytes.size() / 4);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t u = 0;
    for (int b = 3; b >= 0; --b) u = (u << 8) | static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(b)]);
    out.push_back(std::bit_cast<float>(u));
  }
  return out;
}

// The inverse of floats_from_le_bytes, lowest byte first; bit_cast keeps the exact bits, so a
// value survives the round trip unchanged.
std::string floats_to_le_bytes(std::span<const float> v) {
  std::string out;
  out.reserve(v.size() * 4);
  for (float f : v) {
    auto u = std::bit_cast<std::uint32_t>(f);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((u >> (8 * b)) & 0xff));
  }
  return out;
}

}  // namespace kelv::core::storage::rows

namespace kelv::core::storage::rows {
namespace {

// Reads into `out` and keeps the first error.
struct Reader {
  const Stmt& s;
  std::optional<CoreError> err;
  template <class T>
  void get(Result<T> (*f)(const Stmt&, int), int i, T& out) {
    // After a failure the later reads do nothing and their fields keep their defaults. The record
    // is then incomplete, and must leave through done() or a check of err.
    if (err) return;
    auto v = f(s, i);
    if (!v) err = v.error();
    else out = std::move(*v);
  }
  void refs(int i, std::vector<std::string>& out) {
    std::optional<std::string> t;
    get(col_opt_text, i, t);
    // References are parsed only from a column that was read; after an error out stays as it was.
    if (!err) out = parse_thread_refs(t);
  }
  void uid(int i, std::uint32_t& out) { get(col_uid, i, out); }
  void opt(int i, std::optional<std::string>& out) { get(col_opt_text, i, out); }
  void opt(int i, std::optional<std::int64_t>& out) { get(col_opt_int, i, out); }
  void text(int i, std::string& out) { get(col_text, i, out); }
  void flag(int i, bool& out) { get(col_bool, i, out); }
  void integer(int i, std::int64_t& out) { get(col_int, i, out); }
  template <class T>
  Result<T> done(T v) {
    if (err) return fail(*err);
    return v;
  }
};

}  // namespace

// Reads columns 0 to 17 in order. The folder comes from the caller, not from the row, and labels
// and threadId are not filled here.
Result<records::MailListItem> list_item_from_row(const Stmt& s, std::string_view folder) {
  records::MailListItem it;
  Reader r{s, {}};
  r.uid(0, it.uid);
  it.folder = std::string(folder);
  r.opt(1, it.messageId);
  r.opt(2, it.fromAddr);
  r.opt(3, it.fromName);
  r.opt(4, it.subject);
  r.opt(5, it.snippet);
  r.opt(6, it.receivedAt);
  r.flag(7, it.seen);
  r.flag(8, it.flagged);
  r.flag(9, it.hasAttachments);
  r.opt(10, it.category);
  r.opt(11, it.kind);
  r.opt(12, it.inReplyTo);
  r.refs(13, it.references);
  r.flag(14, it.answered);
  r.flag(15, it.forwarded);
  r.opt(16, it.priority);
  r.opt(17, it.expires);
  return r.done(std::move(it));
}

// Unlike list_item_from_row, takes the folder from the row, since one thread can span several
// folders; the thread id is the caller's.
Result<ThreadRow> thread_row_from_row(const Stmt& s, std::string_view thread_id) {
  ThreadRow row;
  auto& it = row.item;
  Reader r{s, {}};
  std::optional<std::string> gm_msgid, labels;
  std::string id;
  // The reading order decides which column's error a bad row reports.
  r.opt(2, it.messageId);
  r.opt(14, gm_msgid);
  r.text(15, id);
  r.opt(17, labels);
  r.uid(0, it.uid);
  r.text(1, it.folder);
  r.opt(3, it.fromAddr);
  r.opt(4, it.fromName);
  r.opt(5, it.subject);
  r.opt(6, it.snippet);
  r.opt(7, it.receivedAt);
  r.flag(8, it.seen);
  r.flag(9, it.flagged);
  r.flag(10, it.hasAttachments);
  r.opt(11, it.category);
  r.opt(16, it.kind);
  r.opt(12, it.inReplyTo);
  r.refs(13, it.references);
  // Reader has no 32-bit read, so the offset goes through col_opt_i32 and joins the same error
  // slot. It is skipped after an earlier failure, which would otherwise be replaced.
  if (!r.err) {
    auto tz = col_opt_i32(s, 18);
    if (!tz) r.err = tz.error();
    else row.tz_offset = *tz;
  }
  if (r.err) return fail(*r.err);
  // The key is made from three columns, hence only after all of them are known to have been read.
  row.thread_key = message_key(it.messageId, gm_msgid, id);
  // Labels arrive joined by the 0x1F separator: "b", 0x1F, "a" gives two labels, sorted to a, b.
  // An absent column gives no label, whereas an empty text would give one empty label.
  if (labels) {
    std::string_view rest = *labels;
    for (;;) {
      const auto sep = rest.find('\x1F');
      it.labels.emplace_back(rest.substr(0, sep));
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
    std::sort(it.labels.begin(), it.labels.end());
  }
  it.threadId = std::string(thread_id);
  return row;
}

// Column 10 is read straight after column 1, so when both it and a later field are bad, the error
// names column 10. The key is built as in thread_row_from_row, from the message id, column 10 and
// the row's id.
Result<ThreadAuditRow> audit_row_from_row(const Stmt& s) {
  ThreadAuditRow a;
  Reader r{s, {}};
  std::optional<std::string> gm_msgid;
  r.text(0, a.id);
  r.opt(1, a.message_id);
  r.opt(10, gm_msgid);
  r.opt(2, a.in_reply_to);
  r.refs(3, a.thread_refs);
  r.opt(4, a.gm_thrid);
  r.opt(5, a.subject);
  r.opt(6, a.received_at);
  r.opt(7, a.thread_id);
  r.opt(8, a.kind);
  r.opt(9, a.from_addr);
  r.flag(11, a.has_attached_message);
  r.flag(12, a.body_cached);
  if (r.err) return fail(*r.err);
  a.thread_key = message_key(a.message_id, gm_msgid, a.id);
  return a;
}

Result<ContactTally> contact_tally_from_row(const Stmt& s) {
  ContactTally t;
  Reader r{s, {}};
  r.text(0, t.email);
  r.opt(1, t.name);
  r.integer(2, t.count);
  r.opt(3, t.last_at);
  r.flag(4, t.open);
  r.opt(5, t.open_name);
  return r.done(std::move(t));
}

Result<std::int64_t> contact_count(const Stmt& s) { return col_int(s, 0); }

Result<std::pair<std::optional<std::string>, std::optional<std::string>>> contact_names_from_row(const Stmt& s) {
  std::pair<std::optional<std::string>, std::optional<std::string>> out;
  Reader r{s, {}};
  r.opt(0, out.first);
  r.opt(1, out.second);
  return r.done(std::move(out));
}

Result<std::pair<std::string, std::string>> book_member_from_row(const Stmt& s) {
  std::pair<std::string, std::string> out;
  Reader r{s, {}};
  r.text(0, out.first);
  r.text(1, out.second);
  return r.done(std::move(out));
}

Result<DeliveryReportRow> delivery_report_from_row(const Stmt& s) {
  DeliveryReportRow d;
  Reader r{s, {}};
  r.text(0, d.message_id);
  r.text(1, d.recipient);
  r.text(2, d.action);
  r.text(3, d.status);
  r.opt(4, d.diagnostic);
  r.integer(5, d.at);
  return r.done(std::move(d));
}

Result<FolderCounts> folder_counts_from_row(const Stmt& s) {
  FolderCounts f;
  Reader r{s, {}};
  std::int64_t unread = 0, total = 0;
  r.text(0, f.folder);
  r.integer(1, unread);
  r.integer(2, total);
  // The counts are narrowed before the error is looked at. After a failed read they are still 0 or
  // partly read, and done() then returns the error instead of the record.
  f.unread = static_cast<std::uint32_t>(static_cast<std::uint64_t>(unread));
  f.total = static_cast<std::uint32_t>(static_cast<std::uint64_t>(total));
  return r.done(std::move(f));
}

// The UIDL comes first so that pop3_uidl_list can collect the pairs into a map keyed by it.
Result<std::pair<std::string, Pop3Known>> pop3_uidl_from_row(const Stmt& s) {
  std::pair<std::string, Pop3Known> out;
  Reader r{s, {}};
  r.text(0, out.first);
  r.uid(1, out.second.uid);
  r.integer(2, out.second.fetched_at);
  return r.done(std::move(out));
}

Result<std::string> newsletter_done_from_row(const Stmt& s) { return col_text(s, 0); }

// Both columns must read: a failure on the certificate returns before the key is tried.
Result<std::pair<std::string, std::string>> smime_identity_from_row(const Stmt& s) {
  KELV_TRY_ASSIGN(auto cert, col_bytes(s, 0));
  KELV_TRY_ASSIGN(auto key, col_bytes(s, 1));
  return std::pair{std::move(cert), std::move(key)};
}

Result<std::string> smime_cert_from_row(const Stmt& s) { return col_bytes(s, 0); }

Result<std::uint32_t> uid_from_row(const Stmt& s) { return col_uid(s, 0); }

// Takes a statement that is bound but not yet stepped, since the loop makes the first step itself;
// a row the caller had already stepped to would be missed.
Result<std::vector<records::ReplyDraft>> reply_draft_from_row(Stmt& s) {
  std::vector<records::ReplyDraft> out;
  for (;;) {
    // A row that does not read is left out, but a statement that fails
    // while it runs is the list's failure: what came before is not all.
    KELV_TRY_ASSIGN(const bool has, s.step());
    if (!has) return out;
    auto text = col_text(s, 0);
    if (!text) continue;
    // Text that does not parse as a draft is dropped like an unreadable row, so the list can be
    // shorter than the result set.
    auto draft = records::read_json<records::ReplyDraft>(*text);
    if (draft) out.push_back(std::move(*draft));
  }
}

// Removes each piece equal to book_id from a comma-separated list and keeps the others in order:
// "a,b,c" without "b" gives "a,c". Whole pieces are compared, so removing "1" leaves "12" alone.
// Removing the sole id gives an empty string.
std::string book_ids_without(std::string_view books, std::string_view book_id) {
  std::string out;
  bool first = true;
  for (;;) {
    const auto comma = books.find(',');
    const auto piece = books.substr(0, comma);
    if (piece != book_id) {
      // The flag, rather than a test for empty output, decides on the comma, so an empty first
      // piece still counts: "a,,b" without "a" gives ",b".
      if (!first) out += ',';
      out += piece;
      first = false;
    }
    if (comma == std::string_view::npos) return out;
    books.remove_prefix(comma + 1);
  }
}

}  // namespace kelv::core::storage::rows
