/*
 * Keeps the contacts table up to date from mail history, sent mail and address books, and reads it
 * back as Contact values. The writers that upsert rows use the folded address as the row's key and
 * then call contact_search_refresh, so the search column follows the names. Searches do not read
 * the table here: they fold the typed text and pass it to the in-memory index.
 * contact_upsert_history and contact_search_refresh work on a connection the caller already holds,
 * while contacts_list and the functions that change contacts through a CacheDb take its lock
 * themselves.
 */
#include "core/storage/features/contacts.h"

#include <algorithm>

#include "base/text/index_text.h"
#include "core/mail/security/address.h"
#include "base/text/neighbour_helpers.h"
#include "base/text/unicode.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/features/contact_search_index.h"

namespace kelv::core::storage {
namespace {

namespace text = base::text;

// Inverse of split_books: "a" and "b" give "a,b". An empty list gives the empty text, which the
// queries below read as "in no book".
std::string join_books(const std::vector<std::string>& books) {
  std::string out;
  for (const auto& b : books) {
    if (!out.empty()) out += ',';
    out += b;
  }
  return out;
}

// Expects the column order selected by contacts_list: email, name, sent, received, last_at, books.
// The values are read first and checked together, so none is dereferenced before all_read has
// passed.
Result<Contact> read_contact_row(const Stmt& st) {
  Contact c;
  auto email = st.text(0);
  auto name = st.opt_text(1);
  auto sent = st.int64(2), received = st.int64(3);
  auto last = st.opt_int64(4);
  auto books = st.text(5);
  KELV_TRY(all_read(email, name, sent, received, last, books));
  c.email = std::move(*email);
  c.name = std::move(*name);
  c.sent = *sent;
  c.received = *received;
  c.last_at = *last;
  c.books = split_books(*books);
  return c;
}

Result<std::vector<Contact>> contact_rows(Stmt& st) {
  std::vector<Contact> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto c, read_contact_row(cur));
    out.push_back(std::move(c));
    return {};
  }));
  return out;
}

// Trims before folding, so blanks around the typed text cannot spoil a match and a text of blanks
// alone counts as empty.
Result<std::vector<Contact>> contacts_search_rows(CacheDb& db, std::string_view typed, std::int64_t limit,
                                                  bool shareable_only) {
  return contact_search_index_query(db, fold_search_text(text::trim_unicode_space(typed)), limit, shareable_only);
}

// Changes the flag alone, so counts, names and books survive hiding. An address without a row
// stays without one. Mail sent to a hidden address later clears the flag in contacts_record_sent.
Result<void> set_hidden(CacheDb& db, std::string_view address, bool hidden) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), hidden ? "UPDATE contacts SET hidden = 1 WHERE email = ?1"
                                       : "UPDATE contacts SET hidden = 0 WHERE email = ?1",
                      sender_key(address, true)));
  return {};
}

}  // namespace

// Used both for the stored search column and for the typed text. A change here makes stored rows
// differ from new queries until contact_search_refresh has run on them.
std::string fold_search_text(std::string_view s) { return text::fold_accents(text::lower_full(s)); }

records::EmailAddress parse_address_text(std::string_view raw) {
  const auto t = text::trim_unicode_space(raw);
  const auto lt = t.rfind('<');
  const auto gt = t.rfind('>');
  records::EmailAddress a;
  if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
    a.addr = std::string(text::trim_unicode_space(t.substr(lt + 1, gt - lt - 1)));
    auto name = text::trim_unicode_space(t.substr(0, lt));
    if (name.size() >= 1 && name.front() == '"') name.remove_prefix(1);
    if (!name.empty() && name.back() == '"') name.remove_suffix(1);
    // Trimmed a second time because the quotes just removed may have enclosed blanks.
    name = text::trim_unicode_space(name);
    if (!name.empty()) a.name = std::string(name);
  } else {
    a.addr = std::string(t);
  }
  return a;
}

