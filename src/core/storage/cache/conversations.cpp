#include "core/storage/cache/conversations.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include <sqlite3.h>

#include "core/storage/cache/cache_keys.h"

namespace kelv::core::storage {
namespace {

// Texts kept once each, in blocks that never move, so that views of them
// stay valid as more come: the keys of a rebuild's nodes, tens of
// thousands of Message-IDs for a large account, without a string and an
// allocation of their own each.
class TextArena {
 public:
  std::string_view keep(std::string_view s) {
    char* at = nullptr;
    if (s.size() > kBlock / 4) {
      large_.push_back(std::make_unique<char[]>(s.size()));
      at = large_.back().get();
    } else {
      if (blocks_.empty() || used_ + s.size() > kBlock) {
        blocks_.push_back(std::make_unique<char[]>(kBlock));
        used_ = 0;
      }
      at = blocks_.back().get() + used_;
      used_ += s.size();
    }
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    return {at, s.size()};
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;
  std::size_t used_ = 0;
};

class UnionFind {
 public:
  int thread_node_id(std::string_view key) {
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    const auto kept = texts_.keep(key);
    const int id = static_cast<int>(parent_.size());
    index_.emplace(kept, id);
    parent_.push_back(id);
    names_.push_back(kept);
    return id;
  }
  int find(int x) {
    int root = x;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[x] != root) {
      int next = parent_[x];
      parent_[x] = root;
      x = next;
    }
    return root;
  }
  void join(int a, int b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }
  void reserve(std::size_t n) {
    index_.reserve(n);
    parent_.reserve(n);
    names_.reserve(n);
  }
  std::size_t size() const { return parent_.size(); }
  std::string_view name(int x) const { return names_[x]; }
  // For each component's root, the node of its smallest key text (its
  // canonical key, which names the conversation); -1 for other nodes.
  std::vector<int> smallest_keys() {
    std::vector<int> best(parent_.size(), -1);
    for (std::size_t n = 0; n < parent_.size(); ++n) {
      const int root = find(static_cast<int>(n));
      if (best[root] < 0 || names_[n] < names_[best[root]]) best[root] = static_cast<int>(n);
    }
    return best;
  }
  // Once every node is made: the look-up from key to node goes, the
  // nodes and their texts stay.
  void drop_index() { std::unordered_map<std::string_view, int>().swap(index_); }

 private:
  TextArena texts_;
  std::unordered_map<std::string_view, int> index_;
  std::vector<int> parent_;
  std::vector<std::string_view> names_;
};

Result<std::vector<ThreadCandidate>> read_candidates(Stmt& st, std::vector<ThreadCandidate>& out) {
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto c, thread_candidate_row(cur));
    out.push_back(std::move(c));
    return {};
  }));
  return std::vector<ThreadCandidate>{};
}

Result<void> collect_ids(Stmt& st, std::set<std::string>& into) {
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto t, cur.text(0));
    into.insert(std::move(t));
    return {};
  }));
  return st.reset();
}

// Name rows inserted many to a statement: a rebuild writes several rows
// for each message, and a statement of one row costs about as much again
// as the row's own insert. Rows go in the order they were added. The rows
// short of a full statement at the end go one to a statement, so that
// both statements stay in the connection's cache (a statement for each
// remainder would be compiled anew at each page). The cache ids are the
// caller's, which keeps them until the flush.
class NameRowInserts {
 public:
  static constexpr std::size_t kRows = 64;

  explicit NameRowInserts(Connection& c) : c_(c) {}

  Result<void> add(std::string_view cache_id, std::span<const ThreadName> names) {
    for (const auto& n : names)
      KELV_TRY(add(cache_id, n));
    return {};
  }

  Result<void> add(std::string_view cache_id, const ThreadName& n) {
    pending_.push_back({n.h, cache_id, n.at});
    if (pending_.size() == kRows) return flush();
    return {};
  }

