// The unread figures of a refreshed folder list counted in conversations:
// per folder, the number of unread messages that share a conversation with
// another unread message of the folder comes off the folder's count.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/records/mail.h"

namespace kelv::app::sidebar {

// Folder name to how many of its unread messages repeat a conversation.
using UnreadAdjustment = std::map<std::string, std::uint32_t, std::less<>>;

// Only when the list groups conversations and counts them: each folder's
// count loses its adjustment, but a folder with unread mail keeps at least
// 1. Message counts are left as they are otherwise.
void apply_unread_adjustment(std::vector<core::records::Folder>& folders, const UnreadAdjustment& adjustment,
                             bool conversation_view, bool unread_by_conversation);

}  // namespace kelv::app::sidebar
