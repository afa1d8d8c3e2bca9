/*
 * Brings an existing mail database up to the current layout when it is opened. `run_migrations`
 * counts the steps that will report progress, then calls the migrations in a fixed order, since
 * later ones rely on columns and tables that earlier ones add or drop. The steps decide what to do
 * by looking at the schema itself (is a column or table there?), and by `user_version` for the
 * older rewrites of cached rows, so an opening with nothing left to change passes through them
 * quickly. Check and change share one transaction, so a failed step is rolled back and met again
 * at the next opening, while the steps before it stay done. Analysis of message content comes in
 * through `ContentHooks`, whose functions may be unset.
 */
#include "core/storage/db/migrations.h"

#include <array>
#include <utility>
#include <vector>

#include "core/storage/db/message_index_row.h"
#include "core/storage/db/pending_actions.h"
#include "core/storage/db/send_records.h"
#include "core/storage/db/schema.h"
#include "core/storage/db/search_index.h"
#include "core/storage/db/upkeep.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace {

Result<std::int64_t> version(Connection& c) { return db_user_version(c); }

// Runs f inside "BEGIN IMMEDIATE" ... transaction_commit, rolling back on failure.
template <class F>
Result<void> in_transaction(Connection& c, F&& f) {
  return with_immediate_transaction(c, [&](Connection& cc) -> Result<void> { return f(cc); });
}

// One column to add: `type` is all that follows the name in the ALTER TABLE, default included.
struct ColumnAdd {
  std::string_view name;
  std::string_view type;
};

// SQLite adds a NOT NULL column to a table only with a non-null default, hence DEFAULT 0 on the
// flags. The array size has to equal the number of pairs: a larger one would leave empty pairs at
// the end, which would reach ALTER TABLE as a column without a name.
constexpr std::array<ColumnAdd, 27> kEmailColumns = {{
    {"body_text", "TEXT"},
    {"body_html", "TEXT"},
    {"has_attachments", "INTEGER NOT NULL DEFAULT 0"},
    {"attachments_json", "TEXT"},
    {"to_json", "TEXT"},
    {"cc_json", "TEXT"},
    {"body_cached_at", "INTEGER"},
    {"references_json", "TEXT"},
    {"receipt_to", "TEXT"},
    {"mdn_sent", "INTEGER NOT NULL DEFAULT 0"},
    {"category_auto", "TEXT"},
    {"category_user", "TEXT"},
    {"category_rule", "TEXT"},
    {"category_model", "TEXT"},
    {"category_gmail", "TEXT"},
    {"kind", "TEXT"},
    {"in_reply_to", "TEXT"},
    {"thread_refs", "TEXT"},
    {"thread_id", "TEXT"},
    {"gm_msgid", "TEXT"},
    {"gm_thrid", "TEXT"},
    {"answered", "INTEGER NOT NULL DEFAULT 0"},
    {"forwarded", "INTEGER NOT NULL DEFAULT 0"},
    {"priority", "TEXT"},
    {"expires_at", "INTEGER"},
    {"meta_json", "TEXT"},
    {"security_json", "TEXT"},
}};

// Whole statements here, name first for the lookup. The defaults are what accounts already stored
// receive: password sign-in, IMAP, and mail left on the server.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAccountColumns = {{
    {"allow_invalid_certs", "ALTER TABLE accounts ADD COLUMN allow_invalid_certs INTEGER NOT NULL DEFAULT 0;"},
    {"auth_method", "ALTER TABLE accounts ADD COLUMN auth_method TEXT NOT NULL DEFAULT 'password';"},
    {"provider", "ALTER TABLE accounts ADD COLUMN provider TEXT;"},
    {"protocol", "ALTER TABLE accounts ADD COLUMN protocol TEXT NOT NULL DEFAULT 'imap';"},
    {"pop3_leave_on_server", "ALTER TABLE accounts ADD COLUMN pop3_leave_on_server INTEGER NOT NULL DEFAULT 1;"},
    {"pop3_delete_after_days", "ALTER TABLE accounts ADD COLUMN pop3_delete_after_days INTEGER;"},
}};