  Result<void> flush() {
    if (pending_.empty()) return {};
    if (pending_.size() < kRows) {
      KELV_TRY_ASSIGN(auto one, c_.prepare_cached("INSERT OR IGNORE INTO thread_names (h, cache_id, at) VALUES (?1, ?2, ?3)"));
      for (const auto& row : pending_) {
        KELV_TRY(one.bind_all(row.h, row.cache_id, row.at));
        KELV_TRY(one.run());
        KELV_TRY(one.reset());
      }
      pending_.clear();
      return {};
    }
    std::string sql = "INSERT OR IGNORE INTO thread_names (h, cache_id, at) VALUES (?, ?, ?)";
    for (std::size_t i = 1; i < pending_.size(); ++i) sql += ", (?, ?, ?)";
    KELV_TRY_ASSIGN(auto st, c_.prepare_cached(sql));
    int i = 0;
    for (const auto& row : pending_) {
      KELV_TRY(st.bind(++i, row.h));
      KELV_TRY(st.bind(++i, row.cache_id));
      KELV_TRY(st.bind(++i, row.at));
    }
    KELV_TRY(st.run());
    pending_.clear();
    return {};
  }

 private:
  struct Row {
    std::int64_t h;
    std::string_view cache_id;
    std::optional<std::int64_t> at;
  };
  Connection& c_;
  std::vector<Row> pending_;
};

std::string select_candidates(std::string_view where) {
  return "SELECT " + std::string(kThreadCandidateColumns) + " FROM emails_cache WHERE " + std::string(where);
}

}  // namespace

namespace {

// What grouping and the name index read of each candidate, worked out once.
struct CandidateNames {
  std::vector<std::string> keys;
  std::optional<ThreadSubject> subject;
};

std::vector<CandidateNames> names_of_all(std::span<const ThreadCandidate> candidates) {
  SubjectMemo memo;
  std::vector<CandidateNames> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates) out.push_back({thread_keys(c), thread_subject_of(c, memo)});
  return out;
}

// A message with a subject name and a date, for the links by name.
struct NamedAt {
  std::uint32_t subject;  // the name, numbered in the order met
  std::uint32_t index;    // the message, in the order of the cache ids
  std::int64_t at;
  bool orphan;
};

// The links by subject name: within each name that has an orphan reply,
// in the order of date then of `index` (the messages' order by cache id),
// each orphan reply joins the latest message before it that is not one,
// when that message is at most the window before it. `own` is each
// message's node, by that same index.
void join_by_name(UnionFind& uf, const std::vector<int>& own, std::vector<NamedAt>& named) {
  std::sort(named.begin(), named.end(), [](const NamedAt& a, const NamedAt& b) {
    if (a.subject != b.subject) return a.subject < b.subject;
    return a.at != b.at ? a.at < b.at : a.index < b.index;
  });
  for (std::size_t from = 0; from < named.size();) {
    std::size_t to = from;
    bool orphans = false;
    while (to < named.size() && named[to].subject == named[from].subject) orphans = named[to++].orphan || orphans;
    const NamedAt* anchor = nullptr;
    for (std::size_t i = from; orphans && i < to; ++i) {
      const auto& e = named[i];
      if (!e.orphan) {
        anchor = &e;
      } else if (anchor && e.at - anchor->at <= kSubjectWindow) {
        uf.join(own[e.index], own[anchor->index]);
      }
    }
    from = to;
  }
}

// Each message's conversation, each conversation's id and the node of its
// smallest key (the canonical key that names it).
struct NumberedGroups {
  std::vector<std::uint32_t> of;
  std::vector<std::string> ids;
  std::vector<int> first_key;
};

NumberedGroups conversations_of(UnionFind& uf, const std::vector<int>& own) {
  const auto best = uf.smallest_keys();
  std::vector<std::int32_t> number(uf.size(), -1);
  NumberedGroups out;
  out.of.reserve(own.size());
  for (const int node : own) {
    const int root = uf.find(node);
    if (number[root] < 0) {
      number[root] = static_cast<std::int32_t>(out.ids.size());
      out.ids.push_back(conversation_id(uf.name(best[root])));
      out.first_key.push_back(best[root]);
    }
    out.of.push_back(static_cast<std::uint32_t>(number[root]));
  }
  return out;
}

// Cache id to conversation id, and each conversation id's smallest key.
struct Grouping {
  ConversationMap ids;
  std::unordered_map<std::string, std::string> first_key;
};

