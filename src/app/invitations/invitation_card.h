// What the invitation card of a calendar message shows, built from the
// message's invitation, the answers that came back and the user's own
// answer; and the participation status an answer button stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/date_texts.h"
#include "app/helpers/local_time.h"
#include "app/texts/language.h"
#include "core/commands/invitations/invitation_answers.h"
#include "core/records/calendar.h"

namespace kelv::app::invitations {

// The PARTSTAT of an answer button: 0 accept, 1 maybe, 2 decline. Any
// other value answers nothing.
std::optional<std::string> partstat_for_answer(int answer);

// 0 accepted, 1 tentative, 2 declined, 3 other; 4 delegated except for the
// user's own entry. The text is compared exactly.
int attendee_status_code(std::string_view partstat, bool own);

// The card's state, the first that applies: 6 a request the user organises
// (`organized_by_me`), 2 cancelled, 3 updated (`changed`: its time moved
// since the version the user answered), 5 new time proposed, 1 request,
// 4 reply, 0 any other calendar message. The method is the reader's, which
// writes it in capitals.
int invitation_kind(const core::records::CalendarInvite& invite, bool organized_by_me, bool changed);

// A calendar value's local text: the date as year-month-day, then
// optionally "T" and the hours, minutes and seconds joined by ":" (missing
// parts count as 0). None when the date or a part of the time is not valid.
struct LocalCalTime {
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  unsigned hour = 0, minute = 0, second = 0;
  bool operator==(const LocalCalTime&) const = default;
};
std::optional<LocalCalTime> parse_local_cal_time(std::string_view text);

// The instant of a calendar value: its UTC seconds, else its local text
// taken in the computer's time zone (a floating time; its zone name is not
// used). A time skipped when the clocks go forward has none; one repeated
// when they go back is the earlier.
std::optional<std::int64_t> cal_time_instant(const core::records::CalTime& t);
std::optional<helpers::CivilTime> cal_time_to_local(const core::records::CalTime& t);

// How a person of the invitation is named: the trimmed name when it has
// characters, else the address up to its first at sign.
std::string attendee_display_name(const core::records::CalPerson& person);
// How the organizer of an invitation is named, as the card's "Organized by"
// line does (trimmed name, else the address up to its first at sign, the
// whole address without one); empty when the invitation has no organizer.
std::string organizer_display_name(const core::records::CalendarInvite& invite);

// The weekday and the date written out, with the year when asked (names in
// the language of `lang`).
std::string long_date_text(const helpers::CivilTime& day, texts::Lang lang, bool with_year);
// The instant of a calendar value with the computer's UTC offset at that
// instant, as the card's date and time texts take it; none when the value
// cannot be read or the offset is unknown.
std::optional<texts::OffsetInstant> cal_time_local_instant(const core::records::CalTime& t);

// When the event takes place, in the user's local time: a timed event as
// its start date and time and its end (only the hours on the same day), a
// whole-day one as its first and last dates with the year, then " · " and
// the all-day word.
std::string invitation_when_line(const std::optional<core::records::CalTime>& start,
                            const std::optional<core::records::CalTime>& end, texts::Lang lang);

// One answer chip of the card: 0 accepted, 1 tentative, 2 declined, 3 the
// rest (or, alone, every listed person), the count and its text.
struct AnswerChip {
  int kind = 3;
  int count = 0;
  std::string text;
  bool operator==(const AnswerChip&) const = default;
};

// The reader entry's own flags, which the card carries unchanged: an answer
// under way, the cancel question open (the organiser chose "cancel"), a
// cancellation under way, one that went out, and the answer being changed.
struct EntryFlags {
  bool answer_in_flight = false;
  bool action_flag = false;
  bool cancellation_in_flight = false;
  bool cancellation_sent = false;
  bool changing_answer = false;
};

struct InvitationFacts {
  // The address of the account the message is shown for; empty when
  // unknown, which leaves nobody recognised as the organiser.
  std::string own_address;
  core::commands::invitations::InvitationReplies replies;
  EntryFlags flags;
};

// What the invitation card of a reader entry shows.
struct InvitationCard {
  std::vector<AnswerChip> chips;
  // One line per attendee, the user's own worded as his answer.
  std::vector<std::string> rows;
  std::string previous_when;
  std::string location;
  std::string my_answer_text;
  // "Cancellation sent." once the organiser's cancellation went out.
  std::string cancellation_text;
  std::string organizer_text;
  std::string title;
  // The host of the video link when it is a web address; empty otherwise
  // and on a cancelled event.
  std::string video_label;
  std::string when;
  // 0 other method, 1 request, 2 cancelled, 3 changed since answered,
  // 4 reply, 5 new time proposed, 6 organised by the user.
  int state = 0;
  std::string kind_label;
  // -1 no answer (the buttons), 0..2 his answer: the one he recorded, else
  // what a reply from him or the invitation lists for him.
  int my_answer = -1;
  // A request with an organizer, not cancelled, that the user does not
  // organise.
  bool can_answer = false;
  // Neither cancelled nor an answer to an invitation.
  bool offers_event_actions = false;
  bool answer_in_progress = false;
  bool action_flag = false;
  bool cancellation_in_progress = false;
  bool entry_flag = false;
  bool cancelled = false;
  // The place can be searched on a web map.
  bool has_map_link = false;
  bool shown = false;
  bool recurring = false;
  // A request of his own (his address is the organizer's) not cancelled.
  bool organized_by_me = false;
  std::string video_link;
  // The event can be saved to a calendar: it offers the event's actions
  // and its calendar text is there.
  bool can_add_to_calendar = false;
};

// The name a calendar file of the invitation is offered under: its title
// (or "invitation") without the characters file systems refuse, trimmed,
// at most 60 characters, then ".ics".
std::string invitation_file_name(const core::records::CalendarInvite& invite);

// The web map's search for a place, trimmed: none for a blank place or one
// that is or holds a web link (http or https, in any letter case). The
// place goes percent-encoded as the query's value (letters, digits and
// "-._~" kept; every other byte, a blank and "+" included, as "%XX"), so
// the map reads back exactly the place, whatever it does with "+".
std::optional<std::string> map_search_link(std::string_view location);

// A meeting link that is a web address: trimmed, with the http or https
// scheme (in any case), a host, and no blank or control character inside;
// the link and its host, none otherwise.
struct ConferenceLink {
  std::string link;
  std::string host;
  bool https = false;
  bool operator==(const ConferenceLink&) const = default;
};
std::optional<ConferenceLink> conference_link(std::string_view link);

InvitationCard build_invitation_card(const core::records::CalendarInvite& invite, const InvitationFacts& facts, texts::Lang lang);

}  // namespace kelv::app::invitations
