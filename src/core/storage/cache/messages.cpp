#include "core/storage/cache/messages.h"

#include <chrono>

#include "core/records/codec.h"
#include "core/records/secured_parts.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/db/message_index_row.h"
#include "core/storage/db/search_index.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace {

using records::Attachment;
using records::MailDetail;
using records::MailListItem;

// The message's extras row says it is neither a reaction nor a calendar
// reply, and belongs to the same message.
#define KELV_EXTRAS_SAY_ORDINARY                                                                       \
  "EXISTS (SELECT 1 FROM mail_extras x WHERE x.account_id = ?2 AND x.folder = ?3 AND x.uid = ?4 AND " \
  "x.kind = '' AND (x.message_id IS NULL OR x.message_id = TRIM(COALESCE(?5, ''), '<> ')))"

// The cached row describes the summary's message (same Message-ID), and
// was written from that whole message, whose reading the summary keeps
// (?22).
#define KELV_SAME_MESSAGE "emails_cache.message_id IS excluded.message_id"
#define KELV_WHOLE_MESSAGE_READ "(?22 AND emails_cache.body_cached_at IS NOT NULL AND " KELV_SAME_MESSAGE ")"

// What a summary makes of each column of a row it meets, in the order
// they are written.
struct EnvelopeColumn {
  const char* name;
  const char* value;
};
constexpr EnvelopeColumn kEnvelopeColumns[] = {
    // The conversation stays only while the Message-ID, the subject (or the
    // one its whole message's store keeps) and the reference headers stay
    // the same; a summary without reference headers keeps the stored ones.
    {"thread_id",
     "CASE WHEN " KELV_SAME_MESSAGE " AND (emails_cache.subject IS excluded.subject OR " KELV_WHOLE_MESSAGE_READ
     ") AND (excluded.in_reply_to IS NULL OR excluded.in_reply_to = emails_cache.in_reply_to) "
     "AND (excluded.thread_refs IS NULL OR excluded.thread_refs = emails_cache.thread_refs) "
     "THEN emails_cache.thread_id ELSE NULL END"},
    {"in_reply_to", "COALESCE(excluded.in_reply_to, emails_cache.in_reply_to)"},
    {"thread_refs", "COALESCE(excluded.thread_refs, emails_cache.thread_refs)"},
    {"message_id", "excluded.message_id"},
    {"from_addr", "excluded.from_addr"},
    {"from_name", "excluded.from_name"},
    // A message whose whole body is cached keeps what its store read from
    // it: the subject in the header's own form (a server's summary reads a
    // fold as one space), the snippet and the attachment flag (a summary's
    // is read from the message's start, or guessed when the server could
    // not describe it). A summary without snippet never clears the one
    // its message has.
    {"subject", "CASE WHEN " KELV_WHOLE_MESSAGE_READ " THEN emails_cache.subject ELSE excluded.subject END"},
    {"snippet",
     "CASE WHEN NOT (" KELV_SAME_MESSAGE ") THEN excluded.snippet "
     "WHEN " KELV_WHOLE_MESSAGE_READ " THEN COALESCE(emails_cache.snippet, excluded.snippet) "
     "ELSE COALESCE(excluded.snippet, emails_cache.snippet) END"},
    {"received_at", "excluded.received_at"},
    {"seen", "excluded.seen"},
    {"flagged", "excluded.flagged"},
    {"has_attachments",
     "CASE WHEN " KELV_WHOLE_MESSAGE_READ " THEN emails_cache.has_attachments ELSE excluded.has_attachments END"},
    {"category_rule", "excluded.category_rule"},
    {"answered", "excluded.answered"},
    {"forwarded", "excluded.forwarded"},
    {"category_auto", "COALESCE(excluded.category_auto, emails_cache.category_auto)"},
    {"priority", "COALESCE(excluded.priority, emails_cache.priority)"},
    {"expires_at", "COALESCE(excluded.expires_at, emails_cache.expires_at)"},
    // The recipients a whole message's store wrote stay; a summary only
    // fills them in.
    {"to_json", "COALESCE(emails_cache.to_json, excluded.to_json)"},
    {"kind",
     "CASE WHEN COALESCE(excluded.kind, emails_cache.kind) IN ('reaction', 'calendar-reply') AND "
     KELV_EXTRAS_SAY_ORDINARY " THEN NULL ELSE COALESCE(excluded.kind, emails_cache.kind) END"},
};

