// Summaries, full stores and their index rows, the index catch-up, the
// read-receipt mark and the model's categories.
#include <gtest/gtest.h>

#include <ctime>

#include "core/storage/cache/cache_fixture.h"
#include "core/records/codec.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "support/log_capture.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;

// Runs the cache's write functions against a test database and reads the columns back, mostly with
// plain SQL, so the checks bear on the stored row and not only on a return value. A typical test
// writes a summary or a whole message, plants a value by hand with `exec`, writes again and looks
// at what survived. The table-driven tests give each case a UID of its own, so that one case's row
// cannot affect the next; queries without a WHERE clause rely on the table holding a single row.
// Triggers that raise ABORT stand in for a write that fails halfway, to show what is rolled back
// and what stays.
class CacheWrites : public CacheTest {};

TEST_F(CacheWrites, SummaryRefreshKeepsOrResetsThreadId) {
  // Each case: a first summary, the row given a conversation id, then a
  // second summary; is the id kept?
  struct Case {
    const char* name;
    // Applied to the same summary object that was stored first, so a case states only the
    // difference between the two writes.
    void (*change)(MailListItem&);
    bool kept;
    void (*first)(MailListItem&) = nullptr;  // the first summary, when not the usual one
  };
  // Absent threading headers count as not known and keep the id, while different ones reset it.
  // The Message-ID is stricter: losing it resets the id too.
  const Case cases[] = {
      {"same facts", [](MailListItem&) {}, true},
      {"other subject", [](MailListItem& m) { m.subject = "Other"; }, false},
      {"other message id", [](MailListItem& m) { m.messageId = "<x@y>"; }, false},
      {"message id dropped", [](MailListItem& m) { m.messageId.reset(); }, false},
      {"no threading headers", [](MailListItem& m) { m.inReplyTo.reset(), m.references.clear(); }, true},
      {"other in-reply-to", [](MailListItem& m) { m.inReplyTo = "<p2@x>"; }, false},
      {"other references", [](MailListItem& m) { m.references = {"<r9@x>"}; }, false},
      {"flags only", [](MailListItem& m) { m.seen = true, m.flagged = true; }, true},
      {"in-reply-to where there was none", [](MailListItem& m) { m.inReplyTo = "<p@x>"; }, false,
       [](MailListItem& m) { m.inReplyTo.reset(); }},
  };
  std::uint32_t uid = 1;
  for (const auto& c : cases) {
    auto m = envelope(uid, "<a" + std::to_string(uid) + "@x>");
    m.inReplyTo = "<p@x>";
    m.references = {"<r1@x>", "<p@x>"};
    // Must run before the first write, so that the last case really starts from a row without
    // In-Reply-To; its references stay as set above.
    if (c.first) c.first(m);
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
    // The id is planted by SQL after the first summary, so a NULL found later can only come from
    // the second one.
    exec("UPDATE emails_cache SET thread_id = 'T' WHERE id = 'acc:INBOX:" + std::to_string(uid) + "'");
    c.change(m);
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
    EXPECT_EQ(text("SELECT thread_id FROM emails_cache WHERE id = 'acc:INBOX:" + std::to_string(uid) + "'"),
              c.kept ? std::optional<std::string>("T") : std::nullopt)
        << c.name;
    ++uid;
  }
}

