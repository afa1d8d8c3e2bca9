#include "core/storage/cache/conversations.h"

#include <algorithm>
#include <cstring>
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
  return "SELECT " + std::string(kThreadCandidateColumns) + " FROM email_threads WHERE " + std::string(where);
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
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("UPDATE email_threads SET thread_id = ?1 WHERE cache_id = ?2"));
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

// A stored message of a subject name, found by the look-ups around a
// waiting message of that name.
struct NamedRow {
  std::string cache_id;
  std::int64_t at = 0;
  std::string thread_id;
  bool orphan = false;
};

// The columns each of the three look-ups below gives, with the head row of
// the message's conversation when it has one.
#define KELV_NAMED_ROW_COLUMNS \
  "SELECT e.cache_id, e.subject, e.in_reply_to, e.thread_refs, e.received_at, e.thread_id, h.first_key, a.at\n"
#define KELV_NAMED_ROW_HEAD \
  "LEFT JOIN thread_heads h ON h.account_id = e.account_id AND h.thread_id = e.thread_id\n"

// The stored message of name ?1 that is not an orphan reply, latest before
// (?3 date, ?4 cache id) and not before ?2.
constexpr std::string_view kAnchorBeforeSql =
    KELV_NAMED_ROW_COLUMNS
    "FROM thread_anchors a CROSS JOIN email_threads e ON e.cache_id = a.cache_id\n" KELV_NAMED_ROW_HEAD
    "WHERE a.h = ?1 AND a.at BETWEEN ?2 AND ?3 AND (a.at < ?3 OR a.cache_id < ?4)\n"
    "AND e.account_id = ?5 AND e.thread_id IS NOT NULL ORDER BY a.at DESC, a.cache_id DESC LIMIT 1";
// The same, first after (?2 date, ?4 cache id) and not after ?3.
constexpr std::string_view kAnchorAfterSql =
    KELV_NAMED_ROW_COLUMNS
    "FROM thread_anchors a CROSS JOIN email_threads e ON e.cache_id = a.cache_id\n" KELV_NAMED_ROW_HEAD
    "WHERE a.h = ?1 AND a.at BETWEEN ?2 AND ?3 AND (a.at > ?2 OR a.cache_id > ?4)\n"
    "AND e.account_id = ?5 AND e.thread_id IS NOT NULL ORDER BY a.at, a.cache_id LIMIT 1";
// The stored messages of name ?1 after (?2 date, ?3 cache id) and before
// (?4 date, ?5 cache id), or up to ?4 when ?5 is NULL.
constexpr std::string_view kRepliesBetweenSql =
    "SELECT e.cache_id, e.subject, e.in_reply_to, e.thread_refs, e.received_at, e.thread_id, h.first_key, n.at\n"
    "FROM thread_names n CROSS JOIN email_threads e ON e.cache_id = n.cache_id\n" KELV_NAMED_ROW_HEAD
    "WHERE n.h = ?1 AND n.at BETWEEN ?2 AND ?4 AND (n.at > ?2 OR n.cache_id > ?3)\n"
    "AND (?5 IS NULL OR n.at < ?4 OR n.cache_id < ?5) AND e.account_id = ?6 AND e.thread_id IS NOT NULL";

#undef KELV_NAMED_ROW_COLUMNS
#undef KELV_NAMED_ROW_HEAD

Result<std::optional<std::string>> stored_first_key(Connection& c, std::string_view account_id,
                                                    const std::string& thread_id) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT first_key FROM thread_heads WHERE account_id = ?1 AND thread_id = ?2"));
  KELV_TRY(st.bind_all(account_id, thread_id));
  KELV_TRY_ASSIGN(const bool found, st.step());
  std::optional<std::string> key;
  if (found) {
    KELV_TRY_ASSIGN(key, st.blob(0));
  }
  KELV_TRY(st.reset());
  return key;
}

Result<void> write_heads(Connection& c, std::string_view account_id,
                         const std::vector<std::pair<std::string, std::string>>& heads) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("INSERT OR REPLACE INTO thread_heads (account_id, thread_id, first_key) VALUES (?1, ?2, ?3)"));
  for (const auto& [id, key] : heads) {
    KELV_TRY(st.bind(1, account_id));
    KELV_TRY(st.bind(2, id));
    KELV_TRY(st.bind_blob(3, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())));
    KELV_TRY(st.run());
    KELV_TRY(st.reset());
  }
  return {};
}

