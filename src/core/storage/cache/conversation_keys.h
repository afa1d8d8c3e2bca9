// The texts that link messages into conversations: a message's keys (its
// own Message-ID, its In-Reply-To and References ids, its Gmail thread id),
// its subject name with the orphan-reply flag, and the name index
// `thread_names` that maps a hash of each name to the messages carrying it.
//
// Names of different kinds never collide: a message without a Message-ID
// is keyed by U+0000 and its cache id (never indexed), a Gmail thread by
// U+0001 "gm:", a subject name by U+0002; no Message-ID begins with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text/subject.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// One message as conversation assignment reads it.
struct ThreadCandidate {
  std::string cache_id;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> raw_refs;
  std::vector<std::string> references;
  std::optional<std::string> gm_thrid;
  std::optional<std::string> subject;
  std::optional<std::int64_t> received_at;
  std::optional<std::string> thread_id;
};

// The columns of emails_cache every statement that loads candidates reads,
// in the order thread_candidate_row maps them.
inline constexpr std::string_view kThreadCandidateColumns =
    "id, message_id, in_reply_to, thread_refs, gm_thrid, subject, received_at, thread_id";

Result<ThreadCandidate> thread_candidate_row(const Stmt& st);

// Own key first, then In-Reply-To, References and the Gmail thread, each
// taken once and only when not empty.
std::vector<std::string> thread_keys(const ThreadCandidate& c);

struct ThreadSubject {
  std::string key;
  bool orphan_reply = false;
  bool operator==(const ThreadSubject&) const = default;
};
std::optional<ThreadSubject> thread_subject_of(const ThreadCandidate& c);

// The subject name and prefix kind of each subject text met in one run:
// the messages of a thread, and of a list, share their subject, and
// normalising it is the dearest step of a rebuild. Bounded; a full memo
// starts again empty.
class SubjectMemo {
 public:
  struct Parts {
    std::optional<std::string> key;
    base::text::PrefixKind kind = base::text::PrefixKind::None;
  };
  const Parts& of(const std::string& subject);

 private:
  static constexpr std::size_t kMaxSubjects = 50000;
  std::unordered_map<std::string, Parts> parts_;
};
std::optional<ThreadSubject> thread_subject_of(const ThreadCandidate& c, SubjectMemo& memo);

// First 8 bytes of SHA-256(account id, 0x00, name), little-endian.
std::int64_t name_hash(std::string_view account_id, std::string_view name);

// 16 lowercase hex digits of SHA-256 of the conversation's canonical key.
std::string conversation_id(std::string_view canonical_key);

// One row of `thread_names`: a name hash and, for a subject name, the
// message's date.
struct ThreadName {
  std::int64_t h = 0;
  std::optional<std::int64_t> at;
  bool operator==(const ThreadName&) const = default;
};

// The rows the message should have in `thread_names`, one per hash (the
// first name wins, as the table keeps it), ordered by hash.
std::vector<ThreadName> thread_names_of(std::string_view account_id, const ThreadCandidate& m);
// The same from the message's keys and subject name already worked out.
std::vector<ThreadName> thread_names_of(std::string_view account_id, const ThreadCandidate& m,
                                        const std::vector<std::string>& keys,
                                        const std::optional<ThreadSubject>& subject);

// The rows the message has in `thread_names`, ordered by hash.
Result<std::vector<ThreadName>> thread_names_stored(Connection& c, std::string_view cache_id);

// Replaces the message's rows in `thread_names` (inside the caller's
// transaction).
Result<void> thread_names_refresh(Connection& c, std::string_view account_id, const ThreadCandidate& m);
// Writes `names` as the message's rows; `replace` first drops the rows it
// has (a message known to have none skips that).
Result<void> thread_names_write(Connection& c, std::string_view cache_id, const std::vector<ThreadName>& names,
                                bool replace);

inline constexpr std::string_view kKeyLookupSql =
    "SELECT DISTINCT e.thread_id FROM thread_names n CROSS JOIN emails_cache e ON e.id = n.cache_id\n"
    "WHERE n.h = ?1 AND e.account_id = ?2 AND e.thread_id IS NOT NULL";
// How far apart an orphan reply and the message it joins by subject may be.
inline constexpr std::int64_t kSubjectWindow = 345600;

}  // namespace kelv::core::storage
