// Row readers of the mail tables: column kinds, conversions, the readers of
// list pages and conversations on real cache rows, and the gathering rules.
#include <gtest/gtest.h>

#include <cstring>

#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/effective_category.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/search/search_hybrid.h"
#include "core/storage/search/search_fixture.h"

namespace kelv::core::storage::rows {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;

// The fixture gives its tests two ways to a statement: with_row for a reader that takes one row
// already stepped to, and gather for a collector that does the stepping itself. Both hold the
// database lock until the callback returns.
class RowReadersTest : public SearchStoreTest {
 protected:
  // Prepares `sql`, steps to its first row and hands the statement to `f`.
  template <class F>
  void with_row(const std::string& sql, F&& f) {
    // The guard is declared before the statement, so it is destroyed after it: the statement is
    // gone before the lock is released. Swapping the two lines would reverse that.
    auto g = db->lock();
    auto st = g->prepare(sql);
    ASSERT_TRUE(st) << sql << ": " << st.error().text();
    auto has = st->step();
    // A failed ASSERT here leaves only this helper, so f never runs without a row. The test is
    // marked as failed, but its body goes on after the call.
    ASSERT_TRUE(has && *has) << sql;
    f(static_cast<const Stmt&>(*st));
  }
  template <class F>
  auto gather(const std::string& sql, F&& f) {
    // EXPECT instead of ASSERT below, because the fatal macros need a function that returns void
    // and this one hands back the result of f. That result must own its data, since the statement
    // ends with this call.
    auto g = db->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st) << sql;
    return f(*st);
  }
};

TEST_F(RowReadersTest, ColumnKinds) {
  struct Case {
    const char* expr;
    const char* kind;
    bool ok;
  };
  // Values are not converted between kinds: the text '7' is no int and 1.5 is not rounded. NULL
  // passes just for the optional readers, which includes i32, as that kind goes to col_opt_i32.
  // The i32 and u32 rows sit on both sides of each limit, for example 2147483647 passes and
  // 2147483648 fails.
  const Case cases[] = {
      {"'abc'", "text", true},          {"NULL", "text", false},       {"x'61'", "text", false},
      {"NULL", "opt_text", true},       {"7", "opt_text", false},      {"7", "int", true},
      {"1.5", "int", false},            {"NULL", "int", false},        {"'7'", "int", false},
      {"NULL", "opt_int", true},        {"2147483647", "i32", true},   {"-2147483648", "i32", true},
      {"2147483648", "i32", false},     {"-2147483649", "i32", false}, {"NULL", "i32", true},
      {"1.5", "i32", false},            {"0", "bool", true},           {"NULL", "bool", false},
      {"x'0102'", "bytes", true},       {"'ab'", "bytes", false},      {"NULL", "bytes", false},
      // TEXT that is not UTF-8 (a lone continuation byte, a cut sequence).
      {"CAST(x'80' AS TEXT)", "text", false}, {"CAST(x'61C3' AS TEXT)", "opt_text", false},
      {"CAST(x'C3A9' AS TEXT)", "text", true},
      {"0", "u32", true},               {"4294967295", "u32", true},   {"4294967296", "u32", false},
      {"-1", "u32", false},             {"NULL", "u32", false},
  };
  for (const auto& c : cases) {
    // The alias gives the column a known name to look for in the error text.
    with_row(std::string("SELECT ") + c.expr + " AS the_col", [&](const Stmt& s) {
      bool ok = false;
      std::string err;
      // Generic, as the readers return different result types. A misspelt kind matches no branch
      // below and leaves ok false with err empty, so the check for the column name fails even
      // where the case expects a refusal.
      auto note = [&](const auto& r) {
        ok = r.has_value();
        if (!ok) err = r.error().text();
      };
      const std::string k = c.kind;
      if (k == "text") note(col_text(s, 0));
      else if (k == "opt_text") note(col_opt_text(s, 0));
      else if (k == "int") note(col_int(s, 0));
      else if (k == "opt_int") note(col_opt_int(s, 0));
      else if (k == "i32") note(col_opt_i32(s, 0));
      else if (k == "u32") note(col_u32(s, 0));
      else if (k == "bool") note(col_bool(s, 0));
      else if (k == "bytes") note(col_bytes(s, 0));
      EXPECT_EQ(ok, c.ok) << c.expr << " as " << c.kind;
      if (!ok) {
        EXPECT_NE(err.find("the_col"), std::string::npos) << err;  // the error names the column
        EXPECT_NE(err.find("database"), std::string::npos) << err;
      }
    });
  }
  // The result has a single column, so index 1 is the first one past the end and -1 lies before
  // the start. Both must come back as errors, not as NULL values.
  with_row("SELECT 1", [](const Stmt& s) {
    auto r = col_text(s, 1);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("Invalid column index"), std::string::npos);
    EXPECT_FALSE(col_int(s, -1));
  });
}

