// Finding the return date in automatic replies, in the languages people
// write them in, and refusing numbers that only look like one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/reader/absence_date.h"

namespace {

using kelv::app::reader::find_absence_date;

TEST(AbsenceDate, FindsTheDateAfterAnUntilWord) {
  struct Case {
    const char* text;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"Je suis absent jusqu'au 12/03.", "12/03"},
      {"I am away until Monday 5.6.2025", "5.6.2025"},
      {"Ich bin bis zum 3.4. nicht im Büro", "3.4"},
      {"Fuera de la oficina hasta el 7-8-24", "7-8-24"},
      {"Absente jusqu\u2019au lundi 2/9", "2/9"},
      {"Out of office UNTIL the 14/08/25, back after", "14/08/25"},
      {"bis einschließlich 30.12.2026", "30.12.2026"},
      // Rejected day or month, then a later acceptable one.
      {"until 31/13 or until 0/5 or until 4/5", "4/5"},
      // A digit or a separator and digit after what was taken.
      {"until 12/03/20256", std::nullopt},
      {"till 1.2.3", std::nullopt},
      // "au" inside a word is not the word; at the start of the text it is.
      {"Tableau 12/03", std::nullopt},
      {"au 12/03 inclus", "12/03"},
      {"through 2-3", std::nullopt},
      {"No date here, I will answer soon.", std::nullopt},
      {"", std::nullopt},
      // Digits of another script end the search, even before a good date.
      {"until \u0663/\u0664 or until 4/5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_absence_date(std::string(c.text)), c.date) << c.text;
  EXPECT_EQ(find_absence_date(std::nullopt), std::nullopt);
}

}  // namespace
