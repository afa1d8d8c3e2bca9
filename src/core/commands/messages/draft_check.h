// What continuing a server draft as a plain reply would leave behind:
// formatting, attachments, Cc or Bcc recipients, or an unreadable message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/outcomes.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::messages {

// Ascending, each at most once; POP3 accounts answer Unreadable without a
// connection. The draft is fetched with BODY.PEEK[] (never marked read)
// within 20 s: "délai dépassé" past that, "brouillon introuvable" when the
// server has no such message.
boost::asio::awaitable<Result<std::vector<records::DraftExtra>>> server_draft_losses(state::AppState& state,
                                                                          std::string account_id, std::string folder,
                                                                          std::uint32_t uid);

}  // namespace kelv::core::commands::messages