// Rebuilds the search text of one row from its stored names, so it has to run after the names were
// written. The address must already be the stored key, as it is compared as it stands.
Result<void> contact_search_refresh(Connection& c, std::string_view address) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT name, book_name FROM contacts WHERE email = ?1"));
  KELV_TRY(st.bind(1, address));
  KELV_TRY_ASSIGN(const auto names, rows::collect_one(st, rows::contact_names_from_row));
  const auto& [name, book] = names;
  const std::string joined = book.value_or("") + " " + name.value_or("") + " " + std::string(address);
  const std::string folded(text::trim_unicode_space(fold_search_text(joined)));
  // Lets go of the select before the same row is updated; the folded text is already built.
  st = Stmt();
  KELV_TRY(exec_bound(c, "UPDATE contacts SET search = ?2 WHERE email = ?1", address, folded));
  return {};
}

// Merges counted history into a row without losing what is known. An absent sent or received
// leaves that count alone, so the two sides can be written by separate calls. A stored sent of 5
// survives a counted 3, because contacts_record_sent may have counted mail that the history does
// not show; received is simply replaced, 5 becoming 3. Stored names win over new ones, and
// shareable can be switched on here but not off.
Result<void> contact_upsert_history(Connection& c, std::string_view address, const std::optional<std::string>& name,
                                    std::optional<std::int64_t> sent, std::optional<std::int64_t> received,
                                    std::optional<std::int64_t> last_at, bool shareable,
                                    const std::optional<std::string>& open_name) {
  KELV_TRY(exec_bound(
      c,
      "INSERT INTO contacts (email, name, sent, received, last_at, shareable, open_name) VALUES (?1, ?2, "
      "coalesce(?3, 0), coalesce(?4, 0), ?5, CASE WHEN ?6 THEN 1 END, ?7) "
      "ON CONFLICT(email) DO UPDATE SET name = coalesce(name, ?2), "
      "sent = CASE WHEN ?3 IS NULL THEN sent ELSE max(sent, ?3) END, received = coalesce(?4, received), "
      "last_at = max(coalesce(last_at, 0), coalesce(?5, 0)), shareable = CASE WHEN ?6 THEN 1 ELSE shareable END, "
      "open_name = coalesce(open_name, ?7)",
      address, mail::security::clean_display_name(name, address), sent, received, last_at,
      static_cast<std::int64_t>(shareable ? 1 : 0), mail::security::clean_display_name(open_name, address)));
  return contact_search_refresh(c, address);
}

std::vector<std::string> split_books(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The "<=" lets the piece after the last comma through. "a,,b" yields "a" at start 0, nothing at
  // start 2 and "b" at start 3; start then becomes 5, past the size of 4, and the loop ends.
  while (start <= s.size()) {
    auto comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    if (comma > start) out.emplace_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

Result<std::vector<Contact>> contacts_list(CacheDb& db) {
  auto g = db.lock();
  // Rank is three points per sent message, one per received and two for being in a book: two sent
  // messages (6) come before five received (5), but after five received from a book contact (7).
  // SQLite sorts NULL lowest, so within a rank a missing last_at comes last.
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "SELECT email, coalesce(book_name, name), sent, received, last_at, books FROM contacts "
      "WHERE hidden = 0 AND (sent > 0 OR books != '' OR received > 0) "
      "ORDER BY (sent * 3 + received + CASE WHEN books != '' THEN 2 ELSE 0 END) DESC, last_at DESC"));
  return contact_rows(st);
}

Result<std::vector<Contact>> contacts_search(CacheDb& db, std::string_view typed, std::int64_t limit) {
  return contacts_search_rows(db, typed, limit, false);
}

Result<std::vector<Contact>> contacts_search_shareable(CacheDb& db, std::string_view typed, std::int64_t limit) {
  return contacts_search_rows(db, typed, limit, true);
}

Result<void> contact_hide(CacheDb& db, std::string_view address) { return set_hidden(db, address, true); }
Result<void> contact_unhide(CacheDb& db, std::string_view address) { return set_hidden(db, address, false); }

