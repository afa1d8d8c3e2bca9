/*
 * Checks how the reaction and the calendar invitation found in a message are stored, loaded back
 * and turned into lists and answers. Message rows live in emails_cache and the extras in
 * mail_extras, tied by account, folder and UID. Some tests go through mail_extra_save and
 * mail_extra_apply; the reaction and calendar groups insert extras with plain SQL to choose each
 * column. Rows must be in place before the store function under test runs on db.
 */
#include <gtest/gtest.h>

#include "core/records/codec.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/features/reaction_views.h"
#include "core/storage/cache/cache_fixture.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;
using core::records::CalendarInvite;
using core::records::CalPerson;
using core::records::MailDetail;

class ExtrasTest : public FeaturesTest {};

// A reaction outranks an invitation, and a reply counts as calendar-reply only with its method
// spelled exactly REPLY and no comment.
TEST_F(ExtrasTest, ContentKindAndSave) {
  struct Case {
    const char* name;
    bool reaction;
    const char* method;  // "" for no invitation
    bool comment;
    const char* kind;
  } cases[] = {
      {"reaction and invitation", true, "REPLY", false, "reaction"},
      {"reply", false, "REPLY", false, "calendar-reply"},
      {"reply with comment", false, "REPLY", true, ""},
      {"method in other case", false, "Reply", false, ""},
      {"request", false, "REQUEST", false, ""},
      {"nothing", false, "", false, ""},
  };
  for (const auto& c : cases) {
    MailDetail d;
    if (c.reaction) d.reaction = core::records::MessageReaction{{"👍"}, "t@x"};
    if (*c.method) {
      d.calendar = CalendarInvite{};
      d.calendar->method = c.method;
      if (c.comment) d.calendar->comment = "sorry";
    }
    EXPECT_EQ(kind_of_content(d), c.kind) << c.name;
  }

  add({.uid = 1, .message_id = "m1", .kind = "calendar-reply"});
  add({.uid = 2, .message_id = "m2", .kind = "dsn"});
  // With neither reaction nor invitation the outcome rests on the kind the row already had: the
  // save clears calendar-reply on uid 1 but leaves dsn on uid 2.
  MailDetail plain;
  plain.uid = 1;
  plain.messageId = "<m1>";
  ASSERT_TRUE(mail_extra_save(*db, "a1", "INBOX", plain));
  plain.uid = 2;
  plain.messageId = "<m2>";
  ASSERT_TRUE(mail_extra_save(*db, "a1", "INBOX", plain));
  EXPECT_EQ(text_of("SELECT coalesce(kind, '-') FROM emails_cache WHERE uid = 1"), "-");
  EXPECT_EQ(text_of("SELECT kind FROM emails_cache WHERE uid = 2"), "dsn");
}