TEST_F(RowReadersTest, UidsAreCutToTheLow32Bits) {
  // 4294967297 is 2^32 + 1 and keeps 1; -1 has all low bits set and becomes 4294967295. col_u32
  // differs on purpose: in ColumnKinds it refuses -1 and 4294967296.
  with_row("SELECT 4294967297, -1, 5", [](const Stmt& s) {
    EXPECT_EQ(*uid_from_row(s), 1u);
    EXPECT_EQ(*col_uid(s, 1), 4294967295u);
    EXPECT_EQ(*col_uid(s, 2), 5u);
  });
}

TEST(RowConversions, StoredReferences) {
  struct Case {
    std::optional<std::string> in;
    std::vector<std::string> out;
  };
  // Only one JSON array made up of strings gives references; blanks around it are allowed. One
  // wrong element empties the whole list, so ["a", 2] does not yield "a", and a second array after
  // the first spoils both. Bad input looks the same as none: no error is reported.
  const Case cases[] = {
      {std::nullopt, {}},
      {"[]", {}},
      {"not json", {}},
      {"[1, 2]", {}},
      {"[\"a\", 2]", {}},
      {"{\"a\": 1}", {}},
      {"\"<a@x>\"", {}},
      {"[\"<a@x>\", \"<b@x>\"]", {"<a@x>", "<b@x>"}},
      {" \t\r\n[\"<a@x>\"]\n ", {"<a@x>"}},
      {"[\"a\"] [\"b\"]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_thread_refs(c.in), c.out) << c.in.value_or("<null>");
}

TEST(RowConversions, MessageKey) {
  using namespace std::string_literals;
  struct Case {
    std::optional<std::string> mid;
    std::optional<std::string> gm;
    std::string id;
    std::string key;
  };
  // The message id wins when it has anything left after trimming (c2 ignores its "9"). Next comes
  // gm behind the prefix \x01gm:, and last the row's own id behind a zero byte. The s suffix on
  // those last keys matters: without it the string would end at the zero byte and be empty.
  const Case cases[] = {
      {"<a@x>", std::nullopt, "c1", "a@x"},
      {"a@x", "9", "c2", "a@x"},
      {" <a@x> ", std::nullopt, "c3", "a@x"},
      // The conversation assignment's own form: blanks and every bracket
      // around the id go, so its copies are told apart by the same key.
      {"< a@x >", std::nullopt, "c3b", "a@x"},
      {"<<a@x>>", std::nullopt, "c3c", "a@x"},
      {std::nullopt, "123", "c4", "\x01gm:123"},
      {"<>", "123", "c5", "\x01gm:123"},
      {"", std::nullopt, "c6", "\0c6"s},
      {std::nullopt, std::nullopt, "acc:INBOX:7", "\0acc:INBOX:7"s},
  };
  for (const auto& c : cases) EXPECT_EQ(message_key(c.mid, c.gm, c.id), c.key) << c.id;
}

TEST(RowConversions, FloatsFromBytes) {
  const float v[2] = {1.5f, -2.0f};
  std::string bytes = floats_to_le_bytes(v);
  ASSERT_EQ(bytes.size(), 8u);
  // 1.5f is 0x3FC00000, so its lowest byte comes first: 00 00 C0 3F. The length 4 is given because
  // the literal starts with a zero byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\xC0\x3F", 4));
  EXPECT_EQ(floats_from_le_bytes(bytes + "xy"), (std::vector<float>{1.5f, -2.0f}));  // 10 bytes: 2 floats
  EXPECT_TRUE(floats_from_le_bytes("abc").empty());
  EXPECT_TRUE(floats_from_le_bytes("").empty());
}

TEST(RowConversions, BookIdsWithout) {
  struct Case {
    const char* books;
    const char* id;
    const char* out;
  };
  // Whole entries are compared, so "ab" survives the removal of "b". Every match goes, but empty
  // entries stay: "a,,b,b" splits into a, an empty one, b and b, and what remains is joined as
  // "a,".
  const Case cases[] = {{"a,b,c", "b", "a,c"}, {"b", "b", ""},       {"a,,b,b", "b", "a,"},
                        {"ab,b", "b", "ab"},   {"a,b", "x", "a,b"},  {"", "b", ""}};
  for (const auto& c : cases) EXPECT_EQ(book_ids_without(c.books, c.id), c.out) << c.books;
}

TEST_F(RowReadersTest, ListPageRows) {
  cache({.uid = 1, .subject = "Un", .from_addr = "a@x", .received_at = 10}, false);
  cache({.uid = 2, .subject = "Deux", .received_at = 20}, false);
  // The row is picked by id because its uid is what changes here: 2^32 + 1 must be read back as 1.
  // The value 5 for seen shows that any nonzero number counts as true.
  exec("UPDATE emails_cache SET uid = 4294967297, seen = 5, answered = 1, priority = 'high', expires_at = 99 "
       "WHERE id = 'acc:INBOX:1'");
  // The conversation and the label below are stored but not selected by the list query, so the
  // items must still show no threadId and no labels.
  exec("UPDATE emails_cache SET thread_refs = '[\"<r@x>\"]', thread_id = 'T' WHERE id = 'acc:INBOX:1'");
  exec("INSERT INTO email_labels(cache_id, label_id, source) VALUES ('acc:INBOX:1', 'l', 'user')");
  // The folder is not among the columns; list_item_from_row gets it as an argument.
  const std::string sql = std::string("SELECT uid, message_id, from_addr, from_name, subject, snippet, received_at, "
                                      "seen, flagged, has_attachments, ") +
                          std::string(effective_category_expr) +
                          ", kind, in_reply_to, thread_refs, answered, forwarded, priority, expires_at FROM "
                          "emails_cache WHERE account_id = 'acc' AND folder = 'INBOX' ORDER BY received_at DESC, uid "
                          "DESC LIMIT 50 OFFSET 0";
  auto items = gather(sql, [](Stmt& s) { return collect_list(s, [](const Stmt& r) { return list_item_from_row(r, "INBOX"); }); });
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_EQ(items->size(), 2u);
  // Newest first puts the message received at 20 in front, so the altered one, received at 10, is
  // at index 1.
  const auto& one = (*items)[1];
  EXPECT_EQ(one.uid, 1u);
  EXPECT_EQ(one.folder, "INBOX");
  EXPECT_TRUE(one.seen);
  EXPECT_TRUE(one.answered);
  EXPECT_FALSE(one.forwarded);
  EXPECT_EQ(one.priority, "high");
  EXPECT_EQ(one.expires, 99);
  EXPECT_EQ(one.category, "primary");
  EXPECT_EQ(one.references, std::vector<std::string>{"<r@x>"});
  for (const auto& it : *items) {
    EXPECT_TRUE(it.labels.empty());
    EXPECT_FALSE(it.threadId.has_value());
    EXPECT_EQ(it.threadSize, 0u);
  }
}

// Three messages in one conversation: the first two share a message id written with and without
// brackets, the third is known by its gm_msgid. Tests may change single rows before calling
// rows().
class ConversationRowsTest : public RowReadersTest {
 protected:
  void SetUp() override {
    RowReadersTest::SetUp();
    cache({.uid = 1, .subject = "A", .received_at = 1}, false);
    cache({.uid = 2, .subject = "B", .received_at = 2}, false);
    cache({.uid = 3, .subject = "C", .received_at = 3}, false);
    exec("UPDATE emails_cache SET thread_id = 't'");
    exec("UPDATE emails_cache SET message_id = '<m1@x>', meta_json = '{\"tzOffset\": -120}' WHERE uid = 1");
    exec("UPDATE emails_cache SET message_id = 'm1@x', meta_json = '{}' WHERE uid = 2");
    exec("UPDATE emails_cache SET gm_msgid = '123' WHERE id = 'acc:INBOX:3'");
    // Inserted out of order, and with a source "off" that the query's filter must leave out.
    exec("INSERT INTO email_labels(cache_id, label_id, source) VALUES ('acc:INBOX:1', 'b', 'user'), "
         "('acc:INBOX:1', 'a', 'model'), ('acc:INBOX:1', 'c', 'user'), ('acc:INBOX:1', 'z', 'off')");
  }
  Result<std::vector<ThreadRow>> rows() {
    // Labels arrive in one column, joined by character 31. A missing tzOffset makes json_extract
    // give NULL, which must be read as no zone, not as zero.
    const std::string sql = std::string("SELECT uid, folder, message_id, from_addr, from_name, subject, snippet, "
                                        "received_at, seen, flagged, has_attachments, ") +
                            std::string(effective_category_expr) +
                            ", in_reply_to, thread_refs, gm_msgid, id, kind, (SELECT group_concat(l.label_id, "
                            "char(31)) FROM email_labels l WHERE l.cache_id = emails_cache.id AND l.source IN "
                            "('user', 'model')), json_extract(meta_json, '$.tzOffset') FROM emails_cache WHERE "
                            "account_id = 'acc' AND thread_id = 't' AND (kind IS NULL OR kind = 'autoreply') ORDER "
                            "BY received_at ASC, uid ASC, folder ASC";
    return gather(sql, [](Stmt& s) { return collect_list(s, [](const Stmt& r) { return thread_row_from_row(r, "t"); }); });
  }
};

TEST_F(ConversationRowsTest, LabelsKeysAndZones) {
  using namespace std::string_literals;
  auto r = rows();
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 3u);
  // Sorted, although "b" was stored before "a"; group_concat alone promises no order.
  EXPECT_EQ((*r)[0].item.labels, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE((*r)[1].item.labels.empty());
  EXPECT_EQ((*r)[0].thread_key, "m1@x");
  EXPECT_EQ((*r)[1].thread_key, "m1@x");
  EXPECT_EQ((*r)[2].thread_key, "\x01gm:123");
  EXPECT_EQ((*r)[0].tz_offset, -120);
  EXPECT_EQ((*r)[1].tz_offset, std::nullopt);
  EXPECT_EQ((*r)[2].tz_offset, std::nullopt);
  for (const auto& row : *r) {
    EXPECT_EQ(row.item.threadId, "t");
    EXPECT_EQ(row.item.threadSize, 0u);
    EXPECT_FALSE(row.item.answered);
    EXPECT_FALSE(row.item.priority);
  }
}

TEST_F(ConversationRowsTest, BadZoneFailsTheWholeQuery) {
  // A fraction, a number above the 32-bit limit of 2147483647, and a text. The bad value sits in
  // the last row by received_at, so two good rows are read first and must still not be returned.
  for (const char* tz : {"1.5", "3000000000", "\"+01:00\""}) {
    exec(std::string("UPDATE emails_cache SET meta_json = '{\"tzOffset\": ") + tz + "}' WHERE uid = 3");
    auto r = rows();
    ASSERT_FALSE(r) << tz;
    EXPECT_EQ(r.error().kind, ErrorKind::Database) << tz;
  }
}

TEST_F(RowReadersTest, AuditRows) {
  cache({.uid = 1, .subject = "S", .received_at = 5}, false);
  exec("UPDATE emails_cache SET attachments_json = '[{\"mimeType\":\"message/rfc822\"}]'");
  exec("UPDATE emails_cache SET thread_refs = 'x'");
  // COALESCE turns the NULL that LIKE gives for a missing attachments_json into 0.
  auto r = gather(
      "SELECT id, message_id, in_reply_to, thread_refs, gm_thrid, subject, received_at, thread_id, kind, "
      "from_addr, gm_msgid, COALESCE(attachments_json LIKE '%message/rfc822%' OR attachments_json LIKE "
      "'%message/global%', 0), body_cached_at IS NOT NULL FROM emails_cache",
      [](Stmt& s) { return collect_list(s, audit_row_from_row); });
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 1u);
  const auto& a = (*r)[0];
  EXPECT_EQ(a.id, "acc:INBOX:1");
  // Twelve bytes: the leading zero byte and the eleven characters of the row id, used because the
  // message has no other id.
  EXPECT_EQ(a.thread_key, std::string("\0acc:INBOX:1", 12));
  EXPECT_TRUE(a.thread_refs.empty());
  EXPECT_TRUE(a.has_attached_message);
  EXPECT_TRUE(a.body_cached);
  EXPECT_EQ(a.received_at, 5);
}

TEST_F(RowReadersTest, GatheringRules) {
  // A list stops at the first bad row and returns its error.
  auto list = gather("SELECT 1 UNION ALL SELECT 'x' UNION ALL SELECT 3", [](Stmt& s) { return collect_list(s, uid_from_row); });
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind, ErrorKind::Database);
  // A map keeps the later of two rows with one key.
  auto map = gather("SELECT 'u1', 1, 10 UNION ALL SELECT 'u2', 2, 20 UNION ALL SELECT 'u1', 4294967299, 30",
                    [](Stmt& s) { return collect_map(s, pop3_uidl_from_row); });
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at("u1"), (Pop3Known{3, 30}));
  auto set = gather("SELECT 'a' UNION ALL SELECT 'a' UNION ALL SELECT 'b'",
                    [](Stmt& s) { return collect_set(s, newsletter_done_from_row); });
  ASSERT_TRUE(set);
  EXPECT_EQ(set->size(), 2u);
  // A one-row reader without a row.
  auto one = gather("SELECT name, book_name FROM contacts WHERE email = 'nobody@x'",
                    [](Stmt& s) { return collect_one(s, contact_names_from_row); });
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().detail().find("Query returned no rows") != std::string::npos, true) << one.error().text();
  auto counts = gather("SELECT 'INBOX', 4294967296 + 3, 7", [](Stmt& s) { return collect_list(s, folder_counts_from_row); });
  ASSERT_TRUE(counts);
  EXPECT_EQ((*counts)[0], (FolderCounts{"INBOX", 3, 7}));
}

TEST_F(RowReadersTest, ReplyDraftsSkipWhatCannotBeRead) {
  const std::string good =
      R"({"key":"k","messageId":"m","to":[],"cc":[],"subject":"s","references":[],"body":"b","updatedAt":1})";
  // Unlike collect_list, this reader passes over bad rows: an object without its fields, broken
  // JSON, a number and NULL. The good draft at the end proves that reading goes on after them, and
  // both equal drafts are kept.
  auto drafts = gather("SELECT '" + good + "' UNION ALL SELECT '{}' UNION ALL SELECT '{broken' UNION ALL SELECT 7 "
                       "UNION ALL SELECT NULL UNION ALL SELECT '" + good + "'",
                       [](Stmt& s) { return reply_draft_from_row(s); });
  ASSERT_TRUE(drafts) << drafts.error().text();
  ASSERT_EQ(drafts->size(), 2u);
  EXPECT_EQ((*drafts)[0].key, "k");
}

}  // namespace
}  // namespace kelv::core::storage::rows
