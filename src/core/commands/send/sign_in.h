// The secret a send signs in with: the stored one (or a caller's stand-in).
// Its SMTP form is mail::smtp::login_secret_of.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/credentials.h"
#include "core/records/account.h"

namespace kelv::core::commands::send {

boost::asio::awaitable<Result<mail::imap::SessionCredential>> credential_for(
    const records::Account& account, const mail::imap::CredentialSource& source);

// A refused sign-in: what the mail sessions classify as one, and the SMTP
// server's 535 answer to AUTH (RFC 4954: credentials invalid), which the
// SMTP layer passes on as a plain SMTP error.
bool sign_in_refused(const CoreError& error);

}  // namespace kelv::core::commands::send
