/*
 * Gathers what is shown under a message from the cached mail rows and from the tables of what the
 * user sent. The list reads follow one pattern: query by account, check the columns read, skip
 * rows that lack a needed part, then reduce the rest to the entries that count. Reactions are
 * reduced by the shared text rule, attendee answers by newest_per_key, and invitation versions by
 * a running best during the scan. The save functions write with INSERT OR REPLACE, and a sent
 * reaction is stored under the same bracket-free id that the lookup uses.
 */
#include "core/storage/features/reaction_views.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "base/text/header_text.h"
#include "base/text/reactions.h"
#include "base/text/unicode.h"
#include "core/records/codec.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

namespace text = base::text;

// Newest first by `at` with equal times in given order; keeps the first per
// key; returns the kept ones oldest first with equal times in given order.
template <class T, class Key, class Keep>
std::vector<T> newest_per_key(std::vector<T> items, Key key_of, Keep keep) {
  // Sorting indexes instead of items leaves the input in place, so its order is still available
  // for the last tie-break.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return items[a].at > items[b].at; });
  std::set<std::string> claimed;
  std::vector<std::size_t> kept;
  // The key is claimed before keep is asked, so a newest entry that keep refuses still hides the
  // older ones of its key. With a at 5, b at 7 and a at 9 the visit order is 9, 7, 5; the a at 5
  // is dropped and the result is b at 7, then a at 9.
  for (auto i : order)
    if (claimed.insert(key_of(items[i])).second && keep(items[i])) kept.push_back(i);
  // Oldest first; among equal times the original order.
  std::stable_sort(kept.begin(), kept.end(), [&](auto a, auto b) {
    return items[a].at != items[b].at ? items[a].at < items[b].at : a < b;
  });
  std::vector<T> out;
  out.reserve(kept.size());
  // Each index occurs once in kept, so no item is moved from twice.
  for (auto i : kept) out.push_back(std::move(items[i]));
  return out;
}

}  // namespace

std::vector<ReactionEntry> latest_reactions(std::vector<ReactionEntry> entries) {
  std::vector<text::ReactionRow> rows;
  rows.reserve(entries.size());
  // Both row types are filled by position, so a field moved in either one must be moved here and
  // in the loop back.
  for (auto& e : entries)
    rows.push_back({std::move(e.target), std::move(e.emoji), std::move(e.fromAddr), std::move(e.fromName), e.at});
  std::vector<ReactionEntry> out;
  for (auto& r : text::latest_reactions(std::move(rows)))
    out.push_back({std::move(r.target_id), std::move(r.emoji_list), std::move(r.from_addr), std::move(r.from_name),
                   r.received_at});
  return out;
}

Result<void> reaction_sent_save(CacheDb& db, std::string_view account_id, std::string_view target,
                                const std::vector<std::string>& emoji, std::int64_t at) {
  auto g = db.lock();
  // An empty list is stored as a row too, since an empty newest list is what withdraws a reaction.
  // Deleting the row instead would leave an older cached reaction from the same address standing.
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO reactions_sent (account_id, target_id, emoji, at) VALUES (?1, ?2, ?3, ?4)",
                      account_id, text::strip_angle_brackets(target), json_string_array(emoji), at));
  return {};
}