Grouping group_with_keys(const std::vector<ThreadCandidate>& candidates, const std::vector<CandidateNames>& named) {
  UnionFind uf;
  std::size_t keys = 0;
  for (const auto& n : named) keys += n.keys.size();
  uf.reserve(keys);
  std::vector<int> own(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& keys = named[i].keys;
    own[i] = uf.thread_node_id(keys[0]);
    for (std::size_t k = 1; k < keys.size(); ++k) uf.join(own[i], uf.thread_node_id(keys[k]));
  }

  // The links by name take the messages in the order of their cache ids,
  // as the rebuild reads them.
  std::vector<std::uint32_t> order(candidates.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    return candidates[x].cache_id != candidates[y].cache_id ? candidates[x].cache_id < candidates[y].cache_id : x < y;
  });
  std::vector<int> own_in_order(order.size());
  std::vector<NamedAt> by_name;
  std::unordered_map<std::string_view, std::uint32_t> subjects;
  for (std::uint32_t r = 0; r < order.size(); ++r) {
    const std::uint32_t i = order[r];
    own_in_order[r] = own[i];
    const auto& s = named[i].subject;
    const auto& at = candidates[i].received_at;
    if (!at || !s) continue;
    const auto [it, _] = subjects.try_emplace(s->key, static_cast<std::uint32_t>(subjects.size()));
    by_name.push_back({it->second, r, *at, s->orphan_reply});
  }
  join_by_name(uf, own_in_order, by_name);

  const auto groups = conversations_of(uf, own);
  Grouping out;
  out.ids.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) out.ids[candidates[i].cache_id] = groups.ids[groups.of[i]];
  for (std::size_t k = 0; k < groups.ids.size(); ++k)
    out.first_key.emplace(groups.ids[k], uf.name(groups.first_key[k]));
  return out;
}

ConversationMap group_named(const std::vector<ThreadCandidate>& candidates, const std::vector<CandidateNames>& named) {
  return group_with_keys(candidates, named).ids;
}

}  // namespace

ConversationMap group_conversations(const std::vector<ThreadCandidate>& candidates) {
  return group_named(candidates, names_of_all(candidates));
}

Result<std::uint64_t> write_thread_ids(Connection& c, const std::vector<ThreadCandidate>& candidates,
                                       const ConversationMap& ids) {
  std::uint64_t written = 0;
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("UPDATE emails_cache SET thread_id = ?1 WHERE id = ?2"));
  for (const auto& cand : candidates) {
    std::optional<std::string> id;
    if (auto it = ids.find(cand.cache_id); it != ids.end()) id = it->second;
    if (id == cand.thread_id) continue;
    KELV_TRY(st.bind_all(id, cand.cache_id));
    KELV_TRY(st.run());
    st.reset();
    ++written;
  }
  return written;
}

Result<std::vector<ThreadCandidate>> waiting_candidates(Connection& c, std::string_view account_id) {
  std::vector<ThreadCandidate> cands;
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(select_candidates("account_id = ?1 AND thread_id IS NULL LIMIT ?2")));
  // One more than the limit tells a rebuild is due without reading every
  // waiting row twice.
  KELV_TRY(st.bind_all(account_id, static_cast<std::int64_t>(kIncrementalLimit + 1)));
  KELV_TRY(read_candidates(st, cands));
  return cands;
}

Result<std::uint64_t> assign_conversations(CacheDb& db, std::string_view account_id) {
  std::unique_lock run(db.thread_assign_lock(), std::try_to_lock);
  if (!run.owns_lock()) return 0;

  auto g = db.lock();
  KELV_TRY_ASSIGN(auto cands, waiting_candidates(g.conn(), account_id));
  if (cands.empty()) return 0;
  if (cands.size() > kIncrementalLimit) {
    { auto release = std::move(g); }
    return rebuild_conversations(db, account_id, [] {});
  }

  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::uint64_t> {
    return assign_waiting(c, account_id, std::move(cands));
  });
}

