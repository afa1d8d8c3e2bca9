/*
 * Answers questions about conversations from emails_cache without changing it. The functions take
 * the database lock themselves, and thread_page cuts its page from the full merged list of
 * thread_messages. For unread counts, unread_threads_by_folder gathers the conversation ids of
 * cached unread mail and the names of remembered mail, resolves those names through thread_names,
 * and lets unread_conversation_overlap join whatever belongs together. Those hashes must come from
 * the same thread_keys and name_hash that filled the index.
 */
#include "core/storage/cache/conversation_queries.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "base/text/header_text.h"
#include "core/records/record_helpers.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversation_keys.h"
#include "core/storage/cache/effective_category.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/cache/uncached_unseen.h"

namespace kelv::core::storage {
namespace {

// Union-find over the keys numbered by intern_thread_key.
class KeyUnion {
 public:
  // The key's node, appended to `nodes`.
  void add(std::string_view key, std::vector<std::size_t>& nodes) { records::intern_thread_key(index_, key, nodes); }
  // Each step points a node at its grandparent, which shortens the chain for later calls.
  std::size_t find(std::size_t x) {
    auto& parent = index_.parents;
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // The root of `a` stays the root, so any root found earlier for `b` is out of date after a join.
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) index_.parents[b] = a;
  }

 private:
  records::ThreadKeyIndex index_;
};

}  // namespace

// A UID that is not cached, or has no conversation yet, is missing from the result. The count
// covers all folders of the account but only rows without a kind, so a listed automatic reply is
// not part of its own conversation's count.
Result<std::map<std::uint32_t, std::pair<std::string, std::int64_t>>> thread_sizes(
    CacheDb& db, std::string_view account_id, std::string_view folder, const std::vector<std::uint32_t>& uids) {
  std::map<std::uint32_t, std::pair<std::string, std::int64_t>> out;
  if (uids.empty()) return out;
  // One statement for the whole page; a conversation that several of its
  // messages share is counted once: its count is made once, into a table
  // the page's rows then read (without MATERIALIZED the planner works the
  // count out again for every message of the page, and a list's page holds
  // many messages of its long conversations).
  std::string list = "[";
  // UIDs 5 and 9 become "[5,9]", bound as a single parameter, so the SQL text stays the same for
  // any page size and the cached statement is reused.
  for (auto uid : uids) {
    if (list.size() > 1) list += ',';
    list += std::to_string(uid);
  }
  list += ']';
  // Read for every page a folder refresh shows: on the read-only connection.
  auto g = db.read_lock();
  // Copies count once by Message-ID, else by Gmail id, else by row id. A NULL gm_msgid makes the
  // whole 'gm:' text NULL, so COALESCE moves on to the row id. The CROSS JOINs make SQLite start
  // from the short list instead of the message table.
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      "WITH page AS (\n"
      "SELECT e.uid, e.thread_id, e.account_id FROM json_each(?3) j\n"
      "CROSS JOIN emails_cache e ON e.account_id = ?1 AND e.folder = ?2 AND e.uid = j.value\n"
      "WHERE e.thread_id IS NOT NULL),\n"
      "sizes AS MATERIALIZED (\n"
      "SELECT t.thread_id, (SELECT COUNT(DISTINCT COALESCE(m.message_id, 'gm:' || m.gm_msgid, m.id))\n"
      "FROM emails_cache m\n"
      "WHERE m.account_id = ?1 AND m.thread_id = t.thread_id AND m.kind IS NULL) AS n\n"
      "FROM (SELECT DISTINCT thread_id FROM page) t)\n"
      "SELECT page.uid, page.thread_id, sizes.n FROM page CROSS JOIN sizes ON sizes.thread_id = page.thread_id"));
  KELV_TRY(st.bind_all(account_id, folder, list));
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto uid, cur.int64(0));
    KELV_TRY_ASSIGN(auto id, cur.text(1));
    KELV_TRY_ASSIGN(auto n, cur.int64(2));
    out.try_emplace(static_cast<std::uint32_t>(uid), std::move(id), n);
    return {};
  }));
  return out;
}