// Counts one sent message per entry, so an address listed twice gains two. Unlike
// contact_upsert_history, a newly given name replaces the stored one, and open_name follows it
// only when the mail is shareable.
Result<void> contacts_record_sent(CacheDb& db, const std::vector<records::EmailAddress>& recipients, std::int64_t at,
                                  bool shareable) {
  auto g = db.lock();
  for (const auto& rcpt : recipients) {
    const auto addr = sender_key(rcpt.addr, true);
    if (!mail::security::is_plausible_email(addr)) continue;
    const auto name = mail::security::clean_display_name(rcpt.name, addr);
    KELV_TRY(exec_bound(
        g.conn(),
        "INSERT INTO contacts (email, name, sent, last_at, hidden, shareable, open_name) VALUES (?1, ?2, 1, ?3, 0, "
        "CASE WHEN ?4 THEN 1 END, CASE WHEN ?4 THEN ?2 END) "
        "ON CONFLICT(email) DO UPDATE SET sent = sent + 1, last_at = max(coalesce(last_at, 0), ?3), "
        "name = coalesce(?2, name), hidden = 0, shareable = CASE WHEN ?4 THEN 1 ELSE shareable END, "
        "open_name = CASE WHEN ?4 THEN coalesce(?2, open_name) ELSE open_name END",
        addr, name, at, static_cast<std::int64_t>(shareable ? 1 : 0)));
    KELV_TRY(contact_search_refresh(g.conn(), addr));
  }
  return {};
}

// Replaces the membership of one book in three steps: take the id out of the rows that hold it,
// add it to the given members, then drop rows with neither a book nor history. One transaction
// spans the steps, so an error brings the old membership back.
Result<std::int64_t> contact_books_set(CacheDb& db, std::string_view book_id,
                                       const std::vector<records::EmailAddress>& members) {
  auto g = db.lock();
  Connection& c = g.conn();
  KELV_TRY(c.exec("BEGIN DEFERRED"));
  auto body = [&]() -> Result<std::int64_t> {
    // instr, not LIKE: a book id is matched literally, whatever "_" or "%"
    // or letter case its source id holds.
    std::vector<std::pair<std::string, std::string>> members_before;
    {
      // Commas around both sides make the id match whole pieces: "1" is not found in "10,21". The
      // rows are collected before the updates start, so the select is not stepped while its table
      // changes.
      KELV_TRY_ASSIGN(auto st, prepare_bound(
          c, "SELECT email, books FROM contacts WHERE instr(',' || books || ',', ',' || ?1 || ',') > 0", book_id));
      KELV_TRY_ASSIGN(members_before, rows::collect_list(st, rows::book_member_from_row));
    }
    // The book name goes only when the last book does; a row still in another book keeps it.
    for (const auto& [email, books] : members_before) {
      KELV_TRY(exec_bound(c, "UPDATE contacts SET books = ?2, book_name = CASE WHEN ?2 = '' THEN NULL ELSE "
                             "book_name END WHERE email = ?1", email, rows::book_ids_without(books, book_id)));
    }
    std::int64_t count = 0;
    for (const auto& m : members) {
      const auto addr = sender_key(m.addr, true);
      if (!mail::security::is_plausible_email(addr)) continue;
      const auto name = mail::security::clean_display_name(m.name, addr);
      std::vector<std::string> list;
      {
        // Read again here because the loop above, or an earlier entry with the same address, may
        // have changed the books. The check below then keeps the id from being listed twice.
        KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT books FROM contacts WHERE email = ?1"));
        KELV_TRY(st.bind(1, addr));
        KELV_TRY_ASSIGN(const bool row, st.step());
        if (row) {
          KELV_TRY_ASSIGN(auto bk, st.text(0));
          list = split_books(bk);
        }
      }
      if (std::find(list.begin(), list.end(), book_id) == list.end()) list.emplace_back(book_id);
      KELV_TRY(exec_bound(c, "INSERT INTO contacts (email, book_name, books, shareable) VALUES (?1, ?2, ?3, 1) "
                             "ON CONFLICT(email) DO UPDATE SET book_name = coalesce(?2, book_name), books = ?3, "
                             "shareable = 1", addr, name, join_books(list)));
      KELV_TRY(contact_search_refresh(c, addr));
      ++count;
    }
    // Has to come last. A contact known through this book alone has empty books between the two
    // loops, and deleting it there would lose its hidden flag before it is added again.
    KELV_TRY(c.exec("DELETE FROM contacts WHERE books = '' AND sent = 0 AND received = 0"));
    return count;
  };
  // Early returns inside the lambda end here, so one place does the rollback.
  auto r = body();
  if (!r) {
    rollback_if_open(c);
    return r;
  }
  KELV_TRY(transaction_commit(c));
  return r;
}

}  // namespace kelv::core::storage