// Rows whose attachment list mentions signed or encrypted content, by type or by file name. A NULL
// `attachments_json` makes each LIKE yield NULL, so such rows are not selected. The text holds
// bare ORs: whoever joins it to another condition must put it in parentheses.
constexpr std::string_view kSecureBodyCondition =
    "attachments_json LIKE '%pkcs7%' OR attachments_json LIKE '%pgp-%'\n"
    "      OR attachments_json LIKE '%.p7m%' OR attachments_json LIKE '%.p7s%'";

}  // namespace

Result<std::set<std::string>> table_columns_collect(Connection& c, std::string_view table) {
  // The table name is one of our own constants; table_info cannot bind it.
  KELV_TRY_ASSIGN(auto st, c.prepare("PRAGMA table_info(" + std::string(table) + ")"));
  std::set<std::string> names;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto name, cur.text(1));
    names.insert(std::move(name));
    return {};
  }));
  return names;
}

// Looks at tables only: an index, trigger or view of that name does not count.
Result<bool> table_exists(Connection& c, std::string_view table) {
  KELV_TRY_ASSIGN(auto st, c.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  KELV_TRY(st.bind(1, table));
  return st.step();
}

// A full-text table made before it had its 2- and 3-character prefix
// indexes (which let a search typed as a word's beginning read one list
// instead of merging the lists of every word with that beginning).
Result<bool> search_prefixes_missing(Connection& c) {
  // Reads the CREATE statement SQLite keeps for the table. Without an `emails_fts` table there is
  // no row, so the answer is false and nothing is rebuilt.
  return query_exists(c, "SELECT 1 FROM sqlite_master WHERE name = 'emails_fts' AND sql NOT LIKE '%prefix%'");
}

// The table is made again with them, and every indexed message's row is
// written again under its old row number, so that its vector and its queue
// state stay as they are. The rows are made as the message writes make
// them.
Result<void> migrate_search_prefixes(Connection& c, ProgressCounter& p) {
  // The check is made inside the transaction, so if another process has rebuilt the table in the
  // meantime this one leaves at once.
  return in_transaction(c, [&](Connection& cc) -> Result<void> {
    KELV_TRY_ASSIGN(auto missing, search_prefixes_missing(cc));
    if (!missing) return {};
    KELV_TRY(cc.exec("DROP TABLE emails_fts;"));
    // `emails_search_meta` was not dropped and is read just below, so this batch has to put up
    // with tables that already exist.
    KELV_TRY(cc.exec(search_tables_batch()));
    KELV_TRY(search_fts_settings_apply(cc));
    KELV_TRY_ASSIGN(auto total, query_int64(cc, "SELECT count(*) FROM emails_search_meta"));
    // The join leaves out index entries whose message is no longer in the cache; `total` still
    // counts them, so the fraction reported can stop short of one.
    auto st = cc.prepare(
        "SELECT m.rowid, c.subject, c.from_name, c.from_addr, c.body_text, c.body_html "
        "FROM emails_search_meta m JOIN emails_cache c ON c.id = m.cache_id");
    auto ins = cc.prepare("INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (?1, ?2, ?3, ?4)");
    if (!st) return fail(st.error());
    if (!ins) return fail(ins.error());
    std::int64_t done = 0;
    // The rows are inserted while the SELECT is still open. That works because the SELECT reads
    // the meta and cache tables and the inserts go to `emails_fts`.
    KELV_TRY(for_each_row(*st, [&](const Stmt& cur) -> Result<void> {
      KELV_TRY_ASSIGN(auto rowid, cur.int64(0));
      std::optional<std::string> cols[5];
      // Column 0 is the row number, so `cols` runs subject, sender name, sender address, text
      // body, HTML body.
      for (int i = 0; i < 5; ++i) {
        KELV_TRY_ASSIGN(cols[i], cur.opt_text(1 + i));
      }
      const auto body = body_for_index(cols[3], cols[4]);
      (void)ins->reset();
      KELV_TRY(ins->bind_all(rowid, search_subject_text(cols[0]), body ? std::string_view(*body) : std::string_view(),
                             join_with_space(cols[1], cols[2])));
      KELV_TRY(ins->run());
      if (++done % 256 == 0 && total > 0) progress_partial(p, static_cast<double>(done) / static_cast<double>(total));
      return {};
    }));
    progress_step(p);
    kelv::log::get("storage")->info("recherche : index des débuts de mots construit pour {} mail(s)", done);
    return {};
  });
}

// Each term stands for one `progress_step` call in the migrations below and must keep the same
// condition as that call, otherwise the progress shown would not match the work. An empty cache
// gives 0: the migrations still run, but have no rows to rewrite. `emails_cache` must exist
// already, as the first query reads it.
Result<std::uint64_t> migration_step_count(Connection& c) {
  KELV_TRY_ASSIGN(auto any, query_exists(c, "SELECT 1 FROM emails_cache LIMIT 1"));
  if (!any) return 0;
  KELV_TRY_ASSIGN(auto v, version(c));
  KELV_TRY_ASSIGN(auto sec, query_exists(c, "SELECT 1 FROM pragma_table_info('emails_cache') WHERE name = 'security_json'"));
  KELV_TRY_ASSIGN(auto names, table_exists(c, "thread_names"));
  KELV_TRY_ASSIGN(auto prefixes, search_prefixes_missing(c));
  // Example: at version 2 with the prefixes missing and no `email_threads`, the terms give 1 + 1 +
  // 1 + 1 = 4. At version 5 with only `thread_names` missing, they give 1.
  std::uint64_t n = 0;
  n += prefixes && v >= 2;  // below 2 the table is dropped and made anew
  n += v < 3;
  n += v < 4;
  n += v <= 4;
  n += v >= 3 && !sec;
  n += v >= 3 && !names;
  KELV_TRY_ASSIGN(auto separate, table_exists(c, "email_threads"));
  n += separate;
  return n;
}

// The new column and its values must be committed together: if the column stayed without them, the
// next opening would find it and never fill it in. The order of the CASE matters, as a reaction
// wins over a reply. A row with a `message_id` or a calendar but neither of those gets '', which
// stays distinct from NULL, kept for rows that have neither.
Result<void> mail_extras_kind_upgrade(Connection& c) {
  KELV_TRY_ASSIGN(auto has, query_exists(c, "SELECT 1 FROM pragma_table_info('mail_extras') WHERE name = 'kind'"));
  if (has) return {};
  return c.exec(
      "ALTER TABLE mail_extras ADD COLUMN kind TEXT;"
      "UPDATE mail_extras SET kind = CASE"
      " WHEN reaction IS NOT NULL THEN 'reaction'"
      " WHEN method = 'REPLY' THEN 'calendar-reply'"
      " WHEN message_id IS NULL AND calendar IS NULL THEN NULL"
      " ELSE '' END;");
}

Result<void> migrate_accounts_columns(Connection& c) {
  KELV_TRY_ASSIGN(auto cols, table_columns_collect(c, "accounts"));
  for (const auto& [name, sql] : kAccountColumns)
    if (!cols.contains(std::string(name)))
      KELV_TRY(c.exec(sql));
  return {};
}

// Applies `assignment` to the cache rows that meet `condition`, 256 row numbers at a time, so that
// progress can be reported between statements. Returns the rows matched, including those that
// already held the value. Both texts go into the SQL as they are, so they must be constants of
// this program. It opens no transaction: the caller's keeps the windows together.
Result<std::int64_t> cache_rows_batch_update(Connection& c, std::string_view assignment, std::string_view condition,
                                           const ProgressCounter& p) {
  KELV_TRY_ASSIGN(auto range, c.prepare_cached("SELECT MIN(rowid), MAX(rowid) FROM emails_cache"));
  KELV_TRY_ASSIGN(const bool row, range.step());
  // MIN and MAX over an empty table still give one row, holding two NULLs.
  if (!row || range.is_null(0) || range.is_null(1)) return 0;
  const std::int64_t lo = range.int64_or(0, 0), hi = range.int64_or(1, 0);
  // Lets go of the read statement, which still stands on its row, before the updates start.
  range = Stmt();
  // The parentheses keep an OR inside `condition` from escaping the row window; without them every
  // window would update matching rows of the whole table.
  std::string sql = "UPDATE emails_cache SET " + std::string(assignment) +
                    " WHERE rowid >= ?1 AND rowid < ?2 AND (" + std::string(condition) + ")";
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  std::int64_t total = 0;
  const double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  std::int64_t k = 0;
  // With rows 1 to 300 the windows are [1, 257) and [257, 513). After the first, 1 > 300 - 256 is
  // false and the loop goes on; after the second, 257 > 44 ends it. Gaps in the row numbers only
  // make a window's update match fewer rows.
  for (std::int64_t start = lo; start <= hi; start += 256) {
    (void)st.reset();
    KELV_TRY(st.bind_all(start, start + 256));
    KELV_TRY(st.run());
    total += c.changes();
    ++k;
    progress_partial(p, static_cast<double>(k) * 256.0 / span);
    if (start > hi - 256) break;  // the next window would start above the maximum (and avoids overflow)
  }
  return total;
}

Result<void> migrate_emails_columns(Connection& c, ProgressCounter& p) {
  return in_transaction(c, [&](Connection& cc) -> Result<void> {
    // `cols` keeps the columns as they were before the additions. The test on `security_json`
    // further down depends on that: read again after the loop, the column would always be there.
    KELV_TRY_ASSIGN(auto cols, table_columns_collect(cc, "emails_cache"));
    for (const auto& col : kEmailColumns) {
      if (cols.contains(std::string(col.name))) continue;
      // Only the fixed pairs above ever reach this text.
      std::string sql = "ALTER TABLE emails_cache ADD COLUMN " + std::string(col.name) + " " +
                        std::string(col.type) + ";";
      KELV_TRY(cc.exec(sql));
    }
    KELV_TRY_ASSIGN(auto v, version(cc));
    // Below version 3 this is left to `migrate_cache_v5`, which clears `body_cached_at` on all
    // rows.
    if (!cols.empty() && v >= 3 && !cols.contains("security_json")) {
      KELV_TRY(cache_rows_batch_update(cc, "body_cached_at = NULL", kSecureBodyCondition, p));
      progress_step(p);
    }
    return {};
  });
}

// Rewrites the full-text rows of messages whose indexed subject should differ from the stored one,
// and returns how many. Runs inside the caller's transaction.
Result<std::uint64_t> search_subject_reindex(Connection& c, ProgressCounter& p, const ContentHooks& hooks) {
  // GROUP BY puts the matches in one group and HAVING lets it through only when both tables were
  // found; with just one of them the count is 1 and no row comes back.
  KELV_TRY_ASSIGN(auto present,
                  query_exists(c,
                               "SELECT 1 FROM sqlite_master WHERE name IN ('emails_fts', 'emails_search_meta') "
                               "GROUP BY 1 HAVING COUNT(*) = 2"));
  if (!present) return 0;

  struct Kept {
    std::int64_t rowid;
    std::string id;
    std::string base;
  };
  // The changes are collected first and the SELECT is closed at the end of its block, before any
  // row is deleted or inserted.
  std::vector<Kept> kept;
  if (!hooks.base_subject_for_index)
    kelv::log::get("storage")->warn("recherche : objet de base non recalculé, analyse du contenu non branchée");
  {
    KELV_TRY_ASSIGN(auto st, c.prepare(
        "SELECT m.rowid, c.id, c.subject FROM emails_search_meta m JOIN emails_cache c ON c.id = m.cache_id "
        "WHERE c.subject IS NOT NULL"));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      auto rowid = cur.int64(0);
      auto id = cur.text(1);
      auto subject = cur.text(2);
      // The three results may be dereferenced only once `all_read` has passed them.
      KELV_TRY(all_read(rowid, id, subject));
      // Without the hook the base equals the subject, so nothing is kept and the function returns
      // 0.
      std::string base = hooks.base_subject_for_index ? hooks.base_subject_for_index(*subject) : *subject;
      if (base != *subject) kept.push_back({*rowid, std::move(*id), std::move(base)});
      return {};
    }));
  }
  auto read = c.prepare("SELECT from_name, from_addr, body_text, body_html FROM emails_cache WHERE id = ?1");
  auto del = c.prepare("DELETE FROM emails_fts WHERE rowid = ?1");
  auto ins = c.prepare("INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (?1, ?2, ?3, ?4)");
  if (!read) return fail(read.error());
  if (!del) return fail(del.error());
  if (!ins) return fail(ins.error());
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i % 64 == 0) progress_partial(p, static_cast<double>(i) / static_cast<double>(kept.size()));
    const Kept& k = kept[i];
    (void)read->reset();
    KELV_TRY(read->bind(1, k.id));
    KELV_TRY_ASSIGN(const bool row, read->step());
    if (!row) continue;
    auto name = read->opt_text(0);
    auto addr = read->opt_text(1);
    auto text = read->opt_text(2);
    auto html = read->opt_text(3);
    KELV_TRY(all_read(name, addr, text, html));
    std::string body;
    const auto& plain = *text;
    const auto& rich = *html;
    // A text body that is present but empty still counts as the body: the HTML is looked at only
    // when the text is NULL. With neither, or without the hook, the row gets an empty body.
    if (plain) body = *plain;
    else if (rich && hooks.html_to_index_text) body = hooks.html_to_index_text(*rich).value_or("");
    (void)read->reset();
    (void)del->reset();
    // The row is replaced whole, which is why sender and body were read again although only the
    // subject changes. It keeps its row number, by which `emails_search_meta` is matched to it.
    KELV_TRY(del->bind(1, k.rowid));
    KELV_TRY(del->run());
    (void)ins->reset();
    KELV_TRY(ins->bind_all(k.rowid, k.base, body, join_with_space(*name, *addr)));
    KELV_TRY(ins->run());
    ++count;
  }
  if (count > 0) kelv::log::get("storage")->info("recherche : objet de base réindexé pour {} mail(s)", count);
  return count;
}

