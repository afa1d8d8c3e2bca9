// Two small answers about folders: the role of an account's folder (the
// cached folder list first, else a guess from its name) for the mailing-list
// unsubscribe operations, and which kind of watch live mode keeps on a
// folder.
#pragma once

#include <string>
#include <string_view>

#include "core/records/mail.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands {

// The role the account's cached folder list gives the folder of exactly
// that name; else (no such folder, no list, a read failure) the role its
// name suggests. Never fails.
records::FolderRole folder_role_of(storage::CacheDb& db, std::string_view account_id, std::string_view folder);
// The same through the application state; without an open database the
// name alone decides.
records::FolderRole folder_role_of(state::AppState& state, const std::string& account_id, std::string_view folder);

// 0: no push (a POP3 account, or a server without IDLE); 1: IDLE on the
// inbox (INBOX in any letter case); 2: IDLE on another folder.
int live_watch_kind(bool pop3, bool idle, std::string_view folder);

}  // namespace kelv::core::commands
