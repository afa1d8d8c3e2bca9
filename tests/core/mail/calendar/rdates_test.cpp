// RDATE lists of a parsed calendar component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail/calendar/rdates.h"

namespace kelv::core::mail::calendar {
namespace {

// rdate_list accepts a list of this plain pair, so the test needs no parsed calendar.
struct Prop {
  std::string name;
  std::string value;
};

TEST(RdateList, EdgeCases) {
  const NaiveDateTime a{2024, 3, 10, 2, 0, 0}, b{2024, 11, 3, 1, 30, 15}, c{1999, 12, 31, 23, 59, 59};
  struct Case {
    const char* name;
    std::vector<Prop> props;
    std::vector<NaiveDateTime> want;
  };
  // A piece that is not exactly a date, an upper-case T and a time is skipped, and the rest keep
  // their written order, unsorted. Blanks around a piece are trimmed, the em space E2 80 83
  // included. The calendar is checked as well: 29 February passes in 2024 and fails in 2023, and
  // month 13 or hour 24 fails.
  const std::vector<Case> cases = {
      {"two in one value", {{"RDATE", "20240310T020000,20241103T013015"}}, {a, b}},
      {"bare date", {{"RDATE", "20240310"}}, {}},
      {"utc time", {{"RDATE", "20240310T020000Z"}}, {}},
      {"period", {{"RDATE", "20240310T020000/PT1H"}}, {}},
      {"no rdate", {{"DTSTART", "20240310T020000"}, {"TZOFFSETTO", "+0100"}}, {}},
      {"empty value", {{"RDATE", ""}}, {}},
      {"lower-case name", {{"rdate", "20240310T020000"}}, {}},
      {"two properties in order", {{"RDATE", "20241103T013015"}, {"X", "y"}, {"RDATE", "19991231T235959,20240310T020000"}},
       {b, c, a}},
      {"blanks and empty pieces", {{"RDATE", " 20240310T020000 ,,\t20241103T013015\xE2\x80\x83"}}, {a, b}},
      {"impossible dates", {{"RDATE", "20230229T000000,20240230T000000,20241301T000000,20240101T240000"}}, {}},
      {"leap day", {{"RDATE", "20240229T000000"}}, {{2024, 2, 29, 0, 0, 0}}},
      {"separators", {{"RDATE", "2024-03-10T02:00:00"}}, {}},
      {"lower-case t", {{"RDATE", "20240310t020000"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rdate_list(c.props), c.want) << c.name;
}

}  // namespace
}  // namespace kelv::core::mail::calendar