namespace {

// The messages of one subject name on one side of a message, within a
// span of dates, with what the subject rule reads of each, in the order it
// sorts them by (date, then cache id): the earlier ones nearest first, or
// the later ones. The bound on the message itself is the index's own, so
// that the copies of a list's message sharing its name and date are not
// read only to be passed over.
constexpr std::string_view kNameBeforeSql =
    "SELECT e.id, e.message_id, e.in_reply_to, e.thread_refs, e.gm_thrid, e.subject, e.received_at, e.thread_id\n"
    "FROM thread_names n CROSS JOIN emails_cache e ON e.id = n.cache_id\n"
    "WHERE n.h = ?1 AND n.at >= ?2 AND (n.at, n.cache_id) < (?3, ?5) AND e.account_id = ?4\n"
    "ORDER BY n.at DESC, n.cache_id DESC";
constexpr std::string_view kNameAfterSql =
    "SELECT e.id, e.message_id, e.in_reply_to, e.thread_refs, e.gm_thrid, e.subject, e.received_at, e.thread_id\n"
    "FROM thread_names n CROSS JOIN emails_cache e ON e.id = n.cache_id\n"
    "WHERE n.h = ?1 AND (n.at, n.cache_id) > (?2, ?5) AND n.at <= ?3 AND e.account_id = ?4\n"
    "ORDER BY n.at, n.cache_id";

// What a walk along a name's messages does with the one it reached: goes
// on, or stops there.
enum class Walk { Next, Stop };

// The messages of the name `s` on one side of `self` (dated `at`): with
// `before`, the earlier ones within the window, nearest first; otherwise
// the later ones within the window. A message whose subject name is not
// `s` (a hash shared by chance) is passed over. The walk stops when
// `visit` says so, so that it reads the rows it needs and not the name's
// whole window.
Result<void> walk_name(Connection& c, std::string_view account_id, const ThreadSubject& s, std::int64_t at,
                       std::string_view self, bool before, SubjectMemo& memo,
                       const std::function<Walk(const ThreadCandidate&, bool orphan)>& visit) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(before ? kNameBeforeSql : kNameAfterSql));
  const std::int64_t from = before ? at - kSubjectWindow : at;
  const std::int64_t to = before ? at : at + kSubjectWindow;
  KELV_TRY(st.bind_all(name_hash(account_id, "\x02" + s.key), from, to, account_id, self));
  while (true) {
    KELV_TRY_ASSIGN(const bool more, st.step());
    if (!more) break;
    KELV_TRY_ASSIGN(auto row, thread_candidate_row(st));
    const auto name = thread_subject_of(row, memo);
    if (!name || name->key != s.key) continue;
    if (visit(row, name->orphan_reply) == Walk::Stop) break;
  }
  return st.reset();
}

// The conversations a subject name links to `m`, other than those grouped
// in the same run (the rows still waiting, the conversations `regrouped`).
// For an orphan reply: that of the nearest message of its name before it
// that is not grouped in the run. When that one is an ordinary message, it
// is the one the reply joins (when within the window); when it is an
// orphan reply, which joined the latest ordinary message before it (or
// none within its window, and then none is within the later reply's
// either), its conversation holds the message the reply joins. For an
// ordinary message: those of the orphan replies after it up to the next
// ordinary message of the name, within the window, which it takes over
// from the message they joined before and which are grouped again.
Result<void> linked_by_name(Connection& c, std::string_view account_id, const ThreadCandidate& m,
                            const ThreadSubject& s, SubjectMemo& memo, const std::set<std::string>& regrouped,
                            std::set<std::string>& into) {
  // Undated, a message has no place among those of its name.
  if (!m.received_at) return {};
  const bool orphan = s.orphan_reply;
  auto in_run = [&](const ThreadCandidate& row) { return !row.thread_id || regrouped.contains(*row.thread_id); };
  return walk_name(c, account_id, s, *m.received_at, m.cache_id, orphan, memo,
                   [&](const ThreadCandidate& row, bool row_orphan) {
                     if (orphan) {
                       if (in_run(row)) return row_orphan ? Walk::Next : Walk::Stop;
                       into.insert(*row.thread_id);
                       return Walk::Stop;
                     }
                     if (!row_orphan) return Walk::Stop;
                     if (!in_run(row)) into.insert(*row.thread_id);
                     return Walk::Next;
                   });
}

// The conversations the messages `cands` reach, other than `loaded`, by
// the name index: with `by_keys`, for every key of theirs, the
// conversations of the assigned messages that carry it; for every subject
// name with a date, the conversations the subject rule links to them. A
// message's key names only its own conversation, so the messages of a
// conversation read again whole need no look-up of their keys.
Result<std::set<std::string>> touched_conversations(Connection& c, std::string_view account_id,
                                                    std::span<const ThreadCandidate> cands,
                                                    std::span<const CandidateNames> named, bool by_keys,
                                                    const std::set<std::string>& loaded) {
  std::set<std::string> touched;
  KELV_TRY_ASSIGN(auto key_lookup, c.prepare_cached(kKeyLookupSql));
  SubjectMemo memo;
  for (std::size_t i = 0; i < cands.size(); ++i) {
    for (const auto& k : named[i].keys) {
      if (!by_keys || (!k.empty() && k[0] == '\0')) continue;
      KELV_TRY(key_lookup.bind_all(name_hash(account_id, k), account_id));
      KELV_TRY(collect_ids(key_lookup, touched));
    }
    const auto& s = named[i].subject;
    if (!s || !cands[i].received_at) continue;
    KELV_TRY(linked_by_name(c, account_id, cands[i], *s, memo, loaded, touched));
  }
  for (const auto& id : loaded) touched.erase(id);
  return touched;
}

