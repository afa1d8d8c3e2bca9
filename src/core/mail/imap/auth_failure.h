// What a failed mail session means for its caller: refused credentials, an
// unreachable server, or a refusal an immediate retry will not mend.
#pragma once

#include <chrono>
#include <optional>
#include <variant>

#include "base/error.h"

namespace kelv::core::mail::imap {

bool is_auth_failure(const CoreError& error);

// How one watch session ended, in the order of the variants: the session
// had been connected and was lost after `held`; the server refused the
// credentials; the connection could not be made or used (`timeout`: it was
// the connection time-out); the server or its TLS handshake refused to go
// on (`certificate`: because of its certificate).
struct WatchOutcome {
  struct Dropped {
    std::chrono::milliseconds held{0};
  };
  struct Credentials {};
  struct Unreachable {
    bool timeout = false;
  };
  struct Rejected {
    bool certificate = false;
  };
  std::variant<Dropped, Credentials, Unreachable, Rejected> value;
};

WatchOutcome classify_watch_error(const CoreError& error, std::optional<std::chrono::milliseconds> held);

}  // namespace kelv::core::mail::imap