// The waiting messages with the conversations they touch, when every one of
// those has its head row. The grouping of the waiting messages together
// with every member of those conversations is then worked out from the
// head rows and from the messages of each subject name within the waiting
// messages' windows: a conversation whose members are unchanged since they
// were grouped whole links nothing of itself to another, so the only links
// that can change are those of a waiting message. Each conversation is one
// node named by its smallest key, its members keep it unless a link joins
// it to another. Returns nullopt when that does not hold for this page (a
// conversation without its head row, or a waiting message that comes
// between an orphan reply and the message it joined, taking the reply
// from its conversation); the caller then reads the conversations whole.
struct TouchedPage {
  std::vector<ThreadCandidate>* waiting;
  const std::vector<CandidateNames>* named;
  // Key hash to the conversations holding a message with that key.
  std::map<std::int64_t, std::set<std::string>> by_key;
  // Subject hash and window to the stored messages of that name in it.
  struct Window {
    std::int64_t h;
    std::int64_t from, to;
    std::vector<NamedRow> rows;
  };
  std::vector<Window> windows;
  std::set<std::string> touched;
  // The head rows read with the windows' rows; a conversation met there
  // without one sends the page to the whole read.
  std::map<std::string, std::string> first_key;
  bool headless = false;
};

Result<std::optional<std::uint64_t>> assign_from_heads(Connection& c, std::string_view account_id, TouchedPage& page) {
  auto& cands = *page.waiting;
  const auto& named = *page.named;
  if (page.headless) return std::optional<std::uint64_t>{};
  auto& first_key = page.first_key;
  for (const auto& t : page.touched) {
    if (!first_key.contains(t)) {
      KELV_TRY_ASSIGN(auto key, stored_first_key(c, account_id, t));
      if (!key) return std::optional<std::uint64_t>{};
      first_key.emplace(t, std::move(*key));
    }
    if (conversation_id(first_key.at(t)) != t) return std::optional<std::uint64_t>{};
  }

  UnionFind uf;
  std::vector<int> own(cands.size());
  for (std::size_t i = 0; i < cands.size(); ++i) {
    const auto& keys = named[i].keys;
    own[i] = uf.thread_node_id(keys[0]);
    for (std::size_t k = 1; k < keys.size(); ++k) uf.join(own[i], uf.thread_node_id(keys[k]));
  }
  std::map<std::string, int> node;
  for (const auto& [t, key] : first_key) node.emplace(t, uf.thread_node_id(key));

  for (std::size_t i = 0; i < cands.size(); ++i)
    for (const auto& k : named[i].keys) {
      if (!k.empty() && k[0] == '\0') continue;
      auto it = page.by_key.find(name_hash(account_id, k));
      if (it == page.by_key.end()) continue;
      for (const auto& t : it->second) uf.join(own[i], node.at(t));
    }

  // Each window: the waiting messages of its name inside it and the stored
  // ones, in the grouping's order (date, then cache id).
  struct Entry {
    const std::string* id;
    std::int64_t at;
    bool orphan;
    int waiting;  // index of a waiting message, or -1 for a stored one
    const std::string* thread_id;
  };
  // Each waiting message's subject name hash, worked out once.
  std::vector<std::optional<std::int64_t>> subject_hash(cands.size());
  for (std::size_t i = 0; i < cands.size(); ++i)
    if (const auto& s = named[i].subject; s && cands[i].received_at)
      subject_hash[i] = name_hash(account_id, "\x02" + s->key);
  for (auto& w : page.windows) {
    std::vector<Entry> group;
    for (std::size_t i = 0; i < cands.size(); ++i) {
      const auto& s = named[i].subject;
      const auto at = cands[i].received_at;
      if (!at || !s || subject_hash[i] != w.h) continue;
      const std::int64_t t = *at;
      if (t < w.from || t > w.to) continue;
      group.push_back({&cands[i].cache_id, t, s->orphan_reply, static_cast<int>(i), nullptr});
    }
    for (const auto& r : w.rows) group.push_back({&r.cache_id, r.at, r.orphan, -1, &r.thread_id});
    std::sort(group.begin(), group.end(), [](const Entry& a, const Entry& b) {
      return a.at != b.at ? a.at < b.at : *a.id < *b.id;
    });
    const Entry* anchor = nullptr;
    const Entry* stored_anchor = nullptr;
    auto node_of = [&](const Entry& e) { return e.waiting >= 0 ? own[static_cast<std::size_t>(e.waiting)] : node.at(*e.thread_id); };
    for (const auto& e : group) {
      if (!e.orphan) {
        anchor = &e;
        if (e.waiting < 0) stored_anchor = &e;
        continue;
      }
      if (!anchor || e.at - anchor->at > kSubjectWindow) continue;
      if (e.waiting >= 0) {
        uf.join(node_of(e), node_of(*anchor));
      } else if (anchor->waiting < 0) {
        // Both stored: the link is the one their conversation was grouped
        // with.
        if (*anchor->thread_id != *e.thread_id) return std::optional<std::uint64_t>{};
      } else {
        // A waiting message comes between a stored orphan reply and the
        // message it joined.
        if (stored_anchor && e.at - stored_anchor->at <= kSubjectWindow) return std::optional<std::uint64_t>{};
        uf.join(node_of(e), node_of(*anchor));
      }
    }
  }

  const auto best = uf.smallest_keys();
  std::map<int, std::string> id_of_root;
  auto id_of = [&](int x) -> const std::string& {
    const int root = uf.find(x);
    auto it = id_of_root.find(root);
    if (it == id_of_root.end()) it = id_of_root.emplace(root, conversation_id(uf.name(best[root]))).first;
    return it->second;
  };
  ConversationMap ids;
  for (std::size_t i = 0; i < cands.size(); ++i) ids[cands[i].cache_id] = id_of(own[i]);
  KELV_TRY_ASSIGN(std::uint64_t written, write_thread_ids(c, cands, ids));
  {
    KELV_TRY_ASSIGN(auto move, c.prepare_cached("UPDATE email_threads SET thread_id = ?1 WHERE account_id = ?2 AND thread_id = ?3"));
    for (const auto& [t, n] : node) {
      const auto& now = id_of(n);
      if (now == t) continue;
      KELV_TRY(move.bind_all(now, account_id, t));
      KELV_TRY(move.run());
      KELV_TRY(move.reset());
      written += static_cast<std::uint64_t>(c.changes());
    }
  }
  std::vector<std::pair<std::string, std::string>> heads;
  for (const auto& [root, id] : id_of_root) heads.emplace_back(id, uf.name(best[root]));
  KELV_TRY(write_heads(c, account_id, heads));
  return std::optional<std::uint64_t>{written};
}

}  // namespace

