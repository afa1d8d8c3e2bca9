// A cache database with helpers that write accounts and message rows with
// plain SQL, for the tests of the feature stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/db/bound_exec.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::features {

// One row of emails_cache; an optional left unset is stored without a value. Tests fill it with
// designated initialisers, which C++ accepts only in declaration order, so moving a member can
// break them.
struct Msg {
  std::string account = "a1";
  std::string folder = "INBOX";
  std::int64_t uid = 1;
  std::optional<std::string> message_id = std::nullopt;
  std::optional<std::string> from_addr = std::nullopt;
  std::optional<std::string> from_name = std::nullopt;
  std::optional<std::string> subject = std::nullopt;
  std::optional<std::string> snippet = std::nullopt;
  std::optional<std::int64_t> received_at = std::nullopt;
  std::int64_t has_attachments = 0;
  std::optional<std::string> to_json = std::nullopt;
  std::optional<std::string> cc_json = std::nullopt;
  std::optional<std::string> kind = std::nullopt;
  std::int64_t seen = 0;
};

class FeaturesTest : public store::StoreTest {
 protected:
  void SetUp() override {
    // The base class must run first, since add_account writes through db.
    StoreTest::SetUp();
    add_account("a1", "me@example.org");
  }

  // Runs one statement with bound values.
  template <class... A>
  void sql(const std::string& text, const A&... a) {
    auto g = db->lock();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    auto r = core::storage::exec_bound(g.conn(), text, a...);
    ASSERT_TRUE(r) << r.error().text() << " — " << text;
  }

  // One text (or "<null>") from a query with bound values.
  template <class... A>
  std::string text_of(const std::string& q, const A&... a) {
    // ASSERT cannot be used in a function that returns a value, so failures come back as marker
    // texts. No row and a failed step give the same marker. A value that cannot be read as text is
    // read as an integer, so a has_vec of 0 is compared as "0".
    auto g = db->lock();
    auto st = g->prepare(q);
    EXPECT_TRUE(st) << q;
    if (!st) return "<error>";
    EXPECT_TRUE(st->bind_all(a...));
    auto row = st->step();
    if (!row || !*row) return "<none>";
    if (st->is_null(0)) return "<null>";
    auto t = st->text(0);
    if (t) return *t;
    return std::to_string(st->int64_or(0, -1));
  }

  void add_account(const std::string& id, const std::string& email, const std::string& auth = "password",
                   std::optional<std::string> provider = std::nullopt) {
    sql("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security, "
        "created_at, auth_method, provider) VALUES (?1, ?2, 'h', 993, 'ssl', 'h', 465, 'ssl', 0, ?3, ?4)",
        id, email, auth, provider);
  }

  std::string add(const Msg& m) {
    // The id joins account, folder and uid, as in a1:INBOX:1, and is the cache_id that label and
    // vector rows refer to. A second row with the same three parts would get the same id.
    const std::string id = m.account + ":" + m.folder + ":" + std::to_string(m.uid);
    sql("INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, from_name, subject, snippet, "
        "received_at, has_attachments, to_json, cc_json, kind, seen) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        id, m.account, m.folder, m.uid, m.message_id, m.from_addr, m.from_name, m.subject, m.snippet, m.received_at,
        m.has_attachments, m.to_json, m.cc_json, m.kind, m.seen);
    return id;
  }
};

}  // namespace kelv::test::features