// A calendar file is told by its exact type, in any letter case, else by a
// name ending in ".ics"; a type with parameters counts only by its name.
TEST(CalendarAttachment, ExactTypeOrAnIcsName) {
  struct Case {
    const char* mime;
    const char* name;
    bool calendar;
  };
  const Case cases[] = {
      {"text/calendar", "", true},
      {"TEXT/Calendar", "invite", true},
      {"application/ics", "x", true},
      {"text/calendar; method=REQUEST", "invite", false},
      {"text/calendar; method=REQUEST", "invite.ics", true},
      {"application/octet-stream", "MEETING.ICS", true},
      {"application/octet-stream", ".ics", true},
      {"application/octet-stream", "ics", false},
      {"application/octet-stream", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_calendar_attachment(c.mime, c.name), c.calendar) << c.mime << " / " << c.name;
}

// A UID alone does not tie a stored row to a message, as another message may come to hold it. The
// Message-ID must agree too, compared without angle brackets: it is saved with them here and
// loaded as plain m3.
TEST_F(ExtrasTest, ApplyMatchesByMessageId) {
  MailDetail d;
  d.uid = 3;
  d.messageId.emplace("<m3>");
  d.reaction = core::records::MessageReaction{{"🎉", "👍"}, "<t@x>"};
  ASSERT_TRUE(mail_extra_save(*db, "a1", "INBOX", d));

  MailDetail again;
  again.uid = 3;
  again.messageId = "m3";
  auto applied = mail_extra_apply(*db, "a1", "INBOX", again);
  ASSERT_TRUE(applied && applied->reaction);
  EXPECT_EQ(applied->reaction->emoji, (std::vector<std::string>{"🎉", "👍"}));
  EXPECT_EQ(applied->reaction->target, "t@x");

  // Another message now under the same UID: the row is not its own.
  MailDetail other;
  other.uid = 3;
  other.messageId = "<other>";
  core::records::Attachment ics;
  ics.name = "INVITE.ICS";
  ics.mime = "application/octet-stream";
  other.attachments.push_back(ics);
  EXPECT_FALSE(mail_extra_apply(*db, "a1", "INBOX", other)->reaction);
  EXPECT_TRUE(*mail_extra_for_message(*db, "a1", "INBOX", other));

  // A marked row has no Message-ID: it belongs only to a message without one.
  ASSERT_TRUE(mail_extra_mark_read(*db, "a1", "INBOX", 9));
  MailDetail no_id;
  no_id.uid = 9;
  // Without a Message-ID the marked row is the message's own, and its empty reaction replaces this
  // one. Once an id is set, the row no longer belongs to the message and the reaction passes
  // through untouched.
  no_id.reaction = core::records::MessageReaction{{"x"}, std::nullopt};
  EXPECT_FALSE(mail_extra_apply(*db, "a1", "INBOX", no_id)->reaction);
  no_id.messageId = "has-one";
  EXPECT_TRUE(mail_extra_apply(*db, "a1", "INBOX", no_id)->reaction);
}

// Marked rows are left out and the rest come newest first up to the limit: of uids 1 to 5, with 5
// marked, a limit of 2 gives 4, then 3.
TEST_F(ExtrasTest, PendingList) {
  for (int i = 1; i <= 5; ++i)
    add({.uid = i, .received_at = i, .kind = "reaction"});
  sql("UPDATE emails_cache SET in_reply_to = 't@x' WHERE uid IN (2, 4, 5)");
  ASSERT_TRUE(mail_extra_mark_read(*db, "a1", "INBOX", 5));
  auto two = extras_pending_list(*db, "a1", "reaction", std::nullopt, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<std::pair<std::string, std::uint32_t>>{{"INBOX", 4}, {"INBOX", 3}}));
  auto targeted = extras_pending_list(*db, "a1", "reaction", std::vector<std::string>{"<t@x>"}, 30);
  EXPECT_EQ(targeted->size(), 2u);  // 4 and 2; 5 is marked
  // An absent target list means no filter, while an empty one matches nothing, so the two must not
  // be exchanged.
  EXPECT_TRUE(extras_pending_list(*db, "a1", "reaction", std::vector<std::string>{}, 30)->empty());

  // The look reads the rows of its kind from their own index, never every
  // message row of the account: the reader makes it for each message it
  // opens.
  for (int i = 6; i <= 40; ++i) add({.uid = i, .received_at = i});
  // The guard serves only to reach the raw connection. It is moved into an inner scope and
  // destroyed there, so this test does not hold the lock while extras_pending_list runs.
  auto g = db->lock();
  test::cache::StatementLog log(g->raw());
  { auto release = std::move(g); }
  ASSERT_TRUE(extras_pending_list(*db, "a1", "reaction", std::vector<std::string>{"<t@x>"}, 30));
  auto again = db->lock();
  // Counts the plans seen, since a loop over none would pass without checking anything.
  int checked = 0;
  for (const auto& [statement, plan] : test::cache::message_row_plans(*again, log)) {
    // SEARCH in an SQLite plan reads only rows matching the index terms, where SCAN would walk
    // them all.
    EXPECT_NE(plan.find("SEARCH c USING INDEX idx_emails_kind ("), std::string::npos) << statement << "\n" << plan;
    ++checked;
  }
  EXPECT_EQ(checked, 1);
}

