/*
 * Picks the secret for a sign-in and tells a refused sign-in apart from other failures.
 */
#include "core/commands/send/sign_in.h"

#include "core/mail/imap/auth_failure.h"
#include "core/mail/imap/credentials.h"
#include "core/oauth/session_credentials.h"
#include "core/records/client_errors.h"

namespace kelv::core::commands::send {

boost::asio::awaitable<Result<mail::imap::SessionCredential>> credential_for(
    const records::Account& account, const mail::imap::CredentialSource& source) {
  // A caller's source wins; without one the account's stored session credentials are used.
  if (source) co_return co_await source(account);
  co_return co_await oauth::session_credentials(account);
}

bool sign_in_refused(const CoreError& error) {
  if (mail::imap::is_auth_failure(error)) return true;
  // Only a reply form that begins with 535 counts; 535 further inside the text does not.
  return error.kind == ErrorKind::Smtp && records::smtp_reply_form(error.detail()).starts_with("535");
}

}  // namespace kelv::core::commands::send
