// Logging. The filter comes from KELV_LOG ("info", "info,storage=debug",
// "warn,imap=trace"): a default level and per-target levels. Colour is off
// when NO_COLOR holds a value (an empty NO_COLOR keeps it, as that
// convention says). Log texts are French.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace kelv::log {

struct Filter {
  spdlog::level::level_enum default_level = spdlog::level::info;
  std::map<std::string, spdlog::level::level_enum, std::less<>> targets;

  spdlog::level::level_enum level_for(std::string_view target) const;
};

// Unknown level names and empty items are ignored.
Filter parse_filter(std::string_view filter_text);

// Whether the log lines may be coloured, given NO_COLOR's value (null when
// it is not set).
bool colour_wanted(const char* no_color);

// Reads KELV_LOG and NO_COLOR and installs the sink; safe to call again.
void init();

// The logger of a target ("storage", "kelvaran_core::mail::imap", ...), made
// on first use; a filter names the target exactly as given here.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace kelv::log
