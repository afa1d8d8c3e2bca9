/*
 * Runs a table of timestamps through the parser, each with its Unix seconds or nullopt where the
 * text must be refused.
 */
#include "core/api/directory/rfc3339.h"

#include <gtest/gtest.h>

namespace kelv::core::api::directory {
namespace {

TEST(Rfc3339, ReadsStrictForms) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  // The offset is subtracted: 00:13:20 at +02:00 and 17:13:20 at -05:00 are both 22:13:20 UTC. A
  // fraction is cut, not rounded, so .999 stays in the same second. 29 February passes in 2024 and
  // fails in 2023.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2023-11-14T22:13:20Z", 1'700'000'000},
      {"2023-11-14T22:13:20.999Z", 1'700'000'000},
      {"2023-11-15T00:13:20+02:00", 1'700'000'000},
      {"2023-11-14t17:13:20-05:00", 1'700'000'000},
      {"2024-02-29T00:00:00Z", 1'709'164'800},
      {"1969-12-31T23:59:59Z", -1},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2023-13-01T00:00:00Z", std::nullopt},
      {"2023-11-14T24:00:00Z", std::nullopt},
      {"2023-11-14T22:13:20", std::nullopt},
      {"2023-11-14 22:13:20Z", std::nullopt},
      {"2023-11-14T22:13:20.Z", std::nullopt},
      {"2023-11-14T22:13:20+2:00", std::nullopt},
      {"2023-11-14T22:13:20+24:00", std::nullopt},
      {"2023-11-14T22:13:20Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339_unix(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace kelv::core::api::directory