// The summary's row inserted, or the row it meets brought up to date.
// A row the summary would leave as it is, which is most rows of a page
// listed again (a reload, the live check of the first page), is not
// written at all: an update that sets every column to its own value
// still rewrites the row and every index entry over those columns, a
// hundred pages of the file or more for a page of fifty unchanged rows.
const std::string& envelope_upsert_sql() {
  static const std::string sql = [] {
    std::string set, changed;
    for (const auto& col : kEnvelopeColumns) {
      if (!set.empty()) {
        set += ", ";
        changed += " OR ";
      }
      set += std::string(col.name) + " = " + col.value;
      changed += "(" + std::string(col.value) + ") IS NOT emails_cache." + col.name;
    }
    return std::string(
               "INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, from_name, subject, "
               "snippet, received_at, seen, flagged, has_attachments, category_auto, category_rule, kind, "
               "answered, forwarded, priority, expires_at, to_json, in_reply_to, thread_refs) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
               "CASE WHEN ?16 IN ('reaction', 'calendar-reply') AND " KELV_EXTRAS_SAY_ORDINARY
               " THEN NULL ELSE ?16 END, ?17, ?18, ?19, ?20, ?21, ?23, ?24) "
               "ON CONFLICT(account_id, folder, uid) DO UPDATE SET ") +
           set + " WHERE " + changed;
  }();
  return sql;
}

// A message fetched whole with its summary, on a key that has no row yet:
// the one row that the summary's upsert followed by the full store's
// would leave, in one insert. The full store's columns (?1-?25, as in
// kFullUpsert), then the columns only a summary carries: snippet,
// category_auto, category_rule, the kind (with the summary's Message-ID,
// ?30, for the extras' check), the priority and expiry and the reference
// headers. On a key that
// has a row already, nothing is written.
#define KELV_SUMMARY_EXTRAS_SAY_ORDINARY                                                               \
  "EXISTS (SELECT 1 FROM mail_extras x WHERE x.account_id = ?2 AND x.folder = ?3 AND x.uid = ?4 AND " \
  "x.kind = '' AND (x.message_id IS NULL OR x.message_id = TRIM(COALESCE(?30, ''), '<> ')))"
constexpr std::string_view kWholeInsert =
    "INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, from_name, subject, "
    "received_at, seen, flagged, body_text, body_html, has_attachments, attachments_json, to_json, cc_json, "
    "body_cached_at, references_json, receipt_to, mdn_sent, meta_json, answered, forwarded, security_json, "
    "snippet, category_auto, category_rule, kind, priority, expires_at, in_reply_to, thread_refs) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
    "?22, ?23, ?24, ?25, ?26, ?27, ?28, "
    "CASE WHEN ?29 IN ('reaction', 'calendar-reply') AND " KELV_SUMMARY_EXTRAS_SAY_ORDINARY
    " THEN NULL ELSE ?29 END, ?31, ?32, ?33, ?34) "
    "ON CONFLICT DO NOTHING";
#undef KELV_SUMMARY_EXTRAS_SAY_ORDINARY

#undef KELV_EXTRAS_SAY_ORDINARY
#undef KELV_WHOLE_MESSAGE_READ
#undef KELV_SAME_MESSAGE

constexpr std::string_view kFullUpsert =
    "INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, from_name, subject, "
    "received_at, seen, flagged, body_text, body_html, has_attachments, attachments_json, to_json, cc_json, "
    "body_cached_at, references_json, receipt_to, mdn_sent, meta_json, answered, forwarded, security_json) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
    "?22, ?23, ?24, ?25) "
    "ON CONFLICT(account_id, folder, uid) DO UPDATE SET "
    "message_id = excluded.message_id, from_addr = excluded.from_addr, from_name = excluded.from_name, "
    "subject = excluded.subject, received_at = excluded.received_at, seen = excluded.seen, "
    "flagged = excluded.flagged, body_text = excluded.body_text, body_html = excluded.body_html, "
    "has_attachments = excluded.has_attachments, attachments_json = excluded.attachments_json, "
    "to_json = excluded.to_json, cc_json = excluded.cc_json, body_cached_at = excluded.body_cached_at, "
    "references_json = excluded.references_json, receipt_to = excluded.receipt_to, "
    "mdn_sent = MAX(emails_cache.mdn_sent, excluded.mdn_sent), meta_json = excluded.meta_json, "
    "answered = excluded.answered, forwarded = excluded.forwarded, security_json = excluded.security_json";

