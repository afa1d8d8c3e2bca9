/*
 * Keys keep their insertion order in ordered_json, so the order of the assignments is the order in
 * the output; the list form keeps the order of its input.
 */
#include "core/commands/reports/delivery_report_json.h"

namespace kelv::core::commands::reports {

nlohmann::ordered_json delivery_report_json(const storage::DeliveryReport& report) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["recipient"] = report.recipient;
  j["action"] = report.action;
  j["status"] = report.status;
  j["diagnostic"] = report.diagnostic ? nlohmann::ordered_json(*report.diagnostic) : nlohmann::ordered_json(nullptr);
  j["at"] = report.at;
  return j;
}

nlohmann::ordered_json delivery_reports_json(const std::vector<storage::DeliveryReport>& reports) {
  // Made an array explicitly: a default-constructed value would be null, and an empty list must
  // give [].
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : reports) list.push_back(delivery_report_json(r));
  return list;
}

}  // namespace kelv::core::commands::reports
