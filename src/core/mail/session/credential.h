// The secret one mail session signs in with, whichever the protocol: the
// IMAP, POP3 and SMTP clients all take it.
#pragma once

#include <string>
#include <variant>

#include "shim/wipe.h"

namespace kelv::core::mail::session {

// Each copy of the secret is cleared when it goes.
struct SessionCredential {
  struct Password {
    shim::SecretText text;
  };
  struct AccessToken {
    shim::SecretText text;
  };
  std::variant<Password, AccessToken> value;
};

}  // namespace kelv::core::mail::session
