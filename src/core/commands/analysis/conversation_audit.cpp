/*
 * Measures how one account's cached messages are grouped by comparing stored conversation ids with
 * groupings computed afresh. conversation_audit_run reads the rows, passes them to
 * audit_conversations and then loads the bodies of a limited set of forwards. The analysis refers
 * to rows by index: it regroups them with and without subjects, counts distinct messages, then
 * regroups suspicious conversations with one kind of evidence withheld. Report samples name
 * messages by short hashes, while forward samples also carry the bodies.
 */
#include "core/commands/analysis/conversation_audit.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/text/header_text.h"
#include "base/text/subject.h"
#include "base/text/unicode.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::commands::analysis {
namespace {

// Never changes: identifiers of earlier reports must still match.
constexpr std::string_view kAuditTag = "kelvaran-cv01";
static_assert(kAuditTag.size() == 13);

constexpr std::size_t kMaxSamples = 10;
constexpr std::size_t kMaxForwardSamples = 300;

base::text::PrefixKind prefix_kind(const std::optional<std::string>& subject) {
  if (!subject) return base::text::PrefixKind::None;
  return base::text::normalize_subject(*subject).prefix_kind;
}


// Builds what the grouper sees of a row. Withholding the subject or the Gmail thread id lets the
// caller test whether a grouping depends on it; In-Reply-To and References are passed in every
// case.
ThreadCandidate candidate_of(const AuditMessage& r, bool with_subject, bool with_gmail) {
  return ThreadCandidate{r.id,
                         r.message_id,
                         r.in_reply_to,
                         r.thread_refs,
                         with_gmail ? r.gm_thrid : std::nullopt,
                         with_subject ? r.subject : std::nullopt,
                         r.received_at};
}

// The names must be those of kSizeBuckets, because the JSON form looks the counts up by them and
// leaves out a class with another name.
std::string size_class(std::size_t n) {
  if (n <= 1) return "1";
  if (n == 2) return "2";
  if (n <= 5) return "3-5";
  if (n <= 10) return "6-10";
  if (n <= 50) return "11-50";
  return "51+";
}

// Conversation numbers of a grouping, checked against the row count so that
// a short answer never makes an index run past its end.
std::vector<std::size_t> grouped(const ConversationGrouper& group, const std::vector<ThreadCandidate>& cands) {
  // An unset grouper would throw when called, so it counts as an empty answer; three rows then get
  // the numbers 0, 1 and 2.
  auto g = group ? group(cands) : std::vector<std::size_t>();
  if (g.size() != cands.size()) {
    g.resize(cands.size());
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = i;  // every row alone
  }
  return g;
}

}  // namespace

std::string tagged_sha256_pair(std::string_view account_id, std::string_view key) {
  std::string input(kAuditTag);
  input.append(account_id);
  // The zero byte marks where the account id ends: without it, account "ab" with key "c" and
  // account "a" with key "bc" would give the same hash.
  input.push_back('\0');
  input.append(key);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 5; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

void add_audit_sample(std::map<std::string, std::vector<std::string>>& samples, std::string_view kind,
                      std::string_view account_id, std::string_view message_key) {
  auto& list = samples[std::string(kind)];
  auto id = tagged_sha256_pair(account_id, message_key);
  if (list.size() < kMaxSamples && std::find(list.begin(), list.end(), id) == list.end()) list.push_back(std::move(id));
}

bool receipt_like_subject(const std::optional<std::string>& subject) {
  if (!subject) return false;
  // Leading white space goes (any Unicode White_Space); trailing stays.
  std::size_t start = 0;
  while (start < subject->size()) {
    std::size_t next = start;
    if (!base::text::is_white_space(base::text::next_code_point(*subject, next))) break;
    start = next;
  }
  std::string s = base::text::lower_full(std::string_view(*subject).substr(start));
  // A no-break space takes several bytes in UTF-8 and becomes one plain space, so "Lu", a no-break
  // space and ": note" turn into "lu : note" and match "lu :".
  for (std::string_view nbsp : {std::string_view("\u00a0"), std::string_view("\u202f")})
    for (auto p = s.find(nbsp); p != std::string::npos; p = s.find(nbsp, p)) s.replace(p, nbsp.size(), 1, ' ');
  static constexpr std::array<std::string_view, 12> kPrefixes = {
      "lu:",      "lu :",         "read:",          "read :",            "letto:",           "leído:",
      "gelesen:", "gelesen :",    "read receipt",   "return receipt",    "accusé de lecture", "lesebestätigung"};
  return std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](std::string_view p) { return s.starts_with(p); });
}