Result<std::uint64_t> assign_waiting(Connection& c, std::string_view account_id, std::vector<ThreadCandidate> cands) {
  KELV_TRY(thread_anchors_ensure(c));
  // Each waiting message's keys and subject name, worked out once for its
  // name rows and for the lookups below.
  auto named = names_of_all(cands);
  // The hashes of the waiting messages' keys, each looked up once: the
  // messages of a page often share references (the root of their
  // conversation, the message they all answer).
  // Their name rows are written afresh: each message's old rows go at
  // once, the new ones many to a statement. The rows of its keys (those
  // without a date) carry the hashes the lookups below need. The new rows
  // of all the waiting messages go in the name index's own order (hash,
  // date, message): the hashes fall anywhere in that index, and in its
  // order each insert lands on or next to the leaf the one before reached
  // instead of anywhere in the tree.
  std::set<std::int64_t> key_hashes;
  {
    std::vector<std::pair<ThreadName, const std::string*>> rows;
    for (std::size_t i = 0; i < cands.size(); ++i) {
      const auto& cand = cands[i];
      KELV_TRY(thread_names_write(c, cand.cache_id, {}, true));
      KELV_TRY(thread_anchor_write(c, cand.cache_id, thread_anchor_of(account_id, cand, named[i].subject)));
      for (const auto& n : thread_names_of(account_id, cand, named[i].keys, named[i].subject)) {
        if (!n.at) key_hashes.insert(n.h);
        rows.emplace_back(n, &cand.cache_id);
      }
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      if (a.first.h != b.first.h) return a.first.h < b.first.h;
      if (a.first.at != b.first.at) return a.first.at < b.first.at;
      return *a.second < *b.second;
    });
    NameRowInserts inserts(c);
    for (const auto& [name, cache_id] : rows)
      KELV_TRY(inserts.add(*cache_id, name));
    KELV_TRY(inserts.flush());
  }

  TouchedPage page{&cands, &named, {}, {}, {}, {}, false};
  auto& touched = page.touched;
  {
    KELV_TRY_ASSIGN(auto key_lookup, c.prepare_cached(kKeyLookupSql));
    for (const auto h : key_hashes) {
      KELV_TRY(key_lookup.bind_all(h, account_id));
      std::set<std::string> ids;
      KELV_TRY(collect_ids(key_lookup, ids));
      touched.insert(ids.begin(), ids.end());
      if (!ids.empty()) page.by_key.emplace(h, std::move(ids));
    }
  }
  {
    // The stored messages of each subject name that the waiting messages
    // of that name can change the links of, each found by one index read
    // from the waiting message's date and cache id (the grouping's order),
    // however many stored messages share the name and the dates:
    //  - the latest message before it that is not an orphan reply, within
    //    the window (the one an orphan reply joins; the one the orphan
    //    replies after an ordinary message were joined to);
    //  - for a message that is not an orphan reply, the next such message
    //    after it within the window, and the orphan replies between the
    //    two (those it takes in, or takes from the one before).
    // Any other stored message of the name keeps the link it has: an
    // ordinary message between those read is not the nearest to any
    // waiting message, and an orphan reply outside the ranges read keeps
    // the message before it.
    struct Waiting {
      std::int64_t at;
      const std::string* id;
      bool orphan;
    };
    std::map<std::int64_t, std::vector<Waiting>> by_name;
    for (std::size_t i = 0; i < cands.size(); ++i) {
      const auto& cand = cands[i];
      if (!cand.received_at) continue;
      const auto& s = named[i].subject;
      if (!s) continue;
      by_name[name_hash(account_id, "\x02" + s->key)].push_back({*cand.received_at, &cand.cache_id, s->orphan_reply});
    }
    KELV_TRY_ASSIGN(auto before, c.prepare_cached(kAnchorBeforeSql));
    KELV_TRY_ASSIGN(auto after, c.prepare_cached(kAnchorAfterSql));
    KELV_TRY_ASSIGN(auto between, c.prepare_cached(kRepliesBetweenSql));
    SubjectMemo memo;
    std::unordered_map<std::string, std::int64_t> hash_of_key;
    for (auto& [h, waiting] : by_name) {
      TouchedPage::Window w{h, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), {}};
      std::set<std::string> read;
      // One row of the name: its conversation is touched; it joins the
      // window's rows when it is what the index says (its name, and an
      // orphan reply or not as `orphan` says).
      auto take = [&](const Stmt& cur, bool orphan) -> Result<void> {
        NamedRow r;
        KELV_TRY_ASSIGN(r.cache_id, cur.text(0));
        KELV_TRY_ASSIGN(r.thread_id, cur.text(5));
        touched.insert(r.thread_id);
        if (cur.is_null(6)) {
          page.headless = true;
          return {};
        }
        if (!page.first_key.contains(r.thread_id)) {
          KELV_TRY_ASSIGN(auto key, cur.blob(6));
          page.first_key.emplace(r.thread_id, std::move(key));
        }
        if (page.headless || read.contains(r.cache_id)) return {};
        // The row's subject name and orphan flag, as grouping reads them;
        // a row whose name or date no longer is the one indexed has no
        // head row (any change drops it), so that this one is only a check.
        ThreadCandidate m;
        KELV_TRY_ASSIGN(m.subject, cur.opt_text(1));
        KELV_TRY_ASSIGN(m.in_reply_to, cur.opt_text(2));
        KELV_TRY_ASSIGN(auto at, cur.opt_int64(4));
        if (!m.subject || !at) {
          page.headless = true;
          return {};
        }
        const auto& parts = memo.of(*m.subject);
        if (parts.kind != base::text::PrefixKind::None) {
          KELV_TRY_ASSIGN(m.raw_refs, cur.opt_text(3));
          m.references = parse_thread_refs(m.raw_refs);
        }
        const auto s = thread_subject_of(m, memo);
        if (!s || s->orphan_reply != orphan) {
          page.headless = true;
          return {};
        }
        auto [hit, fresh] = hash_of_key.try_emplace(s->key, 0);
        if (fresh) hit->second = name_hash(account_id, "\x02" + s->key);
        if (hit->second != h) {
          page.headless = true;
          return {};
        }
        r.at = *at;
        r.orphan = s->orphan_reply;
        read.insert(r.cache_id);
        w.rows.push_back(std::move(r));
        return {};
      };
      for (const auto& e : waiting) {
        w.from = std::min(w.from, e.at - kSubjectWindow);
        w.to = std::max(w.to, e.at + kSubjectWindow);
        KELV_TRY(before.bind_all(h, e.at - kSubjectWindow, e.at, *e.id, account_id));
        KELV_TRY(for_each_row(before, [&](const Stmt& cur) { return take(cur, false); }));
        KELV_TRY(before.reset());
        if (e.orphan) continue;
        std::optional<std::int64_t> next_at;
        std::optional<std::string> next_id;
        KELV_TRY(after.bind_all(h, e.at, e.at + kSubjectWindow, *e.id, account_id));
        KELV_TRY(for_each_row(after, [&](const Stmt& cur) -> Result<void> {
          KELV_TRY_ASSIGN(next_id, cur.text(0));
          KELV_TRY_ASSIGN(next_at, cur.int64(7));
          return take(cur, false);
        }));
        KELV_TRY(after.reset());
        KELV_TRY(between.bind_all(h, e.at, *e.id, next_at.value_or(e.at + kSubjectWindow), next_id, account_id));
        KELV_TRY(for_each_row(between, [&](const Stmt& cur) { return take(cur, true); }));
        KELV_TRY(between.reset());
      }
      page.windows.push_back(std::move(w));
    }
  }
  KELV_TRY_ASSIGN(auto from_heads, assign_from_heads(c, account_id, page));
  if (from_heads) return *from_heads;

  // Some conversation is read whole: every member of the conversations
  // touched, grouped anew with the waiting messages, so one that a deleted
  // or changed message left in two parts under one id comes apart here
  // too.
  const std::size_t waiting = cands.size();
  if (!touched.empty()) {
    std::vector<std::string> ids(touched.begin(), touched.end());
    for (auto chunk : chunks_of(std::span<const std::string>(ids))) {
      KELV_TRY_ASSIGN(auto st, c.prepare(select_candidates("account_id = ? AND thread_id IN (" + placeholders(chunk.size()) + ")")));
      KELV_TRY(st.bind(1, account_id));
      int i = 1;
      for (const auto& id : chunk)
        KELV_TRY(st.bind(++i, id));
      KELV_TRY(read_candidates(st, cands));
    }
  }
  // The waiting messages' names are those worked out above; only the
  // rows read since are named here.
  for (auto& n : names_of_all(std::span<const ThreadCandidate>(cands).subspan(named.size())))
    named.push_back(std::move(n));
  const auto grouped = group_with_keys(cands, named);
  // Head rows for the conversations made only of waiting messages and of
  // conversations that had theirs, none of those split (the writes below
  // drop the head rows of the conversations they change).
  std::set<std::string> headed;
  for (const auto& t : touched) {
    KELV_TRY_ASSIGN(auto key, stored_first_key(c, account_id, t));
    if (key) headed.insert(t);
  }
  KELV_TRY_ASSIGN(const auto written, write_thread_ids(c, cands, grouped.ids));
  std::map<std::string, std::set<std::string>> now_of;
  std::set<std::string> unsure;
  for (std::size_t i = waiting; i < cands.size(); ++i) {
    const auto& stored = cands[i].thread_id;
    if (!stored) continue;  // read by its conversation id: never
    const auto& was = *stored;
    const auto& now = grouped.ids.at(cands[i].cache_id);
    if (!headed.contains(was)) unsure.insert(now);
    now_of[was].insert(now);
  }
  for (const auto& [was, now] : now_of)
    if (now.size() > 1) unsure.insert(now.begin(), now.end());
  std::vector<std::pair<std::string, std::string>> heads;
  for (const auto& [id, key] : grouped.first_key)
    if (!unsure.contains(id)) heads.emplace_back(id, key);
  KELV_TRY(write_heads(c, account_id, heads));
  return written;
}