// The steps are cumulative: version 2 goes through all three parts, version 3 skips the first, and
// version 4 only gets the kinds. The version number is written in the same transaction, so a
// failure leaves the old number along with the old rows.
Result<void> migrate_cache_v5(Connection& c, ProgressCounter& p, const ContentHooks& hooks) {
  return in_transaction(c, [&](Connection& cc) -> Result<void> {
    KELV_TRY_ASSIGN(const std::int64_t v, version(cc));
    if (v > 4) return {};
    if (v < 3) {
      KELV_TRY_ASSIGN(auto names, table_exists(cc, "thread_names"));
      // The condition "1" selects every row. Conversations are cleared here only when
      // `thread_names` is missing, because `thread_names_create` leaves that to this step for
      // versions below 3.
      KELV_TRY(cache_rows_batch_update(cc, names ? "body_cached_at = NULL" : "body_cached_at = NULL, thread_id = NULL",
                                     "1", p));
      progress_step(p);
      if (v == 0 || v == 1) {
        // Dropped, not converted: `search_tables_create` makes them anew afterwards. The subject
        // step just below then finds no tables and returns at once.
        KELV_TRY(cc.exec("DROP TABLE IF EXISTS emails_fts;"
                         "DROP TABLE IF EXISTS emails_vec;"
                         "DROP TABLE IF EXISTS emails_search_meta;"));
      }
    }
    if (v <= 3) {
      KELV_TRY(search_subject_reindex(cc, p, hooks));
      progress_step(p);
    }
    // Kind backfill.
    KELV_TRY_ASSIGN(auto notices, table_exists(cc, "delivery_notices"));
    struct KindRow {
      std::string id;
      std::optional<std::string> from;
      std::optional<std::string> subject;
      bool notice;
    };
    // Read in full before the first update, since the updates change `kind`, the very column the
    // SELECT filters on.
    std::vector<KindRow> rows;
    {
      // A message is a notice when its id equals a recorded one of the same account, bare or in
      // angle brackets: a `notice_id` of a@b matches both a@b and <a@b>. Without the notices table
      // the flag is 0 for all rows.
      KELV_TRY_ASSIGN(
          auto st, cc.prepare(notices ? "SELECT c.id, c.from_addr, c.subject, EXISTS (SELECT 1 FROM delivery_notices n "
                                         "WHERE n.account_id = c.account_id AND (c.message_id = n.notice_id "
                                         "OR c.message_id = '<' || n.notice_id || '>')) "
                                         "FROM emails_cache c WHERE c.kind IS NULL"
                                       : "SELECT id, from_addr, subject, 0 FROM emails_cache WHERE kind IS NULL"));
      KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
        auto id = cur.text(0);
        auto from = cur.opt_text(1);
        auto subject = cur.opt_text(2);
        auto flag = cur.int64(3);
        KELV_TRY(all_read(id, from, subject, flag));
        rows.push_back({std::move(*id), std::move(*from), std::move(*subject), *flag != 0});
        return {};
      }));
    }
    KELV_TRY_ASSIGN(auto upd, cc.prepare("UPDATE emails_cache SET kind = ?1 WHERE id = ?2"));
    std::uint64_t found = 0;
    if (!rows.empty() && !hooks.message_kind_classify)
      kelv::log::get("storage")->warn("nature des mails non recherchée : analyse du contenu non branchée");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i % 256 == 0) progress_partial(p, static_cast<double>(i) / static_cast<double>(rows.size()));
      // Without the hook the loop only reports progress and the kinds stay NULL, as they do for a
      // message the hook cannot place.
      if (!hooks.message_kind_classify) continue;
      auto kind = hooks.message_kind_classify(rows[i].from, rows[i].subject, rows[i].notice);
      if (!kind) continue;
      (void)upd.reset();
      KELV_TRY(upd.bind_all(*kind, rows[i].id));
      KELV_TRY(upd.run());
      ++found;
    }
    if (found > 0) kelv::log::get("storage")->info("nature retrouvée dans le cache pour {} mail(s)", found);
    progress_step(p);
    return cc.exec("PRAGMA user_version = 5;");
  });
}

