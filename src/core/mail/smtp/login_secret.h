// The SMTP sign-in secret of a mail session's credential.
#pragma once

#include <variant>

#include "core/mail/imap/connect.h"
#include "core/mail/smtp/session.h"

namespace kelv::core::mail::smtp {

inline LoginSecret login_secret_of(const imap::SessionCredential& credential) {
  if (const auto* t = std::get_if<imap::SessionCredential::AccessToken>(&credential.value)) return {true, t->text};
  return {false, std::get<imap::SessionCredential::Password>(credential.value).text};
}

}  // namespace kelv::core::mail::smtp
