/*
 * Turns the cached messages into one tally per address and writes them to the contacts table in a
 * single transaction. The cached folder lists are first sorted into sent and skipped folders, and
 * the accounts into open ones and others; temporary tables carry these sets into the two grouped
 * queries. read_tallies runs a query and merges its rows by folded address, and
 * contact_upsert_history then combines each kept tally with what the row already holds. Sent
 * tallies are written before received ones, which matters because the first stored name wins.
 */
#include "core/storage/features/contacts_rebuild.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/mail/security/address.h"
#include "base/text/neighbour_helpers.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/features/contacts.h"

namespace kelv::core::storage {
namespace {

// What one address gathered on one side, sent or received. shareable is true once a single message
// came from an open account, and open_name is taken from such accounts alone, so a name seen only
// elsewhere stays out of it.
struct Tally {
  std::optional<std::string> name;
  std::int64_t count = 0;
  std::optional<std::int64_t> last_at;
  bool shareable = false;
  std::optional<std::string> open_name;
};

// Adds the counts and keeps the later date, where an absent date loses to a present one: counts 2
// and 3 with dates absent and 40 give 5 and 40. The name already held wins, so the order of the
// rows decides between two names.
void merge(Tally& into, Tally&& row) {
  into.count += row.count;
  if (row.last_at && (!into.last_at || *row.last_at > *into.last_at)) into.last_at = row.last_at;
  into.shareable = into.shareable || row.shareable;
  if (!into.name) into.name = std::move(row.name);
  if (!into.open_name) into.open_name = std::move(row.open_name);
}

// Rows of one grouped query merged by folded address, first-seen order kept.
Result<void> read_tallies(Connection& c, std::string_view sql, std::vector<std::string>& order,
                          std::unordered_map<std::string, Tally>& by_addr) {
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  for (;;) {
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return {};
    if (st.is_null(0)) continue;  // an array element without a text "addr"
    KELV_TRY_ASSIGN(auto read, rows::contact_tally_from_row(st));
    Tally t{std::move(read.name), read.count, read.last_at, read.open, std::move(read.open_name)};
    auto key = sender_key(read.email, true);
    auto [it, added] = by_addr.try_emplace(key);
    // The map has no order of its own, so a new key is also noted in the vector, which the caller
    // walks to write the contacts.
    if (added) {
      order.push_back(key);
      it->second = std::move(t);
    } else {
      merge(it->second, std::move(t));
    }
  }
}

// To and Cc are grouped separately, so an address found in both yields two rows that read_tallies
// adds up. A missing list becomes "[]" and yields nothing. Both queries must keep the same six
// columns, as one reader serves them: address, name, count, latest date, open flag, open name. max
// over the IN test gives 1 as soon as one message of the group belongs to an open account.
constexpr std::string_view kSentQuery =
    "SELECT lower(trim(json_extract(j.value, '$.addr'))) AS email, max(json_extract(j.value, '$.name')), count(*), "
    "max(e.received_at), max(e.account_id IN (SELECT account_id FROM c_open)), max(CASE WHEN e.account_id IN "
    "(SELECT account_id FROM c_open) THEN json_extract(j.value, '$.name') END) "
    "FROM emails_cache e JOIN c_sent s ON s.account_id = e.account_id AND s.folder = e.folder, "
    "json_each(coalesce(e.to_json, '[]')) j GROUP BY 1 "
    "UNION ALL "
    "SELECT lower(trim(json_extract(j.value, '$.addr'))), max(json_extract(j.value, '$.name')), count(*), "
    "max(e.received_at), max(e.account_id IN (SELECT account_id FROM c_open)), max(CASE WHEN e.account_id IN "
    "(SELECT account_id FROM c_open) THEN json_extract(j.value, '$.name') END) "
    "FROM emails_cache e JOIN c_sent s ON s.account_id = e.account_id AND s.folder = e.folder, "
    "json_each(coalesce(e.cc_json, '[]')) j GROUP BY 1";

// Excludes folders by NOT EXISTS instead of joining a list of wanted ones, so a folder with any
// other role, or none, still counts as received.
constexpr std::string_view kReceivedQuery =
    "SELECT lower(trim(e.from_addr)), max(e.from_name), count(*), max(e.received_at), "
    "max(e.account_id IN (SELECT account_id FROM c_open)), max(CASE WHEN e.account_id IN (SELECT account_id FROM "
    "c_open) THEN e.from_name END) FROM emails_cache e WHERE e.from_addr IS NOT NULL "
    "AND NOT EXISTS (SELECT 1 FROM c_sent s WHERE s.account_id = e.account_id AND s.folder = e.folder) "
    "AND NOT EXISTS (SELECT 1 FROM c_skip s WHERE s.account_id = e.account_id AND s.folder = e.folder) GROUP BY 1";

}  // namespace

Result<std::int64_t> contacts_rebuild(CacheDb& db) {
  KELV_TRY_ASSIGN(auto accounts, account_list(db));
  std::set<std::string> own;
  std::vector<std::string> open_ids;
  for (const auto& a : accounts) {
    own.insert(sender_key(a.email, true));
    // An account is open unless it both signs in by OAuth and has the provider "google"; one of
    // the two alone does not close it.
    if (!(a.authMethod == records::AuthMethod::Oauth && a.provider && *a.provider == "google"))
      open_ids.push_back(a.id);
  }

  auto g = db.lock();
  Connection& c = g.conn();
  std::vector<std::pair<std::string, std::string>> sent_folders, skip_folders;
  {
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT account_id, json FROM folders_cache"));
    for (;;) {
      KELV_TRY_ASSIGN(const bool row, st.step());
      if (!row) break;
      auto acc = st.text(0), js = st.text(1);
      KELV_TRY(all_read(acc, js));
      // Parsing without exceptions marks bad JSON as discarded, so one unreadable folder list is
      // passed over instead of ending the rebuild.
      auto arr = nlohmann::json::parse(*js, nullptr, false);
      if (arr.is_discarded() || !arr.is_array()) continue;
      for (const auto& f : arr) {
        if (!f.is_object()) continue;
        auto n = f.find("name"), r = f.find("role");
        if (n == f.end() || r == f.end() || !n->is_string() || !r->is_string()) continue;
        const auto role = r->get<std::string>();
        if (role == "sent") sent_folders.emplace_back(*acc, n->get<std::string>());
        else if (role == "drafts" || role == "trash" || role == "spam")
          skip_folders.emplace_back(*acc, n->get<std::string>());
      }
    }
  }

  KELV_TRY(c.exec("BEGIN DEFERRED"));
  auto body = [&]() -> Result<void> {
    // The temporary tables live as long as the connection, so a second rebuild finds them with the
    // rows of the first. They are emptied before they are filled again.
    KELV_TRY(c.exec(
        "CREATE TEMP TABLE IF NOT EXISTS c_sent (account_id TEXT, folder TEXT);"
        "CREATE TEMP TABLE IF NOT EXISTS c_skip (account_id TEXT, folder TEXT);"
        "CREATE TEMP TABLE IF NOT EXISTS c_open (account_id TEXT);"
        "DELETE FROM c_sent; DELETE FROM c_skip; DELETE FROM c_open;"));
    for (const auto& id : open_ids)
      KELV_TRY(exec_bound(c, "INSERT INTO c_open VALUES (?1)", id));
    for (const auto& [a, f] : sent_folders)
      KELV_TRY(exec_bound(c, "INSERT INTO c_sent VALUES (?1, ?2)", a, f));
    for (const auto& [a, f] : skip_folders)
      KELV_TRY(exec_bound(c, "INSERT INTO c_skip VALUES (?1, ?2)", a, f));

    std::vector<std::string> sent_order, recv_order;
    std::unordered_map<std::string, Tally> sent, recv;
    KELV_TRY(read_tallies(c, kSentQuery, sent_order, sent));
    KELV_TRY(read_tallies(c, kReceivedQuery, recv_order, recv));

    for (const auto& addr : sent_order) {
      if (!mail::security::is_plausible_email(addr) || own.contains(addr)) continue;
      auto& t = sent[addr];
      // The absent received count leaves the stored one untouched; the loop below does the
      // reverse. An address on both sides therefore ends with both counts in one row.
      KELV_TRY(contact_upsert_history(c, addr, t.name, t.count, std::nullopt, t.last_at, t.shareable,
                                      t.open_name));
    }
    for (const auto& addr : recv_order) {
      if (!mail::security::is_plausible_email(addr) || own.contains(addr) || mail::security::is_noreply_address(addr))
        continue;
      auto& t = recv[addr];
      KELV_TRY(contact_upsert_history(c, addr, t.name, std::nullopt, t.count, t.last_at, t.shareable,
                                      t.open_name));
    }
    // When every account is open there is no closed one to hold a contact back for, so rows not
    // yet marked become shareable too, including those this rebuild did not touch.
    if (open_ids.size() == accounts.size())
      KELV_TRY(c.exec("UPDATE contacts SET shareable = 1 WHERE shareable IS NULL"));
    return {};
  };
  if (auto r = body(); !r) {
    rollback_if_open(c);
    // The error is wrapped anew because the body returns Result<void> and this function a count.
    return fail(r.error());
  }
  KELV_TRY(transaction_commit(c));
  // Counts the whole table after the commit, including contacts that come from address books
  // alone.
  KELV_TRY_ASSIGN(auto count, c.prepare("SELECT count(*) FROM contacts"));
  auto counted = rows::collect_one(count, rows::contact_count);
  // The tallies read every message row once, through the connection's page
  // cache: with a large mailbox they fill it (tens of megabytes) with pages
  // that what comes next (a list page, a sync batch) does not read again.
  // They go back now, not when the connection is next seen resting.
  (void)c.exec("PRAGMA shrink_memory;");
  return counted;
}

}  // namespace kelv::core::storage
