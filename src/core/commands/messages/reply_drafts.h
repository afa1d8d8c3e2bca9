// Reply drafts: kept in the local table first, then copied to the IMAP
// account's Drafts folder (at most 20 s) so that other devices see them.
// A draft answering an encrypted message stays on this device for good.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/reply_draft.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::messages {

inline constexpr std::chrono::seconds kServerDraftLimit{20};

enum class DraftSaveStatus : std::uint8_t {
  OnServer = 0,
  Pop3Account = 1,
  NoDraftsFolder = 2,
  MessageNotBuilt = 3,
  UploadFailed = 4,
  KeptLocal = 5,
};

// Stores the draft over an earlier one of the same key (updatedAt now, a
// Message-ID generated at the account's domain when it has none; once
// local-only always local-only, see save_reply_draft_merged), then places
// its server copy. Only the account lookup, the local read and write and the
// sign-in secret fail the command; where the copy went is the status.
boost::asio::awaitable<Result<DraftSaveStatus>> save_reply_draft(state::AppState& state, std::string account_id,
                                                                 records::ReplyDraft draft);

// Removes the server copies first (the stored draft's Message-ID, else the
// one given), then the local row: a server failure or time-out fails the
// command and keeps the draft, so nothing is orphaned on the server. A
// stored draft that cannot be read fails it before the server is reached.
boost::asio::awaitable<Result<void>> discard_draft(state::AppState& state, std::string account_id, std::string key,
                                                   std::optional<std::string> message_id);

}  // namespace kelv::core::commands::messages
