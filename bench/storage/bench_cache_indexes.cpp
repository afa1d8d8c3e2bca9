// Figures of the indexes the cache keeps beside those of its schema, each
// beside the read that needs it: on a cache of 100,000 messages (half with
// their bodies, which carry the row past its first page, as real mail
// does; one in ten unread, a few of a hidden kind or in a category the user
// chose), the program's own read with the index and with it dropped (the
// planner then reads what is left). The Part-listed indexes stay in place
// throughout. Prints "<index>_<read>_with_ms", "..._without_ms" and their
// ratio, each the median of seven runs.
// KELV_BENCH_MESSAGES=n caches n messages instead of 100,000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/search_backfill.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/model_examples.h"
#include "core/storage/features/reply_drafts.h"
#include "support/bench_checks.h"
#include "support/bench_print.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using Clock = std::chrono::steady_clock;
using kelv::bench::check;
using kelv::bench::kCacheKey;
using kelv::bench::ms_since;

namespace {

void fill(CacheDb& db, int n) {
  auto g = db.lock();
  for (const char* a : {"a", "p"})
    check(g->exec(std::string("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, "
                              "smtp_port, smtp_security, created_at, protocol) VALUES ('") +
                  a + "', '" + a + "@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 0, '" +
                  (a[0] == 'p' ? "pop3" : "imap") + "')"),
          "account");
  check(g->exec("BEGIN"), "begin");
  // Folders of 1 in 4 messages beside INBOX; conversations of five.
  check(g->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
                ") INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, subject, snippet,"
                " received_at, seen, body_text, body_html, body_cached_at, attachments_json, kind, category_user,"
                " thread_id) "
                "SELECT 'a:' || f || ':' || i, 'a', f, i, 'm' || i || '@example.org', 'sender' || (i % 500) ||"
                " '@example.org', 'Subject number ' || (i / 5), 'A short preview of message ' || i, 1700000000 + i,"
                " i % 10 != 0,"
                " CASE WHEN i % 2 = 0 THEN printf('%.1000c', 't') END,"
                " CASE WHEN i % 2 = 0 THEN printf('<p>%.8000c</p>', 'h') END,"
                " CASE WHEN i % 2 = 0 THEN 1700000000 END,"
                " CASE WHEN i % 2 = 0 THEN CASE WHEN i % 97 = 0 THEN '[{\"mime\":\"text/calendar\"}]' ELSE '[]' END END,"
                " CASE WHEN i % 31 = 0 THEN 'reaction' END,"
                " CASE WHEN i % 499 = 0 THEN 'newsletters' END,"
                " printf('%016x', i / 5)"
                " FROM (SELECT i, CASE i % 4 WHEN 0 THEN 'Archive' ELSE 'INBOX' END AS f FROM n)"),
        "messages");
  check(g->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
                ") INSERT INTO pop3_uidl (account_id, uidl, uid, fetched_at) SELECT 'p', printf('u%08x', i * 7919 % " +
                std::to_string(n) + "), i, 0 FROM n"),
        "uidls");
  check(g->exec("COMMIT"), "commit");
}

double median_of(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    t.push_back(ms_since(start));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Read {
  const char* index;
  const char* name;
  std::function<void()> run;
};

}  // namespace

int main() {
  setenv("KELV_LOG", "warn", 0);
  const int n = std::getenv("KELV_BENCH_MESSAGES") ? std::atoi(std::getenv("KELV_BENCH_MESSAGES")) : 100000;
  char tmpl[] = "/tmp/bench_cache_indexes.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  auto db = check(db_open(dir / "kelv-mails.sqlite", kCacheKey, {}, {}), "open");
  fill(*db, n);
  std::vector<std::uint32_t> inbox_uids;
  for (std::uint32_t uid = 1; uid <= static_cast<std::uint32_t>(n); ++uid)
    if (uid % 4 != 0) inbox_uids.push_back(uid);
  std::vector<std::uint32_t> page(inbox_uids.end() - 50, inbox_uids.end());

  const Read reads[] = {
      {"idx_emails_unread", "unread_threads_by_folder", [&] { check(unread_threads_by_folder(*db, "a"), "read"); }},
      {"idx_emails_unread", "unread_counts_by_folder", [&] { check(unread_counts_by_folder(*db, "a"), "read"); }},
      {"idx_emails_kind", "hidden_unread_counts", [&] { check(hidden_unread_counts(*db, "a"), "read"); }},
      {"idx_emails_kind", "hidden_unread_list", [&] { check(hidden_unread_list(*db, "a"), "read"); }},
      {"idx_emails_kind", "extras_pending_list",
       [&] { check(extras_pending_list(*db, "a", "reaction", std::nullopt, 50), "read"); }},
      {"idx_emails_user_category", "examples_backfill", [&] { check(examples_backfill(*db), "read"); }},
      {"idx_emails_body_cached", "search_index_backfill", [&] { check(search_index_backfill(*db), "read"); }},
      // The invitations' index first: both apply to its read, and the
      // planner takes the one made first, which the other one's drop and
      // remake below would change.
      {"idx_emails_body_invitations", "calendar_rescan_uids",
       [&] { check(calendar_rescan_uids(*db, "a", "INBOX"), "read"); }},
      {"idx_emails_body_uids", "cached_body_uids", [&] { check(cached_body_uids(*db, "a", "INBOX"), "read"); }},
      {"idx_pop3_uidl_uid", "next_local_uid", [&] { check(next_local_uid(*db, "p", "INBOX"), "read"); }},
      {"idx_emails_folder_page", "folder_page_list_deep",
       [&] { check(folder_page_list(*db, "a", "INBOX", 50, static_cast<std::uint32_t>(inbox_uids.size() / 2)), "read"); }},
      {"idx_emails_folder_page", "folder_page_list_first", [&] { check(folder_page_list(*db, "a", "INBOX", 50, 0), "read"); }},
      {"idx_emails_thread_members", "thread_sizes", [&] { check(thread_sizes(*db, "a", "INBOX", page), "read"); }},
  };
  // The lazily made indexes of the body looks are made first.
  check(body_uid_indexes_create(*db), "indexes");
  for (const auto& r : reads) {
    std::string sql;
    {
      auto g = db->lock();
      auto st = check(g->prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1"), "prepare");
      check(st.bind(1, std::string_view(r.index)), "bind");
      if (!check(st.step(), "step")) {
        std::fprintf(stderr, "no index %s\n", r.index);
        return 1;
      }
      sql = check(st.text(0), "sql");
    }
    r.run();  // pages into memory
    const double with = median_of(7, r.run);
    check(db->lock()->exec(std::string("DROP INDEX ") + r.index), "drop");
    r.run();
    const double without = median_of(7, r.run);
    check(db->lock()->exec(sql), "create");
    const std::string name = std::string(r.index) + "_" + r.name;
    kelv::bench::print(name + "_with_ms", with, "ms");
    kelv::bench::print(name + "_without_ms", without, "ms");
    kelv::bench::print(name + "_without_vs_with", without / std::max(with, 1e-3), "ratio");
  }
  db.reset();
  fs::remove_all(dir);
  return 0;
}
