/*
 * Caps the rasteriser's thread count through the environment, leaving a non-empty value that is
 * already there untouched.
 */
#include "app/startup/renderer_threads.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace kelv::app::startup {

std::optional<unsigned> software_renderer_threads(const char* current, unsigned cores) {
  if (current && *current) return std::nullopt;
  // An unknown core count is reported as 0 and becomes 1; 32 becomes 4.
  return std::clamp(cores, 1u, kSoftwareRendererThreads);
}

void bound_software_renderer_threads() {
  if (const auto n = software_renderer_threads(std::getenv("LP_NUM_THREADS"), std::thread::hardware_concurrency()))
    ::setenv("LP_NUM_THREADS", std::to_string(*n).c_str(), 1);
}

}  // namespace kelv::app::startup