namespace {

// A column's text as the statement holds it, until it moves on.
std::string_view column_view(const Stmt& st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), i));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), i))) : std::string_view();
}

// What a rebuild keeps of each message it read, in the order of their
// cache ids: of its texts only the cache id; a digest of its links, to
// tell at its write that it is still the message read; the conversation
// it had; and the name rows and anchor it should have, worked out once.
// A few hundred bytes a message, with its share of the grouping's keys,
// where the rows themselves, with their reference lists, took a kilobyte
// and more.
struct RebuildRows {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::string ids;
  std::vector<std::uint32_t> id_end;
  std::vector<ThreadRowDigest> digest;
  // The conversation each had, as a number in `had_ids` (kNone: none).
  std::vector<std::uint32_t> had;
  std::vector<std::string> had_ids;
  std::vector<ThreadName> names;
  std::vector<std::uint32_t> names_end;
  std::vector<std::optional<ThreadName>> anchor;
  // The grouping's node of each one's own key, until the grouping is done.
  std::vector<int> own;

  std::size_t size() const { return id_end.size(); }
  std::string_view id(std::size_t i) const {
    const std::size_t from = i ? id_end[i - 1] : 0;
    return std::string_view(ids).substr(from, id_end[i] - from);
  }
  std::span<const ThreadName> names_of(std::size_t i) const {
    const std::size_t from = i ? names_end[i - 1] : 0;
    return std::span<const ThreadName>(names).subspan(from, names_end[i] - from);
  }
  // Whether a row's conversation column (NULL or the text) is the one read.
  bool had_thread(std::size_t i, const Stmt& row) const {
    if (row.is_null(kThreadCandidateThreadColumn)) return had[i] == kNone;
    return had[i] != kNone && column_view(row, kThreadCandidateThreadColumn) == had_ids[had[i]];
  }
};

