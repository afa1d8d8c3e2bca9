// Whether an account's SMTP server offers delivery-status notifications.
// Every call asks the server again; only a missing account or secret is an
// error, anything the server does (silence, refusal, a wrong password)
// reads as "not offered".
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/smtp/session.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::send {

inline constexpr std::chrono::seconds kDsnProbeLimit{10};

struct DsnCheckOptions {
  mail::imap::CredentialSource credentials;  // the stored secret unless set
  std::optional<std::string> smtp_pinned_cert_sha256;
  mail::smtp::SessionOptions smtp;
};

boost::asio::awaitable<Result<bool>> smtp_dsn_supported(const state::AppState& app, std::string account_id,
                                                        DsnCheckOptions options = {});

}  // namespace kelv::core::commands::send
