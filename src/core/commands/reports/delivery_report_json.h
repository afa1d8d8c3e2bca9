// The JSON form of stored delivery reports, as the interface receives them
// in a sent message's receipt summary: {"recipient", "action", "status",
// "diagnostic" (null when absent), "at" (seconds)} in that order.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "core/storage/features/delivery_reports.h"

namespace kelv::core::commands::reports {

nlohmann::ordered_json delivery_report_json(const storage::DeliveryReport& report);
nlohmann::ordered_json delivery_reports_json(const std::vector<storage::DeliveryReport>& reports);

}  // namespace kelv::core::commands::reports
