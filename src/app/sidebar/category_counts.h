// Unread counts of the inbox categories the sidebar shows under the inbox.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelv::app::sidebar {

struct CategorisedMessage {
  bool seen = false;
  std::string category;
};

// Per category, the unread groups (conversations, or single messages) it
// holds. A group with an unread message counts for "primary" when any of
// its messages is primary, else for its first message's category; it adds
// 1 when conversations are counted, else its number of unread messages. A
// category no unread group reaches has no entry.
std::map<std::string, int> count_unread_by_category(const std::vector<std::vector<CategorisedMessage>>& groups,
                                                    bool count_conversations);

// The four categories in the order the sidebar lists them.
inline constexpr const char* kSidebarCategories[] = {"primary", "newsletters", "promotions", "notifications"};

}  // namespace kelv::app::sidebar