// Rows come oldest first, and the first copy of a message fixes its place and its item; later
// copies only add their location and adjust the flags.
Result<std::vector<ConversationMessage>> thread_messages(CacheDb& db, std::string_view account_id,
                                                         std::string_view thread_id) {
  // The row reader and the reads of columns 14 and 15 below go by position, so a new column
  // belongs at the end.
  static const std::string sql =
      "SELECT uid, folder, message_id, from_addr, from_name, subject, snippet, received_at,\n"
      "seen, flagged, has_attachments, " +
      std::string(effective_category_expr) +
      ", in_reply_to, thread_refs, gm_msgid, id, kind,\n"
      "(SELECT group_concat(l.label_id, char(31)) FROM email_labels l\n"
      "WHERE l.cache_id = emails_cache.id AND l.source IN ('user','model')),\n"
      "json_extract(meta_json, '$.tzOffset')\n"
      "FROM emails_cache WHERE account_id = ?1 AND thread_id = ?2 AND (kind IS NULL OR kind = 'autoreply')\n"
      "ORDER BY received_at ASC, uid ASC, folder ASC";
  std::vector<ConversationMessage> out;
  std::unordered_map<std::string, std::size_t> by_key;
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(sql));
  KELV_TRY(st.bind_all(account_id, thread_id));
  while (true) {
    KELV_TRY_ASSIGN(const bool more, st.step());
    if (!more) break;
    // The conversation row reader: columns by position, the thread's id on
    // every message, a zone offset outside 32 bits failing the query.
    KELV_TRY_ASSIGN(auto row, rows::thread_row_from_row(st, thread_id));
    ConversationMessage m;
    m.item = std::move(row.item);
    m.tz_offset = row.tz_offset;
    auto& it = m.item;
    KELV_TRY_ASSIGN(m.gm_msgid, st.opt_text(14));
    KELV_TRY_ASSIGN(m.cache_id, st.text(15));
    // Copied, not moved, because the item keeps its own labels as well.
    auto label_list = it.labels;

    auto key = std::move(row.thread_key);
    // The map holds indexes, since growth of `out` would invalidate pointers into it.
    if (auto found = by_key.find(key); found != by_key.end()) {
      auto& e = out[found->second];
      // A merged message is seen only if every copy is, and flagged if any copy is: one unseen
      // copy among three makes the whole message unseen.
      e.item.seen = e.item.seen && it.seen;
      e.item.flagged = e.item.flagged || it.flagged;
      if (!e.tz_offset) e.tz_offset = m.tz_offset;
      e.locations.push_back({it.folder, std::move(label_list), it.uid});
      continue;
    }
    m.locations.push_back({it.folder, std::move(label_list), it.uid});
    // The size before the push is the index the new message is about to get.
    by_key.emplace(std::move(key), out.size());
    out.push_back(std::move(m));
  }
  return out;
}

Result<std::pair<std::vector<ConversationMessage>, std::size_t>> thread_page(CacheDb& db, std::string_view account_id,
                                                                             std::string_view thread_id,
                                                                             const std::optional<Anchor>& anchor,
                                                                             std::uint32_t limit) {
  KELV_TRY_ASSIGN(auto all, thread_messages(db, account_id, thread_id));
  // A limit of 0 is taken as 1.
  const std::size_t lim = limit == 0 ? 1 : limit;
  std::size_t end = all.size();
  if (anchor) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto& locs = (all)[i].locations;
      // Matching on any location finds the message even when the anchor names a copy that was
      // merged into another.
      if (std::any_of(locs.begin(), locs.end(),
                      [&](const MessageLocation& l) { return l.folder == anchor->folder && l.uid == anchor->uid; })) {
        end = i;
        break;
      }
    }
  }
  // With 10 messages, the anchor at index 7 and a limit of 3, the page holds indexes 4 to 6 and 4
  // older ones are left out. The comparison keeps the unsigned subtraction from wrapping. An
  // anchor on the oldest message gives an empty page.
  const std::size_t start = end > lim ? end - lim : 0;
  std::vector<ConversationMessage> page(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(start)),
                                        std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)));
  return std::pair{std::move(page), start};
}