// The rows of an account in the order of their cache ids, by a walk of the
// table in that order, its own (the index by account and conversation
// would give them in another, sorted afterwards in a temporary tree of
// every row's texts); each batch reads its rows again by one range of it.
constexpr std::string_view kRebuildRowsWhere = "+account_id = ?1 ORDER BY cache_id";

// Every message of the account, in the order of its cache id, read once:
// what the rebuild keeps of it into `rows`, its keys joined as nodes of
// `uf`, and its subject name and date into `named`.
Result<void> read_rebuild_rows(Connection& c, std::string_view account_id, RebuildRows& rows, UnionFind& uf,
                               std::vector<NamedAt>& named) {
  KELV_TRY_ASSIGN(auto st, c.prepare(select_candidates(kRebuildRowsWhere)));
  KELV_TRY(st.bind(1, account_id));
  SubjectMemo memo;
  std::unordered_map<std::string, std::uint32_t> subjects;
  std::unordered_map<std::string, std::uint32_t> had;
  return for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(const auto m, thread_candidate_row(cur));
    const auto index = static_cast<std::uint32_t>(rows.size());
    rows.ids += m.cache_id;
    rows.id_end.push_back(static_cast<std::uint32_t>(rows.ids.size()));
    rows.digest.push_back(thread_row_digest(cur));
    if (m.thread_id) {
      const auto [it, fresh] = had.try_emplace(*m.thread_id, static_cast<std::uint32_t>(rows.had_ids.size()));
      if (fresh) rows.had_ids.push_back(*m.thread_id);
      rows.had.push_back(it->second);
    } else {
      rows.had.push_back(RebuildRows::kNone);
    }
    const auto keys = thread_keys(m);
    const int own = uf.thread_node_id(keys[0]);
    for (std::size_t k = 1; k < keys.size(); ++k) uf.join(own, uf.thread_node_id(keys[k]));
    rows.own.push_back(own);
    const auto subject = thread_subject_of(m, memo);
    for (const auto& n : thread_names_of(account_id, m, keys, subject)) rows.names.push_back(n);
    rows.names_end.push_back(static_cast<std::uint32_t>(rows.names.size()));
    rows.anchor.push_back(thread_anchor_of(account_id, m, subject));
    if (m.received_at && subject) {
      const auto [it, _] = subjects.try_emplace(subject->key, static_cast<std::uint32_t>(subjects.size()));
      named.push_back({it->second, index, *m.received_at, subject->orphan_reply});
    }
    return {};
  });
}

