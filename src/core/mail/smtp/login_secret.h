// The SMTP sign-in secret of a mail session's credential.
#pragma once

#include <variant>

#include "core/mail/session/credential.h"
#include "core/mail/smtp/session.h"

namespace kelv::core::mail::smtp {

inline LoginSecret login_secret_of(const session::SessionCredential& credential) {
  if (const auto* t = std::get_if<session::SessionCredential::AccessToken>(&credential.value)) return {true, t->text};
  return {false, std::get<session::SessionCredential::Password>(credential.value).text};
}

}  // namespace kelv::core::mail::smtp
