// Where the reader gets an opened message and its conversation, and how it
// marks, archives or removes one, kept in one place so that the reader's handlers never
// reach the store or the server themselves. Each call is one mail command:
// the message from the cache, or fetched whole from the server when the
// cache lacks its body; the conversation from the cache; the read mark on
// the server first, then in the cache and on the message's other copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/secure/decrypt_message.h"
#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/cache/conversation_queries.h"
#include "shim/app_handle.h"

namespace kelv::app::reader {

// "message introuvable" / "message not found" / "Nachricht nicht gefunden".
core::CoreError message_missing_error(int lang = -1);

boost::asio::awaitable<core::Result<core::records::MailDetail>> open_message(shim::AppHandle handle,
                                                                            std::string account_id,
                                                                            std::string folder, std::uint32_t uid);

// The messages of a conversation, oldest first, each with the folders that
// hold a copy of it (the listed copy first).
boost::asio::awaitable<core::Result<std::vector<core::storage::ConversationMessage>>> conversation_messages(
    shim::AppHandle handle, std::string account_id, std::string thread_id);

boost::asio::awaitable<core::Result<void>> set_message_flagged(shim::AppHandle handle, std::string account_id,
                                                               std::string folder, std::uint32_t uid, bool flagged);

// Moved to the account's archive folder; the folder's name, or none when
// the account has nowhere to archive it (nothing is moved then).
boost::asio::awaitable<core::Result<std::optional<std::string>>> archive_message(shim::AppHandle handle,
                                                                                std::string account_id,
                                                                                std::string folder,
                                                                                std::uint32_t uid);

// Moved to the account's trash. Mail already in the trash, of an account
// without one, or of a POP3 account (whose trash deletes for good) is left
// alone: the answer is false, and only `destroy_message` removes it, once
// the user has confirmed.
boost::asio::awaitable<core::Result<bool>> move_to_trash(shim::AppHandle handle, std::string account_id,
                                                         std::string folder, std::uint32_t uid);
boost::asio::awaitable<core::Result<void>> destroy_message(shim::AppHandle handle, std::string account_id,
                                                           std::string folder, std::uint32_t uid);

// Decrypts an encrypted message shown in the reader (gpg for OpenPGP, the
// user's stored identities for S/MIME).
boost::asio::awaitable<core::commands::secure::DecryptAnswer> decrypt_message(
    shim::AppHandle handle, core::commands::secure::DecryptRequest request,
    core::commands::secure::DecryptOptions options);

boost::asio::awaitable<core::Result<void>> mark_message_seen(shim::AppHandle handle, std::string account_id,
                                                             std::string folder, std::uint32_t uid, bool seen = true);

}  // namespace kelv::app::reader
