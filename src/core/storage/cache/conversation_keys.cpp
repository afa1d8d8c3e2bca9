/*
 * Turns a cached message into the names that link it to others, and keeps those names as hashed
 * rows in thread_names. A row read by thread_candidate_row gives its keys and subject name,
 * thread_names_of hashes them with the account id, and thread_names_write stores the result.
 * Look-ups have to hash through name_hash with the same prefixes, or they miss the stored rows.
 * Nothing here opens a transaction, so a delete and its inserts are atomic only inside the
 * caller's.
 */
#include "core/storage/cache/conversation_keys.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "base/text/header_text.h"
#include "base/text/subject.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/db/schema.h"

namespace kelv::core::storage {
namespace {

std::string trim_ws(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// SHA-256 with the digest fetched once: the one-shot SHA256() looks the
// algorithm up again on every call, which a rebuild of a large account
// does several times per message.
void sha256(std::string_view data, unsigned char* out) {
  // Initialised on the first call and kept for the life of the process. If the fetch fails, the
  // one-shot function below gives the same digest, so stored hashes stay valid either way.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!md || EVP_Digest(data.data(), data.size(), out, nullptr, md, nullptr) != 1)
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
}

void add_unique(std::vector<std::string>& keys, std::string k) {
  if (k.empty()) return;
  if (std::find(keys.begin(), keys.end(), k) != keys.end()) return;
  keys.push_back(std::move(k));
}

}  // namespace

// Reads by position, so the statement must select kThreadCandidateColumns in that order and stand
// on a row.
Result<ThreadCandidate> thread_candidate_row(const Stmt& st) {
  ThreadCandidate c;
  KELV_TRY_ASSIGN(c.cache_id, st.text(0));
  std::optional<std::string>* texts[] = {&c.message_id, &c.in_reply_to, &c.raw_refs, &c.gm_thrid, &c.subject};
  const int cols[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    KELV_TRY_ASSIGN(*texts[i], st.opt_text(cols[i]));
  }
  KELV_TRY_ASSIGN(c.received_at, st.opt_int64(6));
  KELV_TRY_ASSIGN(c.thread_id, st.opt_text(7));
  // The raw text stays beside the parsed list because a rebuild compares it with the stored column
  // to see whether the row changed.
  c.references = parse_thread_refs(c.raw_refs);
  return c;
}


std::vector<std::string> thread_keys(const ThreadCandidate& c) {
  std::vector<std::string> keys;
  keys.reserve(2 + c.references.size());
  std::string own = c.message_id ? base::text::strip_angle_brackets(*c.message_id) : std::string();
  if (own.empty()) {
    // The NUL is added by count, since a "\0" literal would be read as an empty string.
    own.assign(1, '\0');
    own += c.cache_id;
  }
  // The first key is never empty, and grouping takes keys[0] as the message's own node without a
  // check.
  keys.push_back(std::move(own));
  if (c.in_reply_to) add_unique(keys, base::text::strip_angle_brackets(*c.in_reply_to));
  for (const auto& r : c.references) add_unique(keys, base::text::strip_angle_brackets(r));
  if (c.gm_thrid) {
    auto t = trim_ws(*c.gm_thrid);
    if (!t.empty()) add_unique(keys, "\x01gm:" + t);
  }
  return keys;
}

const SubjectMemo::Parts& SubjectMemo::of(const std::string& subject) {
  if (auto it = parts_.find(subject); it != parts_.end()) return it->second;
  // Emptying the map invalidates references returned earlier, so a caller must finish with one
  // result before asking for the next.
  if (parts_.size() >= kMaxSubjects) parts_.clear();
  const auto normalized = base::text::normalize_subject(subject);
  Parts p{base::text::thread_subject_key_of_normalized(normalized), normalized.prefix_kind};
  return parts_.emplace(subject, std::move(p)).first->second;
}

std::optional<ThreadSubject> thread_subject_of(const ThreadCandidate& c, SubjectMemo& memo) {
  if (!c.subject) return std::nullopt;
  const auto& parts = memo.of(*c.subject);
  if (!parts.key) return std::nullopt;
  // A reply prefix makes an orphan only when neither In-Reply-To nor References holds a usable id.
  // A Gmail thread id does not count as a link here.
  bool linked = c.in_reply_to && !base::text::strip_angle_brackets(*c.in_reply_to).empty();
  for (const auto& r : c.references)
    if (!linked && !base::text::strip_angle_brackets(r).empty()) linked = true;
  return ThreadSubject{*parts.key, parts.kind != base::text::PrefixKind::None && !linked};
}

std::optional<ThreadSubject> thread_subject_of(const ThreadCandidate& c) {
  SubjectMemo memo;
  return thread_subject_of(c, memo);
}

std::int64_t name_hash(std::string_view account_id, std::string_view name) {
  std::string input;
  input.reserve(account_id.size() + 1 + name.size());
  input.append(account_id);
  // The separator keeps the pairs ("ab", "c") and ("a", "bc") from hashing alike.
  input.push_back('\0');
  input.append(name);
  unsigned char d[SHA256_DIGEST_LENGTH];
  sha256(input, d);
  std::uint64_t v = 0;
  // Runs from d[7] down so that d[0] ends as the lowest byte: 01 followed by seven zero bytes
  // gives 1. The signed result may be negative.
  for (int i = 7; i >= 0; --i) v = (v << 8) | d[i];
  return static_cast<std::int64_t>(v);
}

// The account is not part of the hash, so equal keys in two accounts give equal ids; queries by
// thread_id must also filter on the account.
std::string conversation_id(std::string_view key) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  sha256(key, d);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = hex[d[i] >> 4];
    out[2 * i + 1] = hex[d[i] & 15];
  }
  return out;
}

