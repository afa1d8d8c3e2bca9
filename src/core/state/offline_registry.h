// Process-wide plumbing shared by the offline download and the smart
// categories: which account's offline download runs (with its stop flag),
// and the flag that says the categories must be worked out again.
#pragma once

#include <atomic>
#include <chrono>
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
// Sets every running download's stop flag (the program is closing). From
// then on no download's write starts.
void cancel_all_offline_downloads();

// A download's write to the store, held from before it starts until it
// ends. The program's end stops the task runtime without waiting for the
// download's writer thread, and empties the store's log afterwards: a
// write that started after that would leave the log full again. A write
// that finds the program closing is not made (`begin_offline_write` is
// false; the download was cancelled anyway and its next run fetches the
// batch again).
[[nodiscard]] bool begin_offline_write();
void end_offline_write();
// Waits until no download's write is under way, at most `limit`; false
// when one still is.
bool wait_for_offline_writes(std::chrono::milliseconds limit);

// Labels, sender rules or the category model changed.
void flag_categories_dirty();
// Reads and clears the flag in one step.
bool take_categories_dirty();

}  // namespace kelv::core::state