// A row is listed when its attachments hold a calendar file by the rule of is_calendar_attachment
// and no extras are stored for it. Text that is not JSON is passed over without failing the query.
TEST_F(ExtrasTest, CalendarRescan) {
  struct Case {
    std::int64_t uid;
    const char* attachments;
    bool rescan;
  } cases[] = {
      {1, R"([{"mime":"TEXT/CALENDAR","name":"a"}])", true},
      {2, R"([{"mime":"text/calendar; method=REQUEST","name":"invite"}])", false},
      {3, R"([{"mime":"text/calendar; method=REQUEST","name":"invite.ics"}])", true},
      {4, R"([{"mime":"application/pdf","name":"ics"}])", false},
      {5, "not json, calendar", false},
      {6, R"([{"mime":"text/calendar","name":"a.ics"}])", false},  // its extras are read
  };
  for (const auto& c : cases) {
    add({.uid = c.uid, .message_id = "m" + std::to_string(c.uid)});
    sql("UPDATE emails_cache SET attachments_json = ?1, body_cached_at = 1 WHERE uid = ?2", std::string(c.attachments),
        c.uid);
  }
  // Saving a message with no extras still records that it was read, which is what keeps uid 6 off
  // the list.
  MailDetail d;
  d.uid = 6;
  d.messageId = "<m6>";
  ASSERT_TRUE(mail_extra_save(*db, "a1", "INBOX", d));
  auto uids = calendar_rescan_uids(*db, "a1", "INBOX");
  ASSERT_TRUE(uids);
  EXPECT_EQ(*uids, (std::set<std::uint32_t>{1, 3}));
}

class ReactionsTest : public FeaturesTest {
 protected:
  // Writes sender and time to emails_cache, emoji and target to mail_extras. The emoji go in as
  // raw text so that a test can store broken JSON. Give the target without angle brackets, the
  // form that lookups compare.
  void received(std::int64_t uid, const std::string& from, const std::string& emoji_json, std::int64_t at,
                const std::string& target = "t@x") {
    add({.uid = uid, .from_addr = from, .received_at = at});
    sql("INSERT INTO mail_extras (account_id, folder, uid, reaction, target_id, kind) VALUES ('a1', 'INBOX', ?1, ?2, "
        "?3, 'reaction')",
        uid, emoji_json, target);
  }
};

// Per target each sender keeps only the newest reaction, with addresses compared without regard to
// letter case. An empty newer list removes the sender rather than letting the older emoji stand.
// Entries come in order of time: 70, 200, 250.
TEST_F(ReactionsTest, LatestPerSender) {
  received(1, "Ann@x.org", R"(["👍"])", 100);
  received(2, "ann@x.org", R"(["❤️"])", 200);          // same sender, newer: replaces
  received(3, "bob@x.org", R"(["😂"])", 100);
  received(4, "bob@x.org", R"([])", 150);              // empty and newer: withdraws
  received(5, "carl@x.org", "not json", 120);          // unreadable: an empty list, so no entry
  received(8, "Élise@x.org", R"(["👋"])", 60);
  received(9, "élise@X.org", R"(["🙏"])", 70);            // the same sender, non-ASCII capital folded
  add({.uid = 6, .received_at = 50});                  // no sender: never shown
  sql("INSERT INTO mail_extras (account_id, folder, uid, reaction, target_id) VALUES ('a1','INBOX',6,'[\"x\"]','t@x')");
  received(7, "dan@x.org", R"(["👀"])", 300, "elsewhere@x");
  ASSERT_TRUE(reaction_sent_save(*db, "a1", "<t@x>", {"🙂"}, 90));
  ASSERT_TRUE(reaction_sent_save(*db, "a1", "t@x", {"🎉"}, 250));  // replaces the first

  auto r = reactions_for_targets(*db, "a1", "me@example.org", {"<t@x>", "  "});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0], (ReactionEntry{"t@x", {"🙏"}, "élise@X.org", std::nullopt, 70}));
  EXPECT_EQ((*r)[1], (ReactionEntry{"t@x", {"❤️"}, "ann@x.org", std::nullopt, 200}));
  EXPECT_EQ((*r)[2], (ReactionEntry{"t@x", {"🎉"}, "me@example.org", std::nullopt, 250}));
  EXPECT_TRUE(reactions_for_targets(*db, "a1", "me@example.org", {" ", "<>"})->empty());
}

