// Calendar invitation card texts.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/calendar_texts.h"

namespace kelv::app::texts {
namespace {

// The same number means different things in different functions: 4 is "delegated" for an attendee,
// but "You haven't replied yet." for the user's own answer. An event kind without a name of its
// own, such as 9, reads like kind 0.
TEST(CalendarTexts, KindsAnswersAndCounts) {
  struct Case {
    std::string got, expected;
  };
  // The texts are computed while this table is built, before the loop compares them. Counts cover
  // the edges of the plural: French keeps the singular verb for 0 ("0 a accepté"), whereas English
  // writes "0 attendees".
  const Case cases[] = {
      {event_kind_label(Lang::En, 0), "Event"},
      {event_kind_label(Lang::En, 9), "Event"},
      {event_kind_label(Lang::De, 5), "Neue Zeit vorgeschlagen"},
      {event_kind_label(Lang::Fr, 6), "Événement envoyé"},
      {calendar_answer_text(Lang::En, 1), "You replied \u201cmaybe\u201d."},
      {calendar_answer_text(Lang::Fr, 1), "Vous avez répondu « peut-être »."},
      {calendar_answer_text(Lang::De, 1), "Sie haben mit \u201evielleicht\u201c geantwortet."},
      {calendar_answer_text(Lang::En, 4), "You haven't replied yet."},
      {attendee_answer_text(Lang::En, 4, "Ana"), "Ana delegated"},
      {attendee_answer_text(Lang::Fr, 7, "Ana"), "Ana n'a pas répondu"},
      {accepted_count_text(Lang::Fr, 0), "0 a accepté"},
      {accepted_count_text(Lang::Fr, 2), "2 ont accepté"},
      {accepted_count_text(Lang::En, 1), "1 accepted"},
      {declined_count_text(Lang::De, 2), "2 haben abgesagt"},
      {maybe_count_text(Lang::Fr, 3), "3 peut-être"},
      {no_reply_count_text(Lang::De, 1), "1 ohne Antwort"},
      {attendee_count_text(Lang::En, 1), "1 attendee"},
      {attendee_count_text(Lang::En, 0), "0 attendees"},
      {attendee_count_text(Lang::De, 5), "5 Teilnehmer"},
      {untitled_event_label(Lang::De), "Termin ohne Titel"},
      {all_day_label(Lang::Fr), "Toute la journée"},
  };
  // A failure shows both strings but not which function made the first one, so search the table
  // for the expected text.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace kelv::app::texts