// Copies are sought by Message-ID first and by Gmail id only when there is no usable Message-ID. A
// message that is not cached, or has neither, gives an empty list and false.
Result<std::pair<std::vector<MessageLocation>, bool>> message_copies(CacheDb& db, std::string_view account_id,
                                                                     std::string_view folder, std::uint32_t uid) {
  using Out = std::pair<std::vector<MessageLocation>, bool>;
  auto g = db.lock();
  std::optional<std::string> mid, gm;
  {
    KELV_TRY_ASSIGN(auto st, g->prepare_cached(
        "SELECT message_id, gm_msgid FROM emails_cache WHERE id = ?1"));
    KELV_TRY(st.bind(1, cache_id(account_id, folder, uid)));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return Out{};
    KELV_TRY_ASSIGN(auto a, st.opt_text(0));
    KELV_TRY_ASSIGN(auto b, st.opt_text(1));
    mid = std::move(a);
    gm = std::move(b);
  }
  Result<Stmt> st;
  // Stripping only tests for an empty id; the query binds the text as stored, because the column
  // is compared in that form.
  if (mid && !base::text::strip_angle_brackets(*mid).empty()) {
    st = g->prepare(
        "SELECT folder, uid, gm_msgid FROM emails_cache WHERE account_id = ?1 AND message_id = ?2 AND kind IS NULL");
    if (st) {
      KELV_TRY(st->bind_all(account_id, *mid));
    }
  } else if (gm) {
    st = g->prepare(
        "SELECT folder, uid, gm_msgid FROM emails_cache WHERE account_id = ?1 AND gm_msgid = ?2");
    if (st) {
      KELV_TRY(st->bind_all(account_id, *gm));
    }
  } else {
    return Out{};
  }
  if (!st) return fail(st.error());
  Out out;
  const bool has_gm = gm && !gm->empty();
  // Starts true for a message with a Gmail id, so it stays true when there are no other copies.
  out.second = has_gm;
  while (true) {
    KELV_TRY_ASSIGN(const bool more, st->step());
    if (!more) break;
    KELV_TRY_ASSIGN(auto f, st->text(0));
    KELV_TRY_ASSIGN(auto u, st->int64(1));
    KELV_TRY_ASSIGN(auto cg, st->opt_text(2));
    if (f == folder && static_cast<std::uint32_t>(u) == uid) continue;
    // One copy with a different or missing Gmail id turns the flag off for good.
    if (!(has_gm && cg == gm)) out.second = false;
    // Labels are left empty here; only folder and UID are filled in.
    out.first.push_back({std::move(f), {}, static_cast<std::uint32_t>(u)});
  }
  return out;
}

// Counts rows of every kind, unlike the conversation counts below. A folder with nothing unread is
// absent, as GROUP BY makes no row for it.
Result<std::map<std::string, std::uint32_t>> unread_counts_by_folder(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT folder, COUNT(*) FROM emails_cache WHERE account_id = ?1 AND seen = 0 GROUP BY folder"));
  KELV_TRY(st.bind(1, account_id));
  return folder_count_map(st);
}

// Gives the number of unread messages minus the number of separate conversations among them. With
// keys A, A, B and one remembered message linked to B there are 4 messages in 2 conversations, so
// the result is 2.
std::uint32_t unread_conversation_overlap(const std::vector<std::string>& keys,
                                          const std::vector<RememberedLinks>& remembered) {
  KeyUnion uf;
  std::vector<std::size_t> recorded;
  // A repeated key appends the same node again, which is what counts two messages in one
  // conversation. The "t:" and "n:" prefixes keep conversation ids and names from meeting by
  // accident.
  for (const auto& k : keys) uf.add("t:" + k, recorded);
  for (const auto& r : remembered) {
    std::vector<std::size_t> nodes;
    for (const auto& id : r.ids) uf.add("t:" + id, nodes);
    for (const auto& k : r.keys) uf.add("n:" + k, nodes);
    if (nodes.empty()) {
      // A message without links still counts, as a conversation of its own. The size of `recorded`
      // grows with every message, so the number is not used twice.
      uf.add("seul:" + std::to_string(recorded.size()), recorded);
      continue;
    }
    // One remembered message can bring two conversations together: keys A and B with a message
    // linked to both give 3 messages, 1 root and a result of 2.
    for (std::size_t i = 1; i < nodes.size(); ++i) uf.join(nodes[0], nodes[i]);
    recorded.push_back(nodes[0]);
  }
  std::vector<std::size_t> roots;
  roots.reserve(recorded.size());
  // Roots are looked up only after all joins, since a later join can change them.
  for (std::size_t n : recorded) roots.push_back(uf.find(n));
  // std::unique drops only neighbouring duplicates, so the roots have to be sorted first.
  std::sort(roots.begin(), roots.end());
  const auto distinct = static_cast<std::size_t>(std::unique(roots.begin(), roots.end()) - roots.begin());
  return static_cast<std::uint32_t>(recorded.size() - distinct);
}

