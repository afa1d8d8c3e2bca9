// Smart sorting from the inbox page: turning it on downloads the category
// model (its progress comes as smart:download events), sorting again runs
// the category computation over the inbox, and the page's status follows
// the core's report (active only when switched on and installed).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/commands/smart/model_download.h"
#include "core/records/outcomes.h"

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::settings::inbox {

void install_smart_sorting_handlers(SettingsWindow& window);
// The percentage a download-progress report shows: "done" of "total"
// (each an integer or a fraction; a missing or non-numeric "done" counts
// as 0, a "total" below 1 as 1), rounded half away from zero.
int model_download_percent(const nlohmann::json& payload);
// The status as the log line gives it: one compact JSON object with
// "enabled", "installed", "vectors", "pending" and "stats", in that order.
std::string smart_status_text(const core::records::SmartStatus& status);
// Reads the status in the background and publishes it.
void refresh_smart_status(SettingsWindow& window);
// Where the model comes from; none is the published model. For tests.
void set_smart_model_source(std::optional<core::commands::smart::ModelSource> source);

}  // namespace kelv::app::settings::inbox
