/*
 * Saves, per message, what its parsed content showed, and puts it back onto a later MailDetail
 * that lacks it. A row is keyed by account, folder and uid, but it is trusted for a message only
 * if the Message-IDs also agree, since extras_match guards the reads that reuse it. The remaining
 * queries find work still to do: messages of a given kind without a row, and messages with a
 * calendar attachment whose row is absent or belongs to another Message-ID. Message-IDs are saved
 * without angle brackets, and comparisons strip the other side to suit.
 */
#include "core/storage/cache/mail_extras.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/text/header_text.h"
#include "core/records/codec.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

namespace text = base::text;

std::optional<std::string> stripped(const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  return text::strip_angle_brackets(*id);
}

}  // namespace

// A reaction wins over a calendar reply when a message carries both. A reply with a comment gets
// no kind, and neither does an invitation with another method.
std::string kind_of_content(const records::MailDetail& d) {
  if (d.reaction) return "reaction";
  if (d.calendar && d.calendar->method == "REPLY" && !d.calendar->comment) return "calendar-reply";
  return "";
}

// The type must match whole, so "text/calendar; charset=utf-8" fails the first test and the name
// decides. "Invite.ICS" sent as application/octet-stream counts, because both values are
// lowercased first.
bool is_calendar_attachment(std::string_view mime, std::string_view name) {
  const auto m = text::ascii_lower(mime);
  if (m == "text/calendar" || m == "application/ics") return true;
  const auto n = text::ascii_lower(name);
  return n.size() > 3 && n.ends_with(".ics");
}

// The arguments are not interchangeable: only the second is stripped, the first being a stored id
// that already is. A row with "a@b" matches a message with "<a@b>"; an id on one side only never
// matches.
bool extras_match(const std::optional<std::string>& row_message_id, const std::optional<std::string>& message_id) {
  if (!row_message_id && !message_id) return true;
  return row_message_id && message_id && *row_message_id == text::strip_angle_brackets(*message_id);
}

Result<std::optional<MailExtraRow>> mail_extra_get(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                   std::uint32_t uid) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(
      *g,
      "SELECT message_id, calendar, reaction, target_id FROM mail_extras WHERE account_id = ?1 AND folder = ?2 AND "
      "uid = ?3",
      account_id, folder, static_cast<std::int64_t>(uid)));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<MailExtraRow>();
  // All columns are read first and checked together, so none is dereferenced before its read is
  // known to have succeeded.
  auto m = st.opt_text(0), c = st.opt_text(1), r = st.opt_text(2), t = st.opt_text(3);
  KELV_TRY(all_read(m, c, r, t));
  return std::optional<MailExtraRow>(MailExtraRow{std::move(*m), std::move(*c), std::move(*r), std::move(*t)});
}

Result<records::MailDetail> mail_extra_apply(CacheDb& db, std::string_view account_id, std::string_view folder,
                                             records::MailDetail detail) {
  KELV_TRY_ASSIGN(auto row, mail_extra_get(db, account_id, folder, detail.uid));
  // A missing row, or one left by a different message under the same uid, leaves the detail
  // exactly as it was passed in.
  if (!row || !extras_match(row->message_id, detail.messageId)) return detail;
  // From here the row replaces what the detail held: a NULL column clears its field instead of
  // keeping the parsed value.
  detail.calendar.reset();
  detail.calendarRefused.reset();
  // The column holds the invitation, or the limits' refusal of the calendar
  // file that would have been it (no method, no event).
  if (row->calendar) {
    if (auto inv = records::read_json<records::CalendarInvite>(*row->calendar)) detail.calendar = std::move(*inv);
    else if (auto refused = records::read_json<records::CalendarRefused>(*row->calendar))
      detail.calendarRefused = std::move(*refused);
  }
  // Only a stored array of texts is a reaction: a value holding anything
  // else gives none rather than the texts it happens to hold.
  detail.reaction.reset();
  if (row->reaction)
    if (auto emoji = records::read_json<std::vector<std::string>>(*row->reaction))
      detail.reaction = records::MessageReaction{std::move(*emoji), row->target_id};
  return detail;
}

Result<void> mail_extra_save(CacheDb& db, std::string_view account_id, std::string_view folder,
                             const records::MailDetail& d) {
  auto g = db.lock();
  return mail_extra_row_save(g.conn(), account_id, folder, d);
}

