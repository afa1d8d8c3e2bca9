// How a newsletter run reaches the outside: one SMTP transport of the
// account for every copy of the run, and the sender's own copy kept in the
// local Sent folder (POP3) or appended to the server's.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/lists/newsletter_sender.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/smtp/session.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {

// Checks the server settings without connecting; the first copy connects.
Result<CopySender> smtp_copy_sender(const records::Account& account, const mail::imap::SessionCredential& credential,
                                    mail::smtp::SessionOptions options = {},
                                    std::optional<std::string> pinned_cert_sha256 = {});

// Never fails: the outcome is logged by the Sent-copy code.
boost::asio::awaitable<void> keep_newsletter_sent_copy(storage::CacheDb& db, const records::Account& account,
                                                       const mail::imap::SessionCredential& credential,
                                                       const mail::mime::BuiltMessage& copy);

}  // namespace kelv::core::lists