std::int64_t b(bool v) { return v ? 1 : 0; }

bool security_present(const records::MailSecurity& s) { return s.signature || s.encryption || s.autocrypt; }

// Binds a whole message's columns, ?1 to ?25 in the order kFullUpsert and
// kWholeInsert share (no security text for a message without one), then
// `more` from ?26 on.
template <class... More>
Result<void> bind_whole_row(Stmt& st, std::string_view account_id, std::string_view folder, const MailDetail& m,
                            const FullRowValues& v, std::int64_t now, const More&... more) {
  std::optional<std::string> security_json;
  if (security_present(m.security)) security_json = records::write_json(m.security);
  return st.bind_all(v.id, account_id, folder, static_cast<std::int64_t>(m.uid), m.messageId, v.from_addr,
                     v.from_name, m.subject, m.date, b(m.seen), b(m.flagged), m.bodyText, m.bodyHtml,
                     b(records::has_sender_attachment(m)), v.attachments_json, v.to_json, v.cc_json, now, v.references_json,
                     m.receiptTo, b(m.mdnSent), records::write_json(m.meta), b(m.meta.answered),
                     b(m.meta.forwarded), security_json, more...);
}

}  // namespace

Attachment attachment_for_cache(const Attachment& a) {
  Attachment c = a;
  if (!records::is_inline_image(a)) c.contentBase64.reset();
  if (c.message) c.message->attachments = attachment_cache_copy(a.message->attachments);
  return c;
}

std::vector<Attachment> attachment_cache_copy(const std::vector<Attachment>& attachments) {
  std::vector<Attachment> out;
  out.reserve(attachments.size());
  for (const auto& a : attachments) out.push_back(attachment_for_cache(a));
  return out;
}

std::optional<std::string> envelope_rule_category(CacheDb& db, const MailListItem& item) {
  if (auto hooks = cache_hooks(); hooks.rule_category)
    return hooks.rule_category(db, RuleSubject{item.fromAddr, item.fromName, item.subject, item.snippet,
                                               item.hasAttachments});
  return std::nullopt;
}

Result<void> envelopes_upsert(CacheDb& db, std::string_view account_id, std::string_view folder,
                              const MailListItem& item) {
  return envelopes_upsert_with_rule(db, account_id, folder, item, envelope_rule_category(db, item));
}

Result<void> envelopes_upsert_with_rule(CacheDb& db, std::string_view account_id, std::string_view folder,
                                        const MailListItem& item, const std::optional<std::string>& category_rule) {
  auto g = db.lock();
  // Its statements make one change: inside the caller's transaction, or
  // in one of their own.
  if (g->in_transaction()) return envelope_row_upsert(g.conn(), account_id, folder, item, category_rule);
  return with_immediate_transaction(g.conn(), [&](Connection& c) {
    return envelope_row_upsert(c, account_id, folder, item, category_rule);
  });
}

Result<void> envelope_row_upsert(Connection& c, std::string_view account_id, std::string_view folder,
                                 const MailListItem& item, const std::optional<std::string>& category_rule,
                                 OverWholeMessage over) {
  const std::int64_t keep = b(over == OverWholeMessage::Keep);
  const std::string id = cache_id(account_id, folder, item.uid);
  std::optional<std::string> refs;
  if (!item.references.empty()) refs = records::write_json(item.references);
  std::optional<std::string> to;
  if (!item.to.empty()) to = records::write_json(item.to);

  KELV_TRY_ASSIGN(auto st, c.prepare_cached(envelope_upsert_sql()));
  KELV_TRY(st.bind_all(id, account_id, folder, static_cast<std::int64_t>(item.uid), item.messageId, item.fromAddr,
                        item.fromName, item.subject, item.snippet, item.receivedAt, b(item.seen), b(item.flagged),
                        b(item.hasAttachments), item.category, category_rule, item.kind, b(item.answered),
                        b(item.forwarded), item.priority, item.expires, to, keep, item.inReplyTo, refs));
  return st.run();
}

