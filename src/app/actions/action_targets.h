// The messages an action reaches: targets made from list entries, widened
// to the rest of their conversation, and the sets and figures taken from
// them (row keys, unread shifts, the mute switch's ids).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/actions/batch_plan.h"
#include "app/list/conversations.h"
#include "app/sidebar/folder_lists.h"
#include "core/records/message.h"

namespace kelv::core::storage {
struct ConversationMessage;
}
namespace kelv::app::list {
struct ListEntry;
}  // namespace kelv::app::list

namespace kelv::app::actions {

using KeySet = std::set<std::string, std::less<>>;

// The target of one message of the account, filed under `origin_key` (its
// own row key when empty).
ActionTarget target_of(const std::string& account_id, const core::records::MailListItem& item,
                       const std::string& origin_key);
// Targets of list entries, each tied to the row it came from.
std::vector<ActionTarget> targets_of(const std::vector<list::ListEntry>& entries, const std::string& origin_key);
// The targets with the other messages of their conversation that lie in
// the first target's account and folder, as the cache lists them: a
// message kept in several folders counts by its copy there only, one
// without copies by its own folder and UID; each joins the first target's
// row. So an action on a conversation also reaches its messages beyond the
// loaded page.
std::vector<ActionTarget> with_conversation_copies(std::vector<ActionTarget> targets,
                                                   const std::vector<core::storage::ConversationMessage>& conversation);
// The targets' Message-IDs and references, for the mute switch.
std::vector<list::ThreadIds> thread_ids_of(const std::vector<ActionTarget>& targets);

// The open message's targets with the rest of its conversation in their
// folder, when the list shows conversations; a conversation the cache
// cannot read leaves them as they are.
boost::asio::awaitable<std::vector<ActionTarget>> expand_action_targets(std::vector<ActionTarget> targets,
                                                                        bool conversations);
// The row keys of the targets.
KeySet keys_of(const std::vector<ActionTarget>& targets);
// How the unread figures of the targets' folders move when their read
// marks become `seen`: with `seen` true, also the unread messages that
// leave their folder.
std::vector<sidebar::UnreadShift> unread_shifts(const std::vector<ActionTarget>& targets, bool seen);
// The time a mark set now carries, in seconds since the epoch.
std::int64_t now_seconds();

}  // namespace kelv::app::actions
