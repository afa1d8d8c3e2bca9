/*
 * Turns the reader's requests into mail commands and storage lookups, as coroutines that reach the
 * application state through the handle they are given. Reading passes on what the command answers,
 * with a conversation's messages also given the locations of their copies. Marks, moves and
 * deletions are built as a pending action and go through one helper, so they meet an unreachable
 * server in the same way. Archiving and trashing settle their destination folder before that and
 * may end without any action.
 */
#include "app/reader/message_source.h"

#include <utility>

#include "app/texts/catalogue.h"
#include "core/commands/messages/action_queue.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/message_open.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/accounts.h"
#include "core/state/app_state.h"

namespace kelv::app::reader {

core::CoreError message_missing_error(int lang) {
  return core::CoreError::not_found(
      std::string(texts::text(texts::TextKey::MessageSource_message_missing, texts::language_of(lang))));
}

// Parameters are taken by value because a coroutine can suspend: its frame keeps its own copies,
// whereas a reference to a caller's temporary could dangle on resumption. The other coroutines
// here do the same.
boost::asio::awaitable<core::Result<core::records::MailDetail>> open_message(shim::AppHandle handle,
                                                                            std::string account_id,
                                                                            std::string folder, std::uint32_t uid) {
  auto& state = core::state::app_state(handle);
  co_return co_await core::commands::messages::get_email(handle, state, std::move(account_id), std::move(folder),
                                                         uid);
}

boost::asio::awaitable<core::Result<std::vector<core::storage::ConversationMessage>>> conversation_messages(
    shim::AppHandle handle, std::string account_id, std::string thread_id) {
  auto& state = core::state::app_state(handle);
  auto items = co_await core::commands::messages::get_thread_messages(state, account_id, std::move(thread_id));
  if (!items) co_return std::unexpected(std::move(items.error()));
  // The command lists each message once; whether the user sent it is told
  // by its copies in the sent and drafts folders, which the cache knows.
  auto db = core::state::database_handle(state);
  std::vector<core::storage::ConversationMessage> out;
  out.reserve(items->size());
  for (auto& item : *items) {
    core::storage::ConversationMessage m;
    m.locations.push_back({item.folder, item.labels, item.uid});
    // Without a database, or when the lookup fails, the message keeps just its listed location:
    // the conversation still loads, but a copy in the sent folder then goes unnoticed.
    if (db) {
      if (auto copies = core::storage::message_copies(**db, account_id, item.folder, item.uid))
        for (auto& c : copies->first) m.locations.push_back(std::move(c));
    }
    // Moved last, because the location and the copy lookup above still read the item's folder,
    // labels and uid.
    m.item = std::move(item);
    out.push_back(std::move(m));
  }
  co_return out;
}

namespace {

// A mark, move or deletion that cannot reach the server waits in the queue
// of actions, like the list's (the list shows it waiting), and counts as
// taken.
boost::asio::awaitable<core::Result<void>> run_or_queue(shim::AppHandle handle,
                                                        core::storage::PendingAction action) {
  auto& state = core::state::app_state(handle);
  auto done = co_await core::commands::messages::run_or_queue(handle, state, std::move(action));
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return core::Result<void>{};
}

boost::asio::awaitable<core::Result<void>> mark_or_queue(shim::AppHandle handle, std::string account_id,
                                                         std::string folder, std::uint32_t uid, std::string mark,
                                                         bool value) {
  // Named first: g++ 12 frees temporaries of a co_await expression early.
  auto action = core::commands::messages::message_action(std::move(account_id), std::move(folder), uid,
                                                         std::move(mark), value);
  co_return co_await run_or_queue(std::move(handle), std::move(action));
}

// The first selectable folder of the role in the account's stored folder
// list.
std::optional<std::string> cached_folder_of_role(core::storage::CacheDb& db, const std::string& account_id,
                                                 core::records::FolderRole role) {
  // A failed read and an account with no stored list both end as no folder, so callers cannot tell
  // either from a missing role.
  auto folders = core::storage::folders_cache_get(db, account_id);
  if (!folders) return std::nullopt;
  const auto& stored = *folders;
  if (!stored) return std::nullopt;
  for (const auto& f : *stored)
    if (f.role == role && f.selectable) return f.name;
  return std::nullopt;
}

}  // namespace

// The wanted state travels as the action's value, so the same path sets the star with true and
// clears it with false.
boost::asio::awaitable<core::Result<void>> set_message_flagged(shim::AppHandle handle, std::string account_id,
                                                               std::string folder, std::uint32_t uid, bool flagged) {
  co_return co_await mark_or_queue(std::move(handle), std::move(account_id), std::move(folder), uid, "flagged",
                                   flagged);
}

// Works in two steps: the command settles the destination folder without being given the uid, then
// a separate action moves this one message there.
boost::asio::awaitable<core::Result<std::optional<std::string>>> archive_message(shim::AppHandle handle,
                                                                                std::string account_id,
                                                                                std::string folder,
                                                                                std::uint32_t uid) {
  auto& state = core::state::app_state(handle);
  auto target = co_await core::commands::messages::archive_emails(state, account_id, folder);
  if (!target) {
    // The server out of reach: an archive folder it already has takes the
    // message once it is back; one still to be made needs the server now.
    if (!core::commands::messages::server_unreachable(target.error())) co_return std::unexpected(std::move(target.error()));
    auto db = core::state::database_handle(state);
    if (!db) co_return std::unexpected(std::move(db.error()));
    auto known = cached_folder_of_role(**db, account_id, core::records::FolderRole::Archive);
    // A message already in the cached archive would be moved onto itself, so that case, like an
    // unknown archive, returns the original error. If the cache names "Archive", a message in
    // "INBOX" goes on to the move, while one in "Archive" stops here.
    if (!known || *known == folder) co_return std::unexpected(std::move(target.error()));
    // From here the cached name stands in for the command's answer, and the common path below
    // builds the move, which can then wait in the queue.
    target = std::optional<std::string>(std::move(*known));
  }
  const auto& destination = *target;
  if (!destination) co_return std::optional<std::string>{};
  // The folder is moved away here, so comparisons with it must come earlier. The destination
  // refers into `target`, which has to stay unchanged until the final return.
  auto action = core::commands::messages::message_action(std::move(account_id), std::move(folder), uid, "move", false,
                                                         *destination);
  auto moved = co_await run_or_queue(handle, std::move(action));
  if (!moved) co_return std::unexpected(std::move(moved.error()));
  co_return destination;
}

// Decides from stored data alone: the account's protocol, then the cached folder list. False is a
// normal answer, distinct from the error returned when the database, the account or the action
// fails. With "Trash" cached, a message in "INBOX" is moved and gives true, while one in "Trash"
// gives false and no action is built.
boost::asio::awaitable<core::Result<bool>> move_to_trash(shim::AppHandle handle, std::string account_id,
                                                         std::string folder, std::uint32_t uid) {
  auto& state = core::state::app_state(handle);
  auto db = core::state::database_handle(state);
  if (!db) co_return std::unexpected(std::move(db.error()));
  auto account = core::storage::account_get(**db, account_id);
  if (!account) co_return std::unexpected(std::move(account.error()));
  if (account->protocol == core::records::IncomingProtocol::Pop3) co_return false;
  const auto trash = cached_folder_of_role(**db, account_id, core::records::FolderRole::Trash);
  if (!trash || *trash == folder) co_return false;
  auto action = core::commands::messages::message_action(std::move(account_id), std::move(folder), uid, "move", false,
                                                         *trash);
  auto moved = co_await run_or_queue(handle, std::move(action));
  if (!moved) co_return std::unexpected(std::move(moved.error()));
  co_return true;
}

// Asks nothing itself: the deletion is issued on the call, so any confirmation has to come before
// it.
boost::asio::awaitable<core::Result<void>> destroy_message(shim::AppHandle handle, std::string account_id,
                                                           std::string folder, std::uint32_t uid) {
  auto action = core::commands::messages::message_action(std::move(account_id), std::move(folder), uid, "delete");
  co_return co_await run_or_queue(std::move(handle), std::move(action));
}

// Returns the command's own answer type instead of a `core::Result`, so callers look for the
// outcome inside that answer.
boost::asio::awaitable<core::commands::secure::DecryptAnswer> decrypt_message(
    shim::AppHandle handle, core::commands::secure::DecryptRequest request,
    core::commands::secure::DecryptOptions options) {
  auto& state = core::state::app_state(handle);
  co_return co_await core::commands::secure::decrypt_open_message(state, std::move(request), std::move(options));
}

boost::asio::awaitable<core::Result<void>> mark_message_seen(shim::AppHandle handle, std::string account_id,
                                                             std::string folder, std::uint32_t uid, bool seen) {
  co_return co_await mark_or_queue(std::move(handle), std::move(account_id), std::move(folder), uid, "seen", seen);
}

}  // namespace kelv::app::reader