// Every row of the touched conversations, at most kIdsPerStatement ids to
// a statement, each id bound.
constexpr std::size_t kIdsPerStatement = 400;

Result<void> load_conversations(Connection& c, std::string_view account_id, const std::set<std::string>& ids,
                                std::vector<ThreadCandidate>& out) {
  std::vector<const std::string*> chunk;
  auto flush = [&]() -> Result<void> {
    if (chunk.empty()) return {};
    std::string sql = select_candidates("account_id = ? AND thread_id IN (?");
    for (std::size_t i = 1; i < chunk.size(); ++i) sql += ",?";
    sql += ")";
    // A full chunk's statement is met again; a shorter one seldom.
    KELV_TRY_ASSIGN(auto st, chunk.size() == kIdsPerStatement ? c.prepare_cached(sql) : c.prepare(sql));
    KELV_TRY(st.bind(1, account_id));
    int n = 1;
    for (const auto* id : chunk) KELV_TRY(st.bind(++n, *id));
    KELV_TRY(read_candidates(st, out));
    chunk.clear();
    return {};
  };
  for (const auto& id : ids) {
    chunk.push_back(&id);
    if (chunk.size() == kIdsPerStatement) KELV_TRY(flush());
  }
  return flush();
}

// The name rows of the messages `which` (indexes into `cands`) written
// afresh: each message's old rows go, then all the new ones, many to a
// statement, in the name index's own order (hash, date, message), so that
// each insert lands on or next to the leaf the one before it reached.
Result<void> names_refresh(Connection& c, std::string_view account_id, const std::vector<ThreadCandidate>& cands,
                           const std::vector<CandidateNames>& named, const std::vector<std::size_t>& which) {
  std::vector<std::pair<ThreadName, const std::string*>> rows;
  for (const auto i : which) {
    const auto& cand = cands[i];
    KELV_TRY(thread_names_write(c, cand.cache_id, {}, true));
    for (const auto& n : thread_names_of(account_id, cand, named[i].keys, named[i].subject))
      rows.emplace_back(n, &cand.cache_id);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.first.h != b.first.h) return a.first.h < b.first.h;
    if (a.first.at != b.first.at) return a.first.at < b.first.at;
    return *a.second < *b.second;
  });
  NameRowInserts inserts(c);
  for (const auto& [name, cache_id] : rows)
    KELV_TRY(inserts.add(*cache_id, name));
  return inserts.flush();
}

}  // namespace

namespace {

// The rows `cands` (with their names `named`) grouped with every row of
// the conversations `touched`, which are read whole and grouped again from
// scratch, and the conversations written back where they change.
Result<std::uint64_t> group_with_touched(Connection& c, std::string_view account_id,
                                         std::vector<ThreadCandidate> cands, std::vector<CandidateNames> named,
                                         const std::set<std::string>& touched) {
  const std::size_t before = cands.size();
  KELV_TRY(load_conversations(c, account_id, touched, cands));
  if (cands.size() > before) {
    auto more = names_of_all(std::span<const ThreadCandidate>(cands).subspan(before));
    for (auto& n : more) named.push_back(std::move(n));
  }
  return write_thread_ids(c, cands, group_named(cands, named));
}

}  // namespace