bool has_thread_headers(const AuditMessage& r) {
  if (r.in_reply_to && !base::text::strip_angle_brackets(*r.in_reply_to).empty()) return true;
  return std::any_of(r.thread_refs.begin(), r.thread_refs.end(),
                     [](const std::string& s) { return !base::text::strip_angle_brackets(s).empty(); });
}

// A key with two or more members shows a disagreement. Rows a and b, both looked up as "0" but
// stored under X and Y, give 0 with {X, Y} one way, and X with {0} and Y with {0} the other. Keys
// compare by text, so equal numbers from different map entries meet.
Grouping group_by_lookup(const std::vector<AuditMessage>& rows, const std::unordered_map<std::string, std::string>& lookup,
                         bool by_stored_id) {
  Grouping out;
  for (const auto& r : rows) {
    const auto it = lookup.find(r.id);
    if (it == lookup.end() || !r.thread_id) continue;
    if (by_stored_id) out[*r.thread_id].insert(it->second);
    else out[it->second].insert(*r.thread_id);
  }
  return out;
}

nlohmann::json audit_report_to_json(const ConversationAuditReport& r) {
  nlohmann::json samples = nlohmann::json::object();
  for (const auto& [code, ids] : r.samples) samples[code] = ids;
  // The readers take the size classes by position, smallest first.
  nlohmann::json sizes = nlohmann::json::array();
  for (const auto bucket : kSizeBuckets) {
    const auto it = r.sizes.find(std::string(bucket));
    sizes.push_back(it == r.sizes.end() ? 0 : it->second);
  }
  return nlohmann::json{
      {"copies", r.copies},
      {"messages", r.messages},
      {"kinds", r.kinds},
      {"conversations", r.conversations},
      {"sizes", sizes},
      {"largest", r.largest},
      {"unthreaded", r.unthreaded},
      {"stale", r.stale},
      {"notResplit", r.notResplit},
      {"merges", {{"total", r.mergesTotal}, {"byGmail", r.byGmail}, {"bySubject", r.bySubject}, {"byHeaders", r.byHeaders}}},
      {"lone", {{"parentMissing", r.parentMissing}, {"headerless", r.headerless}}},
      {"receiptLike", r.receiptLike},
      {"daemonUnrecognized", r.daemonUnrecognized},
      {"forwards",
       {{"subjects", r.forwardSubjects}, {"attached", r.forwardAttached}, {"toCheck", r.forwardToCheck},
        {"noBody", r.forwardNoBody}}},
      {"samples", samples}};
}

