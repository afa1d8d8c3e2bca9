// Moving one message between folders of an account, the archive folder a
// message would go to, and the message carrying a Message-ID. IMAP
// changes the server first; POP3 messages exist only here, so the only
// move they allow is to the trash, which deletes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::messages {

// UID MOVE when offered, else UID COPY, \Deleted and UID EXPUNGE of that
// UID only; then the cached row (and its search rows) goes. A POP3 message
// goes to the trash only (mail:inbox_changed); other targets are refused.
boost::asio::awaitable<Result<void>> move_emails(shim::AppHandle handle, state::AppState& state,
                                                 std::string account_id, std::string folder, std::uint32_t uid,
                                                 std::string target);

// The same for a move tried before whose outcome was never read (a link lost
// before the server's answer), when `tried_before`: a message that left the
// folder, or whose Message-ID the target already holds, is not copied again
// (in the second case only the source is removed), so that a replay never
// leaves two copies.
boost::asio::awaitable<Result<void>> move_emails_again(shim::AppHandle handle, state::AppState& state,
                                                       std::string account_id, std::string folder, std::uint32_t uid,
                                                       std::string target, bool tried_before);

// Where a message of `folder` is archived: the account's archive folder
// (found or created), none when it is `folder` itself, on Gmail for any
// folder but the inbox, and for POP3 accounts.
boost::asio::awaitable<Result<std::optional<std::string>>> archive_emails(state::AppState& state,
                                                                         std::string account_id,
                                                                         std::string folder);

// The UID of the message of `folder` carrying `message_id`, the highest
// when several do, as the server's search gives it; none when there is
// none, when the Message-ID cannot be searched for (no connection then),
// and for POP3 accounts. The undo of a move (`move_by_message_id`, in
// action_queue.h) moves it back.
boost::asio::awaitable<Result<std::optional<std::uint32_t>>> find_by_message_id(state::AppState& state,
                                                                                std::string account_id,
                                                                                std::string folder,
                                                                                std::string message_id);

}  // namespace kelv::core::commands::messages
