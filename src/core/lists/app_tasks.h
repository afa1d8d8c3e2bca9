// The list and newsletter tasks started from the application: each takes
// the database, the accounts' secrets and the lists service from the
// application state, runs on the background runtime and reports through
// the application's events ("newsletter:progress", "lists:bounce",
// "lists:mail_command").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/account.h"
#include "core/records/message.h"
#include "shim/app_handle.h"

namespace kelv::core::lists {

// Starts the sender of a job (nothing when one already runs for it).
void start_newsletter(const shim::AppHandle& app, std::string job_id);

// After a wake-up with new INBOX messages: starts the bounce task when some
// may be delivery failures and the account sent a newsletter lately.
void maybe_start_bounce_scan(const shim::AppHandle& app, const records::Account& account,
                             const std::vector<records::MailListItem>& new_messages);

// The addresses the user's lists take commands by mail at (lower case),
// from the lists service's table as the list-command task last fetched it
// (at most ten minutes old), else fetched now; none without an open
// database or a lists service.
boost::asio::awaitable<std::vector<std::string>> list_command_addresses_of(const shim::AppHandle& app);

// Hands new INBOX messages to the mail-command task with the UID mark to
// remember (nothing for a Google account signed in with OAuth).
void spawn_list_mail_commands(const shim::AppHandle& app, const records::Account& account,
                              std::vector<records::MailListItem> messages, std::uint32_t mark);

}  // namespace kelv::core::lists
