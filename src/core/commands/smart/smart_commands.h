// The user's own sorting decisions: a label put on or taken off a message,
// a message (or every message of a sender) moved to an inbox category, and
// the category computation re-run on request. Each change raises the
// categories-dirty flag, so the next smart refresh learns from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::smart {

inline constexpr std::string_view kSmartDownloadEvent = "smart:download";

// Label ids of 1 to 64 bytes (else Invalid "label"); off leaves a row of
// source "off" so that the model does not put the label back.
Result<void> set_email_labels(state::AppState& state, const std::string& account_id, const std::string& folder,
                              std::uint32_t uid, const std::string& label_id, bool on);

// With a sender address (holding "@"), a rule for every message of that
// sender; otherwise the one message. No category clears. An unknown
// category is Invalid "catégorie inconnue : " (by language) and the name.
Result<void> set_email_category(state::AppState& state, const std::string& account_id, const std::string& folder,
                                std::uint32_t uid, const std::optional<std::string>& category,
                                const std::optional<std::string>& sender);

// The origin of a sender rule written now: "gmail" for a Google account
// (also when the account cannot be read, so that a choice of an unknown
// account is never shared) unless the synchronised state already shares
// this sender, else "local".
bool sender_rule_from_provider(storage::CacheDb& db, const std::string& account_id, const std::string& sender);

// The user's category rules applied anew, then the smart steps (vectors,
// examples, models) under the smart lock, trained whatever changed.
Result<void> recompute_categories_job(storage::CacheDb& db);
// Runs the job on the blocking pool; emits mail:categories_changed once it
// succeeded.
boost::asio::awaitable<Result<void>> recompute_categories(shim::AppHandle handle, state::AppState& state);

void emit_smart_download(const shim::AppHandle& handle, std::uint64_t done, std::uint64_t total);

}  // namespace kelv::core::commands::smart
