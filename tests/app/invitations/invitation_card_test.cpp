// The invitation card's pure pieces: which participation status a button
// stands for (an unknown button answers nothing), the kind of a calendar
// message, the answers summary, and the times shown in the local zone.
#include <gtest/gtest.h>

#include "app/invitations/invitation_card.h"
#include "app/invitations/invitation_handlers.h"
#include "mailview/links/open_external.h"
#include "zone.h"

namespace kelv::test::invitations {
namespace {

using app::invitations::attendee_status_code;
using app::invitations::build_invitation_card;
using app::invitations::invitation_when_line;
using app::invitations::InvitationFacts;
using app::invitations::invitation_file_name;
using app::invitations::invitation_kind;
using app::invitations::map_search_link;
using app::invitations::conference_link;
using app::invitations::ConferenceLink;
using app::invitations::send_notice_kind;
using app::invitations::invitation_sent_notice;
using app::invitations::partstat_for_answer;
using app::texts::Lang;
using core::records::CalendarInvite;
using core::records::CalPerson;
using core::records::CalTime;

CalendarInvite request() {
  CalendarInvite i;
  i.method = "REQUEST";
  i.uid = "evt-1";
  i.summary = "Revue de projet";
  // The instant is 09:00 UTC, which is 10:00 in Paris on that day, while the written text says
  // 09:00. The two differ by an hour, so a card line tells which one it was built from: 10:00
  // comes from the instant, 09:00 from the text once the instant is removed.
  i.start = CalTime{1741597200, "2025-03-10T09:00:00", "Europe/Paris", false};
  i.end = CalTime{1741600800, "2025-03-10T10:00:00", "Europe/Paris", false};
  i.organizer = CalPerson{"alice@example.org", "Alice Martin", std::nullopt};
  // The order matters: the card's rows follow it, and tests reach the user through index 0 and
  // Carol through index 2.
  i.attendees = {CalPerson{"me@example.org", "Moi", "NEEDS-ACTION"},
                 CalPerson{"bob@example.org", "Bob", "ACCEPTED"},
                 CalPerson{"carol@example.org", std::nullopt, "DECLINED"}};
  return i;
}

TEST(InvitationAnswer, OnlyTheThreeButtonsAnswer) {
  EXPECT_EQ(partstat_for_answer(0), "ACCEPTED");
  EXPECT_EQ(partstat_for_answer(1), "TENTATIVE");
  EXPECT_EQ(partstat_for_answer(2), "DECLINED");
  // The values just outside the range, -1 and 3, matter most: 3 is a status code elsewhere on the
  // card, yet it has no button and so must give no status to send.
  for (int unknown : {-1, 3, 5, 1 << 30}) EXPECT_EQ(partstat_for_answer(unknown), std::nullopt) << unknown;
}

// The codes line up with the buttons for 0 to 2; 3 gathers what is no answer and 4 is a delegation
// by someone else. The user's own delegation gives 3, which is why the second argument exists. The
// card reads "tentative" or "Delegated" in other letter cases, but this function takes the text as
// it stands, so "accepted" gives 3.
TEST(InvitationAnswer, StatusCodesCompareExactly) {
  struct Case {
    const char* partstat;
    bool own;
    int code;
  };
  for (const auto& c : {Case{"ACCEPTED", false, 0}, Case{"TENTATIVE", false, 1}, Case{"DECLINED", false, 2},
                        Case{"DELEGATED", false, 4}, Case{"DELEGATED", true, 3}, Case{"accepted", false, 3},
                        Case{"NEEDS-ACTION", false, 3}, Case{"", false, 3}})
    EXPECT_EQ(attendee_status_code(c.partstat, c.own), c.code) << c.partstat << " " << c.own;
}

// The first rule that applies: the user's own request, then a cancellation,
// then a time moved since his answer, then the method.
TEST(InvitationKind, FollowsTheOrganiserTheCancellationTheChangeAndTheMethod) {
  // The three flags are passed in rather than worked out from the invitation, so a row can combine
  // what a real card would not. The CANCEL row has organized_by_me set and cancelled clear and
  // gives 2: the flag is looked at before the method. With cancelled and changed both set the
  // result is 6, so a cancelled event does not read as an update.
  struct Case {
    const char* method;
    bool cancelled, organized_by_me, changed;
    int kind;
  };
  for (const auto& c : {Case{"REQUEST", false, false, false, 1}, Case{"REQUEST", false, true, false, 6},
                        Case{"REQUEST", false, true, true, 6}, Case{"REQUEST", false, false, true, 3},
                        Case{"REQUEST", true, false, true, 2}, Case{"CANCEL", true, false, false, 2},
                        Case{"REPLY", false, false, false, 4}, Case{"COUNTER", false, false, false, 5},
                        Case{"PUBLISH", false, false, false, 0}}) {
    // Method and cancelled belong to the invitation, so they are set on the copy; the other two
    // reach the function as arguments.
    auto i = request();
    i.method = c.method;
    i.cancelled = c.cancelled;
    EXPECT_EQ(invitation_kind(i, c.organized_by_me, c.changed), c.kind) << c.method << c.organized_by_me << c.changed;
  }
}

class InvitationCard : public ::testing::Test {
 protected:
  // The functions under test take no zone argument, so this member is what makes their local time
  // Paris time. The framework builds a new fixture for each TEST_F, so the zone is in place before
  // the body runs. The suites written with plain TEST have no such member and have to create a
  // Zone themselves where a local time counts.
  Zone zone_{"Europe/Paris"};
};

TEST_F(InvitationCard, TimesShowInTheLocalZoneAcrossADaylightSavingChange) {
  // 2025-03-30 01:30 UTC is 03:30 in Paris, the hour after the clocks moved.
  const CalTime start{1743298200, "2025-03-30T01:30:00", "UTC", false};
  // One hour after the start as an instant. Paris went to UTC+02:00 at 01:00 UTC, so the pair
  // reads 03:30 to 04:30; adding the winter offset instead would give 02:30, a time that night
  // does not have.
  const CalTime end{1743301800, "2025-03-30T02:30:00", "UTC", false};
  EXPECT_EQ(invitation_when_line(start, end, Lang::En), "Sunday 30 March, 03:30 \u2013 04:30");
  // The evening before in New York is the same instant in another zone.
  Zone ny{"America/New_York"};
  // New York has been four hours behind UTC since 9 March, so 01:30 UTC falls at 21:30 on the day
  // before. Both ends land on that same local day, which is why the weekday and date are written
  // once.
  EXPECT_EQ(invitation_when_line(start, end, Lang::En), "Saturday 29 March, 21:30 \u2013 22:30");
}

// Whole days show their dates written out with the year, the last day being
// the day before the (exclusive) end, then the all-day word; timed events
// their weekday, day and month with the hours.
TEST_F(InvitationCard, WhenLinesInTheThreeLanguages) {
  // Whole days carry a date and no instant, with the last field set. The end is the first day no
  // longer covered: 3 March to 4 March is one day and shows a single date, 3 March to 6 March
  // shows Monday to Wednesday the 5th.
  const CalTime march3{std::nullopt, "2025-03-03", std::nullopt, true};
  const CalTime march4{std::nullopt, "2025-03-04", std::nullopt, true};
  const CalTime march6{std::nullopt, "2025-03-06", std::nullopt, true};
  // These have neither instant nor zone, so their text is read on the local clock. The Monday
  // value falls on another day than the start, which makes the line repeat weekday and date before
  // the end time; its 01:05 also holds the zero padding of hours and minutes.
  const CalTime sunday{std::nullopt, "2025-03-09T10:00:00", std::nullopt, false};
  const CalTime sunday_noon{std::nullopt, "2025-03-09T12:30:00", std::nullopt, false};
  const CalTime monday{std::nullopt, "2025-03-10T01:05:00", std::nullopt, false};
  const CalTime december{std::nullopt, "2025-12-31", std::nullopt, true};
  struct Case {
    CalTime start;
    std::optional<CalTime> end;
    Lang lang;
    const char* shown;
  };
  // Two rows have an end that lies before the start: 6 March with an end of 3 March, and the timed
  // Sunday with a whole-day end of 6 March. In both the end is dropped and the start stands alone,
  // as it does when there is no end.
  for (const auto& c : {
           Case{march3, march4, Lang::En, "Monday 3 March 2025 \u00b7 All day"},
           Case{march3, march6, Lang::En, "Monday 3 March 2025 \u2013 Wednesday 5 March 2025 \u00b7 All day"},
           Case{march3, march6, Lang::Fr, "lundi 3 mars 2025 \u2013 mercredi 5 mars 2025 \u00b7 Toute la journ\u00e9e"},
           Case{march3, march6, Lang::De,
                "Montag, 3. M\u00e4rz 2025 \u2013 Mittwoch, 5. M\u00e4rz 2025 \u00b7 Ganzt\u00e4gig"},
           Case{march6, march3, Lang::En, "Thursday 6 March 2025 \u00b7 All day"},
           Case{march3, std::nullopt, Lang::En, "Monday 3 March 2025 \u00b7 All day"},
           Case{december, std::nullopt, Lang::De, "Mittwoch, 31. Dezember 2025 \u00b7 Ganzt\u00e4gig"},
           Case{sunday, sunday_noon, Lang::En, "Sunday 9 March, 10:00 \u2013 12:30"},
           Case{sunday, sunday_noon, Lang::Fr, "dimanche 9 mars, 10:00 \u2013 12:30"},
           Case{sunday, monday, Lang::De, "Sonntag, 9. M\u00e4rz, 10:00 \u2013 Montag, 10. M\u00e4rz, 01:05"},
           Case{sunday, march6, Lang::En, "Sunday 9 March, 10:00"},
       })
    EXPECT_EQ(invitation_when_line(c.start, c.end, c.lang), c.shown) << c.start.local << " " << static_cast<int>(c.lang);
}

TEST_F(InvitationCard, RequestCountsTheAnswersAndOffersTheButtons) {
  InvitationFacts facts;
  // Written in another letter case than the attendee's address on purpose: the user's row must
  // still be recognised, or row 0 would speak of "Moi" instead of "You".
  facts.own_address = "ME@example.org";
  const auto card = build_invitation_card(request(), facts, Lang::En);
  EXPECT_EQ(card.kind_label, "Invitation");
  EXPECT_TRUE(card.can_answer);
  EXPECT_EQ(card.my_answer, -1) << "no answer yet: the buttons";
  // One chip per kind that has somebody in it, in rising order. Nobody answered maybe, so kind 1
  // is absent and the indexes here are positions, not kinds: chips[1] is kind 2. The user, still
  // waiting, is counted under kind 3.
  ASSERT_EQ(card.chips.size(), 3U);
  EXPECT_EQ(card.chips[0].kind, 0);
  EXPECT_EQ(card.chips[1].kind, 2);
  EXPECT_EQ(card.chips[2].kind, 3);
  ASSERT_EQ(card.rows.size(), 3U);
  EXPECT_EQ(card.rows[0], "You haven't replied yet.");
  EXPECT_EQ(card.rows[2], "carol declined") << "a nameless attendee goes by the start of the address";
  EXPECT_EQ(card.organizer_text, "Organized by Alice Martin");
}

TEST_F(InvitationCard, StoredAnswersWinOverTheInvitation) {
  InvitationFacts facts;
  facts.own_address = "me@example.org";
  // The user's recorded answer and those received from guests sit in separate fields. Bob's
  // address differs in letter case from the one listed and must still replace his ACCEPTED rather
  // than add a second Bob.
  facts.replies.mine = "TENTATIVE";
  facts.replies.replies = {{"BOB@example.org", "DECLINED", std::nullopt, 10}};
  const auto card = build_invitation_card(request(), facts, Lang::Fr);
  EXPECT_EQ(card.my_answer, 1);
  EXPECT_EQ(card.my_answer_text, "Vous avez répondu « peut-être ».");
  // The user moves to maybe and Bob joins Carol among the refusals, so kinds 1 and 2 remain. Kind
  // 0 and kind 3 are left with nobody and their chips disappear.
  ASSERT_EQ(card.chips.size(), 2U);
  EXPECT_EQ(card.chips[0].kind, 1);
  EXPECT_EQ(card.chips[1].kind, 2);
}

TEST_F(InvitationCard, NoAnswerAtAllIsOneAttendeeCount) {
  auto i = request();
  // With no status at all, and no recorded answer in the empty facts, there is nothing to break
  // down. The single chip keeps kind 3 but its text counts attendees instead of missing replies.
  for (auto& a : i.attendees) a.partstat.reset();
  const auto card = build_invitation_card(i, {}, Lang::De);
  ASSERT_EQ(card.chips.size(), 1U);
  EXPECT_EQ(card.chips[0].kind, 3);
  EXPECT_EQ(card.chips[0].count, 3);
  EXPECT_EQ(card.chips[0].text, "3 Teilnehmer");
}

TEST_F(InvitationCard, OnlyRequestsToTheUserCanBeAnswered) {
  auto i = request();
  InvitationFacts organiser;
  organiser.own_address = "alice@example.org";
  EXPECT_FALSE(build_invitation_card(i, organiser, Lang::En).can_answer) << "his own event";
  // The reader marks a cancellation so, whatever else the message says.
  i.method = "CANCEL";
  // The flag is set along with the method because the card goes by the flag: a message whose
  // method is still REQUEST is treated as cancelled too once it is set.
  i.cancelled = true;
  const auto cancelled = build_invitation_card(i, {}, Lang::En);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.can_answer);
  i.method = "REPLY";
  EXPECT_FALSE(build_invitation_card(i, {}, Lang::En).can_answer);
  // Without an organizer there is nobody to send the answer to.
  auto nobody = request();
  nobody.organizer.reset();
  // The same request with its organizer can be answered even though the user's own address is
  // empty here. That leaves the missing organizer as the one difference behind the refusal that
  // follows.
  EXPECT_TRUE(build_invitation_card(request(), {}, Lang::En).can_answer);
  EXPECT_FALSE(build_invitation_card(nobody, {}, Lang::En).can_answer) << "no organizer";
}

TEST_F(InvitationCard, AnUpdateThatMovedShowsTheFormerTime) {
  auto i = request();
  // Higher than the 0 of the answered version below. Without a higher sequence the difference in
  // time would not count as an update.
  i.sequence = 1;
  InvitationFacts facts;
  // The fields are the sequence, the start and the end of the request the user answered. Its
  // instants are one hour before those of the current request, so the former line reads 09:00 to
  // 10:00 against 10:00 to 11:00 now.
  facts.replies.answered = core::commands::invitations::PreviousVersion{
      0, CalTime{1741593600, "2025-03-10T08:00:00", "Europe/Paris", false},
      CalTime{1741597200, "2025-03-10T09:00:00", "Europe/Paris", false}};
  const auto card = build_invitation_card(i, facts, Lang::En);
  EXPECT_EQ(card.kind_label, "Updated invitation");
  EXPECT_EQ(card.previous_when, "Monday 10 March, 09:00 \u2013 10:00");
  EXPECT_EQ(card.when, "Monday 10 March, 10:00 \u2013 11:00");
  // Giving the answered version the current start and end while its sequence stays lower leaves a
  // newer request with nothing moved, and the former line goes away.
  facts.replies.answered->start = i.start;
  facts.replies.answered->end = i.end;
  EXPECT_EQ(build_invitation_card(i, facts, Lang::En).previous_when, "") << "same time: nothing moved";
}

// Missing parts of the time count as zero, so a bare date is midnight and "T09" is nine o'clock.
// Single digits are accepted, unlike in the event form's date field, which refuses "2024-5-1".
// Values are checked against the calendar and the clock: 29 February passes in 2024 and not in
// 2025, and 24:00, minute 60 and second 60 are refused. A trailing "Z" or the form without dashes
// gives nothing rather than a partial reading.
TEST(InvitationLocalTime, ReadsTheDateAndTheTimeOfDay) {
  using app::invitations::LocalCalTime;
  using app::invitations::parse_local_cal_time;
  struct Case {
    const char* text;
    std::optional<LocalCalTime> read;
  };
  for (const auto& c : {
           Case{"2025-03-10T09:05:07", LocalCalTime{2025, 3, 10, 9, 5, 7}},
           Case{"2025-03-10", LocalCalTime{2025, 3, 10, 0, 0, 0}},
           Case{"2025-03-10T09", LocalCalTime{2025, 3, 10, 9, 0, 0}},
           Case{"2025-03-10T09:30", LocalCalTime{2025, 3, 10, 9, 30, 0}},
           Case{"2025-3-9T7:5:1", LocalCalTime{2025, 3, 9, 7, 5, 1}},
           Case{"2024-02-29T23:59:59", LocalCalTime{2024, 2, 29, 23, 59, 59}},
           Case{"2025-02-29T10:00:00", std::nullopt},
           Case{"2025-03-10T24:00:00", std::nullopt},
           Case{"2025-03-10T09:60:00", std::nullopt},
           Case{"2025-03-10T09:00:60", std::nullopt},
           Case{"2025-03-10T09:xx", std::nullopt},
           Case{"2025-03-10T09:00:00Z", std::nullopt},
           Case{"20250310T090000", std::nullopt},
           Case{"", std::nullopt},
       })
    EXPECT_EQ(parse_local_cal_time(c.text), c.read) << c.text;
}

// A time without zone is the wall-clock time of the computer's zone; one the
// clocks skip has no instant, and an unreadable end counts as none.
TEST_F(InvitationCard, FloatingTimesShowAsLocalWallClockTimes) {
  // A problem in the start and one in the end have different results. A start inside the skipped
  // hour (02:30 on 30 March) or unreadable empties the whole line, while the same 02:30 as an end,
  // an end at 25:00 or one equal to the start is dropped and the start stays. On 26 October 02:30
  // occurs twice, and it still shows as the wall clock says.
  struct Case {
    const char* start;
    std::optional<const char*> end;
    const char* shown;
  };
  for (const auto& c : {
           Case{"2025-03-10T09:00:00", "2025-03-10T10:30:00", "Monday 10 March, 09:00 \u2013 10:30"},
           Case{"2025-03-10T23:00:00", "2025-03-11T01:00:00",
                "Monday 10 March, 23:00 \u2013 Tuesday 11 March, 01:00"},
           Case{"2025-03-10T09:00", std::nullopt, "Monday 10 March, 09:00"},
           Case{"2025-03-10T09:00:00", "2025-03-10T09:00:00", "Monday 10 March, 09:00"},
           Case{"2025-03-10T09:00:00", "2025-03-10T25:00:00", "Monday 10 March, 09:00"},
           Case{"2025-03-30T02:30:00", "2025-03-30T04:00:00", ""},
           Case{"2025-03-30T01:30:00", "2025-03-30T02:30:00", "Sunday 30 March, 01:30"},
           Case{"2025-10-26T02:30:00", "2025-10-26T03:30:00", "Sunday 26 October, 02:30 \u2013 03:30"},
           Case{"not a time", "2025-03-10T10:00:00", ""},
       }) {
    const CalTime start{std::nullopt, c.start, std::nullopt, false};
    std::optional<CalTime> end;
    // The end is built only when the row has one, so that a missing end and an end that cannot be
    // read are separate cases, although both show the start alone.
    if (c.end) end = CalTime{std::nullopt, *c.end, std::nullopt, false};
    EXPECT_EQ(invitation_when_line(start, end, Lang::En), c.shown) << c.start << " " << c.end.value_or("(none)");
  }
  // The card of a floating invitation carries the same line.
  auto i = request();
  // Removing the instants leaves the zone name and the written text in place. The line then
  // follows the text, 09:00 to 10:00, where the untouched request shows 10:00 to 11:00.
  i.start->utc.reset();
  i.end->utc.reset();
  EXPECT_EQ(build_invitation_card(i, {}, Lang::En).when, "Monday 10 March, 09:00 \u2013 10:00");
}

// The former time shows, and the card reads as an update, only when a newer
// request than the one the user answered moved the event.
TEST_F(InvitationCard, AnUpdateIsOnlyATimeThatMovedSinceTheAnswer) {
  using core::commands::invitations::PreviousVersion;
  // These instants agree with their texts in Paris (09:00 there is 08:00 UTC), so the former and
  // the current line can be compared by either. Each test message is sent for nine to ten; the
  // other values serve as what was answered before.
  const CalTime nine{1741593600, "2025-03-10T09:00:00", "Europe/Paris", false};
  const CalTime ten{1741597200, "2025-03-10T10:00:00", "Europe/Paris", false};
  const CalTime eight{1741590000, "2025-03-10T08:00:00", "Europe/Paris", false};
  // The same moment as nine, given as wall-clock text alone. It resolves to an equal instant in
  // Paris, so the card must see no move: times are compared by the moment they stand for, not by
  // how they are written.
  const CalTime nine_floating{std::nullopt, "2025-03-10T09:00:00", std::nullopt, false};
  const CalTime eleven{1741600800, "2025-03-10T11:00:00", "Europe/Paris", false};
  struct Case {
    const char* what;
    std::uint32_t sequence;
    std::optional<PreviousVersion> answered;
    bool cancelled;
    const char* label;
    const char* previous;
  };
  // Several conditions have to hold at once: an answered version exists, its sequence is lower
  // than the current one, it has a start, the start or end differs, and the event is not
  // cancelled. Sequence 1 against an answered 1 is not newer and shows no former time. An unknown
  // answered end does count as different from a known one, and the former line then has the start
  // alone.
  for (const auto& c : {
           Case{"moved start", 1, PreviousVersion{0, eight, nine}, false, "Updated invitation",
                "Monday 10 March, 08:00 \u2013 09:00"},
           Case{"moved end only", 3, PreviousVersion{1, nine, eleven}, false, "Updated invitation",
                "Monday 10 March, 09:00 \u2013 11:00"},
           Case{"re-sent with the same time", 2, PreviousVersion{0, nine, ten}, false, "Invitation", ""},
           Case{"same moment written without zone", 1, PreviousVersion{0, nine_floating, ten}, false, "Invitation",
                ""},
           Case{"answered end unknown", 1, PreviousVersion{0, nine, std::nullopt}, false, "Updated invitation",
                "Monday 10 March, 09:00"},
           Case{"higher sequence, nothing answered", 4, std::nullopt, false, "Invitation", ""},
           Case{"answered version is not older", 1, PreviousVersion{1, eight, nine}, false, "Invitation", ""},
           Case{"answered version without start", 1, PreviousVersion{0, std::nullopt, nine}, false, "Invitation",
                ""},
           Case{"cancelled", 1, PreviousVersion{0, eight, nine}, true, "Cancelled", ""},
       }) {
    auto i = request();
    i.start = nine;
    i.end = ten;
    i.sequence = c.sequence;
    i.cancelled = c.cancelled;
    InvitationFacts facts;
    facts.replies.answered = c.answered;
    // The newest older request on file moved the event too; only the
    // version answered counts.
    facts.replies.previous = PreviousVersion{0, eight, nine};
    const auto card = build_invitation_card(i, facts, Lang::En);
    EXPECT_EQ(card.kind_label, c.label) << c.what;
    EXPECT_EQ(card.previous_when, c.previous) << c.what;
    // An update does not take the buttons away: a moved event can be answered again, and so can
    // one sent again unchanged. Of these rows just the cancelled one refuses.
    EXPECT_EQ(card.can_answer, !c.cancelled) << c.what;
  }
}

// Who was invited and who answered: one row per address, answers from people
// not listed added, the organizer's row listed but left out of the counts.
TEST_F(InvitationCard, AttendeeRowsAndAnswerChips) {
  using core::storage::AttendeeAnswer;
  // Rows and chips are compared as whole lists, so their order and the absence of extra entries
  // count as much as the texts. A chip is written as its kind, a colon and its text.
  struct Case {
    const char* what;
    std::vector<CalPerson> attendees;
    std::vector<AttendeeAnswer> replies;
    const char* own;
    std::vector<std::string> lines;
    std::vector<std::string> chips;
  };
  // The same address as the organizer of request(). It is this match, not a mark on the attendee,
  // that keeps him out of the counts.
  const CalPerson organizer{"alice@example.org", "Alice Martin", "ACCEPTED"};
  const CalPerson bob{"bob@example.org", "Bob", "NEEDS-ACTION"};
  // For a repeated address the first entry wins, name and status both: Bob stays without a reply
  // although his second entry accepted. Answers from unlisted people come after the listed ones,
  // with a blank name replaced by the start of the address. The organizer is skipped when answers
  // are counted, but if nobody else answered, the single attendee chip counts all rows, himself
  // included. When the user organizes, missing replies are shown instead, and with nobody invited
  // there is no chip. A delegation has its own row text but counts as no reply.
  for (const auto& c : std::vector<Case>{
           {"a repeated address is one row",
            {bob, CalPerson{" BOB@Example.org ", "Robert", "ACCEPTED"}, CalPerson{"carol@example.org", {}, {}}},
            {},
            "",
            {"Bob hasn't replied", "carol hasn't replied"},
            {"3:2 attendees"}},
           {"answers from people not listed add rows",
            {bob},
            {{"Bob@example.org", "declined", std::nullopt, 1}, {"dave@example.org", "ACCEPTED", "  Dave  ", 2},
             {"erin@example.org", "TENTATIVE", " ", 3}},
            "",
            {"Bob declined", "Dave accepted", "erin might attend"},
            {"0:1 accepted", "1:1 maybe", "2:1 declined"}},
           {"only the organizer answered: no chip counts him, the single chip counts every row",
            {organizer, bob, CalPerson{"carol@example.org", {}, "NEEDS-ACTION"}},
            {},
            "",
            {"Alice Martin accepted", "Bob hasn't replied", "carol hasn't replied"},
            {"3:3 attendees"}},
           {"the organizer is not counted beside a real answer, whatever the case of his address",
            {CalPerson{" ALICE@example.org", "Alice Martin", "ACCEPTED"}, CalPerson{"bob@example.org", "Bob", "ACCEPTED"},
             CalPerson{"carol@example.org", {}, {}}},
            {},
            "",
            {"Alice Martin accepted", "Bob accepted", "carol hasn't replied"},
            {"0:1 accepted", "3:1 no reply"}},
           {"the organizer listed without an answer",
            {CalPerson{"alice@example.org", "Alice Martin", "NEEDS-ACTION"}, bob},
            {},
            "",
            {"Alice Martin hasn't replied", "Bob hasn't replied"},
            {"3:2 attendees"}},
           {"a participation status reads whatever its letter case",
            {CalPerson{"dan@example.org", "Dan", "tentative"}, CalPerson{"eve@example.org", "Eve", "Delegated"}},
            {},
            "",
            {"Dan might attend", "Eve delegated"},
            {"1:1 maybe", "3:1 no reply"}},
           {"a recorded answer from the organizer does not count",
            {bob},
            {{"alice@example.org", "ACCEPTED", "Alice Martin", 1}},
            "",
            {"Bob hasn't replied", "Alice Martin accepted"},
            {"3:2 attendees"}},
           {"the user organizes and is listed: his own acceptance is not counted",
            {organizer, bob, CalPerson{"carol@example.org", {}, {}}},
            {},
            "Alice@Example.org",
            {"You accepted.", "Bob hasn't replied", "carol hasn't replied"},
            {"3:2 no reply"}},
           {"the user organizes: the answers even when none came",
            {bob, CalPerson{"carol@example.org", {}, {}}},
            {},
            "Alice@Example.org",
            {"Bob hasn't replied", "carol hasn't replied"},
            {"3:2 no reply"}},
           {"the user's recorded reply replaces his listed status",
            {CalPerson{"me@example.org", "Moi", "NEEDS-ACTION"}, bob},
            {{" ME@example.org", "accepted", std::nullopt, 1}},
            "me@example.org",
            {"You accepted.", "Bob hasn't replied"},
            {"0:1 accepted", "3:1 no reply"}},
           {"nobody invited", {}, {}, "", {}, {"3:0 attendees"}},
           {"the user organizes, nobody invited yet", {}, {}, "alice@example.org", {}, {}},
       }) {
    auto i = request();
    // The attendees are replaced as a whole, while the organizer of request() stays. That is how a
    // row can have an organizer who is not among the listed people.
    i.attendees = c.attendees;
    InvitationFacts facts;
    facts.own_address = c.own;
    facts.replies.replies = c.replies;
    const auto card = build_invitation_card(i, facts, Lang::En);
    EXPECT_EQ(card.rows, c.lines) << c.what;
    std::vector<std::string> chips;
    for (const auto& t : card.chips) chips.push_back(std::to_string(t.kind) + ":" + t.text);
    EXPECT_EQ(chips, c.chips) << c.what;
  }
}

// Every calendar message lists its people and the summary of their answers,
// not only requests; with nobody listed the summary is a count of none.
TEST_F(InvitationCard, EveryKindOfCalendarMessageListsItsPeople) {
  // The languages differ in how they word small counts: French uses the singular for none as well
  // as for one ("0 participant"), English the plural for none, and the German word is the same for
  // both. Swapping one plural rule for another would change the PUBLISH or the REPLY row.
  struct Case {
    const char* method;
    std::vector<CalPerson> attendees;
    Lang lang;
    std::vector<std::string> lines;
    std::vector<std::string> chips;
  };
  const CalPerson bob{"bob@example.org", "Bob", "ACCEPTED"};
  for (const auto& c : std::vector<Case>{
           {"REPLY", {bob}, Lang::En, {"Bob accepted"}, {"0:1 accepted"}},
           {"COUNTER", {bob}, Lang::De, {"Bob hat zugesagt"}, {"0:1 hat zugesagt"}},
           {"CANCEL", {CalPerson{"bob@example.org", "Bob", {}}}, Lang::Fr, {"Bob n'a pas répondu"},
            {"3:1 participant"}},
           {"PUBLISH", {}, Lang::Fr, {}, {"3:0 participant"}},
           {"REQUEST", {}, Lang::De, {}, {"3:0 Teilnehmer"}},
           {"REPLY", {}, Lang::En, {}, {"3:0 attendees"}},
       }) {
    auto i = request();
    i.method = c.method;
    i.attendees = c.attendees;
    const auto card = build_invitation_card(i, {}, c.lang);
    EXPECT_EQ(card.rows, c.lines) << c.method;
    std::vector<std::string> chips;
    for (const auto& t : card.chips) chips.push_back(std::to_string(t.kind) + ":" + t.text);
    EXPECT_EQ(chips, c.chips) << c.method;
  }
}

// The user's own answer shown on the card: the one recorded, else his status
// in a reply from him, else in the invitation unless it still waits.
TEST_F(InvitationCard, OwnAnswerFallsBackToTheUsersStatus) {
  using core::storage::AttendeeAnswer;
  struct Case {
    const char* what;
    std::optional<std::string> recorded;
    std::vector<AttendeeAnswer> replies;
    std::optional<std::string> listed;
    const char* own;
    int kind;
    const char* text;
  };
  // The sources are tried in order: the recorded answer beats a listed DECLINED, and a reply
  // carrying the user's address beats the listed status as well. A status counts as his only when
  // the address matches after trimming and ignoring letter case, so an empty or foreign own
  // address gives -1 even though the listed guest accepted. A delegation gives -1 too.
  for (const auto& c : std::vector<Case>{
           {"recorded", "accepted", {}, "DECLINED", "me@example.org", 0, "You accepted."},
           {"listed in the invitation", std::nullopt, {}, "declined", "ME@example.org ", 2, "You declined."},
           {"a reply of his", std::nullopt, {{"me@example.org", "TENTATIVE", std::nullopt, 1}}, "DECLINED",
            "me@example.org", 1, "You replied \u201cmaybe\u201d."},
           {"still waiting", std::nullopt, {}, "NEEDS-ACTION", "me@example.org", -1, "You haven't replied yet."},
           {"no status listed", std::nullopt, {}, std::nullopt, "me@example.org", -1, "You haven't replied yet."},
           {"delegated is no answer of his", std::nullopt, {}, "DELEGATED", "me@example.org", -1, "You haven't replied yet."},
           {"address unknown", std::nullopt, {}, "ACCEPTED", "", -1, "You haven't replied yet."},
           {"someone else's address", std::nullopt, {}, "ACCEPTED", "other@example.org", -1, "You haven't replied yet."},
       }) {
    auto i = request();
    // Index 0 is the user's entry in request(). An empty optional clears the status, which must
    // read the same as NEEDS-ACTION.
    i.attendees[0].partstat = c.listed;
    InvitationFacts facts;
    facts.own_address = c.own;
    facts.replies.mine = c.recorded;
    facts.replies.replies = c.replies;
    const auto card = build_invitation_card(i, facts, Lang::En);
    EXPECT_EQ(card.my_answer, c.kind) << c.what;
    EXPECT_EQ(card.my_answer_text, c.text) << c.what;
    // The card's answer line and the user's row agree when there is an answer. Without one they
    // need not: if the own address is empty or someone else's, row 0 belongs to a guest the card
    // cannot tell is the user.
    if (c.kind >= 0) {
      EXPECT_EQ(card.rows[0], c.text) << c.what;
    }
  }
}

TEST_F(InvitationCard, PeopleWithoutANameGoByTheStartOfTheirAddress) {
  using app::invitations::attendee_display_name;
  struct Case {
    CalPerson person;
    const char* name;
  };
  // A name is trimmed, and one made of blanks counts as missing. The address is trimmed before it
  // is cut at the "@"; without an "@" it is used whole, and an empty address gives an empty name
  // instead of failing.
  for (const auto& c : {Case{{"carol@example.org", std::nullopt, {}}, "carol"},
                        Case{{" carol@example.org ", "  ", {}}, "carol"},
                        Case{{"carol@example.org", " Carol Dupont ", {}}, "Carol Dupont"},
                        Case{{"no-at-sign", std::nullopt, {}}, "no-at-sign"},
                        Case{{"", std::nullopt, {}}, ""}})
    EXPECT_EQ(attendee_display_name(c.person), c.name) << c.person.email;
  auto i = request();
  i.organizer->name.reset();
  EXPECT_EQ(build_invitation_card(i, {}, Lang::En).organizer_text, "Organized by alice");
  // The answer's notice names the organizer the same way, and nobody when
  // the invitation has none.
  EXPECT_EQ(app::invitations::organizer_display_name(i), "alice");
  i.organizer->name = "  Alice Martin ";
  EXPECT_EQ(app::invitations::organizer_display_name(i), "Alice Martin");
  // Reset last, since the lines before write through the organizer and need it to be there.
  i.organizer.reset();
  EXPECT_EQ(app::invitations::organizer_display_name(i), "");
}

TEST_F(InvitationCard, TheOrganizersAddressMakesItTheUsersEvent) {
  InvitationFacts facts;
  // Blanks around the address and its letter case are ignored in the comparison with the
  // organizer. A mismatch here would show the user's own event as an invitation to answer.
  facts.own_address = " ALICE@example.org ";
  const auto card = build_invitation_card(request(), facts, Lang::En);
  EXPECT_EQ(card.kind_label, "Event sent");
  EXPECT_TRUE(card.organized_by_me);
  EXPECT_FALSE(card.can_answer);
}

TEST(InvitationFile, NamedAfterItsTitleWithoutWhatFileSystemsRefuse) {
  struct Case {
    std::optional<std::string> summary;
    std::string name;
  };
  const std::string eighty(80, 'a');
  // Refused characters turn into blanks one by one, and the result is trimmed: "Revue: T1/T2?"
  // keeps two blanks after "Revue", from the colon and the blank behind it, and loses the one from
  // the final "?". If nothing is left, the name is the same as without a title. The limit is 60
  // characters, not bytes: 59 letters and one "é" fit, at 61 bytes in UTF-8, and the cut does not
  // split the letter.
  for (const auto& c : {Case{std::nullopt, "invitation.ics"}, Case{"Revue: T1/T2?", "Revue  T1 T2.ics"},
                        Case{" \\*\"<>|\r\n ", "invitation.ics"}, Case{eighty, std::string(60, 'a') + ".ics"},
                        Case{"Réunion d'équipe", "Réunion d'équipe.ics"},
                        Case{std::string(59, 'a') + "\u00e9\u00e9", std::string(59, 'a') + "\u00e9.ics"}}) {
    CalendarInvite i = request();
    i.summary = c.summary;
    EXPECT_EQ(invitation_file_name(i), c.name) << c.summary.value_or("(none)");
  }
}

TEST(InvitationCardActions, TheOrganiserActsAndAnyEventCanBeSaved) {
  struct Case {
    const char* method;
    bool cancelled;
    const char* own;
    bool organiser;
    bool can_add;
  };
  // Only the organizer's address makes the event the user's.
  for (const auto& c : {Case{"REQUEST", false, "alice@example.org", true, true},
                        Case{"REQUEST", false, " ALICE@example.org ", true, true},
                        Case{"REQUEST", false, "me@example.org", false, true},
                        Case{"REQUEST", false, "", false, true},
                        Case{"REQUEST", true, "alice@example.org", false, false},
                        Case{"CANCEL", true, "alice@example.org", false, false},
                        Case{"REPLY", false, "alice@example.org", false, false},
                        Case{"COUNTER", false, "me@example.org", false, true}}) {
    CalendarInvite i = request();
    i.method = c.method;
    i.cancelled = c.cancelled;
    // request() has no calendar text, and saving needs one, so a text is supplied here. Clearing
    // it again at the end of the loop turns saving off whatever the row says.
    i.ics = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
    InvitationFacts facts;
    facts.own_address = c.own;
    const auto card = build_invitation_card(i, facts, Lang::En);
    EXPECT_EQ(card.organized_by_me, c.organiser) << c.method << " " << c.own;
    EXPECT_EQ(card.can_add_to_calendar, c.can_add) << c.method << " " << c.own;
    EXPECT_EQ(card.offers_event_actions, c.can_add) << c.method << " " << c.own;
    // The method is wrapped in a string_view because comparing a const char* with a literal would
    // compare pointers, not letters.
    EXPECT_EQ(card.can_answer, std::string_view(c.method) == "REQUEST" && !c.cancelled && !c.organiser)
        << c.method << " " << c.own << ": no answer to one's own event, nor to what is no request";
    EXPECT_EQ(card.organizer_text, "Organized by Alice Martin") << "the organiser is named on every card, one's own too";
    i.ics.clear();
    EXPECT_FALSE(build_invitation_card(i, facts, Lang::En).can_add_to_calendar) << "no calendar text, nothing to save";
  }
}

// The entry's flags reach the card as they are, each to its own field; the
// note of a sent cancellation is in the window's language.
TEST(InvitationCardActions, TheEntrysFlagsAreCarriedOneByOne) {
  using app::invitations::EntryFlags;
  struct Case {
    EntryFlags flags;
    Lang lang;
    std::vector<bool> carried;  // answer, action, cancelling, changing
    const char* note;
  };
  // The flags are filled by position, so reordering the fields of EntryFlags changes what these
  // rows mean. One flag is set per row, which makes two swapped fields visible. The fourth has no
  // boolean on the card; it appears as the cancellation note instead, hence the rows with four
  // false values and a text.
  for (const auto& c : {Case{{}, Lang::En, {false, false, false, false}, ""},
                        Case{{true, false, false, false, false}, Lang::En, {true, false, false, false}, ""},
                        Case{{false, true, false, false, false}, Lang::En, {false, true, false, false}, ""},
                        Case{{false, false, true, false, false}, Lang::En, {false, false, true, false}, ""},
                        Case{{false, false, false, false, true}, Lang::En, {false, false, false, true}, ""},
                        Case{{false, false, false, true, false}, Lang::En, {false, false, false, false},
                             "Cancellation sent."},
                        Case{{false, false, false, true, false}, Lang::Fr, {false, false, false, false},
                             "Annulation envoyée."},
                        Case{{false, false, false, true, false}, Lang::De, {false, false, false, false},
                             "Absage gesendet."}}) {
    InvitationFacts facts;
    facts.flags = c.flags;
    const auto card = build_invitation_card(request(), facts, c.lang);
    EXPECT_TRUE(card.shown);
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<bool>{card.answer_in_progress, card.action_flag, card.cancellation_in_progress,
                                 card.entry_flag}),
              c.carried);
    EXPECT_EQ(card.cancellation_text, c.note);
  }
}

