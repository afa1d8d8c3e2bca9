/*
 * Reads, deletes, moves and flags message rows of `emails_cache`, and runs the queries that count
 * or list them. A row whose `body_cached_at` is null holds only a summary, so message_get and the
 * body UID looks leave it out. Deleting and moving share message_rows_delete, which collects the
 * conversations it touches in a set; the caller passes that set to regroup_conversations at the
 * end of the same transaction, so rows and grouping change together. message_get shapes the stored
 * columns under the lock and adds the extras after releasing it.
 */
#include "core/storage/cache/message_reads.h"

#include "base/text/charsets.h"
#include "core/raster/svg.h"
#include "base/text/base64.h"
#include "core/records/codec.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/uid_columns.h"
#include "core/storage/cache/mail_extras.h"

namespace kelv::core::storage {
namespace {

using records::Attachment;
using records::MailDetail;

// A null column and JSON that cannot be read both give an empty value. One bad JSON column
// therefore leaves its own field empty and does not make the whole message unreadable.
template <class T>
T json_or_default(const std::optional<std::string>& s) {
  if (!s) return T{};
  auto v = records::read_json<T>(*s);
  return v ? std::move(*v) : T{};
}

// By its type or by its first bytes, as the rasteriser tells SVG; content
// that does not decode is left alone.
bool is_svg(const Attachment& a, const std::string& content_base64) {
  auto bytes = base::text::base64_decode(content_base64);
  if (!bytes) return false;
  return raster::looks_like_svg(a.mime, {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

// An SVG keeps its content only when it has a content id, a rasterise hook is installed and that
// hook reports success; otherwise the content is cleared and the attachment entry stays. Attached
// messages are walked too, at any depth.
void attachments_rasterize_svg(std::vector<Attachment>& list, const CacheHooks& hooks) {
  for (auto& a : list) {
    if (a.contentBase64 && is_svg(a, *a.contentBase64)) {
      bool done = a.contentId && hooks.svg_rasterize && hooks.svg_rasterize(a);
      if (!done) a.contentBase64.reset();
    }
    if (a.message) attachments_rasterize_svg(a.message->attachments, hooks);
  }
}

// The match must be exact, byte for byte. HTML that differs from the generated form anywhere is
// taken for a real body and kept, and so is HTML without a text body beside it.
bool html_is_synthesized(const std::optional<std::string>& text, const std::optional<std::string>& html) {
  return text && html && *html == synthesized_html(*text);
}

void drop_in_attached(std::vector<Attachment>& list) {
  for (auto& a : list) {
    if (!a.message) continue;
    // This message's own HTML is judged against its own text before going down to the messages
    // attached to it.
    if (html_is_synthesized(a.message->bodyText, a.message->bodyHtml)) a.message->bodyHtml.reset();
    drop_in_attached(a.message->attachments);
  }
}

// `sql` must give the UID as its first column and take the account as ?1 and the folder as ?2. The
// lock is held until the rows are read and is released on return.
Result<std::set<std::uint32_t>> uid_set(CacheDb& db, std::string_view sql, std::string_view account_id,
                                        std::string_view folder) {
  std::set<std::uint32_t> out;
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(sql));
  KELV_TRY(st.bind_all(account_id, folder));
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto u, cur.int64(0));
    out.insert(static_cast<std::uint32_t>(u));
    return {};
  }));
  return out;
}

}  // namespace

// Must give the same bytes as the parser's HTML for a text-only body, or html_is_synthesized stops
// recognising stored copies. For example "a\r\n<b" becomes
// "<html><body>a<br/>&lt;b</body></html>": the carriage return goes, the newline becomes a break
// and "<" is escaped.
std::string synthesized_html(std::string_view text) {
  std::string out = "<html><body>";
  // The wrapper takes 26 characters, so 32 spare ones cover it; text with many newlines or "<" may
  // still make the string grow.
  out.reserve(text.size() + 32);
  for (char c : text) {
    if (c == '\n') out += "<br/>";
    else if (c == '<') out += "&lt;";
    else if (c == '\r') continue;
    else out += c;
  }
  out += "</body></html>";
  return out;
}

void drop_synthesized_html(MailDetail& d) {
  if (html_is_synthesized(d.bodyText, d.bodyHtml)) d.bodyHtml.reset();
  drop_in_attached(d.attachments);
}

