// Preview texts for the new-mail notification: the new unread ordinary
// messages of INBOX get their snippet (one message at a time after an
// unreadable answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/message.h"

namespace kelv::core::mail::imap {

// The watcher's session of one account; a session opened here stays in it.
struct InboxSessionSlot {
  ImapTarget target;
  SessionCredential credential;
  std::optional<ImapClient> session;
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