// What a batch writes of one message.
struct RowWrite {
  std::uint32_t index;
  bool thread;      // its conversation
  bool names;       // its name rows
  bool had_names;   // (the ones it has go first)
  bool anchor;
};

// The writes of the batch [start, end), from its rows as they are now,
// with their name rows and anchors, each read by one range of cache ids.
// A message whose links or conversation changed since the rows were read,
// or that is gone, is left to the next assignment; a message stored since
// is not the rebuild's.
Result<std::vector<RowWrite>> batch_writes(Connection& c, std::string_view account_id, const RebuildRows& rows,
                                           const NumberedGroups& grouping, std::size_t start, std::size_t end) {
  const auto first = rows.id(start), last = rows.id(end - 1);
  KELV_TRY_ASSIGN(auto now, c.prepare_cached(select_candidates("cache_id BETWEEN ?2 AND ?3 AND +account_id = ?1 ORDER BY cache_id")));
  KELV_TRY(now.bind_all(account_id, first, last));
  KELV_TRY_ASSIGN(auto names, c.prepare_cached("SELECT cache_id, h, at FROM thread_names WHERE cache_id BETWEEN ?1 AND ?2 ORDER BY cache_id, h"));
  KELV_TRY(names.bind_all(first, last));
  KELV_TRY_ASSIGN(auto anchors, c.prepare_cached("SELECT cache_id, h, at FROM thread_anchors WHERE cache_id BETWEEN ?1 AND ?2 ORDER BY cache_id"));
  KELV_TRY(anchors.bind_all(first, last));
  KELV_TRY_ASSIGN(bool names_left, names.step());
  KELV_TRY_ASSIGN(bool anchors_left, anchors.step());
  std::vector<RowWrite> out;
  std::vector<ThreadName> stored;
  std::size_t i = start;
  KELV_TRY(for_each_row(now, [&](const Stmt& row) -> Result<void> {
    const auto id = column_view(row, 0);
    while (i < end && rows.id(i) < id) ++i;
    if (i == end || rows.id(i) != id) return {};
    const std::size_t at = i++;
    if (thread_row_digest(row) != rows.digest[at] || !rows.had_thread(at, row)) return {};
    stored.clear();
    while (names_left && column_view(names, 0) < id) {
      KELV_TRY_ASSIGN(names_left, names.step());
    }
    while (names_left && column_view(names, 0) == id) {
      KELV_TRY_ASSIGN(const auto h, names.int64(1));
      KELV_TRY_ASSIGN(const auto when, names.opt_int64(2));
      stored.push_back({h, when});
      KELV_TRY_ASSIGN(names_left, names.step());
    }
    while (anchors_left && column_view(anchors, 0) < id) {
      KELV_TRY_ASSIGN(anchors_left, anchors.step());
    }
    std::optional<ThreadName> anchor;
    if (anchors_left && column_view(anchors, 0) == id) {
      KELV_TRY_ASSIGN(const auto h, anchors.int64(1));
      KELV_TRY_ASSIGN(const auto when, anchors.int64(2));
      anchor = ThreadName{h, when};
    }
    const std::uint32_t had = rows.had[at];
    const bool thread = had == RebuildRows::kNone || rows.had_ids[had] != grouping.ids[grouping.of[at]];
    const auto want = rows.names_of(at);
    const bool names_differ = !std::ranges::equal(stored, want);
    const bool anchor_differs = anchor != rows.anchor[at];
    if (thread || names_differ || anchor_differs)
      out.push_back({static_cast<std::uint32_t>(at), thread, names_differ, !stored.empty(), anchor_differs});
    return {};
  }));
  return out;
}