// Before the user answers, his answer line says so in the card's language
// (the buttons stand in its place on the card).
TEST(InvitationCardActions, NoAnswerYetIsWordedInEachLanguage) {
  // The pairs deduce to a language and a const char*, because std::pair decays string literals
  // when it deduces its types. Sentences of different lengths therefore fit in one list.
  for (const auto& [lang, text] : {std::pair{Lang::Fr, "Vous n'avez pas encore répondu."},
                                   std::pair{Lang::En, "You haven't replied yet."},
                                   std::pair{Lang::De, "Sie haben noch nicht geantwortet."}}) {
    // The facts are empty, so the user's address is not known. The line still says that no answer
    // was given rather than being left blank.
    const auto card = build_invitation_card(request(), {}, lang);
    EXPECT_EQ(card.my_answer, -1);
    EXPECT_EQ(card.my_answer_text, text);
  }
}

// The notice that stops a send names the first problem of the form, then a
// guest that is no address, then the attachments.
TEST(EventSend, TheFirstProblemStopsItWithItsNotice) {
  using app::invitations::build_event_invitation;
  using app::invitations::validate_event_form;
  // This suite has no fixture, so the zone is set here. The form's wall-clock times become
  // instants when it is checked and when the invitation is built.
  Zone paris{"Europe/Paris"};
  app::invitations::EventForm ok;
  ok.title = "Atelier";
  // The base form can be sent as it stands. Rows replace the title, the end time and the link, and
  // an end time of 10:00 makes the end equal to the start, which counts as a problem.
  ok.start_date = ok.end_date = "2026-01-05";
  ok.start_time = "10:00";
  ok.end_time = "11:00";
  struct Case {
    const char* what;
    const char* title;
    const char* end_time;
    const char* link;
    std::vector<std::string> guests;
    std::size_t attachments;
    int notice;
  };
  // The notice is chosen by priority, not by how many things are wrong. Notices 31 to 34 follow
  // the order of the form's own checks: title, dates, link, guests. Then comes 35 for a guest that
  // is no address, and 36 for attachments when all else is in order. The row without guests also
  // has an attachment and still gives 34.
  for (const auto& c : std::vector<Case>{
           {"sendable", "Atelier", "11:00", "", {"bob@example.org"}, 0, 0},
           {"blank title", "  ", "11:00", "", {"bob@example.org"}, 0, 31},
           {"every problem: the title first", "", "10:00", "ftp://x.org", {}, 1, 31},
           {"end not after start", "Atelier", "10:00", "", {"bob@example.org"}, 0, 32},
           {"link before guests", "Atelier", "11:00", "ftp://x.org", {}, 0, 33},
           {"no guest", "Atelier", "11:00", "", {}, 1, 34},
           {"a guest that is no address", "Atelier", "11:00", "", {"Bob <bob>"}, 1, 35},
           {"attachments", "Atelier", "11:00", "", {"bob@example.org", "carol@example.org"}, 1, 36},
       }) {
    auto form = ok;
    form.title = c.title;
    form.end_time = c.end_time;
    form.video_link = c.link;
    // Building also fails for a form with problems, so a failed build does not by itself mean a
    // bad guest. The list of problems has to be looked at first, or a blank title would end in
    // notice 35 instead of 31.
    const bool built = build_event_invitation(form, c.guests, "", 0).has_value();
    EXPECT_EQ(static_cast<int>(send_notice_kind(validate_event_form(form, c.guests.size()), built, c.attachments)), c.notice)
        << c.what;
  }
}