Result<std::optional<MailDetail>> message_get(CacheDb& db, std::string_view account_id, std::string_view folder,
                                              std::uint32_t uid) {
  MailDetail d;
  // Fetched once, before the lock is taken, and used for every attachment of the message, nested
  // ones included.
  auto hooks = cache_hooks();
  {
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto st, g->prepare_cached(
        "SELECT message_id, from_addr, from_name, subject, received_at, seen, flagged, body_text, body_html, "
        "attachments_json, to_json, cc_json, body_cached_at, references_json, receipt_to, mdn_sent, meta_json, "
        "answered, forwarded, security_json FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
    KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return std::optional<MailDetail>{};
    // Column 12 is `body_cached_at`. Null means that only a summary is stored, which the caller
    // sees in the same way as a message that is not cached.
    if (st.is_null(12)) return std::optional<MailDetail>{};
    // The value itself is not used; the read is there so that a failure to read it ends the call.
    KELV_TRY(st.int64(12));

    // Indexed by column number, so the slots of columns that are not text stay empty. `t[9]`, for
    // example, is `attachments_json`, the tenth column of the SELECT. A column added in the middle
    // of that list shifts every number below.
    std::optional<std::string> t[20];
    for (int i : {0, 1, 2, 3, 7, 8, 9, 10, 11, 13, 14, 16, 19}) {
      KELV_TRY_ASSIGN(t[i], st.opt_text(i));
    }
    KELV_TRY_ASSIGN(auto date, st.opt_int64(4));
    std::int64_t flags[5];
    int fi = 0;
    // Packed in this order: flags[0] seen, flags[1] flagged, flags[2] mdn_sent, flags[3] answered,
    // flags[4] forwarded. The assignments below rely on it.
    for (int i : {5, 6, 15, 17, 18}) {
      KELV_TRY_ASSIGN(flags[fi++], st.int64(i));
    }
    d.uid = uid;
    d.folder = std::string(folder);
    d.messageId = t[0];
    // The sender exists only with an address; a stored name without one is not shown.
    if (const auto& from_addr = t[1]) d.from = records::EmailAddress{t[2], *from_addr};
    d.to = json_or_default<std::vector<records::EmailAddress>>(t[10]);
    d.cc = json_or_default<std::vector<records::EmailAddress>>(t[11]);
    if (auto& subject = t[3]) d.subject = base::text::fix_c1_controls(std::move(*subject));
    d.date = date;
    if (auto& text = t[7]) d.bodyText = base::text::fix_c1_controls(std::move(*text));
    if (auto& html = t[8]) d.bodyHtml = base::text::fix_c1_controls(std::move(*html));
    d.attachments = json_or_default<std::vector<Attachment>>(t[9]);
    d.references = json_or_default<std::vector<std::string>>(t[13]);
    d.seen = flags[0] != 0;
    d.flagged = flags[1] != 0;
    d.mdnSent = flags[2] != 0;
    d.receiptTo = t[14];
    d.meta = json_or_default<records::MailMeta>(t[16]);
    // Set after `meta` is read from its JSON, which would otherwise overwrite them. The columns
    // decide because message_flag_set changes only the column and leaves `meta_json` as it was.
    d.meta.answered = flags[3] != 0;
    d.meta.forwarded = flags[4] != 0;
    d.security = json_or_default<records::MailSecurity>(t[19]);
    attachments_rasterize_svg(d.attachments, hooks);
    // Runs after both bodies went through fix_c1_controls, so the comparison sees text and HTML in
    // the same repaired form.
    drop_synthesized_html(d);
  }
  // Outside the block above, so the statement and the lock are already released when the extras
  // are looked up with `db`.
  KELV_TRY_ASSIGN(auto full, mail_extra_apply(db, account_id, folder, std::move(d)));
  return std::optional<MailDetail>(std::move(full));
}

Result<std::set<std::uint32_t>> cached_uids(CacheDb& db, std::string_view account_id, std::string_view folder) {
  return uid_set(db, "SELECT uid FROM emails_cache WHERE account_id = ?1 AND folder = ?2", account_id, folder);
}

Result<std::set<std::uint32_t>> cached_body_uids(CacheDb& db, std::string_view account_id, std::string_view folder) {
  auto set = uid_set(db,
                     "SELECT uid FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND body_cached_at IS NOT NULL",
                     account_id, folder);
  // A failed look is returned as it is; past this point `set` holds a value and can be changed.
  if (!set) return set;
  KELV_TRY_ASSIGN(auto again, calendar_rescan_uids(db, account_id, folder));
  // These messages have a cached body but are to be read again, so they must not count as
  // complete. Erasing a UID that is not in the set does nothing.
  for (auto u : again) set->erase(u);
  return set;
}

Result<void> body_uid_indexes_create(CacheDb& db) {
  // The first one holds `body_cached_at` too: the planner tests the look's
  // own condition on it, which it would otherwise read from the row. The
  // second one's condition is the invitation look's own
  // (calendar_rescan_uids), so that the look reads only the rows it holds.
  auto g = db.lock();
  // SQLite uses a partial index only when the query's own condition implies the index's, so a
  // change to either condition must be made in both places. IF NOT EXISTS compares names alone: an
  // index that already exists under the name keeps its old definition.
  return g->exec(
      "CREATE INDEX IF NOT EXISTS idx_emails_body_uids ON emails_cache(account_id, folder, uid, body_cached_at) "
      "WHERE body_cached_at IS NOT NULL;"
      "CREATE INDEX IF NOT EXISTS idx_emails_body_invitations ON emails_cache(account_id, folder, uid) "
      "WHERE body_cached_at IS NOT NULL AND (attachments_json LIKE '%calendar%' OR attachments_json LIKE '%ics%');");
}

Result<std::set<std::uint32_t>> cached_body_uids(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                 std::span<const std::uint32_t> uids) {
  // The SQL expression is the value column, read at index 1, and gives 1 for a cached body and 0
  // for a summary.
  KELV_TRY_ASSIGN(auto bodies, cached_uid_values<bool>(db, account_id, folder, uids, "body_cached_at IS NOT NULL",
                                                       [](const Stmt& st) -> Result<bool> {
                                          KELV_TRY_ASSIGN(auto v, st.int64(1));
                                          return v != 0;
                                                       }));
  std::set<std::uint32_t> out;
  for (const auto& [uid, has_body] : bodies)
    if (has_body) out.insert(uid);
  KELV_TRY_ASSIGN(auto again, calendar_rescan_uids(db, account_id, folder, uids));
  for (auto u : again) out.erase(u);
  return out;
}

Result<std::map<std::uint32_t, std::optional<std::string>>> cached_uids_with_kind(
    CacheDb& db, std::string_view account_id, std::string_view folder, const std::vector<std::uint32_t>& uids) {
  // `kind` may be null, so a UID present in the map with an empty value is cached without a kind,
  // while a missing UID is not cached.
  return cached_uid_values<std::optional<std::string>>(db, account_id, folder, uids, "kind",
                                                       [](const Stmt& st) { return st.opt_text(1); });
}

namespace {

// One message's search rows, cache row and raw copy, inside the caller's
// transaction. The message's conversation goes into `regroup`: the message
// may have been what joined its parts.
Result<void> message_rows_delete(Connection& c, std::string_view account_id, std::string_view folder,
                                 std::uint32_t uid, std::set<std::string>& regroup) {
  // The cache row's `id` and the search table's `cache_id` hold this same text, which links the
  // two.
  const std::string id = cache_id(account_id, folder, uid);
  {
    // Must come before the deletes below: once the cache row is gone, its conversation can no
    // longer be found.
    KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT thread_id FROM emails_cache WHERE id = ?1 AND account_id = ?2"));
    KELV_TRY(st.bind_all(id, account_id));
    KELV_TRY_ASSIGN(const bool found, st.step());
    if (found) {
      KELV_TRY_ASSIGN(auto conversation, st.opt_text(0));
      if (conversation) regroup.insert(std::move(*conversation));
    }
  }
  std::optional<std::int64_t> row;
  {
    // A failing look-up is an error: taking it for "no search row" would
    // leave orphaned index rows that later match other messages.
    KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1"));
    KELV_TRY(st.bind(1, id));
    KELV_TRY_ASSIGN(const bool found, st.step());
    if (found) {
      KELV_TRY_ASSIGN(row, st.int64(0));
    }
  }
  // The three search tables share one rowid, and `emails_search_meta` is the one that ties it to
  // the message. Without an entry there, no search rows are touched.
  if (row) {
    for (std::string_view sql : {"DELETE FROM emails_fts WHERE rowid = ?1", "DELETE FROM emails_vec WHERE rowid = ?1",
                                 "DELETE FROM emails_search_meta WHERE rowid = ?1"}) {
      KELV_TRY_ASSIGN(auto st, c.prepare_cached(sql));
      KELV_TRY(st.bind(1, *row));
      KELV_TRY(st.run());
    }
  }
  // Runs whether or not a cache row was found, so a raw copy without one goes as well.
  for (std::string_view sql : {"DELETE FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid = ?3",
                               "DELETE FROM local_messages WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"}) {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(sql));
    KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
    KELV_TRY(st.run());
  }
  return {};
}

}  // namespace