ConversationAuditReport audit_conversations(std::string_view account_id, const std::vector<AuditMessage>& rows,
                                            const ConversationGrouper& group) {
  ConversationAuditReport rep;
  for (const auto c : kSizeBuckets) rep.sizes[std::string(c)] = 0;
  rep.copies = rows.size();
  const auto sample = [&](const char* code, const std::string& key) {
    add_audit_sample(rep.samples, code, account_id, key);
  };

  // 1. Fresh groupings, full (F) and without the subject rule (N).
  std::vector<ThreadCandidate> full, no_subject;
  for (const auto& r : rows) {
    full.push_back(candidate_of(r, true, true));
    no_subject.push_back(candidate_of(r, false, true));
  }
  const auto f = grouped(group, full);
  const auto n = grouped(group, no_subject);
  // These maps own the number strings that the three groupings below only point to, so they must
  // live as long and keep their values unchanged.
  std::unordered_map<std::string, std::string> f_key, n_key;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    f_key[rows[i].id] = std::to_string(f[i]);
    n_key[rows[i].id] = std::to_string(n[i]);
  }
  auto n_stored = group_by_lookup(rows, n_key, false);
  auto f_stored = group_by_lookup(rows, f_key, false);
  auto stored_f = group_by_lookup(rows, f_key, true);

  // 2. Stored conversation ids against the fresh groupings.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (!r.thread_id) {
      ++rep.unthreaded;
    } else if (n_stored[n_key[r.id]].size() >= 2) {
      ++rep.stale;
      sample("stale", r.thread_key);
    } else if (f_stored[f_key[r.id]].size() >= 2 || stored_f[*r.thread_id].size() >= 2) {
      ++rep.notResplit;
    }
  }

  // 3. Messages and conversations, in row order.
  std::vector<std::string> conv_order;
  std::unordered_map<std::string, std::vector<std::size_t>> table_a, table_b;
  std::unordered_set<std::string> seen_keys;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // Copies of a message without a stored id still meet under its message key. The leading zero
    // byte keeps that key apart from a stored id with the same text.
    const std::string conv = r.thread_id ? *r.thread_id : std::string(1, '\0') + r.thread_key;
    // table_a takes every row before the skips below, table_b only the first copy of ordinary
    // messages. Step 4 regroups the full set, because a copy or a classified message may be what
    // links two others.
    table_a[conv].push_back(i);
    if (!seen_keys.insert(r.thread_key).second) continue;
    ++rep.messages;
    if (r.kind) {
      ++rep.kinds[*r.kind];
      continue;
    }
    auto [it, added] = table_b.try_emplace(conv);
    // The order of first appearance is kept separately because an unordered map has none to rely
    // on, and the samples keep the first ones met.
    if (added) conv_order.push_back(conv);
    it->second.push_back(i);
    if (receipt_like_subject(r.subject)) {
      ++rep.receiptLike;
      sample("receiptLike", r.thread_key);
    }
    if (r.from_addr && is_mailer_daemon(*r.from_addr)) {
      ++rep.daemonUnrecognized;
      sample("daemon", r.thread_key);
    }
    if (prefix_kind(r.subject) == base::text::PrefixKind::Forward) {
      ++rep.forwardSubjects;
      // Exactly one of the three counts rises, so together they equal forwardSubjects.
      if (r.has_attached_message) ++rep.forwardAttached;
      else if (r.body_cached) ++rep.forwardToCheck;
      else ++rep.forwardNoBody;
    }
  }

  // 4. Conversations of distinct ordinary messages.
  for (const auto& conv : conv_order) {
    const auto& members = table_b[conv];
    ++rep.conversations;
    ++rep.sizes[size_class(members.size())];
    rep.largest = std::max<std::uint64_t>(rep.largest, members.size());
    if (members.size() == 1) {
      // A lone message with usable headers counts as missing its parent, unless it is a forward.
      // Without such headers only a reply prefix makes it count; a lone plain message adds to
      // neither number.
      const auto& m = rows[members.front()];
      const auto kind = prefix_kind(m.subject);
      if (has_thread_headers(m)) {
        if (kind != base::text::PrefixKind::Forward) {
          ++rep.parentMissing;
          sample("loneParentMissing", m.thread_key);
        }
      } else if (kind == base::text::PrefixKind::Reply) {
        ++rep.headerless;
        sample("loneHeaderless", m.thread_key);
      }
      continue;
    }
    // A start has neither thread headers nor a reply prefix, so it looks like the beginning of a
    // conversation. Two or more suggest that separate conversations were merged.
    std::vector<std::size_t> starts;
    for (auto i : members)
      if (!has_thread_headers(rows[i]) && prefix_kind(rows[i].subject) != base::text::PrefixKind::Reply) starts.push_back(i);
    if (starts.size() < 2) continue;
    ++rep.mergesTotal;
    const auto& all = table_a[conv];
    // The regrouped numbers follow `all`, not `rows`, so row indexes become positions: with all =
    // 2, 5, 9 and starts = 2, 9 the positions are 0 and 2. The search always succeeds, since
    // table_a received each member under the same key.
    std::vector<std::size_t> start_pos;
    for (auto s : starts) start_pos.push_back(static_cast<std::size_t>(std::find(all.begin(), all.end(), s) - all.begin()));
    const auto still_together = [&](bool with_subject, bool with_gmail) {
      std::vector<ThreadCandidate> cands;
      for (auto i : all) cands.push_back(candidate_of(rows[i], with_subject, with_gmail));
      const auto g = grouped(group, cands);
      return std::all_of(start_pos.begin(), start_pos.end(), [&](std::size_t p) { return g[p] == g[start_pos[0]]; });
    };
    const auto& first_key = rows[members.front()].thread_key;
    // The order settles mixed cases: if leaving out the Gmail ids separates the starts, the merge
    // goes to Gmail, even if leaving out the subjects would do so too. Headers take the remainder,
    // where neither omission alone was enough. The three counts add up to mergesTotal.
    if (!still_together(true, false)) {
      ++rep.byGmail;
      sample("mergeGmail", first_key);
    } else if (!still_together(false, true)) {
      ++rep.bySubject;
      sample("mergeSubject", first_key);
    } else {
      ++rep.byHeaders;
      sample("mergeHeaders", first_key);
    }
  }
  return rep;
}