TEST(EventSend, ALostSentCopyIsToldInsteadOfTheGuestCount) {
  using core::records::SentCopyOutcome;
  struct Case {
    Lang lang;
    SentCopyOutcome copy;
    int guests;
    bool update;
    const char* shown;
  };
  // Saved, ProviderSaves and AlreadyPresent all mean that a copy exists, so the notice gives the
  // guest count, with its singular for one guest and separate wording for an update. For Failed
  // and NoSentFolder the text speaks of a message and its copy, and neither the number of guests
  // nor the update appears in it.
  for (const auto& c : {
           Case{Lang::En, SentCopyOutcome::Saved, 1, false, "Invitation sent to 1 guest."},
           Case{Lang::En, SentCopyOutcome::ProviderSaves, 3, false, "Invitation sent to 3 guests."},
           Case{Lang::Fr, SentCopyOutcome::AlreadyPresent, 2, false, "Invitation envoyée à 2 invités."},
           Case{Lang::En, SentCopyOutcome::Saved, 2, true, "Update sent to 2 guests."},
           Case{Lang::De, SentCopyOutcome::Saved, 1, true, "Aktualisierung an 1 Gast gesendet."},
           Case{Lang::En, SentCopyOutcome::Failed, 2, false, "Message sent, but saving a copy to \"Sent\" failed."},
           Case{Lang::De, SentCopyOutcome::Failed, 1, true,
                "Nachricht gesendet, aber die Kopie in \u201eGesendet\u201c ist fehlgeschlagen."},
           Case{Lang::Fr, SentCopyOutcome::NoSentFolder, 4, false,
                "Message envoyé, mais aucun dossier « Envoyés » sur ce compte : pas de copie conservée."},
           Case{Lang::En, SentCopyOutcome::NoSentFolder, 1, true,
                "Message sent, but no \"Sent\" folder on this account: no copy kept."},
       }) {
    EXPECT_EQ(invitation_sent_notice(c.lang, c.copy, c.guests, c.update), c.shown)
        << static_cast<int>(c.lang) << " " << static_cast<int>(c.copy) << " " << c.guests << " " << c.update;
  }
}