// A summary met again writes its row only when it changes something in
// it: a page listed again unchanged (a reload, the live check of the first
// page) writes nothing, and what each summary changes still reaches the row.
TEST_F(CacheWrites, ASummaryMetAgainWritesItsRowOnlyWhenItChangesIt) {
  struct Case {
    const char* name;
    void (*change)(MailListItem&);
    bool written;
  };
  const Case cases[] = {
      {"the same summary", [](MailListItem&) {}, false},
      {"no snippet this time, the stored one stays", [](MailListItem& m) { m.snippet.reset(); }, false},
      {"no threading headers, the stored ones stay", [](MailListItem& m) { m.inReplyTo.reset(), m.references.clear(); },
       false},
      {"read elsewhere", [](MailListItem& m) { m.seen = true; }, true},
      {"flagged elsewhere", [](MailListItem& m) { m.flagged = true; }, true},
      {"another subject", [](MailListItem& m) { m.subject = "Other"; }, true},
      {"another snippet", [](MailListItem& m) { m.snippet = "Other words"; }, true},
      {"new recipients where there were none", [](MailListItem& m) { m.to = {{"Bob", "bob@example.test"}}; }, true},
  };
  // quote() turns a NULL column into the word NULL. Without it, a single NULL operand would make
  // the whole || chain NULL, and the before and after texts could not be compared.
  const std::string row_text =
      "SELECT quote(thread_id) || quote(message_id) || quote(subject) || quote(snippet) || quote(seen) || "
      "quote(flagged) || quote(in_reply_to) || quote(thread_refs) || quote(to_json) FROM emails_cache WHERE id = ";
  std::uint32_t uid = 1;
  for (const auto& c : cases) {
    auto m = envelope(uid, "<w" + std::to_string(uid) + "@x>");
    m.snippet = "First words";
    m.inReplyTo = "<p@x>";
    m.references = {"<p@x>"};
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
    const std::string id = "'acc:INBOX:" + std::to_string(uid) + "'";
    // With an id in place, a second summary that drops the conversation shows up in the row text
    // as well.
    exec("UPDATE emails_cache SET thread_id = 'T' WHERE id = " + id);
    const auto before = text(row_text + id);
    c.change(m);
    // Starts at a value that no count of changed rows can have.
    std::int64_t changes = -1;
    {
      // The count is read under the same lock as the write, so no other statement on the
      // connection can come between them and replace it.
      auto g = db->lock();
      ASSERT_TRUE(envelope_row_upsert(g.conn(), "acc", "INBOX", m, std::nullopt)) << c.name;
      changes = g->changes();
    }
    // An upsert that finds nothing to change must count 0 rows, not rewrite the row with equal
    // values.
    EXPECT_EQ(changes, c.written ? 1 : 0) << c.name;
    // The two checks cover each other: a rewrite with equal values leaves the text alone but
    // counts 1, and a counted write that lost the new value would fail the comparison of the
    // texts.
    if (!c.written) EXPECT_EQ(text(row_text + id), before) << c.name;
    else EXPECT_NE(text(row_text + id), before) << c.name;
    ++uid;
  }
}

// A summary's "reaction" or "calendar-reply" gives way when the extras row of the same message
// holds an empty kind; "autoreply" stands regardless. A summary without a kind leaves the stored
// one, unless the extras overrule it in the same way.
TEST_F(CacheWrites, KindRuleFollowsTheExtras) {
  // Each case: an optional extras row, the kind stored first (by a summary),
  // the kind of the next summary, and the kind expected.
  struct Case {
    const char* name;
    // An empty string is not the same as nullptr here: it stores an extras row that says the
    // message is ordinary.
    const char* extras_kind;  // nullptr: no extras row
    // With an extras row, nullptr stores a NULL Message-ID. Such a row still counts as this
    // message's, so "reaction" is dropped; only a different id, as in "other@x", makes the extras
    // not apply.
    const char* extras_mid;   // stored without brackets
    std::optional<std::string> first, second, expected;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"reaction, extras say ordinary", "", "m@x", none, "reaction", none},
      {"reaction, no extras", nullptr, nullptr, none, "reaction", "reaction"},
      {"reaction, extras of another message", "", "other@x", none, "reaction", "reaction"},
      {"reaction, extras without message id", "", nullptr, none, "reaction", none},
      {"calendar reply, extras say ordinary", "", "m@x", none, "calendar-reply", none},
      {"autoreply is never a guess", "", "m@x", none, "autoreply", "autoreply"},
      {"extras say reaction", "reaction", "m@x", none, "reaction", "reaction"},
      {"no kind keeps autoreply", nullptr, nullptr, "autoreply", none, "autoreply"},
      {"no kind over reaction, extras say ordinary", "", "m@x", "reaction", none, none},
      {"no kind over reaction, no extras", nullptr, nullptr, "reaction", none, "reaction"},
  };
  std::uint32_t uid = 100;
  for (const auto& c : cases) {
    // The spaces and brackets are deliberate: " <m@x> " has to match the extras' "m@x". If the two
    // were compared as they stand, the extras would pass for another message's and "reaction"
    // would stay where NULL is expected.
    auto m = envelope(uid, " <m@x> ");
    // Without a first kind nothing is stored here, so the summary further down inserts the row
    // instead of updating it. The table thus covers both paths.
    if (c.first) {
      m.kind = c.first;
      ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
    }
    // The extras come after the first summary, so its kind is already stored before anything
    // contradicts it. In "no kind over reaction, extras say ordinary" the row holds "reaction"
    // until the second summary clears it.
    if (c.extras_kind) {
      auto g = db->lock();
      auto st = g->prepare("INSERT INTO mail_extras (account_id, folder, uid, message_id, kind) VALUES ('acc', 'INBOX', ?1, ?2, ?3)");
      ASSERT_TRUE(st);
      ASSERT_TRUE(st->bind_all(std::int64_t{uid}, c.extras_mid ? std::optional<std::string>(c.extras_mid) : std::nullopt,
                               std::string(c.extras_kind)));
      ASSERT_TRUE(st->run());
    }
    // This may be empty, which also takes away the kind that the first write left on the object.
    m.kind = c.second;
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
    EXPECT_EQ(text("SELECT kind FROM emails_cache WHERE uid = " + std::to_string(uid)), c.expected) << c.name;
    ++uid;
  }
}

