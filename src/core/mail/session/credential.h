// The secret one mail session signs in with, whichever the protocol: the
// IMAP, POP3 and SMTP clients all take it.
#pragma once

#include <string>
#include <variant>

namespace kelv::core::mail::session {

struct SessionCredential {
  struct Password {
    std::string text;
  };
  struct AccessToken {
    std::string text;
  };
  std::variant<Password, AccessToken> value;
};

}  // namespace kelv::core::mail::session