// The place goes percent-encoded into the map's query, so that a blank, a
// "+" or an "&" comes back to the map exactly as the place holds it; the
// link passes the mail view's opener unchanged. A place that is or holds
// a web address (whatever the letter case of its scheme) or blank asks
// nothing.
TEST(InvitationDirections, APlaceIsSearchedPercentEncoded) {
  // The place is trimmed first. Letters, digits and "-", ".", "_", "~" stay as they are and the
  // rest is encoded byte by byte in UTF-8, so "é" becomes %C3%A9. A blank becomes %20 and a real
  // plus sign %2B, which keeps the two apart, and "50%" becomes "50%25".
  const struct {
    const char* place;
    const char* query;
  } cases[] = {
      {"  Salle Belledonne, 3e étage & co  ", "Salle%20Belledonne%2C%203e%20%C3%A9tage%20%26%20co"},
      {"a*b-c.d_e~/f?g=h#i", "a%2Ab-c.d_e~%2Ff%3Fg%3Dh%23i"},
      {"Bâtiment A+B", "B%C3%A2timent%20A%2BB"},
      {"50%", "50%25"},
  };
  for (const auto& c : cases) {
    const auto link = map_search_link(c.place);
    ASSERT_TRUE(link) << c.place;
    EXPECT_EQ(*link, std::string("https://www.openstreetmap.org/search?query=") + c.query);
    // The opener must hand back the same text. Encoding it a second time would turn %25 into %2525
    // and search for another place.
    EXPECT_EQ(mailview::links::external_link_target(*link), link) << "opened as it is";
  }
  // An address is found in the middle of a text, after a bracket or a comma, and not just at the
  // start. "https:" without slashes counts as well.
  for (const char* none : {"", " \t ", "https://meet.example.org/a", "  HTTPS://meet.example.org/a ", "HTTP://example.org",
                           "https:meet.example.org", "Room 3, https://meet.example.org/a",
                           "Salle 3 (Https://meet.example.org/a?pwd=x)", "Hall B or http://example.org/hall-b"})
    EXPECT_EQ(map_search_link(none), std::nullopt) << none;
  CalendarInvite i = request();
  i.location = "Salle 3";
  EXPECT_TRUE(build_invitation_card(i, {}, Lang::En).has_map_link);
  // From here the location repeats the link of the call exactly, so the card drops it as a place.
  // The next location names another link and is not a repeat; it gets no map link because it
  // contains a web address.
  i.conferenceUrl = "https://meet.example.org/a";
  i.location = "https://meet.example.org/a";
  const auto card = build_invitation_card(i, {}, Lang::En);
  EXPECT_TRUE(card.location.empty()) << "the video link is not shown twice";
  EXPECT_FALSE(card.has_map_link);
  i.location = "Salle 3, https://meet.example.org/b";
  EXPECT_FALSE(build_invitation_card(i, {}, Lang::En).has_map_link) << "a place with its call has no way to it";
  // The plain place is put back before the cancellation, since it had a map link at the start of
  // this sequence. The cancellation is then what removes it.
  i.location = "Salle 3";
  i.cancelled = true;
  EXPECT_FALSE(build_invitation_card(i, {}, Lang::En).has_map_link) << "no way to a cancelled event";
}

