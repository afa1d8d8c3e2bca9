// What the watch session hands to other parts of the core at fixed points:
// after INBOX is selected (the list-command catch-up, then the read-receipt
// and delivery-notice scans), after a wake-up that brought mail (the two
// scans again) and, with the new messages, the list bounce and list
// mail-command tasks. None of them returns an error to the session; the
// list tasks run on tasks of their own. The catch-up alone waits for the
// lists service's command addresses, which the lists code keeps for ten
// minutes (one request, bounded by its client's time limit, otherwise).
// None waits for the database: while the state has none open, the catch-up
// and the scans are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/lists/command_mark.h"
#include "core/mail/imap/protocol/client.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::sync {

// The lists service's entry points, installed by the application at
// start-up (the core's watcher does not depend on it). Each may be unset;
// the spawns must return at once.
struct ListTasks {
  // The addresses list commands by mail are sent from.
  std::function<boost::asio::awaitable<std::vector<std::string>>(const shim::AppHandle&)> command_addresses;
  // Handles the messages and then stores `mark` under lists::format_display_to_string.
  std::function<void(const shim::AppHandle&, const records::Account&, std::vector<records::MailListItem>,
                     std::uint64_t mark)>
      mail_commands;
  std::function<void(const shim::AppHandle&, const records::Account&, std::vector<records::MailListItem>)> bounces;
};
void install_list_tasks(ListTasks tasks);

// Messages handed to the catch-up at most (the newest ones).
inline constexpr std::size_t kListCatchUpMax = 500;

// The catch-up's start: the stored mark when it reads and lies below
// `last_uid_next`; none means "store last_uid_next instead".
std::optional<std::uint32_t> list_catch_up_from(const std::optional<std::string>& stored,
                                                std::uint64_t last_uid_next);
// The newest `max` by UID, in ascending UID order.
void keep_newest(std::vector<records::MailListItem>& rows, std::size_t max);

// After SELECT INBOX: the list-command catch-up, the read-receipt scan and
// the delivery-notice scan, on the open session.
boost::asio::awaitable<void> session_start_handoffs(const shim::AppHandle& handle, const records::Account& account,
                                                    mail::imap::ImapClient& session, std::uint64_t last_uid_next);
// The delivery-notice scan; mail:receipts_changed when it recorded something.
boost::asio::awaitable<void> receipts_changed_after_scan(const shim::AppHandle& handle,
                                                         const records::Account& account,
                                                         mail::imap::ImapClient& session);
// The read-receipt scan up to `uid_next` (INBOX's next UID, 0 when
// unknown), then the delivery-notice scan; mail:receipts_changed after each
// one that recorded something, and mail:server_refused with the reason when
// the read-receipt scan stopped on the way.
boost::asio::awaitable<void> report_scans(const shim::AppHandle& handle, const records::Account& account,
                                          mail::imap::ImapClient& session, std::uint64_t uid_next);
void hand_over_bounces(const shim::AppHandle& handle, const records::Account& account,
                       const std::vector<records::MailListItem>& rows);
// The new messages of a wake-up (possibly none) and the next UID, which
// the task stores once it has handled them; nothing for a Google account
// signed in with OAuth.
void hand_over_mail_commands(const shim::AppHandle& handle, const records::Account& account,
                             const std::vector<records::MailListItem>& rows, std::uint64_t last_uid_next);

}  // namespace kelv::core::sync