Result<void> messages_delete(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  return messages_delete_uids(db, account_id, folder, std::span<const std::uint32_t>(&uid, 1));
}

Result<void> messages_delete_uids(CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::span<const std::uint32_t> uids) {
  // Nothing to delete, so neither the lock nor a write transaction is taken.
  if (uids.empty()) return {};
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    std::set<std::string> regroup;
    for (const auto uid : uids)
      KELV_TRY(message_rows_delete(c, account_id, folder, uid, regroup));
    // Done once after the last delete, so the grouping sees the final rows. If two of three
    // deleted messages share conversation A and the third is in B, the set is {A, B} and A is
    // regrouped once. A UID listed twice is harmless, as its second pass finds no rows.
    KELV_TRY(regroup_conversations(c, account_id, regroup));
    return {};
  });
}

Result<void> message_row_move(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                              std::string_view target, std::uint32_t target_uid) {
  // Zero is not a valid IMAP UID, so neither side of the move may carry it.
  if (uid == 0 || target_uid == 0) return fail(CoreError::invalid("UID 0"));
  const std::string from = cache_id(account_id, folder, uid);
  const std::string to = cache_id(account_id, target, target_uid);
  // Without this return, a move onto itself would delete its own row in the step that clears the
  // target.
  if (from == to) return {};
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    std::set<std::string> regroup;
    // The target key must be free first, because account, folder and UID are unique together and
    // the UPDATE below would fail on an occupied one.
    KELV_TRY(message_rows_delete(c, account_id, target, target_uid, regroup));
    {
      KELV_TRY_ASSIGN(auto st, c.prepare_cached("UPDATE emails_cache SET id = ?1, folder = ?2, uid = ?3 WHERE id = ?4"));
      KELV_TRY(st.bind_all(to, target, static_cast<std::int64_t>(target_uid), from));
      KELV_TRY(st.run());
    }
    // The rows kept beside the message row under its cache id.
    for (std::string_view sql :
         {"UPDATE emails_search_meta SET cache_id = ?1 WHERE cache_id = ?2",
          "UPDATE email_labels SET cache_id = ?1 WHERE cache_id = ?2",
          "UPDATE email_sem SET cache_id = ?1 WHERE cache_id = ?2",
          "UPDATE thread_names SET cache_id = ?1 WHERE cache_id = ?2"}) {
      KELV_TRY_ASSIGN(auto st, c.prepare_cached(sql));
      KELV_TRY(st.bind_all(to, from));
      KELV_TRY(st.run());
    }
    // The subject rule sorts the messages of one name and date by cache
    // id: with another message of its name on its date, the moved one may
    // now come before or after it, and its conversation is grouped again.
    {
      // Runs after the renames above, since it looks for the message under its new id. The CROSS
      // JOIN makes SQLite start from the moved message's own name rows and then look for others
      // with the same `h` and `at`. A message without a conversation gives no row.
      KELV_TRY_ASSIGN(auto st, c.prepare_cached(
          "SELECT e.thread_id FROM emails_cache e WHERE e.id = ?1 AND e.thread_id IS NOT NULL AND EXISTS (\n"
          "SELECT 1 FROM thread_names m CROSS JOIN thread_names o ON o.h = m.h AND o.at = m.at\n"
          "WHERE m.cache_id = ?1 AND m.at IS NOT NULL AND o.cache_id <> ?1)"));
      KELV_TRY(st.bind(1, to));
      KELV_TRY_ASSIGN(const bool tied, st.step());
      if (tied) {
        KELV_TRY_ASSIGN(auto conversation, st.text(0));
        regroup.insert(std::move(conversation));
      }
    }
    KELV_TRY(regroup_conversations(c, account_id, regroup));
    return {};
  });
}