// Runs at every opening, after `migrate_cache_v5`, which may have dropped these tables.
Result<void> search_tables_create(Connection& c) {
  KELV_TRY(c.exec(search_tables_batch()));
  KELV_TRY(search_fts_settings_apply(c));
  return c.exec(search_vector_table_sql(kSearchVectorWidth));
}

// `version_below_3` must come from the version read before the migrations began, as
// `migrate_cache_v5` has set it to 5 by now. When the table is new, conversations assigned without
// it are cleared, unless that step has done so already.
Result<void> thread_names_create(Connection& c, bool version_below_3, ProgressCounter& p) {
  return in_transaction(c, [&](Connection& cc) -> Result<void> {
    KELV_TRY_ASSIGN(auto exists, table_exists(cc, "thread_names"));
    // The batch runs for an existing table too, so it must be harmless to repeat.
    if (exists) return cc.exec(thread_names_batch());
    KELV_TRY(cc.exec(thread_names_batch()));
    if (!version_below_3) {
      KELV_TRY(cache_rows_batch_update(cc, "thread_id = NULL", "thread_id IS NOT NULL", p));
      progress_step(p);
    }
    return {};
  });
}

// Moves the conversation data of `email_threads` into the message rows. It needs the columns added
// by `migrate_emails_columns`, so it must come after it. The table's presence, not the version,
// tells that the work is still to do; dropping it at the end marks it done.
Result<void> migrate_conversation_columns(Connection& c, ProgressCounter& p) {
  return in_transaction(c, [&](Connection& cc) -> Result<void> {
    KELV_TRY_ASSIGN(auto separate, table_exists(cc, "email_threads"));
    if (!separate) return {};
    // The table's message_id, subject and received_at were copies of the
    // message row's, kept equal by its triggers; the links, the Gmail ids
    // and the conversation were its own. A message row without a row there
    // (none should be) waits for assignment again.
    KELV_TRY(cc.exec(
        "DROP TRIGGER IF EXISTS email_threads_new;\n"
        "DROP TRIGGER IF EXISTS email_threads_changed;\n"
        "DROP TRIGGER IF EXISTS email_threads_gone;\n"
        "UPDATE emails_cache SET (in_reply_to, thread_refs, gm_msgid, gm_thrid, thread_id) =\n"
        "  (SELECT t.in_reply_to, t.thread_refs, t.gm_msgid, t.gm_thrid, t.thread_id FROM email_threads t\n"
        "   WHERE t.cache_id = emails_cache.id)\n"
        "WHERE id IN (SELECT cache_id FROM email_threads);\n"
        "UPDATE emails_cache SET thread_id = NULL\n"
        "WHERE thread_id IS NOT NULL AND id NOT IN (SELECT cache_id FROM email_threads);\n"
        "DROP TABLE email_threads;"));
    progress_step(p);
    return {};
  });
}