Result<void> message_row_store_full(Connection& c, std::string_view account_id, std::string_view folder,
                                    const MailDetail& m, std::int64_t now) {
  return message_row_store_full(c, account_id, folder, m, full_row_values(account_id, folder, m), now);
}

Result<void> message_row_store_full(Connection& c, std::string_view account_id, std::string_view folder,
                                    const MailDetail& m, const FullRowValues& values, std::int64_t now) {
  KELV_TRY(message_cache_row_store(c, account_id, folder, m, values, now));
  return message_search_row_store(c, account_id, folder, m, now);
}

Result<void> message_search_row_store(Connection& c, std::string_view account_id, std::string_view folder,
                                      const MailDetail& m, std::int64_t now) {
  return search_index_upsert(c, cache_id(account_id, folder, m.uid), search_row_text(index_source_of(m)), now);
}

FullRowValues full_row_values(std::string_view account_id, std::string_view folder, const MailDetail& m) {
  FullRowValues v;
  v.id = cache_id(account_id, folder, m.uid);
  v.attachments_json = records::write_json(attachment_cache_copy(m.attachments));
  v.to_json = records::write_json(m.to);
  v.cc_json = records::write_json(m.cc);
  v.references_json = records::write_json(m.references);
  if (m.from) {
    v.from_addr = m.from->addr;
    v.from_name = m.from->name;
  }
  return v;
}

Result<void> message_cache_row_store(Connection& c, std::string_view account_id, std::string_view folder,
                                     const MailDetail& m, std::int64_t now) {
  return message_cache_row_store(c, account_id, folder, m, full_row_values(account_id, folder, m), now);
}

Result<void> message_cache_row_store(Connection& c, std::string_view account_id, std::string_view folder,
                                     const MailDetail& m, const FullRowValues& v, std::int64_t now) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(kFullUpsert));
  KELV_TRY(bind_whole_row(st, account_id, folder, m, v, now));
  return st.run();
}

Result<bool> message_whole_row_insert(Connection& c, std::string_view account_id, std::string_view folder,
                                      const MailListItem& item, const std::optional<std::string>& category_rule,
                                      const MailDetail& m, const FullRowValues& v, std::int64_t now) {
  std::optional<std::string> refs;
  if (!item.references.empty()) refs = records::write_json(item.references);
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(kWholeInsert));
  KELV_TRY(bind_whole_row(st, account_id, folder, m, v, now, item.snippet, item.category, category_rule, item.kind,
                          item.messageId, item.priority, item.expires, item.inReplyTo, refs));
  KELV_TRY(st.run());
  return c.changes() != 0;
}

void message_peer_cert_remember(CacheDb& db, const MailDetail& m) {
  auto hooks = cache_hooks();
  if (m.security.signature && hooks.peer_cert_remember)
    hooks.peer_cert_remember(db, m.security, m.from ? std::optional<std::string>(m.from->addr) : std::nullopt);
}

Result<void> messages_store_full(CacheDb& db, std::string_view account_id, std::string_view folder,
                                 const MailDetail& m) {
  message_peer_cert_remember(db, m);
  // The attachment copy and the address texts can be long: they are built
  // before the lock, so that other storage work does not wait for them.
  const FullRowValues values = full_row_values(account_id, folder, m);
  const std::int64_t now = unix_now();
  {
    auto g = db.lock();
    KELV_TRY(with_immediate_transaction(
        g.conn(), [&](Connection& c) { return message_row_store_full(c, account_id, folder, m, values, now); }));
  }
  KELV_TRY(mail_extra_save(db, account_id, folder, m));
  db.notify_indexer();
  return {};
}

Result<void> message_mdn_mark(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("UPDATE emails_cache SET mdn_sent = 1 WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
  KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
  return st.run();
}

Result<void> category_model_set_many(CacheDb& db,
                                     const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    for (const auto& [id, category] : pairs) {
      KELV_TRY_ASSIGN(auto st, c.prepare_cached("UPDATE emails_cache SET category_model = ?1 WHERE id = ?2"));
      KELV_TRY(st.bind_all(category, id));
      KELV_TRY(st.run());
    }
    return {};
  });
}

}  // namespace kelv::core::storage
