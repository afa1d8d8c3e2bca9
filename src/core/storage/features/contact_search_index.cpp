/*
 * Answers contact searches from a copy of the contacts table held in memory, so that typing a
 * query does not read the table again. Temporary triggers count the writes to contacts, and a
 * query reloads the copy when that count or the connection's epoch differs from the one it was
 * loaded at. Matching rows are then filtered, ranked and cut to the limit. The database lock is
 * taken first and the snapshot mutex second; both are held to the end, because the hits point into
 * the snapshot.
 */
#include "core/storage/features/contact_search_index.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

struct Row {
  std::string email;
  std::optional<std::string> name;
  std::optional<std::string> open_name;
  std::optional<std::string> book_name;
  std::string books;
  std::string search;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::optional<std::int64_t> last_at;
  bool hidden = false;
  bool shareable = false;
  // A sent message weighs three times a received one, and being in an address book adds 2 once,
  // however many books there are. 2 sent, 1 received and one book give 6 + 1 + 2 = 9.
  std::int64_t rank() const { return sent * 3 + received + (books.empty() ? 0 : 2); }
};

// The generation starts at -1, which the counter never holds as it counts up from 0, so a new
// entry is always loaded on first use.
struct Snapshot {
  std::int64_t epoch = 0;
  std::int64_t generation = -1;
  std::vector<Row> rows;
};

std::mutex g_mutex;
// Keyed by address, which a later cache may reuse; the epoch is what tells the two apart.
std::map<const CacheDb*, Snapshot> g_snapshots;

// The connection's change counter of the contacts table: a random epoch
// (a new connection never matches an old snapshot) and a count of writes.
Result<std::pair<std::int64_t, std::int64_t>> change_counter(Connection& c) {
  auto read = [&]() -> Result<std::optional<std::pair<std::int64_t, std::int64_t>>> {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT epoch, n FROM temp.kelv_contacts_gen"));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return std::optional<std::pair<std::int64_t, std::int64_t>>();
    return std::optional(std::make_pair(st.int64_or(0, 0), st.int64_or(1, 0)));
  };
  // Asked first because preparing the SELECT on a table that does not exist would fail. A table
  // that exists but has no row falls through to the setup below, which can be run again.
  KELV_TRY_ASSIGN(auto exists, query_exists(c, "SELECT 1 FROM sqlite_temp_master WHERE name = 'kelv_contacts_gen'"));
  if (exists) {
    KELV_TRY_ASSIGN(auto v, read());
    if (v) return *v;
  }
  std::random_device rd;
  // Two 32-bit draws, the first shifted by 31, stay below 2^63, so the epoch is never negative.
  const auto epoch = static_cast<std::int64_t>((static_cast<std::uint64_t>(rd()) << 31) ^ rd());
  // SQLite triggers fire per row, so an UPDATE of 3 contacts adds 3. Only a difference matters to
  // the caller, not its size.
  KELV_TRY(c.exec(
      "CREATE TEMP TABLE IF NOT EXISTS kelv_contacts_gen (epoch INTEGER NOT NULL, n INTEGER NOT NULL);"
      "CREATE TEMP TRIGGER IF NOT EXISTS kelv_contacts_ins AFTER INSERT ON main.contacts BEGIN "
      "UPDATE kelv_contacts_gen SET n = n + 1; END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS kelv_contacts_upd AFTER UPDATE ON main.contacts BEGIN "
      "UPDATE kelv_contacts_gen SET n = n + 1; END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS kelv_contacts_del AFTER DELETE ON main.contacts BEGIN "
      "UPDATE kelv_contacts_gen SET n = n + 1; END;"));
  KELV_TRY(exec_bound(c, "INSERT INTO temp.kelv_contacts_gen (epoch, n) VALUES (?1, 0)", epoch));
  return std::make_pair(epoch, std::int64_t{0});
}