Result<void> message_flag_set(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                              std::string_view flag, bool value) {
  // The column is one of four fixed texts, never the caller's.
  std::string_view sql;
  // A column name cannot be a bound parameter, so each flag has its whole statement. An unknown
  // flag returns before the lock, and a UID without a row updates nothing and still succeeds.
  if (flag == "seen") sql = "UPDATE emails_cache SET seen = ?1 WHERE account_id = ?2 AND folder = ?3 AND uid = ?4";
  else if (flag == "flagged")
    sql = "UPDATE emails_cache SET flagged = ?1 WHERE account_id = ?2 AND folder = ?3 AND uid = ?4";
  else if (flag == "answered")
    sql = "UPDATE emails_cache SET answered = ?1 WHERE account_id = ?2 AND folder = ?3 AND uid = ?4";
  else if (flag == "forwarded")
    sql = "UPDATE emails_cache SET forwarded = ?1 WHERE account_id = ?2 AND folder = ?3 AND uid = ?4";
  else return {};
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(sql));
  KELV_TRY(st.bind_all(std::int64_t{value ? 1 : 0}, account_id, folder, static_cast<std::int64_t>(uid)));
  return st.run();
}

Result<RulePreview> rule_preview(CacheDb& db, const records::Rule& rule) {
  return rule_preview(db, rule, cache_hooks().rule_condition_matches);
}

