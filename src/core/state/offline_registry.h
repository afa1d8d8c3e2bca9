// Process-wide plumbing shared by the offline download and the smart
// categories: which account's offline download runs (with its stop flag),
// and the flag that says the categories must be worked out again.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace kelv::core::state {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The new run's stop flag, or nothing when the account's download already
// runs (the caller then does nothing).
StopFlag register_offline_download(std::string_view account_id);
// The run ended.
void unregister_offline_download(std::string_view account_id);
// Sets the running download's stop flag; nothing when none runs.
void cancel_offline_download(std::string_view account_id);
bool offline_download_running(std::string_view account_id);
// Sets every running download's stop flag (the program is closing).
void cancel_all_offline_downloads();

// Labels, sender rules or the category model changed.
void flag_categories_dirty();
// Reads and clears the flag in one step.
bool take_categories_dirty();

}  // namespace kelv::core::state
