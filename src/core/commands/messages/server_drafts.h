// The one copy of a draft in an IMAP account's Drafts folder, found again
// by its Message-ID and the \Draft flag (no UID is kept, so any device that
// saves the same draft replaces the copy another left).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::messages {

// Uploads `message` (when given) with (\Draft \Seen), then marks the copies
// found before the upload deleted with one UID STORE and, with UIDPLUS,
// removes exactly them with one UID EXPUNGE (never a plain EXPUNGE). False
// when the server has no Drafts folder (nothing sent). A Message-ID that
// cannot be normalised fails before connecting.
boost::asio::awaitable<Result<bool>> replace_server_draft(records::Account account,
                                                          core::mail::imap::SessionCredential credential,
                                                          std::string message_id,
                                                          std::optional<std::string> message);

// The same in a session already signed in; no LOGOUT.
boost::asio::awaitable<Result<bool>> replace_draft_in_session(core::mail::imap::ImapClient& session,
                                                              std::string message_id,
                                                              std::optional<std::string> message);

inline constexpr std::chrono::seconds kDraftSourceLimit{20};

// A draft's whole source as the server holds it, peeked (its flags stay),
// within 20 seconds on the core's clock. NotFound "brouillon introuvable"
// when the server has no such message; an account receiving by POP3 keeps
// no drafts on its server.
boost::asio::awaitable<Result<std::string>> fetch_draft_source(const state::AppState& state, std::string account_id,
                                                               std::string folder, std::uint32_t uid);

}  // namespace kelv::core::commands::messages