Result<std::vector<ReactionEntry>> reactions_for_targets(CacheDb& db, std::string_view account_id,
                                                         std::string_view own_address,
                                                         const std::vector<std::string>& targets) {
  // Ids are stripped and duplicates fall together; an id that is empty after stripping is dropped.
  // With none left the function returns before it takes the lock.
  std::set<std::string> wanted;
  for (const auto& t : targets)
    if (auto s = text::strip_angle_brackets(t); !s.empty()) wanted.insert(std::move(s));
  if (wanted.empty()) return std::vector<ReactionEntry>();
  std::vector<ReactionEntry> entries;
  auto g = db.lock();
  {
    // The inner join drops a reaction whose message is no longer in emails_cache, because its
    // sender is then unknown. A missing received_at becomes 0, which ranks the entry at the oldest
    // end.
    KELV_TRY_ASSIGN(auto st, prepare_bound(
        *g,
        "SELECT x.target_id, x.reaction, c.from_addr, c.from_name, COALESCE(c.received_at, 0) FROM mail_extras x "
        "JOIN emails_cache c ON c.account_id = x.account_id AND c.folder = x.folder AND c.uid = x.uid WHERE "
        "x.account_id = ?1 AND x.target_id IS NOT NULL AND x.reaction IS NOT NULL",
        account_id));
    for (;;) {
      KELV_TRY_ASSIGN(const bool row, st.step());
      if (!row) break;
      auto target = st.text(0), reaction = st.text(1);
      auto from = st.opt_text(2), name = st.opt_text(3);
      auto at = st.int64(4);
      // This check has to pass before the values are dereferenced, since each is a Result that may
      // hold an error instead.
      KELV_TRY(all_read(target, reaction, from, name, at));
      auto& from_addr = *from;
      // A successful read of from_addr can still be NULL, hence the second test. Targets are
      // filtered here because the query narrows by account and not by target.
      if (!wanted.contains(*target) || !from_addr) continue;
      entries.push_back(
          {std::move(*target), json_string_array_parse(*reaction), std::move(*from_addr), std::move(*name), *at});
    }
  }
  {
    // Reactions sent from here carry own_address as their sender, so they compete with a cached
    // one from the same address and the newer wins.
    KELV_TRY_ASSIGN(auto st, prepare_bound(*g, "SELECT target_id, emoji, at FROM reactions_sent WHERE account_id = ?1", account_id));
    for (;;) {
      KELV_TRY_ASSIGN(const bool row, st.step());
      if (!row) break;
      auto target = st.text(0), emoji = st.text(1);
      auto at = st.int64(2);
      KELV_TRY(all_read(target, emoji, at));
      if (!wanted.contains(*target)) continue;
      entries.push_back({std::move(*target), json_string_array_parse(*emoji), std::string(own_address), std::nullopt,
                         *at});
    }
  }
  // Both sources are reduced in one pass; reducing them apart could show two reactions of one
  // sender on one target.
  return latest_reactions(std::move(entries));
}

Result<void> calendar_answer_save(CacheDb& db, std::string_view account_id, std::string_view event_uid,
                                  std::string_view partstat, std::int64_t at) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO calendar_answers (account_id, event_uid, partstat, at) VALUES (?1, ?2, "
                      "?3, ?4)",
                      account_id, event_uid, partstat, at));
  return {};
}

Result<std::optional<std::string>> calendar_answer_get(CacheDb& db, std::string_view account_id,
                                                       std::string_view event_uid) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st,
                  prepare_bound(*g, "SELECT partstat FROM calendar_answers WHERE account_id = ?1 AND event_uid = ?2",
                                account_id, event_uid));
  KELV_TRY_ASSIGN(const bool row, st.step());
  // An event without an answer gives an empty optional, not an error.
  if (!row) return std::optional<std::string>();
  KELV_TRY_ASSIGN(auto v, st.text(0));
  return std::optional<std::string>(std::move(v));
}

Result<void> calendar_answered_version_save(CacheDb& db, std::string_view account_id, std::string_view event_uid,
                                            const AnsweredVersion& version) {
  // An absent time is bound as NULL, which the reader turns back into an absent one.
  auto json_of = [](const std::optional<records::CalTime>& t) {
    return t ? std::optional<std::string>(records::write_json(*t)) : std::nullopt;
  };
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO calendar_answered_versions (account_id, event_uid, sequence, "
                      "start_time, end_time) VALUES (?1, ?2, ?3, ?4, ?5)",
                      account_id, event_uid, static_cast<std::int64_t>(version.sequence), json_of(version.start),
                      json_of(version.end)));
  return {};
}

