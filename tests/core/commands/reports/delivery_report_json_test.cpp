// The JSON form of delivery reports: field order, a missing diagnostic as
// null, texts that need escaping, and dates before 1970 or past 2038.
#include "core/commands/reports/delivery_report_json.h"

#include <gtest/gtest.h>

namespace kelv::core::commands::reports {
namespace {


// The expected texts are raw strings, so \" and \t in them are the escapes the JSON must contain,
// while the report itself holds a real quote and a real tab. An empty diagnostic stays "" and only
// nullopt becomes null.
TEST(DeliveryReportJson, ExactObjectsInOrder) {
  struct Case {
    storage::DeliveryReport report;
    const char* json;
  };
  const Case cases[] = {
      {{"bob@example.org", "failed", "5.1.1", "550 5.1.1 \"bob\" unknown\tuser", 1751364000},
       R"({"recipient":"bob@example.org","action":"failed","status":"5.1.1","diagnostic":"550 5.1.1 \"bob\" unknown\tuser","at":1751364000})"},
      {{"zoë@exemple.fr", "delayed", "", std::nullopt, -86400},
       R"({"recipient":"zoë@exemple.fr","action":"delayed","status":"","diagnostic":null,"at":-86400})"},
      {{"a@b.c", "delivered", "2.0.0", "", 4102444800},
       R"({"recipient":"a@b.c","action":"delivered","status":"2.0.0","diagnostic":"","at":4102444800})"},
  };
  std::vector<storage::DeliveryReport> all;
  // The expected array grows from the same texts: the size is 1 while only "[" is there, so the
  // first object gets no comma and each later one does.
  std::string list = "[";
  for (const auto& c : cases) {
    EXPECT_EQ(delivery_report_json(c.report).dump(), c.json);
    all.push_back(c.report);
    list += (list.size() > 1 ? "," : "") + std::string(c.json);
  }
  EXPECT_EQ(delivery_reports_json(all).dump(), list + "]");
  EXPECT_EQ(delivery_reports_json({}).dump(), "[]");
}

}  // namespace
}  // namespace kelv::core::commands::reports
