// The copy of a sent message in the account's Sent folder: skipped for
// providers that file sent mail themselves, skipped when the folder already
// holds the same Message-ID, and never longer than 20 seconds.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/records/outcomes.h"

namespace kelv::core::mail::imap {

inline constexpr std::chrono::seconds kSentCopyLimit{20};

// LIST, the Sent folder (\Sent first, then by name), a search by
// Message-ID when it can be written as a search key, then APPEND with
// \Seen. Saved, AlreadyPresent or NoSentFolder; errors as they came.
boost::asio::awaitable<Result<records::SentCopyOutcome>> append_sent_copy(ImapTarget target,
                                                                         SessionCredential credential,
                                                                         std::string message_id, std::string message);

// The same on an open session (left open).
boost::asio::awaitable<Result<records::SentCopyOutcome>> append_sent_copy_on(ImapClient& session,
                                                                            std::string message_id,
                                                                            std::string message);

// The outcome of `attempt` raced against kSentCopyLimit on the core's clock:
// a time-out or an error is logged with `email` and gives Failed.
boost::asio::awaitable<records::SentCopyOutcome> sent_copy_outcome(
    std::string email, boost::asio::awaitable<Result<records::SentCopyOutcome>> attempt);

// Never fails: ProviderSaves for providers that file sent mail themselves,
// else append_sent_copy under kSentCopyLimit (on the core's clock);
// a time-out or an error is logged with the account's address and gives
// Failed.
boost::asio::awaitable<records::SentCopyOutcome> copy_to_sent(records::Account account, ImapTarget target,
                                                              SessionCredential credential, std::string message_id,
                                                              std::string message);

}  // namespace kelv::core::mail::imap
