// One program per data folder. A start takes the folder's lock before
// anything opens the store; when another program holds it, this start hands
// its launch actions to that program over the single-instance socket (the
// holder may still be starting and not listen yet, or be ending and about
// to let the lock go: both are waited for a few seconds), or says that the
// store is in use.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/launch.h"
#include "shim/data_dir.h"

namespace kelv::app::startup {

enum class ClaimOutcome {
  Ours,        // this process runs on the folder (with the lock, or without when it cannot be taken at all)
  HandedOver,  // the program that holds the folder took the launch actions: exit with status 0
  InUse,       // held by a program that does not answer: exit with `text`
};

struct DataDirClaim {
  ClaimOutcome outcome = ClaimOutcome::Ours;
  std::optional<shim::DataDirLock> lock;  // held for the life of the process when Ours
  std::string text;                       // why not Ours, or why Ours without a lock
};

// `hand_over` sends the actions to the running program and says whether it
// took them (forward_to_running_instance).
DataDirClaim claim_data_dir(const std::filesystem::path& dir, const std::vector<Launch>& launches,
                            const std::function<bool(const std::vector<Launch>&)>& hand_over,
                            std::chrono::milliseconds patience, std::uint8_t lang);

std::string text_store_in_use(std::uint8_t lang, const std::filesystem::path& dir);

}  // namespace kelv::app::startup