Result<std::pair<ConversationAuditReport, std::vector<ForwardSample>>> conversation_audit_run(
    storage::CacheDb& db, std::string_view account_id, const ConversationGrouper& group) {
  std::vector<AuditMessage> rows;
  {
    auto g = db.lock();
    // Without stored attachment data both LIKE tests yield NULL, which COALESCE turns into 0.
    // Ordering by id makes the choice of first copies repeatable.
    auto st = storage::prepare_bound(
        *g,
        "SELECT id, message_id, in_reply_to, thread_refs, gm_thrid, subject, received_at, thread_id, kind, from_addr, "
        "gm_msgid,\nCOALESCE(attachments_json LIKE '%message/rfc822%' OR attachments_json LIKE '%message/global%', 0), "
        "body_cached_at IS NOT NULL FROM emails_cache WHERE account_id = ?1 ORDER BY id",
        account_id);
    if (!st) return fail(st.error());
    auto read = storage::rows::collect_list(*st, storage::rows::audit_row_from_row);
    if (!read) return fail(read.error());
    rows = std::move(*read);
  }
  auto report = audit_conversations(account_id, rows, group);

  std::vector<const AuditMessage*> picked;
  std::unordered_set<std::string> keys;
  // The key goes in last, once the other tests have passed, so a copy without a cached body does
  // not take the place of a later copy that has one.
  for (const auto& r : rows)
    if (!r.kind && r.body_cached && !r.has_attached_message && prefix_kind(r.subject) == base::text::PrefixKind::Forward &&
        keys.insert(r.thread_key).second)
      picked.push_back(&r);
  // Newest first, undated rows last; equal dates keep their order by id. Testing for a date first
  // puts an undated row behind even a negative time, which value_or(0) alone would not.
  std::stable_sort(picked.begin(), picked.end(), [](const AuditMessage* a, const AuditMessage* b) {
    if (a->received_at.has_value() != b->received_at.has_value()) return a->received_at.has_value();
    return a->received_at.value_or(0) > b->received_at.value_or(0);
  });
  if (picked.size() > kMaxForwardSamples) picked.resize(kMaxForwardSamples);

  std::vector<ForwardSample> samples;
  // The lock was released after the rows were read, so a picked row can be gone by now; the
  // missing row then ends the whole run with an error.
  auto g = db.lock();
  for (const auto* r : picked) {
    auto st = g->prepare_cached("SELECT body_text, body_html FROM emails_cache WHERE id = ?1");
    if (!st) return fail(st.error());
    if (auto b = st->bind(1, r->id); !b) return fail(b.error());
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(storage::no_rows_error());
    auto t = st->opt_text(0), h = st->opt_text(1);
    if (auto ok = storage::all_read(t, h); !ok) return fail(ok.error());
    samples.push_back({tagged_sha256_pair(account_id, r->thread_key), std::move(*t), std::move(*h)});
  }
  return std::make_pair(std::move(report), std::move(samples));
}

}  // namespace kelv::core::commands::analysis
