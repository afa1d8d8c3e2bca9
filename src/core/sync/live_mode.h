// Live mode: one folder other than the inbox followed in real time by an
// IDLE session (mail:folder_changed on each change). At most one runs in
// the process; a start replaces it. It ends by itself after 1860 s
// (mail:live_ended "max"), when the credentials are refused ("auth") or
// when the folder was deleted on the server ("gone").
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/credentials.h"
#include "shim/app_handle.h"

namespace kelv::core::sync {

inline constexpr std::chrono::seconds kLiveTimeCap{1860};

struct LiveOptions {
  std::optional<mail::imap::ImapTarget> target;  // the account's server unless set
  mail::imap::CredentialSource credentials;      // the stored secret unless set
};

// Stops the running live session and, for a folder other than INBOX on an
// IMAP server with IDLE, starts one. True ("unavailable") for a POP3
// account or a server without IDLE.
boost::asio::awaitable<Result<bool>> start_live(shim::AppHandle handle, std::string account_id, std::string folder,
                                                LiveOptions options = {});
// Stops the running live session silently and waits for its end.
boost::asio::awaitable<void> stop_live();

}  // namespace kelv::core::sync