Result<void> mail_extra_row_save(Connection& c, std::string_view account_id, std::string_view folder,
                                 const records::MailDetail& d) {
  const auto kind = kind_of_content(d);
  const auto uid = static_cast<std::int64_t>(d.uid);
  // Only the two kinds this code derives from content are cleared, so any other value in
  // emails_cache.kind survives. A kind that was found goes into mail_extras alone.
  if (kind.empty()) {
    KELV_TRY(exec_bound(c,
                        "UPDATE emails_cache SET kind = NULL WHERE account_id = ?1 AND folder = ?2 AND uid = ?3 "
                        "AND kind IN ('reaction', 'calendar-reply')",
                        account_id, folder, uid));
  }
  std::optional<std::string> calendar, method, event_uid, reaction, target;
  if (d.calendar) {
    calendar = records::write_json(*d.calendar);
    method = d.calendar->method;
    event_uid = d.calendar->uid;
  } else if (d.calendarRefused) {
    // A refusal shares the calendar column but leaves method and event_uid NULL.
    calendar = records::write_json(*d.calendarRefused);
  }
  if (d.reaction) {
    reaction = json_string_array(d.reaction->emoji);
    target = stripped(d.reaction->target);
  }
  // A row is written even when there is neither calendar nor reaction. Its presence tells
  // extras_pending_list and mail_extra_for_message that the content has been looked at.
  KELV_TRY(exec_bound(c,
                      "INSERT OR REPLACE INTO mail_extras (account_id, folder, uid, message_id, calendar, method, "
                      "event_uid, reaction, target_id, kind)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                      account_id, folder, uid, stripped(d.messageId), calendar, method, event_uid, reaction, target,
                      kind));
  return {};
}

// Adds a bare row and leaves an existing one untouched. That is enough to drop the message from
// extras_pending_list, but with no message_id stored, extras_match accepts the row only for a
// message that has no Message-ID either.
Result<void> mail_extra_mark_read(CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), "INSERT OR IGNORE INTO mail_extras (account_id, folder, uid) VALUES (?1, ?2, ?3)",
                      account_id, folder, static_cast<std::int64_t>(uid)));
  return {};
}

// True when the message has a calendar attachment and no row of its own, so its content still has
// to be read for extras.
Result<bool> mail_extra_for_message(CacheDb& db, std::string_view account_id, std::string_view folder,
                                    const records::MailDetail& d) {
  KELV_TRY_ASSIGN(auto row, mail_extra_get(db, account_id, folder, d.uid));
  if (row && extras_match(row->message_id, d.messageId)) return false;
  for (const auto& a : d.attachments)
    if (is_calendar_attachment(a.mime, a.name)) return true;
  return false;
}

Result<std::vector<std::pair<std::string, std::uint32_t>>> extras_pending_list(
    CacheDb& db, std::string_view account_id, std::string_view kind,
    const std::optional<std::vector<std::string>>& targets, std::size_t limit) {
  // Absent targets mean no filter, while an empty list lets nothing through, because no
  // in_reply_to can then be found in the set.
  std::set<std::string> wanted;
  if (targets)
    for (const auto& t : *targets) wanted.insert(text::strip_angle_brackets(t));
  std::vector<std::pair<std::string, std::uint32_t>> out;
  // A limit of 0 is raised to 1.
  limit = std::max<std::size_t>(limit, 1);
  auto g = db.lock();
  KELV_TRY_ASSIGN(
      auto st, prepare_bound(
      *g,
      "SELECT c.folder, c.uid, c.in_reply_to FROM emails_cache c WHERE c.account_id = ?1 AND c.kind = ?2 AND NOT "
      "EXISTS (SELECT 1 FROM mail_extras x WHERE x.account_id = c.account_id AND x.folder = c.folder AND x.uid = "
      "c.uid) ORDER BY c.received_at DESC",
      account_id, kind));
  // The limit counts accepted rows, not rows read. A LIMIT in the SQL would also count those the
  // target filter drops below, and could end the scan before older matches are reached.
  while (out.size() < limit) {
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) break;
    auto folder = st.text(0);
    auto uid = st.int64(1);
    auto irt = st.opt_text(2);
    KELV_TRY(all_read(folder, uid, irt));
    // Skipped rather than cast: 4294967297 would otherwise turn into uid 1 and name another
    // message.
    if (*uid < 0 || *uid > 0xFFFFFFFFLL) continue;
    const auto& reply_to = *irt;
    if (targets && (!reply_to || !wanted.contains(text::strip_angle_brackets(*reply_to)))) continue;
    out.emplace_back(std::move(*folder), static_cast<std::uint32_t>(*uid));
  }
  return out;
}

