// Emoji reactions: the user's own list on a message (at most five, the
// newest kept), re-sent whole to the author at every change, and the
// reactions of a list of messages, received and the user's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/send/send_email.h"
#include "base/error.h"
#include "core/storage/features/reaction_views.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::invitations {

inline constexpr std::size_t kMaxOwnReactions = 5;

// The user's list with `emoji` (trimmed) added once, the oldest dropped
// past kMaxOwnReactions.
std::vector<std::string> with_reaction(std::vector<std::string> list, std::string_view emoji);

// The message's reactions after the change. Once the reaction has left, a
// failure to record the user's list is logged and the reactions are still
// returned.
boost::asio::awaitable<Result<std::vector<storage::ReactionEntry>>> react_to_message(
    const state::AppState& app, std::string account_id, std::string folder, std::uint32_t uid, std::string emoji,
    send::SendOptions options = {});

// Reads the pending reactions to these messages first (a failure there is
// logged and what is stored is returned).
boost::asio::awaitable<Result<std::vector<storage::ReactionEntry>>> message_reactions(
    const state::AppState& app, std::string account_id, std::vector<std::string> message_ids,
    send::SendOptions options = {});

}  // namespace kelv::core::commands::invitations
