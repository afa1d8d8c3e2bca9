// Preview texts for the new-mail notification: the new unread ordinary
// messages of INBOX get their snippet (one message at a time after an
// unreadable answer).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/message.h"

namespace kelv::core::mail::imap {

// The watcher's session of one account; a session opened here stays in it.
// With `borrowed`, a session already open on INBOX (the watcher's own) is
// used instead and none is opened; each command then gets what is left
// until `deadline`, and one that runs out leaves that session broken (its
// owner reconnects) rather than cut off in the middle of an answer.
struct InboxSessionSlot {
  ImapTarget target;
  SessionCredential credential;
  std::optional<ImapClient> session;
  ImapClient* borrowed = nullptr;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Rows of the UIDs with previews, INBOX opened read-only when the slot had
// no session. Failures as they came.
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> fetch_inbox_summaries(
    InboxSessionSlot& slot, std::vector<std::uint32_t> uids);

// Never fails: a message whose preview cannot be read keeps none (its
// subject stands in).
boost::asio::awaitable<void> fill_notification_snippets(InboxSessionSlot& slot,
                                                        std::vector<records::MailListItem>& rows);

}  // namespace kelv::core::mail::imap