TEST_F(ReactionsTest, SentCopyAndEqualTimes) {
  // The copy of a sent reaction fetched from the Sent folder and the row
  // written when sending reduce to the newer one; at equal times the
  // received entry comes first and wins.
  received(1, "me@example.org", R"(["👍"])", 100);
  ASSERT_TRUE(reaction_sent_save(*db, "a1", "t@x", {"🎉"}, 100));
  auto r = reactions_for_targets(*db, "a1", "ME@example.org", {"t@x"});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].emoji, (std::vector<std::string>{"👍"}));
}

class CalendarTest : public FeaturesTest {
 protected:
  // Repeats method and event uid in columns beside the JSON of the whole invitation. Without a
  // sender no message row is written, so the reply exists but nothing tells who sent it.
  void reply(std::int64_t uid, std::optional<std::string> from, std::int64_t at, std::vector<CalPerson> attendees) {
    if (from) add({.uid = uid, .from_addr = *from, .received_at = at});
    CalendarInvite inv;
    inv.method = "REPLY";
    inv.uid = "ev1";
    inv.attendees = std::move(attendees);
    sql("INSERT INTO mail_extras (account_id, folder, uid, calendar, method, event_uid) VALUES ('a1', 'INBOX', ?1, ?2, "
        "'REPLY', 'ev1')",
        uid, core::records::write_json(inv));
  }
};

// A reply counts only for the attendee whose address is the message's sender, so reply 1 says
// nothing for bob. Ann's reply at 200 replaces the one at 100, and the result spells her address
// as the attendee entry does.
TEST_F(CalendarTest, ReplyAnswersOnlyForItsSender) {
  reply(1, "ann@x.org", 100, {{"ann@x.org", "Ann", "ACCEPTED"}, {"bob@x.org", std::nullopt, "DECLINED"}});
  reply(2, "Ann@X.org", 200, {{"ANN@x.org", std::nullopt, "TENTATIVE"}});
  reply(3, "bob@x.org", 150, {{"bob@x.org", std::nullopt, std::nullopt}});  // no status: no answer
  reply(4, std::nullopt, 0, {{"carl@x.org", std::nullopt, "ACCEPTED"}});   // sender unknown
  auto answers = calendar_replies_for_event(*db, "a1", "ev1");
  ASSERT_TRUE(answers);
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_EQ((*answers)[0], (AttendeeAnswer{"ANN@x.org", "TENTATIVE", std::nullopt, 200}));
}

TEST_F(CalendarTest, PreviousRequestAndOwnAnswer) {
  auto request = [&](std::int64_t uid, std::uint32_t seq, std::optional<std::string> rid) {
    CalendarInvite inv;
    inv.method = "REQUEST";
    inv.uid = "ev2";
    inv.sequence = seq;
    inv.recurrenceId = rid;
    sql("INSERT INTO mail_extras (account_id, folder, uid, calendar, method, event_uid) VALUES ('a1', 'INBOX', ?1, ?2, "
        "'REQUEST', 'ev2')",
        uid, core::records::write_json(inv));
  };
  request(1, 1, std::nullopt);
  request(2, 2, std::nullopt);
  request(3, 3, std::nullopt);
  request(4, 2, "20260101");
  // The previous request has the highest sequence below the shown one and the same recurrenceId.
  // For 3 that is 2; uid 4, also 2, is skipped because it names an occurrence. For 0 there is
  // none.
  CalendarInvite shown;
  shown.uid = "ev2";
  shown.sequence = 3;
  auto prev = calendar_request_previous(*db, "a1", shown);
  ASSERT_TRUE(prev && *prev);
  EXPECT_EQ((*prev)->sequence, 2u);
  EXPECT_FALSE((*prev)->recurrenceId);
  shown.sequence = 0;
  EXPECT_FALSE(*calendar_request_previous(*db, "a1", shown));

  // One answer is kept per event, so the second save replaces the first. The event uid is matched
  // with its letter case.
  ASSERT_TRUE(calendar_answer_save(*db, "a1", "ev2", "ACCEPTED", 1));
  ASSERT_TRUE(calendar_answer_save(*db, "a1", "ev2", "DECLINED", 2));
  EXPECT_EQ(*calendar_answer_get(*db, "a1", "ev2"), "DECLINED");
  EXPECT_EQ(*calendar_answer_get(*db, "a1", "EV2"), std::nullopt);
}

