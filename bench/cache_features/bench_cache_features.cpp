// Figures of the feature stores on a cache of 100,000 messages: the
// contacts rebuild, a contact search over about 20,000 contacts, the
// category rules applied over the whole cache, one rule's preview and one
// sender's category set.
// Prints one "name value unit" line per figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/commands/rules/category_rules.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/contacts.h"
#include "core/storage/features/contacts_rebuild.h"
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

constexpr int kMessages = 100000;
// Size of the pool from which senders and recipients are drawn. With 90,000 messages that are not
// in Sent, a sender has 4.5 of them on average.
constexpr int kSenders = 20000;

// The lengths of these four lists (20, 16, 5 and 15) are written out as divisors in fill.
// Shortening a list without changing its divisor would read past its end; lengthening it would
// leave the new entries unused.
const char* kFirst[] = {"anne", "jean", "marie", "paul", "lena", "jonas", "emma", "noah", "léa", "hugo",
                        "sofia", "lukas", "chloé", "max", "inès", "felix", "zoé", "tom", "clara", "élise"};
const char* kLast[] = {"martin", "bernard", "dubois", "thomas", "robert", "richard", "petit", "durand",
                       "müller", "schmidt", "schneider", "fischer", "weber", "meyer", "wagner", "becker"};
const char* kDomains[] = {"example.org", "corp.example", "shop.example", "news.example", "mail.example"};
const char* kWords[] = {"meeting", "invoice", "report", "weekly", "offer", "sale", "project", "update",
                        "réunion", "rechnung", "newsletter", "alert", "security", "order", "delivery"};

// Writes the account, its folder list and all messages under one lock and in one transaction,
// which spares a commit per row. Setup errors go through check, like the measured calls.
void fill(CacheDb& db) {
  // The fixed seed gives the same messages on each run, so that figures from different runs can be
  // compared.
  std::mt19937 rng(42);
  auto g = db.lock();
  Connection& c = g.conn();
  check(c.exec("BEGIN"), "begin");
  check(exec_bound(c,
                   "INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, "
                   "smtp_security, created_at) VALUES ('a1', 'me@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 0)"),
        "account");
  check(exec_bound(c, "INSERT INTO folders_cache (account_id, json, updated_at) VALUES ('a1', ?1, 0)",
                   std::string(R"([{"name":"INBOX","role":"inbox"},{"name":"Sent","role":"sent"},)"
                               R"({"name":"Trash","role":"trash"}])")),
        "folders");
  std::vector<std::string> names, addrs;
  for (int i = 0; i < kSenders; ++i) {
    const std::string first = kFirst[i % 20], last = kLast[(i / 20) % 16];
    names.push_back(first + " " + last);
    addrs.push_back(first + "." + last + std::to_string(i) + "@" + kDomains[i % 5]);
  }
  auto st = check(c.prepare("INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, from_name, "
                            "subject, snippet, received_at, has_attachments, to_json, cc_json) VALUES "
                            "(?1, 'a1', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
                  "prepare");
  for (int i = 0; i < kMessages; ++i) {
    const bool sent = i % 10 == 0;
    // Of 100,000 messages, 10,000 go to Sent, 2,000 to Trash and 88,000 to INBOX. The first two
    // cases cannot meet, as a number that leaves 1 when divided by 50 is not a multiple of 10.
    const std::string folder = sent ? "Sent" : (i % 50 == 1 ? "Trash" : "INBOX");
    const int s = static_cast<int>(rng() % kSenders);
    const std::string subject = std::string(kWords[rng() % 15]) + " " + kWords[rng() % 15] + " " + std::to_string(i);
    const std::string snippet = std::string("Bonjour, voici le ") + kWords[rng() % 15] + " de la semaine";
    // Both stay null for received mail, so the columns hold SQL NULL there and not an empty JSON
    // list.
    std::optional<std::string> to, cc;
    if (sent) {
      const int t = static_cast<int>(rng() % kSenders);
      to = R"([{"addr":")" + addrs[t] + R"(","name":")" + names[t] + R"("}])";
      // The copy goes to the sender seven places further on, wrapping at the end of the list: t =
      // 19995 gives 2. It has no name field, so the reader of this JSON also meets recipients
      // without one.
      cc = R"([{"addr":")" + addrs[(t + 7) % kSenders] + R"("}])";
    }
    // The statement is prepared once and used for all rows, so it has to be reset before new
    // values are bound.
    check(st.reset(), "reset");
    // Folder and index together make the id unique. Messages lie 60 s apart, so the cache covers
    // about 69 days, and one in seven is marked as having attachments.
    check(st.bind_all(folder + ":" + std::to_string(i), folder, static_cast<std::int64_t>(i),
                      "<m" + std::to_string(i) + "@x>", sent ? std::string("me@example.org") : addrs[s],
                      sent ? std::string("Me") : names[s], subject, snippet,
                      static_cast<std::int64_t>(1700000000 + i * 60), static_cast<std::int64_t>(i % 7 == 0), to, cc),
          "bind");
    check(st.run(), "insert");
  }
  // Lets go of the insert statement before the commit, so that it is not still held when the
  // transaction closes.
  st = Stmt();
  check(transaction_commit(c), "commit");
}

// The first twenty rules look for senders that fill never creates, so they add comparisons without
// giving a category. The three after them match real messages and cover both "any" and "all".
// Their position matters: main previews rules[20], which is "news".
std::vector<records::Rule> sample_rules() {
  std::vector<records::Rule> rules;
  for (int i = 0; i < 20; ++i)
    rules.push_back({"r" + std::to_string(i), "all", {{"from", std::string("nobody") + std::to_string(i)}}, "primary"});
  rules.push_back({"news", "any", {{"subject", "newsletter"}, {"domain", "news.example"}}, "newsletters"});
  rules.push_back({"shop", "all", {{"domain", "@shop.example"}, {"body", "offer"}}, "promotions"});
  // The generated subjects hold "alert" in lower case, so the first condition matches them only if
  // case is ignored.
  rules.push_back({"alerts", "any", {{"subject", "ALERT"}, {"subject", "security"}}, "notifications"});
  return rules;
}

}  // namespace