// A meeting link counts as a web address, whatever blanks surround it or
// however its scheme is written; the card names it by its host.
TEST(InvitationVideoCall, AWebLinkIsNamedByItsHost) {
  struct Case {
    const char* link;
    std::optional<ConferenceLink> call;
  };
  for (const auto& c : {Case{"https://meet.example.org/revue", ConferenceLink{"https://meet.example.org/revue", "meet.example.org", true}},
                        Case{"  https://meet.example.org/a\r\n", ConferenceLink{"https://meet.example.org/a", "meet.example.org", true}},
                        Case{"HTTPS://Meet.example.org/a", ConferenceLink{"HTTPS://Meet.example.org/a", "meet.example.org", true}},
                        Case{"http://bob@visio.example.fr:8443/salle?id=4",
                             ConferenceLink{"http://bob@visio.example.fr:8443/salle?id=4", "visio.example.fr", false}},
                        Case{"javascript:alert(1)", std::nullopt}, Case{"Join from the room", std::nullopt},
                        Case{"https://", std::nullopt}, Case{"https://meet.example.org/a b", std::nullopt},
                        Case{"", std::nullopt}}) {
    EXPECT_EQ(conference_link(c.link), c.call) << c.link;
  }
  // A bare invitation without start, organizer or attendees: the card must be built from it all
  // the same, and the link fields do not depend on those parts.
  core::records::CalendarInvite i;
  i.method = "REQUEST";
  i.conferenceUrl = "https://meet.example.org/revue";
  EXPECT_EQ(build_invitation_card(i, {}, Lang::En).video_label, "meet.example.org");
  // Another link is still the meeting's link, with no host to name.
  i.conferenceUrl = "tel:+33123456789";
  // The label and the link are separate fields. An empty label says there is no host to name, not
  // that there is no link, so the link has to be looked at on its own.
  EXPECT_EQ(build_invitation_card(i, {}, Lang::En).video_label, "") << "no web link, no host";
  EXPECT_EQ(build_invitation_card(i, {}, Lang::En).video_link, "tel:+33123456789");
  // An http link has a host to name, as the table above shows, so the link's form does not explain
  // the empty label; the cancelled flag does.
  i.conferenceUrl = "http://meet.example.org/revue";
  i.cancelled = true;
  EXPECT_EQ(build_invitation_card(i, {}, Lang::En).video_label, "") << "no call for a cancelled event";
}

}  // namespace
}  // namespace kelv::test::invitations
