// The update run the banner starts: download and verify, install, restart.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "shim/async_mutex.h"
#include "update-client/client.h"

namespace kelv::update_client {

// The process's one client behind its lock: a check and a run each hold
// it for their whole length.
struct UpdaterCell {
  shim::AsyncMutex lock;
  std::unique_ptr<UpdateClient> client;  // none: updates are not set up
};

// What the run tells the application; each hook is called on the run's
// task and forwards to the window itself.
struct UpdateRunHooks {
  std::function<void(int phase, double progress)> phase;      // 1 signature, 2 installation, 3 restart
  std::function<void(const updater::DownloadProgress&)> progress;
  std::function<void(const std::string& text)> failed;        // the banner's error text
  std::function<void()> quit;                                  // the new program was started
  std::function<void()> done;                                  // the run ended (update flag cleared)
  // Arguments for the restarted program (our own, without the program name).
  std::vector<std::string> restart_args;
  // Where the package file goes before apt-get reads it.
  std::filesystem::path temp_root = "/tmp";
  // The simulated-update mode: the run ends the program at its restart step
  // without starting the installed version.
  bool simulated = false;
};

asio::awaitable<void> run_update(UpdaterCell& cell, bool restart_only, UpdateRunHooks hooks);

// Forwards a download report only when its step changes: the percentage
// with a known non-zero total, else each 100,000 bytes. Finished reports
// are ignored.
struct ProgressReport {
  bool finished = false;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
};
void update_progress_filter(std::atomic<std::uint64_t>& last_step, const ProgressReport& report,
                            const std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>& show);

}  // namespace kelv::update_client