Result<std::map<std::string, std::uint32_t>> unread_threads_by_folder(CacheDb& db, std::string_view account_id) {
  KELV_TRY_ASSIGN(auto remembered, uncached_unseen_load(db, account_id));
  std::map<std::string, std::vector<std::string>> keys;
  std::map<std::string, std::uint32_t> out;
  auto g = db.lock();
  {
    // One conversation key per unread message; one without a conversation
    // stands for itself by its UID.
    KELV_TRY_ASSIGN(auto st, g->prepare(
        "SELECT folder, COALESCE(thread_id, 'u:' || uid) FROM emails_cache WHERE account_id = ?1 AND seen = 0 "
        "AND kind IS NULL"));
    KELV_TRY(st.bind(1, account_id));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      KELV_TRY_ASSIGN(auto f, cur.text(0));
      KELV_TRY_ASSIGN(auto key, cur.text(1));
      keys[std::move(f)].push_back(std::move(key));
      return {};
    }));
  }
  // The conversations the remembered mail's names lead to, for every name
  // of every folder in one statement: the names' hashes, each taken once,
  // as one JSON list whose members are looked up in the index of names. A
  // statement per name took a second at 100,000 remembered messages.
  std::map<std::string, std::vector<RememberedLinks>> links;
  for (const auto& [f, entries] : remembered) {
    auto& list = links[f];
    for (const auto& e : entries) {
      // Hidden entries take no part in the count.
      if (e.hidden) continue;
      ThreadCandidate c;
      c.message_id = e.message_id;
      c.in_reply_to = e.in_reply_to;
      c.references = e.references;
      RememberedLinks l;
      // The candidate has no cache id, so without a Message-ID its own key is a bare NUL. Kept,
      // that key would be equal for all such messages and join them into one conversation. A
      // message left with no keys is still listed and counts by itself.
      for (auto& k : thread_keys(c))
        if (k.empty() || k[0] != '\0') l.keys.push_back(std::move(k));
      list.push_back(std::move(l));
    }
  }
  // The pointers reach into the vectors of `links`, so this map is filled only after those lists
  // are complete; a later push_back could leave them dangling.
  std::unordered_map<std::int64_t, std::vector<RememberedLinks*>> named;
  for (auto& [f, list] : links)
    for (auto& l : list)
      for (const auto& k : l.keys) named[name_hash(account_id, k)].push_back(&l);
  if (!named.empty()) {
    std::string hashes = "[";
    for (const auto& [h, _] : named) {
      if (hashes.size() > 1) hashes += ',';
      hashes += std::to_string(h);
    }
    hashes += ']';
    KELV_TRY_ASSIGN(auto st, g->prepare(
        "SELECT DISTINCT j.value, e.thread_id FROM json_each(?1) j\n"
        "CROSS JOIN thread_names n ON n.h = j.value CROSS JOIN emails_cache e ON e.id = n.cache_id\n"
        "WHERE e.account_id = ?2 AND e.thread_id IS NOT NULL"));
    KELV_TRY(st.bind_all(hashes, account_id));
    // A name may lead to several conversations, and a conversation may be reached by several
    // names; each hit is handed to all remembered messages carrying that name. Names that lead
    // nowhere still serve as shared keys between remembered messages.
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      KELV_TRY_ASSIGN(const auto h, cur.int64(0));
      KELV_TRY_ASSIGN(auto thread, cur.text(1));
      if (auto it = named.find(h); it != named.end())
        for (auto* l : it->second) l->ids.push_back(thread);
      return {};
    }));
  }
  // A folder may have only cached or only remembered unread mail, so the names are taken from both
  // maps.
  std::set<std::string> folders;
  for (const auto& [f, _] : keys) folders.insert(f);
  for (const auto& [f, _] : links) folders.insert(f);
  for (const auto& f : folders) {
    static const std::vector<std::string> no_keys;
    static const std::vector<RememberedLinks> no_links;
    auto kit = keys.find(f);
    auto lit = links.find(f);
    auto n = unread_conversation_overlap(kit == keys.end() ? no_keys : kit->second,
                                         lit == links.end() ? no_links : lit->second);
    if (n) out[f] = n;
  }
  return out;
}

}  // namespace kelv::core::storage