Result<std::optional<AnsweredVersion>> calendar_answered_version_get(CacheDb& db, std::string_view account_id,
                                                                     std::string_view event_uid) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(
      auto st, prepare_bound(*g,
                             "SELECT sequence, start_time, end_time FROM calendar_answered_versions WHERE account_id = "
                             "?1 AND event_uid = ?2",
                             account_id, event_uid));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<AnsweredVersion>();
  auto sequence = st.int64(0);
  auto start = st.opt_text(1), end = st.opt_text(2);
  KELV_TRY(all_read(sequence, start, end));
  // A parse failure ends as nullopt rather than an error, so one bad time costs neither the
  // sequence nor the other time.
  auto time_of = [](const std::optional<std::string>& json) -> std::optional<records::CalTime> {
    if (!json) return std::nullopt;
    auto t = records::read_json<records::CalTime>(*json);
    if (!t) return std::nullopt;
    return std::move(*t);
  };
  AnsweredVersion v;
  // The column is read as a signed 64-bit number. Values outside 0 to 4294967295 become 0, so -1
  // and 4294967296 both read as 0 instead of being wrapped by the cast.
  v.sequence = *sequence < 0 || *sequence > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(*sequence);
  v.start = time_of(*start);
  v.end = time_of(*end);
  return std::optional<AnsweredVersion>(std::move(v));
}

Result<std::vector<AttendeeAnswer>> calendar_replies_for_event(CacheDb& db, std::string_view account_id,
                                                               std::string_view event_uid) {
  std::vector<AttendeeAnswer> answers;
  {
    // The lock is held in this block only; the reduction afterwards works on copies.
    auto g = db.lock();
    // The left join keeps a reply without a cached message as a row with a NULL from_addr, and the
    // test in the loop then leaves it out.
    KELV_TRY_ASSIGN(auto st, prepare_bound(
        *g,
        "SELECT x.calendar, COALESCE(c.received_at, 0), c.from_addr FROM mail_extras x LEFT JOIN emails_cache c ON "
        "c.account_id = x.account_id AND c.folder = x.folder AND c.uid = x.uid WHERE x.account_id = ?1 AND "
        "x.event_uid = ?2 AND x.method = 'REPLY'",
        account_id, event_uid));
    for (;;) {
      KELV_TRY_ASSIGN(const bool row, st.step());
      if (!row) break;
      auto cal = st.opt_text(0);
      auto at = st.int64(1);
      auto from = st.opt_text(2);
      KELV_TRY(all_read(cal, at, from));
      const auto& invite = *cal;
      const auto& from_addr = *from;
      if (!invite || !from_addr) continue;
      auto inv = records::read_json<records::CalendarInvite>(*invite);
      if (!inv) continue;
      // Both addresses go through sender_key with the same flag, so they are compared in the same
      // form.
      const auto sender = sender_key(*from_addr, true);
      for (const auto& p : inv->attendees) {
        if (!p.partstat) continue;
        // A reply may list other attendees with stale states: only its
        // sender answers for themself.
        if (sender_key(p.email, true) != sender) continue;
        // The time is that of the reply message, so someone who accepted at 10 and declined at 20
        // ends up as declined.
        answers.push_back({p.email, *p.partstat, p.name, *at});
      }
    }
  }
  // The key is the form of the address already used to match the sender. Nothing is refused by
  // keep, because entries without a partstat were skipped while reading.
  return newest_per_key(
      std::move(answers), [](const AttendeeAnswer& a) { return sender_key(a.email, true); },
      [](const AttendeeAnswer&) { return true; });
}

Result<std::optional<records::CalendarInvite>> calendar_request_previous(CacheDb& db, std::string_view account_id,
                                                                         const records::CalendarInvite& shown) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(
      *g, "SELECT calendar FROM mail_extras WHERE account_id = ?1 AND event_uid = ?2 AND method = 'REQUEST'",
      account_id, shown.uid));
  std::optional<records::CalendarInvite> best;
  for (;;) {
    KELV_TRY_ASSIGN(const bool row, st.step());
    // The scan ends here when the rows run out; best is still empty if no earlier version was
    // found.
    if (!row) return best;
    KELV_TRY_ASSIGN(auto cal, st.opt_text(0));
    if (!cal) continue;
    auto inv = records::read_json<records::CalendarInvite>(*cal);
    // A candidate must be strictly older: with sequence 3 shown and 0, 2 and 3 stored, 3 is passed
    // over and 2 wins. The recurrenceId must match too, so a change to one occurrence is not
    // compared with the whole series.
    if (!inv || inv->uid != shown.uid || inv->recurrenceId != shown.recurrenceId || inv->sequence >= shown.sequence)
      continue;
    // Among equal sequences the row read later replaces the earlier one.
    if (!best || inv->sequence >= best->sequence) best = std::move(*inv);
  }
}

}  // namespace kelv::core::storage