std::vector<ThreadName> thread_names_of(std::string_view account_id, const ThreadCandidate& m,
                                        const std::vector<std::string>& keys,
                                        const std::optional<ThreadSubject>& subject) {
  std::vector<ThreadName> out;
  auto put = [&](std::int64_t h, std::optional<std::int64_t> at) {
    if (std::none_of(out.begin(), out.end(), [&](const ThreadName& n) { return n.h == h; })) out.push_back({h, at});
  };
  for (const auto& k : keys) {
    // This key names one message only, so indexing it could never link anything.
    if (!k.empty() && k[0] == '\0') continue;
    put(name_hash(account_id, k), std::nullopt);
  }
  // An undated message gets no subject row, as the subject rule compares dates.
  if (m.received_at && subject) put(name_hash(account_id, "\x02" + subject->key), m.received_at);
  std::sort(out.begin(), out.end(), [](const ThreadName& a, const ThreadName& b) { return a.h < b.h; });
  return out;
}

std::vector<ThreadName> thread_names_of(std::string_view account_id, const ThreadCandidate& m) {
  return thread_names_of(account_id, m, thread_keys(m), thread_subject_of(m));
}

Result<std::vector<ThreadName>> thread_names_stored(Connection& c, std::string_view cache_id) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT h, at FROM thread_names WHERE cache_id = ?1 ORDER BY h"));
  KELV_TRY(st.bind(1, cache_id));
  std::vector<ThreadName> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto h, cur.int64(0));
    KELV_TRY_ASSIGN(auto at, cur.opt_int64(1));
    out.push_back({h, at});
    return {};
  }));
  return out;
}

Result<void> thread_names_refresh(Connection& c, std::string_view account_id, const ThreadCandidate& m) {
  return thread_names_write(c, m.cache_id, thread_names_of(account_id, m), true);
}

Result<void> thread_names_write(Connection& c, std::string_view cache_id, const std::vector<ThreadName>& names,
                                bool replace) {
  // Without the delete, names the message no longer carries would still lead to it. An empty
  // `names` with `replace` just clears its rows.
  if (replace) {
    KELV_TRY_ASSIGN(auto del, c.prepare_cached("DELETE FROM thread_names WHERE cache_id = ?1"));
    KELV_TRY(del.bind(1, cache_id));
    KELV_TRY(del.run());
  }
  KELV_TRY_ASSIGN(auto ins, c.prepare_cached("INSERT OR IGNORE INTO thread_names (h, cache_id, at) VALUES (?1, ?2, ?3)"));
  for (const auto& n : names) {
    KELV_TRY(ins.bind_all(n.h, cache_id, n.at));
    KELV_TRY(ins.run());
    KELV_TRY(ins.reset());
  }
  return {};
}

}  // namespace kelv::core::storage
