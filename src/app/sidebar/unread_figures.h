// The one unread figure of a folder, shared by the sidebar, the list's
// header and the tray: the server's unseen count of the folder as its last
// listing gave it, less the messages the list does not show as mail
// (receipts, reactions...), and counted in conversations when the user
// counts them so. The list header reads the same figure as the sidebar row
// rather than counting the rows it happens to have loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelv::app::sidebar {

// The figure of one folder of an account; none while its folders were
// never listed.
std::optional<std::uint32_t> folder_unread_figure(const std::string& account_id, const std::string& folder);

// The sum over (account, folder) pairs; none when one is unknown.
std::optional<std::uint32_t> unread_figure_of(const std::vector<std::pair<std::string, std::string>>& sources);

}  // namespace kelv::app::sidebar