// Scans the messages of all accounts, newest first, and holds the lock throughout, with `matches`
// called under it for each condition tested.
Result<RulePreview> rule_preview(CacheDb& db, const records::Rule& rule, const RuleConditionTest& matches) {
  RulePreview p;
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "SELECT from_addr, from_name, subject, snippet, has_attachments FROM emails_cache ORDER BY received_at DESC"));
  while (true) {
    KELV_TRY_ASSIGN(const bool more, st.step());
    if (!more) break;
    RuleSubject s;
    // In the order of the SELECT's first four columns, so the loop index is both the column number
    // and the target field.
    std::optional<std::string>* cols[] = {&s.from_addr, &s.from_name, &s.subject, &s.snippet};
    for (int i = 0; i < 4; ++i) {
      KELV_TRY_ASSIGN(*cols[i], st.opt_text(i));
    }
    KELV_TRY_ASSIGN(auto att, st.int64(4));
    s.has_attachments = att != 0;
    // An empty `matches` makes every condition false instead of being called, which would throw.
    auto one = [&](const records::Condition& c) { return matches && matches(c, s); };
    bool caught;
    // Any other value of `match` means that all conditions must hold. A rule without conditions
    // therefore catches nothing under "any" and every message otherwise.
    if (rule.match == "any") {
      caught = false;
      for (const auto& c : rule.conditions)
        if (one(c)) { caught = true; break; }
    } else {
      caught = true;
      for (const auto& c : rule.conditions)
        if (!one(c)) { caught = false; break; }
    }
    if (!caught) continue;
    ++p.count;
    // Only the samples stop at five; the count goes on. Twelve catches give a count of 12 and the
    // five newest samples.
    if (p.samples.size() < 5)
      p.samples.emplace_back(s.from_name ? *s.from_name : s.from_addr.value_or(""), s.subject.value_or(""));
  }
  return p;
}

Result<std::vector<std::pair<std::string, std::uint32_t>>> signed_messages_from(CacheDb& db, std::string_view account_id,
                                                                                std::string_view address,
                                                                                std::size_t limit) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  auto g = db.lock();
  // json_extract gives SQL NULL both for a missing signature and for a JSON null, so either leaves
  // the message out. The UID settles the order of messages received at the same time, which keeps
  // the cut at `limit` stable.
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      "SELECT folder, uid FROM emails_cache WHERE account_id = ?1 AND lower(from_addr) = lower(?2) "
      "AND security_json IS NOT NULL AND json_extract(security_json, '$.signature') IS NOT NULL "
      "ORDER BY received_at DESC, uid DESC LIMIT ?3"));
  KELV_TRY(st.bind_all(account_id, address, static_cast<std::int64_t>(limit)));
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto folder, cur.text(0));
    KELV_TRY_ASSIGN(auto uid, cur.int64(1));
    out.emplace_back(std::move(folder), static_cast<std::uint32_t>(uid));
    return {};
  }));
  return out;
}

Result<std::pair<std::int64_t, std::int64_t>> account_cache_counts(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  // COUNT(*) counts rows and COUNT(body_cached_at) only those where it is not null: ten messages,
  // four of them summaries, give (10, 6). An aggregate without GROUP BY returns one row even for
  // an unknown account, here (0, 0), so a missing row is treated as an error.
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT COUNT(*), COUNT(body_cached_at) FROM emails_cache WHERE account_id = ?1"));
  KELV_TRY(st.bind(1, account_id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  KELV_TRY_ASSIGN(auto a, st.int64(0));
  KELV_TRY_ASSIGN(auto b, st.int64(1));
  return std::pair{a, b};
}

}  // namespace kelv::core::storage