// The version answered is kept per account and event, the latest answer's,
// with absent times staying absent.
TEST_F(CalendarTest, AnsweredVersionIsTheLatestAnswers) {
  using core::records::CalTime;
  const CalTime nine{1741597200, "2025-03-10T09:00:00", "Europe/Paris", false};
  // Instant and zone are absent here but set in nine, so the round trip covers both forms of a
  // time.
  const CalTime day{std::nullopt, "2025-03-10", std::nullopt, true};
  const AnsweredVersion first{1, nine, std::nullopt};
  const AnsweredVersion later{4, day, day};
  EXPECT_EQ(*calendar_answered_version_get(*db, "a1", "ev3"), std::nullopt);
  ASSERT_TRUE(calendar_answered_version_save(*db, "a1", "ev3", first));
  EXPECT_EQ(*calendar_answered_version_get(*db, "a1", "ev3"), first);
  ASSERT_TRUE(calendar_answered_version_save(*db, "a1", "ev3", later));
  EXPECT_EQ(*calendar_answered_version_get(*db, "a1", "ev3"), later);
  EXPECT_EQ(*calendar_answered_version_get(*db, "a2", "ev3"), std::nullopt) << "another account";
  EXPECT_EQ(*calendar_answered_version_get(*db, "a1", "EV3"), std::nullopt) << "the event uid as given";
  // A version with nothing filled in still counts as saved, unlike the empty result for an event
  // never saved.
  ASSERT_TRUE(calendar_answered_version_save(*db, "a1", "ev4", AnsweredVersion{}));
  EXPECT_EQ(*calendar_answered_version_get(*db, "a1", "ev4"), AnsweredVersion{});
}

}  // namespace
// The stored emoji list comes back only when it reads as an array of
// texts; any other stored value gives no reaction at all.
TEST_F(ExtrasTest, ApplyReadsTheStoredReactionWhole) {
  // An empty array is a stored reaction without emoji, which differs from no reaction. One element
  // that is not text rejects the whole list instead of being left out.
  struct Case {
    const char* stored;
    std::optional<std::vector<std::string>> emoji;
  } cases[] = {
      {R"(["🎉","👍"])", std::vector<std::string>{"🎉", "👍"}},
      {"[]", std::vector<std::string>{}},
      {R"(["👍",3])", std::nullopt},
      {R"(["👍",null])", std::nullopt},
      {R"({"e":"👍"})", std::nullopt},
      {"not json", std::nullopt},
  };
  // One row serves all cases. Its UID and Message-ID match the loaded message, so a missing
  // reaction can come only from the stored value.
  sql("INSERT INTO mail_extras (account_id, folder, uid, message_id, target_id, kind) VALUES ('a1', 'INBOX', 4, "
      "'m4', 't@x', 'reaction')");
  for (const auto& c : cases) {
    sql("UPDATE mail_extras SET reaction = ?1 WHERE uid = 4", std::string(c.stored));
    MailDetail loaded;
    loaded.uid = 4;
    loaded.messageId = std::string("m4");
    auto applied = mail_extra_apply(*db, "a1", "INBOX", std::move(loaded));
    ASSERT_TRUE(applied) << c.stored;
    // An unreadable value is no error, just a missing reaction. Comparing has_value first keeps
    // the dereference below valid.
    ASSERT_EQ(applied->reaction.has_value(), c.emoji.has_value()) << c.stored;
    if (c.emoji) {
      EXPECT_EQ(applied->reaction->emoji, *c.emoji) << c.stored;
    }
  }
}

}  // namespace kelv::test::features