// The batch's writes, each kind in the order of the index whose keys fall
// anywhere (the conversation ids, the name hashes): each write then lands
// on or next to the leaf the one before it reached, instead of anywhere in
// a tree that outgrows the page cache as the account grows. The rows of
// the tables themselves lie in the batch's one range of cache ids, a few
// pages whatever their order.
Result<std::uint64_t> write_batch(Connection& c, const RebuildRows& rows, const NumberedGroups& grouping,
                                  const std::vector<RowWrite>& writes) {
  std::vector<std::uint32_t> threads;
  std::vector<std::pair<ThreadName, std::uint32_t>> names, anchors;
  for (const auto& w : writes) {
    const auto id = rows.id(w.index);
    if (w.thread) threads.push_back(w.index);
    if (w.names) {
      // The rows it has go first, its new ones with all the batch's.
      if (w.had_names) KELV_TRY(thread_names_write(c, id, {}, true));
      for (const auto& n : rows.names_of(w.index)) names.emplace_back(n, w.index);
    }
    if (w.anchor) {
      if (const auto& anchor = rows.anchor[w.index]) anchors.emplace_back(*anchor, w.index);
      else KELV_TRY(thread_anchor_write(c, id, std::nullopt));
    }
  }
  std::sort(threads.begin(), threads.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto& x = grouping.ids[grouping.of[a]];
    const auto& y = grouping.ids[grouping.of[b]];
    return x != y ? x < y : a < b;
  });
  KELV_TRY_ASSIGN(auto upd, c.prepare_cached("UPDATE email_threads SET thread_id = ?1 WHERE cache_id = ?2"));
  for (const auto i : threads) {
    KELV_TRY(upd.bind_all(grouping.ids[grouping.of[i]], rows.id(i)));
    KELV_TRY(upd.run());
    KELV_TRY(upd.reset());
  }
  // The name index and the anchors' are ordered by hash, date, cache id.
  const auto by_index_order = [](const std::pair<ThreadName, std::uint32_t>& a,
                                 const std::pair<ThreadName, std::uint32_t>& b) {
    if (a.first.h != b.first.h) return a.first.h < b.first.h;
    if (a.first.at != b.first.at) return a.first.at < b.first.at;
    return a.second < b.second;
  };
  std::sort(names.begin(), names.end(), by_index_order);
  NameRowInserts inserts(c);
  for (const auto& [name, i] : names)
    KELV_TRY(inserts.add(rows.id(i), name));
  KELV_TRY(inserts.flush());
  std::sort(anchors.begin(), anchors.end(), by_index_order);
  for (const auto& [anchor, i] : anchors)
    KELV_TRY(thread_anchor_write(c, rows.id(i), anchor));
  return threads.size();
}

