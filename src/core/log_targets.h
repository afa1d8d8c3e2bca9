// The log targets of the core's modules. KELV_LOG matches a target exactly
// as written, so these module paths are the names a user gives it, e.g.
// "KELV_LOG=info,kelvaran_core::mail::watcher=debug" for the account
// watchers' routine lines.
#pragma once

#include <string_view>

namespace kelv::core::log_targets {

// The account watchers: supervision, watch sessions, new-mail notices.
inline constexpr std::string_view kWatcher = "kelvaran_core::mail::watcher";
// The nudge that shortens waiting watchers' pauses.
inline constexpr std::string_view kNudge = "kelvaran_core::mail::nudge";
// Muted conversations marked read and archived by the watcher.
inline constexpr std::string_view kMute = "kelvaran_core::mail::mute";
// The snippets fetched for a new-mail notice.
inline constexpr std::string_view kNoticeSnippets = "kelvaran_core::mail::notice_snippets";
// List commands received by mail (the watcher's catch-up).
inline constexpr std::string_view kListCommands = "kelvaran_core::mail::list_commands";
// The IMAP operations: listings, fetch fallbacks, moves, flags.
inline constexpr std::string_view kImap = "kelvaran_core::mail::imap";
// The local folders of POP3 accounts.
inline constexpr std::string_view kLocal = "kelvaran_core::mail::local";
// The offline download of a whole mailbox.
inline constexpr std::string_view kOffline = "kelvaran_core::mail::offline";
// Read receipts and delivery notices: the inbox scans and the answers.
inline constexpr std::string_view kReceipts = "kelvaran_core::mail::receipts";
// The folder refresh command: its dispatch, storage and clean-up.
inline constexpr std::string_view kEmailCommands = "kelvaran_core::commands::email";
// Live mode on one folder.
inline constexpr std::string_view kLiveCommands = "kelvaran_core::commands::live";
// SVG images turned into bitmaps.
inline constexpr std::string_view kRaster = "kelvaran_core::raster";
// The automatic address verification.
inline constexpr std::string_view kAutoverify = "kelvaran_core::kelvpass::autoverify";
// The semantic search index.
inline constexpr std::string_view kIndexer = "kelvaran_core::search::indexer";

}  // namespace kelv::core::log_targets
