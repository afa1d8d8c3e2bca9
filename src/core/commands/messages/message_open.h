// Opening a message for the reader: from the cache when its body is there,
// else fetched whole from the server (which marks it read) and stored. A
// cached message is completed when it needs it: a calendar invitation
// without its extras is fetched again (at most 5 s), and a read receipt
// asked for is checked against the server's $MDNSent (at most 3 s); either
// giving up returns the cached copy. POP3 messages never leave the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::messages {

inline constexpr std::chrono::seconds kCalendarRefetchLimit{5};
inline constexpr std::chrono::seconds kReceiptCheckLimit{3};

// The detail of one message. Emits mail:inbox_changed when opening marked a
// POP3 message read, and mail:auth_failed (the account marked refused) when
// the server refused the sign-in while fetching an uncached message.
boost::asio::awaitable<Result<records::MailDetail>> get_email(shim::AppHandle handle, state::AppState& state,
                                                              std::string account_id, std::string folder,
                                                              std::uint32_t uid);

// The calendar refetch: the message fetched again (as an opening: it marks it read) and stored, its
// extras with it. Not time-limited by itself.
boost::asio::awaitable<Result<records::MailDetail>> refetch_message(state::AppState& state, records::Account account,
                                                                    std::string folder, std::uint32_t uid);

}  // namespace kelv::core::commands::messages
