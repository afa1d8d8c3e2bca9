// A clicked desktop notification points at one message: the drain brings
// the main window to it a step per tick (account, then folder, then the
// row), keeping the target while the list is still loading, for at most 15
// seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shim/clock.h"

namespace kelv::app::startup {

inline constexpr std::chrono::seconds kNotificationTargetWait{15};

struct NotificationTarget {
  std::string account_id;
  std::string folder;
  std::optional<std::uint32_t> uid;
  shim::Clock::Instant received{};
};

// What the drain reads of the navigation and the list.
struct TargetView {
  std::vector<std::string> account_ids;  // the account entries, in order
  std::optional<std::size_t> selected;   // the selected entry
  bool unified = false;                  // the all-accounts view is shown
  std::optional<std::string> shown_folder;
  std::vector<std::string> folders;      // folder names of the shown account
};

struct TargetHooks {
  std::function<TargetView()> view;
  std::function<void()> leave_unified;
  std::function<void(std::size_t entry)> select_entry;
  std::function<void(std::size_t folder)> select_folder;
  // Opens the loaded row with that UID in that folder; false when the row
  // is not loaded (yet).
  std::function<bool(const std::string& folder, std::uint32_t uid)> open_row;
};

enum class TargetStep { Keep, Done };

TargetStep drain_notification_target(const NotificationTarget& target, const TargetHooks& hooks,
                                     shim::Clock::Instant now);

// "Some(7)" or "None", as the log lines write the UID.
std::string uid_text(const std::optional<std::uint32_t>& uid);

}  // namespace kelv::app::startup
