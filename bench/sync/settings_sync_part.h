// The settings synchronisation's figures of bench_sync.
#pragma once

#include <string>

namespace kelv::bench {

// Prints its figures; false (with a message on stderr) when a step failed.
bool run_settings_sync_figures(const std::string& db_key);

}  // namespace kelv::bench