TEST_F(CacheWrites, SummaryKeepsWhatOnlyAFullerOneCarries) {
  auto m = envelope(1, "<a@x>");
  m.references = {"<r@x>"};
  m.inReplyTo = "<r@x>";
  m.priority = "high";
  m.expires = 1800000000;
  m.category = "promotions";
  // The rule category is passed beside the summary, not inside it, and the two are kept
  // differently: the later summary without a rule clears category_rule but leaves category_auto.
  ASSERT_TRUE(envelopes_upsert_with_rule(*db, "acc", "INBOX", m, std::string("newsletters")));
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1)));
  exec("UPDATE emails_cache SET mdn_sent = 1");

  // Built afresh, not copied from the first, so it has no references, priority, expiry or
  // category. The Message-ID is the same, so it still counts as the same message.
  MailListItem bare = envelope(1, "<a@x>");
  bare.snippet = "new snippet";
  ASSERT_TRUE(envelopes_upsert_with_rule(*db, "acc", "INBOX", bare, std::nullopt));
  EXPECT_EQ(text("SELECT thread_refs FROM emails_cache"), "[\"<r@x>\"]");
  EXPECT_EQ(text("SELECT in_reply_to FROM emails_cache"), "<r@x>");
  EXPECT_EQ(text("SELECT priority FROM emails_cache"), "high");
  EXPECT_EQ(scalar("SELECT expires_at FROM emails_cache"), 1800000000);
  EXPECT_EQ(text("SELECT category_auto FROM emails_cache"), "promotions");
  EXPECT_EQ(text("SELECT category_rule FROM emails_cache"), std::nullopt);
  EXPECT_EQ(text("SELECT snippet FROM emails_cache"), "new snippet");
  // The full store's part survives the summary.
  EXPECT_EQ(text("SELECT body_text FROM emails_cache"), "body text");
  // The expression is 1 only if both hold: the body is still marked as stored and the receipt mark
  // is still set.
  EXPECT_EQ(scalar("SELECT body_cached_at IS NOT NULL AND mdn_sent = 1 FROM emails_cache"), 1);
  // And a full store does not touch the summary's part.
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1)));
  EXPECT_EQ(text("SELECT snippet FROM emails_cache"), "new snippet");
  EXPECT_EQ(text("SELECT priority FROM emails_cache"), "high");
  EXPECT_EQ(scalar("SELECT mdn_sent FROM emails_cache"), 1);  // never goes back to 0
}

