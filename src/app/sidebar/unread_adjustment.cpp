/*
 * Takes the repeats off the folder counts in place, matching each folder to its adjustment by
 * name.
 */
#include "app/sidebar/unread_adjustment.h"

namespace kelv::app::sidebar {

void apply_unread_adjustment(std::vector<core::records::Folder>& folders, const UnreadAdjustment& adjustment,
                             bool conversation_view, bool unread_by_conversation) {
  if (!conversation_view || !unread_by_conversation) return;
  for (auto& f : folders) {
    const auto it = adjustment.find(f.name);
    if (it == adjustment.end() || it->second == 0 || f.unread == 0) continue;
    // 5 unread with 2 repeats gives 3; with 5 or more it gives 1, so the unsigned subtraction
    // cannot wrap.
    f.unread = it->second >= f.unread ? 1 : f.unread - it->second;
  }
}

}  // namespace kelv::app::sidebar