Result<std::uint64_t> assign_waiting(Connection& c, std::string_view account_id, std::vector<ThreadCandidate> cands) {
  // 1. The name rows of every waiting message.
  auto named = names_of_all(cands);
  std::vector<std::size_t> all(cands.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  KELV_TRY(names_refresh(c, account_id, cands, named, all));
  // 2. The conversations they link to, read whole after them; 3. one
  // grouping of the whole list, written back where it changes.
  KELV_TRY_ASSIGN(const auto touched, touched_conversations(c, account_id, cands, named, true, {}));
  return group_with_touched(c, account_id, std::move(cands), std::move(named), touched);
}

Result<std::uint64_t> regroup_conversations(Connection& c, std::string_view account_id,
                                            const std::set<std::string>& ids) {
  if (ids.empty()) return 0;
  // 1. What is left of them; 2. what their subject names now link them to
  // (an orphan reply whose message of the name went joins the one before
  // it, a message that sorts elsewhere among those of its date takes other
  // replies over); 3. one grouping, written back where it changes.
  std::vector<ThreadCandidate> rows;
  KELV_TRY(load_conversations(c, account_id, ids, rows));
  if (rows.empty()) return 0;
  auto named = names_of_all(rows);
  KELV_TRY_ASSIGN(const auto touched, touched_conversations(c, account_id, rows, named, false, ids));
  return group_with_touched(c, account_id, std::move(rows), std::move(named), touched);
}

Result<std::uint64_t> rebuild_conversations(CacheDb& db, std::string_view account_id,
                                            const std::function<void()>& between_batches) {
  auto hook = [&] {
    if (between_batches) between_batches();
  };
  // 1. Every row of the account.
  std::vector<ThreadCandidate> rows;
  {
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto st, g->prepare(select_candidates("account_id = ?1")));
    KELV_TRY(st.bind(1, account_id));
    KELV_TRY(read_candidates(st, rows));
  }
  hook();
  // 2. The grouping, without the connection.
  const auto named = names_of_all(rows);
  const auto ids = group_named(rows, named);
  hook();
  // 3. Batches: a row changed or gone since step 1 is left alone (its
  // newer state makes it wait again when its conversation was cleared).
  std::uint64_t written = 0;
  for (std::size_t start = 0; start < rows.size(); start += kRebuildBatch) {
    const std::size_t end = std::min(rows.size(), start + kRebuildBatch);
    // A write asked for during the last batch (a mark, a move from the
    // window) goes before this one, not after the whole rebuild.
    db.let_waiters_in();
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto n, with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::uint64_t> {
      KELV_TRY_ASSIGN(auto check, c.prepare_cached(
          "SELECT 1 FROM emails_cache WHERE id = ?1 AND message_id IS ?2 AND in_reply_to IS ?3\n"
          "AND thread_refs IS ?4 AND gm_thrid IS ?5 AND subject IS ?6 AND received_at IS ?7 AND thread_id IS ?8"));
      std::vector<std::size_t> unchanged;
      for (std::size_t i = start; i < end; ++i) {
        const auto& r = rows[i];
        KELV_TRY(check.bind_all(r.cache_id, r.message_id, r.in_reply_to, r.raw_refs, r.gm_thrid, r.subject,
                                r.received_at, r.thread_id));
        KELV_TRY_ASSIGN(const bool same, check.step());
        KELV_TRY(check.reset());
        if (same) unchanged.push_back(i);
      }
      KELV_TRY(names_refresh(c, account_id, rows, named, unchanged));
      KELV_TRY_ASSIGN(auto upd, c.prepare_cached("UPDATE emails_cache SET thread_id = ?1 WHERE id = ?2"));
      std::uint64_t count = 0;
      for (const auto i : unchanged) {
        const auto& r = rows[i];
        std::optional<std::string> id;
        if (auto it = ids.find(r.cache_id); it != ids.end()) id = it->second;
        if (id == r.thread_id) continue;
        KELV_TRY(upd.bind_all(id, r.cache_id));
        KELV_TRY(upd.run());
        KELV_TRY(upd.reset());
        ++count;
      }
      return count;
    }));
    written += n;
    { auto release = std::move(g); }
    hook();
  }
  return written;
}

Result<std::uint64_t> gmail_ids_store(CacheDb& db, std::string_view account_id, std::string_view folder,
                                      const std::vector<GmailIds>& items) {
  auto g = db.lock();
  return with_immediate_transaction(
      g.conn(), [&](Connection& c) -> Result<std::uint64_t> { return gmail_ids_write(c, account_id, folder, items); });
}

Result<std::uint64_t> gmail_ids_write(Connection& c, std::string_view account_id, std::string_view folder,
                                      const std::vector<GmailIds>& items) {
  std::uint64_t changed = 0;
  for (const auto& it : items) {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(
        "UPDATE emails_cache SET gm_msgid = ?1, gm_thrid = ?2,\n"
        "thread_id = CASE WHEN gm_thrid IS ?2 THEN thread_id ELSE NULL END\n"
        // Ids the row holds already are not written again: a page listed
        // again would otherwise rewrite each of its rows.
        "WHERE id = ?3 AND (gm_msgid IS NOT ?1 OR gm_thrid IS NOT ?2)"));
    KELV_TRY(st.bind_all(std::to_string(it.msgid), std::to_string(it.thrid), cache_id(account_id, folder, it.uid)));
    KELV_TRY(st.run());
    changed += static_cast<std::uint64_t>(c.changes());
  }
  return changed;
}

}  // namespace kelv::core::storage