namespace {

// The rows of a rescan statement (uid, message_id, attachments_json,
// whether extras exist, their message_id) whose calendar part has no
// extras of its own message.
Result<void> collect_rescan_rows(Stmt& st, std::set<std::uint32_t>& out) {
  for (;;) {
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return {};
    auto uid = st.int64(0);
    auto mid = st.opt_text(1), atts = st.opt_text(2), xmid = st.opt_text(4);
    KELV_TRY(all_read(uid, mid, atts, xmid));
    if (*uid < 0 || *uid > 0xFFFFFFFFLL) continue;
    // Column 3 tells a missing extras row from one without a message_id, as both give a NULL id.
    // Without that test, a message lacking a Message-ID and never saved would count as matched and
    // be left out.
    if (st.int64_or(3, 0) != 0 && extras_match(*xmid, *mid)) continue;
    const auto& attachments = *atts;
    if (!attachments) continue;
    // Exceptions are turned off, so malformed JSON comes back as a discarded value and skips just
    // this row.
    auto arr = nlohmann::json::parse(*attachments, nullptr, false);
    if (arr.is_discarded() || !arr.is_array()) continue;
    for (const auto& e : arr) {
      const auto member = [&](const char* k) {
        if (!e.is_object()) return std::string();
        auto it = e.find(k);
        return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      if (is_calendar_attachment(member("mime"), member("name"))) {
        out.insert(static_cast<std::uint32_t>(*uid));
        break;
      }
    }
  }
}

// The LIKE patterns are a coarse filter that spares parsing most attachment lists; "graphics.png"
// passes too, and is_calendar_attachment then rejects it. The LEFT JOIN keeps messages without
// extras. The text must end inside its WHERE clause, since one caller appends another condition.
constexpr std::string_view kRescanSelect =
    "SELECT c.uid, c.message_id, c.attachments_json, x.uid IS NOT NULL, x.message_id FROM emails_cache c LEFT JOIN "
    "mail_extras x ON x.account_id = c.account_id AND x.folder = c.folder AND x.uid = c.uid WHERE c.account_id = "
    "?1 AND c.folder = ?2 AND c.body_cached_at IS NOT NULL AND (c.attachments_json LIKE '%calendar%' OR "
    "c.attachments_json LIKE '%ics%')";

}  // namespace

Result<std::set<std::uint32_t>> calendar_rescan_uids(CacheDb& db, std::string_view account_id,
                                                     std::string_view folder) {
  std::set<std::uint32_t> out;
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(*g, kRescanSelect, account_id, folder));
  KELV_TRY(collect_rescan_rows(st, out));
  return out;
}

Result<std::set<std::uint32_t>> calendar_rescan_uids(CacheDb& db, std::string_view account_id,
                                                     std::string_view folder, std::span<const std::uint32_t> uids) {
  std::set<std::uint32_t> out;
  // Must come before minmax_element, whose iterators could not be dereferenced for an empty span.
  if (uids.empty()) return out;
  const auto [low, high] = std::minmax_element(uids.begin(), uids.end());
  {
    // Run for every page a folder refresh stores: its statement is kept, on
    // the read-only connection.
    auto g = db.read_lock();
    KELV_TRY_ASSIGN(auto st, g->prepare_cached(std::string(kRescanSelect) + " AND c.uid BETWEEN ?3 AND ?4"));
    KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(*low), static_cast<std::int64_t>(*high)));
    KELV_TRY(collect_rescan_rows(st, out));
  }
  // The range query also returns uids lying between the requested ones. For 3, 9 and 40 it reads 3
  // to 40, and a hit at 12 is removed here.
  const std::set<std::uint32_t> wanted(uids.begin(), uids.end());
  std::erase_if(out, [&](std::uint32_t u) { return !wanted.contains(u); });
  return out;
}

}  // namespace kelv::core::storage
