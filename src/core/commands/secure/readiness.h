// Whether the message being composed could go out encrypted, per scheme:
// the recipients without a usable key, whether the scheme can be used at
// all, and whether the sender has an own key. Uses the key-finding rules of
// the send path and sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/security/outgoing/outgoing.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::secure {

struct SchemeReadiness {
  std::vector<std::string> missing;
  bool available = false;
  bool own_key = false;
  bool operator==(const SchemeReadiness&) const = default;
};

using OpenPgpReadiness = SchemeReadiness;

struct SecurityReadiness {
  SchemeReadiness smime;
  OpenPgpReadiness openpgp;
  bool operator==(const SecurityReadiness&) const = default;
};

// Without gpg every recipient is missing and nothing else is run.
OpenPgpReadiness openpgp_readiness(const mail::openpgp::GpgHome& home, const std::vector<std::string>& recipients,
                                   std::string_view sender);

// Blocks: store reads and gpg runs.
Result<SecurityReadiness> compute_security_readiness(const mail::security::outgoing::SmimeKeySource& keys,
                                                     std::string_view sender,
                                                     const std::vector<std::string>& recipients,
                                                     const mail::openpgp::GpgHome& home, std::int64_t now);

// For the account's address, on the blocking pool.
boost::asio::awaitable<Result<SecurityReadiness>> security_readiness(const state::AppState& app,
                                                                     std::string account_id,
                                                                     std::vector<std::string> recipients,
                                                                     mail::openpgp::GpgHome home = std::nullopt);

}  // namespace kelv::core::commands::secure