Result<std::vector<Row>> load_rows(Connection& c) {
  KELV_TRY_ASSIGN(auto st, c.prepare(
      "SELECT email, name, open_name, book_name, books, search, sent, received, last_at, hidden, shareable "
      "FROM contacts"));
  std::vector<Row> rows;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    Row r;
    auto email = cur.text(0);
    auto name = cur.opt_text(1), open = cur.opt_text(2), book = cur.opt_text(3);
    auto books = cur.text(4), search = cur.text(5);
    auto sent = cur.int64(6), received = cur.int64(7);
    auto last = cur.opt_int64(8);
    KELV_TRY(all_read(email, name, open, book, books, search, sent, received, last));
    r.email = std::move(*email);
    r.name = std::move(*name);
    r.open_name = std::move(*open);
    r.book_name = std::move(*book);
    r.books = std::move(*books);
    r.search = std::move(*search);
    r.sent = *sent;
    r.received = *received;
    r.last_at = *last;
    r.hidden = cur.int64_or(9, 0) != 0;
    // Only the exact value 1 makes a contact shareable, whereas any value other than 0 hides it.
    r.shareable = !cur.is_null(10) && cur.int64_or(10, 0) == 1;
    rows.push_back(std::move(r));
    return {};
  }));
  return rows;
}

}  // namespace

// `q` is compared byte for byte, so it must already be in the form the search column uses. A
// negative limit returns every hit, and 0 returns none.
Result<std::vector<Contact>> contact_search_index_query(CacheDb& db, std::string_view q, std::int64_t limit,
                                                        bool shareable_only) {
  // Held from reading the counter until the rows are loaded, so that the two belong together.
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto counter, change_counter(g.conn()));

  std::lock_guard lock(g_mutex);
  auto& snap = g_snapshots[&db];
  if (snap.epoch != counter.first || snap.generation != counter.second) {
    auto rows = load_rows(g.conn());
    if (!rows) {
      // Removes the entry, so a failed load leaves no empty or outdated rows behind and the next
      // query tries again.
      g_snapshots.erase(&db);
      return fail(rows.error());
    }
    snap = Snapshot{counter.first, counter.second, std::move(*rows)};
    // Snapshots of caches closed since stay small and few; drop them all
    // now and then rather than track every close.
    if (g_snapshots.size() > 8) std::erase_if(g_snapshots, [&](const auto& kv) { return kv.first != &db; });
  }
  const auto& rows = g_snapshots[&db].rows;

  const std::string word_start = " " + std::string(q);
  struct Hit {
    const Row* row;
    bool at_start;
  };
  std::vector<Hit> hits;
  for (const auto& r : rows) {
    if (r.hidden || (shareable_only && !r.shareable)) continue;
    if (q.empty()) {
      // With nothing typed, only contacts written to or kept in an address book are offered;
      // having merely received mail from someone is not enough.
      if (r.sent > 0 || !r.books.empty()) hits.push_back({&r, false});
    } else if (r.search.find(q) != std::string::npos) {
      // A match at the start of a word ranks above one inside a word. For "an", both "anna bell"
      // and "bo anders" count as a start, while "joan li" is only a plain hit.
      hits.push_back({&r, r.search.starts_with(q) || r.search.find(word_start) != std::string::npos});
    }
  }
  // The order is word start, rank, latest contact, then email, which settles ties so that equal
  // contacts do not swap places between queries.
  const auto before = [](const Hit& a, const Hit& b) {
    if (a.at_start != b.at_start) return a.at_start;
    const auto ra = a.row->rank(), rb = b.row->rank();
    if (ra != rb) return ra > rb;
    if (a.row->last_at != b.row->last_at) return a.row->last_at > b.row->last_at;  // absent sorts last
    return a.row->email < b.row->email;
  };
  const std::size_t n = limit < 0 ? hits.size() : std::min<std::size_t>(hits.size(), static_cast<std::size_t>(limit));
  // Only the first n hits are put in order; the rest stay unsorted and are not read.
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(n), hits.end(), before);

  std::vector<Contact> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Row& r = *hits[i].row;
    Contact c;
    c.email = r.email;
    // The address book name wins. Otherwise a shareable query uses open_name and does not fall
    // back to name, even when open_name is absent.
    c.name = r.book_name ? r.book_name : (shareable_only ? r.open_name : r.name);
    c.sent = r.sent;
    c.received = r.received;
    c.last_at = r.last_at;
    c.books = split_books(r.books);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace kelv::core::storage
