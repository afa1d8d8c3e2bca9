// How the sidebar orders an account's folders, and the two conversation
// flags decided from the preference object.
#pragma once

#include "core/records/codec.h"
#include "core/records/mail.h"

namespace kelv::core::records {

// The sidebar's rank of a role: inbox 0, drafts 1, sent 2, archive 3, spam 4,
// trash 5, other 6.
int folder_sidebar_rank(FolderRole role);

// Inbox, drafts, sent, archive, spam, trash, other; within a role by the
// Unicode lower-case form of the display name (byte order). For a stable sort.
bool folder_order_less(const Folder& a, const Folder& b);

struct ConversationPrefs {
  bool conversation_view = true;
  bool unread_by_conversation = true;
  bool operator==(const ConversationPrefs&) const = default;
};
// `conversations` / `conversationsChosen` count only as JSON booleans;
// unread totals count messages only for `unreadCount` exactly "messages".
ConversationPrefs conversation_prefs(const Json& prefs);

// After a merge of two preference objects: `mutedSince` keeps only the
// conversations still listed in `mutedThreads`.
void prune_muted_since(Json& prefs);

}  // namespace kelv::core::records