// Head rows for the conversations whose members are now exactly the rows
// read and given that id, inside the last batch's transaction, after its
// writes. When nothing but the rebuild wrote to the file since it read the
// rows (`meanwhile` false), that is every conversation: each row read was
// found as it was and given its id, and no other row has one. Otherwise
// the account's rows are read again: a conversation with a row that
// changed, came or went since the read gets none, and the next assignment
// that touches it reads it whole.
Result<void> write_rebuild_heads(Connection& c, std::string_view account_id, const RebuildRows& rows,
                                 const NumberedGroups& grouping, const UnionFind& uf, bool meanwhile) {
  std::vector<char> unsure(grouping.ids.size(), 0);
  if (meanwhile) {
    std::unordered_map<std::string_view, std::uint32_t> number;
    number.reserve(grouping.ids.size());
    for (std::uint32_t k = 0; k < grouping.ids.size(); ++k) number.emplace(grouping.ids[k], k);
    auto doubt = [&](const Stmt& row) {
      if (row.is_null(kThreadCandidateThreadColumn)) return;
      if (const auto it = number.find(column_view(row, kThreadCandidateThreadColumn)); it != number.end()) unsure[it->second] = 1;
    };
    KELV_TRY_ASSIGN(auto st, c.prepare(select_candidates(kRebuildRowsWhere)));
    KELV_TRY(st.bind(1, account_id));
    std::size_t i = 0;
    KELV_TRY(for_each_row(st, [&](const Stmt& row) {
      const auto id = column_view(row, 0);
      while (i < rows.size() && rows.id(i) < id) unsure[grouping.of[i++]] = 1;
      if (i < rows.size() && rows.id(i) == id) {
        const auto k = grouping.of[i];
        const bool same = !row.is_null(kThreadCandidateThreadColumn) &&
                          column_view(row, kThreadCandidateThreadColumn) == grouping.ids[k] &&
                          thread_row_digest(row) == rows.digest[i];
        ++i;
        if (same) return;
        unsure[k] = 1;
      }
      doubt(row);
    }));
    while (i < rows.size()) unsure[grouping.of[i++]] = 1;
  }
  std::vector<std::pair<std::string, std::string>> heads;
  for (std::size_t k = 0; k < grouping.ids.size(); ++k)
    if (!unsure[k]) heads.emplace_back(grouping.ids[k], uf.name(grouping.first_key[k]));
  return write_heads(c, account_id, heads);
}

// What says whether anything but the rebuild wrote to the file while it
// had the connection free: the rows that statements of the connection
// changed, and the data version of the file, which any commit to it moves,
// that of another connection included, as seen by the connection's latest
// transaction (read with no statement: the connection's settings and
// statements stay as they are). Unreadable, it counts as a change.
struct WriteMark {
  std::int64_t changes = 0;
  std::optional<unsigned> version;
  bool same_as(const WriteMark& o) const { return version && o.version && changes == o.changes && *version == *o.version; }
};

WriteMark write_mark(Connection& c) {
  WriteMark out{sqlite3_total_changes64(c.raw()), std::nullopt};
  unsigned version = 0;
  if (sqlite3_file_control(c.raw(), "main", SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK) out.version = version;
  return out;
}

}  // namespace

Result<std::uint64_t> rebuild_conversations(CacheDb& db, std::string_view account_id,
                                            const std::function<void()>& between_batches) {
  auto hook = [&] {
    if (between_batches) between_batches();
  };
  // Rows are read, then written, in the order of their cache ids, the
  // conversation table's own order: a batch then touches neighbouring
  // pages of that table and of the name index (cache ids of one folder
  // follow each other) instead of pages spread over the whole file, and
  // reads its rows again by one range.
  RebuildRows rows;
  UnionFind uf;
  WriteMark mark;
  {
    std::vector<NamedAt> named;
    {
      auto g = db.lock();
      KELV_TRY(read_rebuild_rows(g.conn(), account_id, rows, uf, named));
      mark = write_mark(g.conn());
    }
    hook();
    join_by_name(uf, rows.own, named);
  }
  uf.drop_index();
  const auto grouping = conversations_of(uf, rows.own);
  std::vector<int>().swap(rows.own);
  hook();

  std::uint64_t written = 0;
  bool meanwhile = false;
  for (std::size_t start = 0; start < rows.size(); start += kRebuildBatch) {
    const std::size_t end = std::min(rows.size(), start + kRebuildBatch);
    // A write asked for during the last batch (a mark, a move from the
    // window) goes before this one, not after the whole rebuild.
    db.let_waiters_in();
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto n, with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::uint64_t> {
      // The transaction has read the file's state: a commit of another
      // connection since the last one shows here.
      meanwhile = meanwhile || !write_mark(c).same_as(mark);
      KELV_TRY(thread_anchors_ensure(c));
      KELV_TRY_ASSIGN(const auto writes, batch_writes(c, account_id, rows, grouping, start, end));
      KELV_TRY_ASSIGN(const auto count, write_batch(c, rows, grouping, writes));
      if (end == rows.size()) KELV_TRY(write_rebuild_heads(c, account_id, rows, grouping, uf, meanwhile));
      return count;
    }));
    written += n;
    mark = write_mark(g.conn());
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
        "UPDATE email_threads SET gm_msgid = ?1, gm_thrid = ?2,\n"
        "thread_id = CASE WHEN gm_thrid IS ?2 THEN thread_id ELSE NULL END\nWHERE cache_id = ?3"));
    KELV_TRY(st.bind_all(std::to_string(it.msgid), std::to_string(it.thrid), cache_id(account_id, folder, it.uid)));
    KELV_TRY(st.run());
    changed += static_cast<std::uint64_t>(c.changes());
  }
  return changed;
}

}  // namespace kelv::core::storage
