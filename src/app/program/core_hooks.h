// Start-up wiring of the core: the hooks through which lower libraries
// (storage, IMAP) reach the content analysis, rules and rasteriser that sit
// above them. Installed once, before the database-opening thread starts.
#pragma once

namespace kelv::app {

void install_core_hooks();

}  // namespace kelv::app
