#include "core/storage/db/search_index.h"

#include "base/text/index_text.h"
#include "base/text/subject.h"
#include "base/text/unicode.h"
#include "core/storage/db/fts_tokens.h"
#include "core/storage/db/search_rank.h"
#include "core/storage/db/search_vocabulary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace kelv::core::storage {

std::string search_subject_text(const std::optional<std::string>& subject) {
  if (!subject) return {};
  return base::text::join_two_with_space(*subject);
}

namespace {

// Runs the statement that writes the row's full-text entries (already
// bound) and keeps the row's words in the terms table (defined below).
// `rowid`, when given, receives the new full-text row's number.
Result<void> write_row_and_terms(Connection& c, Stmt& insert, const SearchRowText& text,
                                 std::int64_t* rowid = nullptr);

// The row number of the message's index rows; absent when it has none.
Result<std::optional<std::int64_t>> indexed_rowid(Connection& c, std::string_view cache_id) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1"));
  KELV_TRY(st.bind(1, cache_id));
  auto has = st.step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<std::int64_t>{};
  KELV_TRY_ASSIGN(auto id, st.int64(0));
  return std::optional<std::int64_t>{id};
}

}  // namespace

Result<void> search_index_upsert(Connection& c, std::string_view cache_id, const SearchRowText& text,
                                 std::int64_t queued_at) {
  auto found = indexed_rowid(c, cache_id);
  if (!found) return std::unexpected(found.error());
  const std::string& subject_text = text.subject;
  const std::string& body_text = text.body;
  const std::string& from_text = text.people;

  if (const auto& rowid = *found) {
    const std::int64_t r = *rowid;
    KELV_TRY(search_index_rewrite(c, r, text));
    KELV_TRY_ASSIGN(auto up, c.prepare_cached("UPDATE emails_search_meta SET indexed_at = NULL, queued_at = ?1 WHERE rowid = ?2"));
    KELV_TRY(up.bind_all(queued_at, r));
    return up.run();
  }

  KELV_TRY_ASSIGN(auto ins, c.prepare_cached("INSERT INTO emails_fts(subject, body, from_text) VALUES (?1, ?2, ?3)"));
  KELV_TRY(ins.bind_all(subject_text, body_text, from_text));
  std::int64_t r = 0;
  KELV_TRY(write_row_and_terms(c, ins, text, &r));
  auto meta = c.prepare_cached(
      "INSERT INTO emails_search_meta(cache_id, rowid, indexed_at, queued_at) VALUES (?1, ?2, NULL, ?3)");
  if (!meta) return std::unexpected(meta.error());
  KELV_TRY(meta->bind_all(cache_id, r, queued_at));
  return meta->run();
}

namespace {

// The terms known to be in `emails_search_terms`, per connection (its handle
// and file), so that a message's words that the table already holds cost a
// probe of a flat table rather than a statement: a message has hundreds of
// tokens, nearly all of them known, and a node-based set's chain walks
// (a division and a cache miss per node) were most of the cost of
// remembering them. Bounded: past the size the memory starts again.
constexpr std::size_t kKnownTermsMax = 400'000;

// An open-addressed set of texts: each slot holds the text's hash (0 for
// an empty slot) and where its bytes are in `bytes_`.
class TermMemory {
 public:
  static std::uint64_t hash(std::string_view t) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char b : t) h = (h ^ b) * 1099511628211ull;
    h ^= h >> 29;
    return h | 1;  // never 0, the empty slot's mark
  }

  bool contains(std::string_view t, std::uint64_t h) const {
    if (slots_.empty()) return false;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.hash == 0) return false;
      if (s.hash == h && s.size == t.size() && std::string_view(bytes_.data() + s.offset, s.size) == t) return true;
    }
  }

  void insert(std::string_view t, std::uint64_t h) {
    if (count_ >= kKnownTermsMax) clear();
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(Slot{h, static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(t.size())});
    bytes_.append(t);
    ++count_;
  }

  void clear() {
    slots_.clear();
    bytes_.clear();
    count_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };

  void place(const Slot& s) {
    std::size_t i = s.hash & mask_;
    while (slots_[i].hash != 0) i = (i + 1) & mask_;
    slots_[i] = s;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.hash != 0) place(s);
  }

  std::vector<Slot> slots_;
  std::string bytes_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
};

// A connection's memory, with the count of rollbacks it was filled after.
struct ConnectionTerms {
  TermMemory terms;
  std::uint64_t rollbacks = 0;
};