// Takes a version 6 database back to 5, the number the other steps leave. The old indexes have to
// go before the batch runs, as the batch run earlier in `search_tables_create` met them under
// their names.
Result<void> migrate_layout_v6_finish(Connection& c) {
  return in_transaction(c, [&](Connection& cc) -> Result<void> {
    KELV_TRY_ASSIGN(auto v, version(cc));
    if (v != 6) return {};
    KELV_TRY(cc.exec(
        "DROP TRIGGER IF EXISTS thread_anchors_gone;\n"
        "DROP TABLE IF EXISTS thread_anchors;\n"
        "DROP TABLE IF EXISTS thread_heads;\n"
        "DROP INDEX IF EXISTS idx_emails_unread_hidden;\n"
        "DROP INDEX IF EXISTS idx_emails_unread;"));
    // The unread index now holds each row's conversation in place of its
    // cache id.
    KELV_TRY(cc.exec(search_tables_batch()));
    return cc.exec("PRAGMA user_version = 5;");
  });
}

// Rows already stored get NULL as their origin, which `sender_origins_mark_on` later looks for.
Result<void> migrate_sender_origin(Connection& c) {
  KELV_TRY_ASSIGN(auto cols, table_columns_collect(c, "category_senders"));
  if (cols.contains("origin")) return {};
  return c.exec("ALTER TABLE category_senders ADD COLUMN origin TEXT;");
}

