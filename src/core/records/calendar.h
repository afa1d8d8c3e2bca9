// Calendar records: a received invitation as the cache stores it (column
// `calendar` of `mail_extras`) and the reader shows it, and an event
// composed in a browser session as the web bridge receives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

struct CalTime {
  // Absent for whole-day dates.
  std::optional<std::int64_t> utc;
  // "%Y-%m-%d" for a whole-day date, "%Y-%m-%dT%H:%M:%S" otherwise.
  std::string local;
  std::optional<std::string> tz;
  bool allDay = false;
  bool operator==(const CalTime&) const = default;
};

template <>
struct RecordInfo<CalTime> {
  static constexpr std::string_view name = "CalTime";
  static constexpr auto fields = std::tuple{
      field("utc", &CalTime::utc, Read::Optional),
      field("local", &CalTime::local),
      field("tz", &CalTime::tz, Read::Optional),
      field("allDay", &CalTime::allDay)};
};

struct CalPerson {
  std::string email;
  std::optional<std::string> name;
  std::optional<std::string> partstat;
  bool operator==(const CalPerson&) const = default;
};

template <>
struct RecordInfo<CalPerson> {
  static constexpr std::string_view name = "CalPerson";
  static constexpr auto fields = std::tuple{
      field("email", &CalPerson::email),
      field("name", &CalPerson::name, Read::Optional),
      field("partstat", &CalPerson::partstat, Read::Optional)};
};

struct CalendarInvite {
  std::string method;
  std::string uid;
  std::uint32_t sequence = 0;
  std::optional<std::string> recurrenceId;
  std::optional<std::string> summary;
  std::optional<std::string> location;
  std::optional<std::string> description;
  std::optional<std::string> conferenceUrl;
  std::optional<CalTime> start;
  std::optional<CalTime> end;
  std::optional<CalPerson> organizer;
  std::vector<CalPerson> attendees;
  bool cancelled = false;
  bool recurring = false;
  std::string ics;
  std::optional<std::string> comment;
  bool operator==(const CalendarInvite&) const = default;
};

template <>
struct RecordInfo<CalendarInvite> {
  static constexpr std::string_view name = "CalendarInvite";
  static constexpr auto fields = std::tuple{
      field("method", &CalendarInvite::method),
      field("uid", &CalendarInvite::uid),
      field("sequence", &CalendarInvite::sequence),
      field("recurrenceId", &CalendarInvite::recurrenceId, Read::Optional, Write::OmitEmpty),
      field("summary", &CalendarInvite::summary, Read::Optional),
      field("location", &CalendarInvite::location, Read::Optional),
      field("description", &CalendarInvite::description, Read::Optional),
      field("conferenceUrl", &CalendarInvite::conferenceUrl, Read::Optional),
      field("start", &CalendarInvite::start, Read::Optional),
      field("end", &CalendarInvite::end, Read::Optional),
      field("organizer", &CalendarInvite::organizer, Read::Optional),
      field("attendees", &CalendarInvite::attendees),
      field("cancelled", &CalendarInvite::cancelled),
      field("recurring", &CalendarInvite::recurring),
      field("ics", &CalendarInvite::ics),
      field("comment", &CalendarInvite::comment, Read::Optional, Write::OmitEmpty)};
};

// A calendar file of a message that the reader's limits refused before
// reading it: which limit ("bytes", "lines" or "depth", the components open
// at once) and its value.
struct CalendarRefused {
  std::string limit;
  std::uint64_t max = 0;
  bool operator==(const CalendarRefused&) const = default;
};

template <>
struct RecordInfo<CalendarRefused> {
  static constexpr std::string_view name = "CalendarRefused";
  static constexpr auto fields = std::tuple{field("limit", &CalendarRefused::limit), field("max", &CalendarRefused::max)};
};

struct EventPerson {
  std::string email;
  std::optional<std::string> name;
  bool operator==(const EventPerson&) const = default;
};

template <>
struct RecordInfo<EventPerson> {
  static constexpr std::string_view name = "EventPerson";
  static constexpr auto fields = std::tuple{
      field("email", &EventPerson::email),
      // Optional: left out or null in an object gives no name, but a list
      // holds both members, the name as null when there is none.
      field("name", &EventPerson::name, Read::Optional)};
};

struct NewEvent {
  std::optional<std::string> uid;
  std::uint32_t sequence = 0;
  std::string title;
  bool allDay = false;
  std::int64_t startUtc = 0;
  std::int64_t endUtc = 0;
  std::string startDate;
  std::string endDate;
  std::optional<std::string> whenText;
  std::optional<std::string> location;
  std::optional<std::string> conferenceUrl;
  std::optional<std::string> description;
  std::optional<std::string> message;
  std::vector<EventPerson> attendees;
  bool operator==(const NewEvent&) const = default;
};

template <>
struct RecordInfo<NewEvent> {
  static constexpr std::string_view name = "NewEvent";
  static constexpr auto fields = std::tuple{
      field("uid", &NewEvent::uid, Read::Default),
      field("sequence", &NewEvent::sequence, Read::Default),
      field("title", &NewEvent::title),
      field("allDay", &NewEvent::allDay, Read::Default),
      field("startUtc", &NewEvent::startUtc, Read::Default),
      field("endUtc", &NewEvent::endUtc, Read::Default),
      field("startDate", &NewEvent::startDate, Read::Default),
      field("endDate", &NewEvent::endDate, Read::Default),
      field("whenText", &NewEvent::whenText, Read::Default),
      field("location", &NewEvent::location, Read::Default),
      field("conferenceUrl", &NewEvent::conferenceUrl, Read::Default),
      field("description", &NewEvent::description, Read::Default),
      field("message", &NewEvent::message, Read::Default),
      field("attendees", &NewEvent::attendees)};
};

}  // namespace kelv::core::records