// A summary of a message whose row was written from the whole message
// (a server's summary reads a folded subject with a space where the
// header has a tab, and may come without snippet or body structure): the
// row keeps its subject, snippet, attachment flag and conversation. A row
// without body, or one that now names another message, takes the
// summary's, but a missing snippet never clears one.
TEST_F(CacheWrites, ASummaryNeverReplacesWhatTheWholeMessageGaveWithLess) {
  struct Case {
    const char* name;
    bool whole;               // the body was stored
    const char* summary_mid;  // the summary's Message-ID
    std::optional<std::string> summary_snippet;
    const char* subject;
    std::optional<std::string> snippet;
    // The first summary says true in every case. A later summary that says false wins, giving 0,
    // unless the row still holds the whole message.
    int attachments;
    // Follows from the subject: where "Folded subject" replaces the form with the tab, the
    // threading facts have changed and the id is reset. Where the stored subject is kept, so is
    // the id.
    bool thread_kept;
  };
  const Case cases[] = {
      {"whole message, bare summary", true, "<m@x.test>", std::nullopt, "Folded\tsubject", "Start", 1, true},
      {"whole message, summary snippet", true, "<m@x.test>", "Other start", "Folded\tsubject", "Start", 1, true},
      {"summary only, bare summary", false, "<m@x.test>", std::nullopt, "Folded subject", "Start", 0, false},
      {"summary only, summary snippet", false, "<m@x.test>", "Other start", "Folded subject", "Other start", 0, false},
      {"another message now", true, "<n@x.test>", std::nullopt, "Folded subject", std::nullopt, 0, false},
  };
  std::uint32_t uid = 1;
  for (const auto& c : cases) {
    const std::string where = " WHERE uid = " + std::to_string(uid);
    auto row = envelope(uid, "<m@x.test>", "Folded\tsubject");
    row.snippet = "Start";
    row.hasAttachments = true;
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", row));
    if (c.whole) {
      // Message-ID and subject are set to those of the row, so the whole message and the summary
      // before it describe the same mail.
      auto d = detail(uid);
      d.messageId = "<m@x.test>";
      d.subject = "Folded\tsubject";
      d.attachments = {{"doc.pdf", "application/pdf", 20, std::nullopt, std::string("BBBB"), std::nullopt}};
      ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));
    }
    // Planted after the full store, so that only the summary below can remove it.
    exec("UPDATE emails_cache SET thread_id = 'T' WHERE id = 'acc:INBOX:" + std::to_string(uid) + "'");
    auto summary = envelope(uid, c.summary_mid, "Folded subject");
    summary.snippet = c.summary_snippet;
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", summary));
    EXPECT_EQ(text("SELECT subject FROM emails_cache" + where), std::optional<std::string>(c.subject)) << c.name;
    EXPECT_EQ(text("SELECT snippet FROM emails_cache" + where), c.snippet) << c.name;
    EXPECT_EQ(scalar("SELECT has_attachments FROM emails_cache" + where), c.attachments) << c.name;
    EXPECT_EQ(text("SELECT thread_id FROM emails_cache WHERE id = 'acc:INBOX:" + std::to_string(uid) + "'"),
              c.thread_kept ? std::optional<std::string>("T") : std::nullopt)
        << c.name;
    ++uid;
  }
}

TEST_F(CacheWrites, TheSummarysRecipientsReachThePageAndNeverReplaceTheFullStores) {
  using core::records::EmailAddress;
  auto m = envelope(1, "<a@x>");
  // The second address has no name, which must come back as absent after the trip through the JSON
  // column.
  m.to = {EmailAddress{"Bruno", "bruno@example.org"}, EmailAddress{std::nullopt, "carla@example.net"}};
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Sent", m));
  auto page = folder_page_list(*db, "acc", "Sent", 50, 0);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 1u);
  // Read through the page listing and not from to_json, so that writing and parsing the list are
  // both checked.
  EXPECT_EQ(page->front().to, m.to);
  // A summary without recipients leaves them; the whole message's own list
  // wins over a later summary's.
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Sent", envelope(1, "<a@x>")));
  EXPECT_EQ(folder_page_list(*db, "acc", "Sent", 50, 0)->front().to, m.to);
  auto d = detail(1);
  // Differs from the summary's list in the name and in the missing second address, so it is clear
  // which of the two lists the page shows.
  d.to = {EmailAddress{"Bruno Petit", "bruno@example.org"}};
  ASSERT_TRUE(messages_store_full(*db, "acc", "Sent", d));
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Sent", m));
  EXPECT_EQ(folder_page_list(*db, "acc", "Sent", 50, 0)->front().to, d.to);
  // A list that cannot be read gives a row without recipients, not a failure.
  exec("UPDATE emails_cache SET to_json = 'not json'");
  auto unreadable = folder_page_list(*db, "acc", "Sent", 50, 0);
  ASSERT_TRUE(unreadable);
  EXPECT_TRUE(unreadable->front().to.empty());
}

