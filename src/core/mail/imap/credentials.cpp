/*
 * Decides from an account's sign-in method and provider; a missing provider counts as not Google,
 * as does any other method.
 */
#include "core/mail/imap/credentials.h"

namespace kelv::core::mail::imap {

bool account_is_google_oauth(const records::Account& account) {
  return account.authMethod == records::AuthMethod::Oauth && account.provider && *account.provider == "google";
}

bool account_is_not_google_oauth(const records::Account& account) { return !account_is_google_oauth(account); }

}  // namespace kelv::core::mail::imap
