// Shared pieces of the message-cache tests: an opened database with one
// IMAP account "acc" and one POP3 account "pop", and small builders.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/records/message.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/sqlite.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::cache {

using core::records::MailDetail;
using core::records::MailListItem;

// A higher UID also means a later receivedAt: UID 2 gets 1700000002, so it sorts as newer than UID
// 1.
inline MailListItem envelope(std::uint32_t uid, std::string mid = "", std::string subject = "Hello") {
  MailListItem m;
  m.uid = uid;
  // With an empty mid, messageId keeps its default instead of becoming an empty string.
  if (!mid.empty()) m.messageId = std::move(mid);
  m.subject = std::move(subject);
  m.fromAddr = "alice@example.test";
  m.fromName = "Alice";
  m.receivedAt = 1700000000 + uid;
  return m;
}

inline MailDetail detail(std::uint32_t uid, std::string body = "body text") {
  MailDetail d;
  d.uid = uid;
  d.messageId = "m" + std::to_string(uid) + "@x.test";
  d.from = core::records::EmailAddress{"Alice", "alice@example.test"};
  d.subject = "Subject " + std::to_string(uid);
  d.date = 1700000000 + uid;
  d.bodyText = std::move(body);
  return d;
}

// The statements a run prepares, as SQLite saw them (triggers' bodies
// included), without repeats.
class StatementLog {
 public:
  // SQLite keeps this object's address, so the log must stay where it was built. A connection
  // holds one trace callback, so a second log on it would replace the first.
  explicit StatementLog(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::on_statement, this);
  }
  // Unregisters the callback before seen_ goes away; the connection must still be open here.
  ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  const std::set<std::string>& seen() const { return seen_; }

 private:
  // SQLite calls this as a statement starts running, so one that is merely prepared is not
  // recorded.
  static int on_statement(unsigned, void* self, void*, void* text) {
    const std::string sql = static_cast<const char*>(text);
    // SQLite reports trigger activity as text starting with "--", which is not kept. Other text
    // arrives with its placeholders unexpanded, so equal queries with different values count once.
    if (!sql.starts_with("--")) static_cast<StatementLog*>(self)->seen_.insert(sql);
    return 0;
  }
  sqlite3* db_;
  std::set<std::string> seen_;
};

// The query plans of the SELECTs a log saw that read emails_cache, each as
// (statement, plan lines joined by newlines).
inline std::vector<std::pair<std::string, std::string>> message_row_plans(core::storage::Connection& c,
                                                                           const StatementLog& log) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& statement : log.seen()) {
    // The match is case-sensitive and on the first word, so a query opening with WITH is passed
    // over.
    if (!statement.starts_with("SELECT") || statement.find("emails_cache") == std::string::npos) continue;
    // EXPLAIN QUERY PLAN describes the query without running it, so its parameters can stay
    // unbound. The plan reflects the indexes present now, not those at logging time.
    auto st = c.prepare("EXPLAIN QUERY PLAN " + statement);
    EXPECT_TRUE(st) << statement;
    if (!st) continue;
    std::string plan;
    while (*st->step()) plan += *st->text(3) + "\n";
    out.emplace_back(statement, std::move(plan));
  }
  return out;
}

class CacheTest : public store::StoreTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because add_account needs db.
    store::StoreTest::SetUp();
    add_account("acc", core::records::IncomingProtocol::Imap);
    add_account("pop", core::records::IncomingProtocol::Pop3);
  }
  void add_account(const std::string& id, core::records::IncomingProtocol p) { add_account_to(*db, id, p); }
  // The same account in another database.
  static void add_account_to(core::storage::CacheDb& target, const std::string& id, core::records::IncomingProtocol p) {
    core::records::Account a;
    a.id = id;
    a.email = id + "@example.test";
    a.imapHost = "imap.example.test";
    a.imapPort = 993;
    a.smtpHost = "smtp.example.test";
    a.smtpPort = 465;
    a.protocol = p;
    auto r = core::storage::account_insert(target, a);
    // A failed ASSERT returns from this function alone; the caller carries on.
    ASSERT_TRUE(r) << r.error().text();
  }
  // One text value (NULL gives absent).
  std::optional<std::string> text(const std::string& sql) {
    auto g = db->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st) << (st ? "" : st.error().text());
    if (!st) return std::nullopt;
    auto row = st->step();
    // A failed step, no row and NULL all give absent without failing the test; a statement that
    // does not prepare does fail it.
    if (!row || !*row || st->is_null(0)) return std::nullopt;
    auto v = st->text(0);
    return v ? std::optional<std::string>(*v) : std::nullopt;
  }
};

}  // namespace kelv::test::cache