// Base64 content is kept in the row only for images that have a content id; the other attachments
// keep their entry without content. The same holds for attachments inside an attached message.
TEST_F(CacheWrites, FullStoreWritesJsonColumnsAndAttachmentCopies) {
  auto d = detail(7);
  d.from->name = "Bob";
  d.to = {{std::string("Carol"), "carol@x.test"}};
  // The type is written in mixed case on purpose: the test for an image has to ignore case, or the
  // content would be dropped.
  core::records::Attachment img{"logo.png", "IMAGE/png", 10, std::string("cid1"), std::string("AAAA"), std::nullopt};
  core::records::Attachment pdf{"doc.pdf", "application/pdf", 20, std::nullopt, std::string("BBBB"), std::nullopt};
  core::records::Attachment noid{"pic.png", "image/png", 5, std::nullopt, std::string("CCCC"), std::nullopt};
  core::records::Attachment inner_msg{"fwd.eml", "message/rfc822", 30, std::nullopt, std::string("DDDD"),
                                      core::records::AttachedMessage{}};
  // Copies of one attachment whose content is kept and one whose content is not, to show that the
  // rule reaches one level down.
  inner_msg.message->attachments = {img, pdf};
  d.attachments = {img, pdf, noid, inner_msg};
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));

  auto stored = core::records::read_json<std::vector<core::records::Attachment>>(
      *text("SELECT attachments_json FROM emails_cache"));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 4u);
  // Of the four, only the PNG with "cid1" keeps its "AAAA". The PDF is no image, "pic.png" has no
  // content id, and the attached message loses its own "DDDD" while its inner image keeps "AAAA".
  EXPECT_EQ((*stored)[0].contentBase64, "AAAA");
  EXPECT_EQ((*stored)[1].contentBase64, std::nullopt);
  EXPECT_EQ((*stored)[2].contentBase64, std::nullopt);
  EXPECT_EQ((*stored)[3].contentBase64, std::nullopt);
  EXPECT_EQ((*stored)[3].message->attachments[0].contentBase64, "AAAA");
  EXPECT_EQ((*stored)[3].message->attachments[1].contentBase64, std::nullopt);
  EXPECT_EQ(scalar("SELECT has_attachments FROM emails_cache"), 1);
  EXPECT_EQ(text("SELECT to_json FROM emails_cache"), "[{\"name\":\"Carol\",\"addr\":\"carol@x.test\"}]");
  EXPECT_EQ(text("SELECT security_json FROM emails_cache"), std::nullopt);

  auto plain = detail(8);
  plain.from.reset();  // no sender: both columns NULL
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", plain));
  // No attachments are stored as an empty JSON list, not as NULL.
  EXPECT_EQ(text("SELECT attachments_json FROM emails_cache WHERE uid = 8"), "[]");
  EXPECT_EQ(scalar("SELECT has_attachments FROM emails_cache WHERE uid = 8"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE uid = 8 AND from_addr IS NULL AND from_name IS NULL"), 1);
}

TEST_F(CacheWrites, FullStoreAndIndexRowAreAllOrNothing) {
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1, "first words")));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'first'"), 1);
  const auto row = scalar("SELECT rowid FROM emails_search_meta WHERE cache_id = 'acc:INBOX:1'");
  // A second store rewrites the same row number and queues it again.
  exec("UPDATE emails_search_meta SET indexed_at = 5");
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1, "second words")));
  EXPECT_EQ(scalar("SELECT rowid FROM emails_search_meta WHERE cache_id = 'acc:INBOX:1'"), row);
  // The old words have to leave the full-text index, or a search would find the message by text it
  // no longer contains.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'first'"), 0);
  // A NULL indexed_at marks a row as waiting. The 5 set above has to be gone, or the new text
  // would pass for already indexed.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta WHERE indexed_at IS NULL"), 1);

  // A failing index write takes the message row with it.
  exec("CREATE TRIGGER fail_meta BEFORE INSERT ON emails_search_meta BEGIN SELECT RAISE(ABORT, 'boom'); END");
  // UID 2 has no index row yet, so storing it must insert one and runs into the trigger.
  auto r = messages_store_full(*db, "acc", "INBOX", detail(2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, core::ErrorKind::Database);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE uid = 2"), 0);
  // The failed store must also end its transaction; one left open would still be there for the
  // next write on this connection.
  EXPECT_FALSE(db->lock()->in_transaction());
}

