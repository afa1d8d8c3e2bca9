// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "app/reader/message_source.h"

#include <utility>

#include "core/commands/messages/action_queue.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/message_open.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/accounts.h"
#include "core/records/lang.h"
#include "core/state/app_state.h"

namespace kelv::app::reader {

core::CoreError message_missing_error(int lang) {
  return core::CoreError::not_found(
      core::records::pick(lang, "message introuvable", "message not found", "Nachricht nicht gefunden"));
}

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
    if (db) {
      if (auto copies = core::storage::message_copies(**db, account_id, item.folder, item.uid))
        for (auto& c : copies->first) m.locations.push_back(std::move(c));
    }
    m.item = std::move(item);
    out.push_back(std::move(m));
  }
  co_return out;
}

namespace {

// A mark that cannot reach the server waits in the queue of actions (the
// list shows it waiting) and counts as taken.
boost::asio::awaitable<core::Result<void>> mark_or_queue(shim::AppHandle handle, std::string account_id,
                                                         std::string folder, std::uint32_t uid, std::string mark,
                                                         bool value) {
  auto& state = core::state::app_state(handle);
  auto action = core::commands::messages::message_action(std::move(account_id), std::move(folder), uid,
                                                         std::move(mark), value);
  auto done = co_await core::commands::messages::run_or_queue(handle, state, std::move(action));
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return core::Result<void>{};
}

}  // namespace

boost::asio::awaitable<core::Result<void>> set_message_flagged(shim::AppHandle handle, std::string account_id,
                                                               std::string folder, std::uint32_t uid, bool flagged) {
  co_return co_await mark_or_queue(std::move(handle), std::move(account_id), std::move(folder), uid, "flagged",
                                   flagged);
}

boost::asio::awaitable<core::Result<std::optional<std::string>>> archive_message(shim::AppHandle handle,
                                                                                std::string account_id,
                                                                                std::string folder,
                                                                                std::uint32_t uid) {
  auto& state = core::state::app_state(handle);
  auto target = co_await core::commands::messages::archive_emails(state, account_id, folder);
  if (!target) co_return std::unexpected(std::move(target.error()));
  if (!*target) co_return std::optional<std::string>{};
  auto moved = co_await core::commands::messages::move_emails(handle, state, std::move(account_id), std::move(folder),
                                                             uid, **target);
  if (!moved) co_return std::unexpected(std::move(moved.error()));
  co_return *target;
}

boost::asio::awaitable<core::Result<bool>> move_to_trash(shim::AppHandle handle, std::string account_id,
                                                         std::string folder, std::uint32_t uid) {
  auto& state = core::state::app_state(handle);
  std::optional<std::string> trash;
  auto db = core::state::database_handle(state);
  if (!db) co_return std::unexpected(std::move(db.error()));
  auto account = core::storage::account_get(**db, account_id);
  if (!account) co_return std::unexpected(std::move(account.error()));
  if (account->protocol == core::records::IncomingProtocol::Pop3) co_return false;
  if (auto folders = core::storage::folders_cache_get(**db, account_id); folders && *folders) {
    for (const auto& f : **folders) {
      if (f.role == core::records::FolderRole::Trash && f.selectable) {
        trash = f.name;
        break;
      }
    }
  }
  if (!trash || *trash == folder) co_return false;
  auto moved = co_await core::commands::messages::move_emails(handle, state, std::move(account_id), std::move(folder),
                                                             uid, *trash);
  if (!moved) co_return std::unexpected(std::move(moved.error()));
  co_return true;
}

boost::asio::awaitable<core::Result<void>> destroy_message(shim::AppHandle handle, std::string account_id,
                                                           std::string folder, std::uint32_t uid) {
  co_return co_await core::commands::mailbox::delete_emails(handle, std::move(account_id), std::move(folder), uid);
}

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
