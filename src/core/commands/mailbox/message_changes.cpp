/*
 * Applies flag changes, deletions and moves to single messages, in the cache alone for local mail
 * and on the server first for IMAP. delete_emails picks the path from the account's protocol: POP3
 * goes to delete_local_message, anything else gets a credential and goes to delete_message. The
 * IMAP functions await the server's answer before they touch the cache, so a refused change leaves
 * the cache as it was. The local functions are synchronous and need only the database.
 */
#include "core/commands/mailbox/message_changes.h"

#include <nlohmann/json.hpp>

#include "core/commands/mailbox/local_folders.h"
#include "core/commands/shared/mail_routines.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/flags.h"
#include "core/mail/mime/contents.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"

namespace kelv::core::commands::mailbox {

using mail::imap::ImapTarget;
using mail::imap::SessionCredential;

// The string parameters are taken by value so that the coroutine owns them while it waits for the
// server. `db` is a reference and must outlive the await.
boost::asio::awaitable<Result<void>> set_message_flag(storage::CacheDb& db, std::string account_id, ImapTarget target,
                                                      SessionCredential credential, std::string folder,
                                                      std::uint32_t uid, std::string flag, bool add) {
  auto r = co_await mail::imap::store_flag(std::move(target), std::move(credential), folder, uid, flag, add);
  if (!r) co_return r;
  // cached_flag_name turns the server's flag into the name the cache uses. An empty name means the
  // cache has nothing to update, and the server's acceptance alone is the success. Otherwise the
  // result of the cache write is what the caller gets.
  if (auto name = mail::imap::cached_flag_name(flag); !name.empty())
    co_return storage::message_flag_set(db, account_id, folder, uid, name, add);
  co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> delete_message(storage::CacheDb& db, std::string account_id, ImapTarget target,
                                                    SessionCredential credential, std::string folder,
                                                    std::uint32_t uid) {
  // `folder` is passed without a move because the cache removal after it still needs the value.
  auto gone = co_await mail::imap::expunge_message(std::move(target), std::move(credential), folder, uid);
  if (!gone) co_return gone;
  (void)storage::messages_delete(db, account_id, folder, uid);
  co_return Result<void>{};
}

// Database, account and credential are obtained in that order, and the first failure ends the
// command before any message is touched.
boost::asio::awaitable<Result<void>> delete_emails(shim::AppHandle handle, std::string account_id, std::string folder,
                                                   std::uint32_t uid) {
  auto& app = handle.state<state::AppState>();
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  // Local deletion needs no credential, so this branch comes before the session is prepared.
  if (account->protocol == records::IncomingProtocol::Pop3) {
    auto r = delete_local_message(**db, account_id, folder, uid);
    // Emitted only after a successful removal, so a failed one triggers no refresh.
    if (r) emit_inbox_changed(handle, account_id);
    co_return r;
  }
  auto credential = co_await oauth::session_credentials(*account);
  if (!credential) co_return fail(std::move(credential.error()));
  co_return co_await delete_message(**db, account_id, mail::imap::imap_target_of(*account), std::move(*credential),
                                    folder, uid);
}

Result<void> delete_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid) {
  return storage::messages_delete(db, account_id, folder, uid);
}

// `flag` goes to the cache untranslated, so it must already be the cache's own name, such as
// "seen", and not the server's spelling as in set_message_flag.
Result<void> set_local_flag(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                            std::uint32_t uid, std::string_view flag, bool value) {
  return storage::message_flag_set(db, account_id, folder, uid, flag, value);
}

// Both checks come before the only write, so a refused move leaves the message where it is. No
// copy is made under `target`: the accepted case is a deletion.
Result<void> move_local_message(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                std::uint32_t uid, std::string_view target) {
  if (target == "INBOX" || target == kLocalSentFolder)
    return fail(CoreError::pop3("« " + std::string(target) + " » est un dossier local : rien n'y est déplacé"));
  // The local copy is the only one: only the trash may take it, and there
  // it goes for good. Anywhere else it would be lost while shown as moved.
  if (mail::mime::folder_role_by_name(target) != records::FolderRole::Trash)
    return fail(CoreError::pop3(base::texts::coded(base::texts::CoreText::CommandsMailbox_pop3_message_only_the_trash, target)));
  return storage::messages_delete(db, account_id, folder, uid);
}

}  // namespace kelv::core::commands::mailbox