// Unlike the index row, the extras are not part of the all-or-nothing write: when they fail, the
// message and its index row remain. A caller must not take an error from the full store to mean
// that nothing was stored.
TEST_F(CacheWrites, ExtrasFailureIsReportedButTheMessageStays) {
  exec("CREATE TRIGGER no_extras BEFORE INSERT ON mail_extras BEGIN SELECT RAISE(ABORT, 'extras broken'); END");
  auto r = messages_store_full(*db, "acc", "INBOX", detail(3));
  ASSERT_FALSE(r);
  // The database's own message has to reach the error's detail, so that the cause can be told.
  EXPECT_NE(r.error().detail().find("extras broken"), std::string::npos) << r.error().detail();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE uid = 3 AND body_cached_at IS NOT NULL"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), 1);
}

TEST_F(CacheWrites, BackfillIndexesBodiedMessagesWithoutRow) {
  // The full store writes the index row itself, which leaves the backfill nothing to do for this
  // message.
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1)));
  // Captures until the end of the test, so the comparison of all lines at the bottom also covers
  // the first, silent run.
  test::LogCapture log("storage", spdlog::level::info);
  auto none = search_index_backfill(*db);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  EXPECT_TRUE(log.lines().empty()) << "nothing indexed, nothing logged";
  // A bodied message without index row, and a summary (never indexed).
  exec("INSERT INTO emails_cache (id, account_id, folder, uid, subject, body_html, body_cached_at) "
       "VALUES ('acc:INBOX:2', 'acc', 'INBOX', 2, 'S', '<p>html words</p>', 1)");
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(3)));
  // Taken just before the run. The body's stored time is 1, so a queue time copied from it would
  // fall far below this.
  const auto before = static_cast<std::int64_t>(std::time(nullptr));
  auto n = search_index_backfill(*db);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1u);
  // Queued at the time of the backfill, not the time the body was stored.
  EXPECT_GE(scalar("SELECT queued_at FROM emails_search_meta WHERE cache_id = 'acc:INBOX:2'"), before);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta WHERE cache_id = 'acc:INBOX:3'"), 0);
  // This message has only an HTML body, so the match shows that its words are indexed even without
  // a plain text.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'html'"), 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info indexed 1 previously-cached emails"});
}

TEST_F(CacheWrites, MdnMarkAndModelCategories) {
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(1)));
  ASSERT_TRUE(message_mdn_mark(*db, "acc", "INBOX", 1));
  ASSERT_TRUE(message_mdn_mark(*db, "acc", "INBOX", 99));  // not cached: no error
  EXPECT_EQ(scalar("SELECT mdn_sent FROM emails_cache"), 1);

  ASSERT_TRUE(category_model_set_many(*db, {}));
  // The second id has no row. It is passed over without an error and does not undo the first
  // update.
  ASSERT_TRUE(category_model_set_many(*db, {{"acc:INBOX:1", "promotions"}, {"acc:INBOX:9", "primary"}}));
  EXPECT_EQ(text("SELECT category_model FROM emails_cache"), "promotions");
  // All or none: a failing second update leaves the first undone.
  exec("CREATE TRIGGER no_model BEFORE UPDATE OF category_model ON emails_cache WHEN NEW.category_model = 'bad' "
       "BEGIN SELECT RAISE(ABORT, 'no'); END");
  // Both entries name the same row: the first clears the category, the second trips the trigger.
  // Finding "promotions" again shows that the clearing was rolled back, not merely that "bad" was
  // refused.
  ASSERT_FALSE(category_model_set_many(*db, {{"acc:INBOX:1", std::nullopt}, {"acc:INBOX:1", "bad"}}));
  EXPECT_EQ(text("SELECT category_model FROM emails_cache"), "promotions");
}

}  // namespace
}  // namespace kelv::test::cache