struct KnownTerms {
  std::mutex m;
  std::unordered_map<std::string, ConnectionTerms> by_db;
};
KnownTerms& known_terms() {
  static KnownTerms k;
  return k;
}

std::string db_key(Connection& c) {
  const char* file = sqlite3_db_filename(c.raw(), "main");
  return std::to_string(reinterpret_cast<std::uintptr_t>(c.raw())) + ":" + (file ? file : "");
}

// Whether a token of the full-text table is kept in the terms table:
// kSearchTermMinLength to kSearchTermMaxLength characters, not digits only.
bool kept_term(std::string_view t) {
  if (t.size() < kSearchTermMinLength) return false;  // fewer bytes, fewer characters
  std::size_t chars = 0;
  bool letter = false;
  for (unsigned char b : t) {
    chars += (b & 0xC0) != 0x80;
    letter = letter || b < '0' || b > '9';
  }
  return letter && chars >= kSearchTermMinLength && chars <= kSearchTermMaxLength;
}

// Rolled-back transactions on the connections that keep terms, counted by
// a rollback hook: the terms a rolled-back transaction wrote are gone from
// the table, so a memory filled before the last rollback starts again.
std::atomic<std::uint64_t> g_rollbacks{0};

}  // namespace

void search_terms_rollback_watch(sqlite3* db) {
  sqlite3_rollback_hook(db, [](void*) { g_rollbacks.fetch_add(1, std::memory_order_relaxed); }, nullptr);
}

namespace {

Result<void> write_row_and_terms(Connection& c, Stmt& insert, const SearchRowText& text, std::int64_t* rowid) {
  auto& k = known_terms();
  std::lock_guard l(k.m);
  auto& memory = k.by_db[db_key(c)];
  if (memory.rollbacks != g_rollbacks.load(std::memory_order_relaxed)) {
    memory.terms.clear();
    memory.rollbacks = g_rollbacks.load(std::memory_order_relaxed);
  }
  TermMemory& known = memory.terms;
  // The kept words the table may lack, each once; taken into the memory as
  // they are found, which a failure below clears again.
  std::string fresh_bytes;
  std::vector<std::pair<std::size_t, std::size_t>> fresh_at;
  // Most tokens are too short or already known: both are settled without
  // a statement, the short ones before any hashing.
  const std::function<void(std::string_view)> add = [&](std::string_view t) {
    if (!kept_term(t)) return;
    const std::uint64_t h = TermMemory::hash(t);
    if (known.contains(t, h)) return;
    known.insert(t, h);
    fresh_at.emplace_back(fresh_bytes.size(), t.size());
    fresh_bytes.append(t);
  };
  const auto forget = [&](Result<void> r) {
    known.clear();
    return r;
  };
  {
    // The insert's own tokenizing gives the words; a connection without
    // the tokenizer layer tokenizes the texts again.
    TokenListener listener(add);
    if (auto r = insert.run(); !r) return forget(r);
    if (rowid) *rowid = c.last_insert_rowid();
    if (!listener.heard()) {
      const std::string_view parts[] = {text.subject, text.body, text.people};
      if (auto r = search_fts_tokens(c, parts, false, add); !r) return forget(r);
    }
  }
  if (fresh_at.empty()) return {};
  auto ins = c.prepare_cached("INSERT OR IGNORE INTO emails_search_terms(term) VALUES (?1)");
  if (!ins) return forget(std::unexpected(ins.error()));
  std::vector<std::string_view> fresh;
  fresh.reserve(fresh_at.size());
  for (const auto& [at, size] : fresh_at) {
    (void)ins->reset();
    fresh.push_back(std::string_view(fresh_bytes).substr(at, size));
    if (auto b = ins->bind(1, fresh.back()); !b) return forget(b);
    if (auto r = ins->run(); !r) return forget(r);
  }
  search_vocabulary_add(c, fresh);
  return {};
}

}  // namespace

Result<void> search_index_rewrite(Connection& c, std::int64_t rowid, const SearchRowText& text) {
  KELV_TRY_ASSIGN(auto del, c.prepare_cached("DELETE FROM emails_fts WHERE rowid = ?1"));
  KELV_TRY(del.bind(1, rowid));
  KELV_TRY(del.run());
  KELV_TRY_ASSIGN(auto ins, c.prepare_cached("INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (?1, ?2, ?3, ?4)"));
  KELV_TRY(ins.bind_all(rowid, text.subject, text.body, text.people));
  return write_row_and_terms(c, ins, text);
}

}  // namespace kelv::core::storage
