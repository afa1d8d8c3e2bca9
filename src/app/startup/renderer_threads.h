// The software rasteriser's threads. Without a GPU driver, Qt Quick draws
// through Mesa's llvmpipe, which starts one rendering thread per core by
// default (32 on a 32-core machine), each with its stack and tile buffers,
// for the whole run. One window of lists and text gains nothing from more
// than a few: the program gives it at most kSoftwareRendererThreads,
// unless the user's environment sets LP_NUM_THREADS itself.
#pragma once

#include <optional>

namespace kelv::app::startup {

inline constexpr unsigned kSoftwareRendererThreads = 4;

// The LP_NUM_THREADS to set for a machine of `cores` cores when the
// environment holds `current` (null or empty: not set); none when the
// environment's value stands.
std::optional<unsigned> software_renderer_threads(const char* current, unsigned cores);

// Sets LP_NUM_THREADS as software_renderer_threads says, from this
// machine's core count. Called before the toolkit or any thread starts.
void bound_software_renderer_threads();

}  // namespace kelv::app::startup
