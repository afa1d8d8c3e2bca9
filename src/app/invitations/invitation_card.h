// What the invitation card of a calendar message shows, built from the
// message's invitation, the answers that came back and the user's own
// answer; and the participation status an answer button stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpers/date_texts.h"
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

// 1 invitation, 2 cancelled, 3 updated (`changed`: its time moved since
// the version the user answered), 4 reply, 5 new time proposed, 6 sent by
// the user, 0 any other calendar message.
int invitation_kind(const core::records::CalendarInvite& invite, bool from_me, bool changed);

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
std::optional<helpers::OffsetInstant> cal_time_local_instant(const core::records::CalTime& t);

// When the event takes place, in the user's local time: a timed event as
// its start date and time and its end (only the hours on the same day), a
// whole-day one as its first and last dates with the year, then " · " and
// the all-day word.
std::string invitation_when_line(const std::optional<core::records::CalTime>& start,
                            const std::optional<core::records::CalTime>& end, texts::Lang lang);

struct ReplyTally {
  int status = 3;
  std::string text;
  bool operator==(const ReplyTally&) const = default;
};

struct InvitationFacts {
  bool from_me = false;
  std::string own_address;
  core::commands::invitations::InvitationReplies replies;
};

struct CardView {
  int kind = 0;
  bool cancelled = false;
  std::string kind_label;
  std::string title;
  std::string time_text;
  std::string previous_when;
  bool recurring = false;
  std::string location;
  // The place can be searched on a web map.
  bool has_map_link = false;
  std::string video_link;
  // The host of the video link when it is a web address; empty otherwise
  // and on a cancelled event.
  std::string video_label;
  std::string organizer_text;
  std::vector<ReplyTally> tallies;
  std::vector<std::string> reply_lines;
  // The user may answer: a request with an organizer, not cancelled, not
  // his own event.
  bool can_answer = false;
  // -1 no answer (the buttons), 0..2 his answer: the one he recorded, else
  // what a reply from him or the invitation lists for him.
  int my_answer = -1;
  std::string my_answer_text;
  // The user organises it: a request of his own that was not cancelled,
  // sent from this account or naming his address as the organiser's.
  bool organized_by_me = false;
  // The event can be saved to a calendar: neither cancelled nor an answer,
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

CardView build_invitation_card(const core::records::CalendarInvite& invite, const InvitationFacts& facts, texts::Lang lang);

}  // namespace kelv::app::invitations