int main() {
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("kelv-bench-features-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The database lives in this inner block so that it is released before remove_all deletes its
    // files.
    auto db = check(db_open(dir / "kelv-mails.sqlite", kCacheKey, {}, OpenOptions{}), "open");
    fill(*db);

    auto t = Clock::now();
    const auto contacts = check(contacts_rebuild(*db), "rebuild");
    kelv::bench::print("contacts_rebuild_100k_messages", ms_since(t), "ms");
    kelv::bench::print("contacts_after_rebuild", static_cast<double>(contacts), "contacts");

    // The first search after a change of the table reloads its searchable
    // columns; the searches while the user types reuse them.
    t = Clock::now();
    check(contacts_search(*db, "an", 8), "search");
    kelv::bench::print("contact_search_first_after_change", ms_since(t), "ms");
    // A mix of short and long terms, accented ones, a domain part and one that no contact
    // contains. The divisor 9 below is the length of this list and has to change with it.
    const char* queries[] = {"an", "jonas", "mül", "schmidt", "example", "zo", "léa", "x", "nobody-at-all"};
    long n = 0;
    const double search_ns = kelv::bench::mean_ns(400, [&] {
      auto r = check(contacts_search(*db, queries[n++ % 9], 8), "search");
      kelv::bench::keep(r.size());
    });
    kelv::bench::print("contact_search_20k_contacts", search_ns / 1e6, "ms");

    const auto rules = sample_rules();
    t = Clock::now();
    const auto given = check(kelv::core::commands::rules::category_rules_apply(*db, rules), "apply");
    kelv::bench::print("category_rules_apply_100k_messages", ms_since(t), "ms");
    kelv::bench::print("category_rules_messages_categorised", static_cast<double>(given), "messages");

    t = Clock::now();
    const auto preview = check(kelv::core::commands::rules::category_rule_preview(*db, rules[20]), "preview");
    kelv::bench::print("rule_preview_100k_messages", ms_since(t), "ms");
    kelv::bench::keep(preview.count);

    t = Clock::now();
    check(sender_category_set(*db, "Anne.Martin0@Example.org", std::string("promotions"), false), "sender");
    kelv::bench::print("sender_category_set_100k_messages", ms_since(t), "ms");
  }
  fs::remove_all(dir);
  return 0;
}
