/*
 * Reads unread counts from the navigation state's folder cache and adds them up, with no figure at
 * all once one folder is unknown.
 */
#include "app/sidebar/unread_figures.h"

#include "app/sidebar/navigation_state.h"

namespace kelv::app::sidebar {

std::optional<std::uint32_t> folder_unread_figure(const std::string& account_id, const std::string& folder) {
  return navigation_state().with([&](const NavigationState& s) -> std::optional<std::uint32_t> {
    auto it = s.folder_cache.find(account_id);
    if (it == s.folder_cache.end()) return std::nullopt;
    for (const auto& f : it->second) {
      if (f.name == folder) return f.unread;
    }
    return std::nullopt;
  });
}

// No sources gives 0, not none. Each pair is looked up in a separate access to the state.
std::optional<std::uint32_t> unread_figure_of(const std::vector<std::pair<std::string, std::string>>& sources) {
  std::uint32_t total = 0;
  for (const auto& [account, folder] : sources) {
    auto n = folder_unread_figure(account, folder);
    if (!n) return std::nullopt;
    total += *n;
  }
  return total;
}

}  // namespace kelv::app::sidebar