Result<void> migrate_contacts_columns(Connection& c) {
  KELV_TRY_ASSIGN(auto cols, table_columns_collect(c, "contacts"));
  if (!cols.contains("shareable"))
    KELV_TRY(c.exec("ALTER TABLE contacts ADD COLUMN shareable INTEGER;"));
  KELV_TRY_ASSIGN(cols, table_columns_collect(c, "contacts"));
  if (!cols.contains("open_name"))
    KELV_TRY(c.exec("ALTER TABLE contacts ADD COLUMN open_name TEXT;"));
  return {};
}

// Touches only rows without an origin, so running it again changes nothing and other origins are
// kept.
Result<void> sender_origins_mark_on(Connection& c) {
  return c.exec("UPDATE category_senders SET origin = 'sync' WHERE origin IS NULL");
}

Result<void> sender_origins_mark(CacheDb& db) {
  // The guard holds the database lock until the update has returned.
  auto g = db.lock();
  return sender_origins_mark_on(g.conn());
}

// Returns at the first step that fails. The steps before it are committed by then, and the next
// opening finds them done.
Result<void> run_migrations(Connection& c, const OpenProgress& progress, StartupStopwatch& w,
                            const ContentHooks& hooks) {
  KELV_TRY_ASSIGN(auto n, migration_step_count(c));
  // Read before any step changes it: `thread_names_create` needs the version the database came
  // with.
  KELV_TRY_ASSIGN(auto v, version(c));
  // With nothing to count the callback is left out, so an ordinary opening reports no progress.
  ProgressCounter p{n > 0 ? progress : OpenProgress{}, n, 0};
  if (n > 0) {
    kelv::log::get("storage")->info("démarrage : {} étape(s) de mise à jour de la base", n);
    if (progress) progress(0.0f, false);
  }
  // Each step that looks at the schema and then changes it does both in
  // one IMMEDIATE transaction: a second process opening the same new file
  // waits for the first one's step instead of adding the same column again
  // ("duplicate column name"). The steps that copy rows open their own.
  auto atomic = [&c](auto&& step) { return in_transaction(c, step); };
  // `atomic` is for steps that open no transaction of their own: SQLite refuses a BEGIN inside
  // another transaction.
  KELV_TRY(atomic(mail_extras_kind_upgrade));
  KELV_TRY(atomic(migrate_accounts_columns));
  KELV_TRY(migrate_emails_columns(c, p));
  startup_log_lap(w, "colonnes");
  KELV_TRY(migrate_cache_v5(c, p, hooks));
  startup_log_lap(w, "migrations du cache");
  // Must come before `migrate_search_prefixes`: tables dropped for an old version are made here
  // with their prefixes, so that step then has nothing to rebuild.
  KELV_TRY(atomic(search_tables_create));
  KELV_TRY(migrate_search_prefixes(c, p));
  startup_log_lap(w, "tables de recherche");
  KELV_TRY(thread_names_create(c, v < 3, p));
  KELV_TRY(migrate_conversation_columns(c, p));
  KELV_TRY(migrate_layout_v6_finish(c));
  startup_log_lap(w, "fils");
  KELV_TRY(atomic(migrate_sender_origin));
  KELV_TRY(atomic(migrate_contacts_columns));
  KELV_TRY(atomic(pending_actions_table_create));
  KELV_TRY(atomic(send_records_table_create));
  if (n > 0 && progress) progress(1.0f, true);
  return {};
}

}  // namespace kelv::core::storage
