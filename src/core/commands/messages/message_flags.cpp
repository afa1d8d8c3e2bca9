/*
 * Sets marks on a message, on the server first and then in the cache for IMAP, in the cache alone
 * for POP3. Read and flagged share one path, set_column, which for IMAP goes on to
 * store_flag_with_copies and its pass over the other cached copies. Answered and forwarded take a
 * shorter path of their own that touches one message only. Once the server has accepted the mark
 * on the message itself, a later cache or copy failure no longer changes the result.
 */
#include "core/commands/messages/message_flags.h"

#include "core/commands/messages/account_session.h"
#include "core/commands/shared/mail_routines.h"
#include "core/commands/mailbox/folder_rows.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/flags.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/message_reads.h"
#include "shim/log.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;

namespace {

// `column` is the cache column name, "seen" or "flagged", and the server flag is derived from it
// later. The POP3 branch returns before any credential is asked for, and emits its event only
// after the cache write succeeded.
asio::awaitable<Result<void>> set_column(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                         std::string folder, std::uint32_t uid, std::string column, bool value) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) {
    auto set = mailbox::set_local_flag(*ctx->db, ctx->account.id, folder, uid, column, value);
    if (!set) co_return set;
    emit_inbox_changed(handle, ctx->account.id);
    co_return Result<void>{};
  }
  auto credential = co_await oauth::session_credentials(ctx->account);
  if (!credential) co_return fail(std::move(credential.error()));
  co_return co_await store_flag_with_copies(*ctx->db, ctx->account, std::move(*credential), std::move(folder), uid,
                                            std::move(column), value);
}

}  // namespace

// Everything but "seen" maps to \Flagged, so "answered" or "forwarded" must not be passed here;
// mark_answered_or_forwarded picks its own flags.
std::string_view server_flag_of_column(std::string_view column) { return column == "seen" ? "\\Seen" : "\\Flagged"; }

asio::awaitable<Result<void>> store_flag_with_copies(storage::CacheDb& db, records::Account account,
                                                     imap::SessionCredential credential, std::string folder,
                                                     std::uint32_t uid, std::string column, bool value) {
  const std::string flag(server_flag_of_column(column));
  const auto target = imap::imap_target_of(account);
  // Declared outside the block because the result is needed after `own` has gone. The block ends
  // only after the cache write, so `own` covers both the server's change and the cache's.
  Result<void> stored;
  {
    // Until the cache holds it, the server's echo of the mark is known for ours.
    const mailbox::OwnFlagChange own(account.id, folder, uid);
    // The credential is passed without being moved: the loop over the copies signs in with it
    // again.
    stored = co_await imap::store_flag(target, credential, folder, uid, flag, value);
    if (stored) (void)storage::message_flag_set(db, account.id, folder, uid, column, value);
  }
  if (!stored) co_return stored;
  auto copies = storage::message_copies(db, account.id, folder, uid);
  // The message itself is already marked by now, so failing to look up its copies still counts as
  // success.
  if (!copies) co_return Result<void>{};
  const auto& [locations, same_gmail_message] = *copies;
  for (const auto& copy : locations) {
    // Copies that are one Gmail message took the mark with the first store, so only their cached
    // rows change. Otherwise each copy needs its own store: a message with two copies in other
    // folders makes three in all.
    if (!same_gmail_message) {
      auto on_copy = co_await imap::store_flag(target, credential, copy.folder, copy.uid, flag, value);
      if (!on_copy) {
        log::get("commands")->warn("drapeau non posé sur la copie {}/{} : {}", copy.folder, copy.uid,
                                   on_copy.error().text());
        // Skips the cache write too, so a copy the server refused keeps its old mark in the cache.
        continue;
      }
    }
    (void)storage::message_flag_set(db, account.id, copy.folder, copy.uid, column, value);
  }
  co_return Result<void>{};
}

asio::awaitable<Result<void>> set_seen(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                       std::string folder, std::uint32_t uid, bool seen) {
  co_return co_await set_column(std::move(handle), state, std::move(account_id), std::move(folder), uid, "seen",
                                seen);
}

asio::awaitable<Result<void>> set_flagged(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                          std::string folder, std::uint32_t uid, bool flagged) {
  co_return co_await set_column(std::move(handle), state, std::move(account_id), std::move(folder), uid, "flagged",
                                flagged);
}

// Does not go through store_flag_with_copies, so no copy is looked up and the change is not
// registered as our own.
asio::awaitable<Result<void>> mark_answered_or_forwarded(state::AppState& state, std::string account_id,
                                                         std::string folder, std::uint32_t uid, ReplyMark mark) {
  const std::string column = mark == ReplyMark::Answered ? "answered" : "forwarded";
  // $Forwarded is a keyword, not a system flag, hence no backslash.
  const std::string flag = mark == ReplyMark::Answered ? "\\Answered" : "$Forwarded";
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (!ctx->is_pop3()) {
    auto credential = co_await oauth::session_credentials(ctx->account);
    if (!credential) co_return fail(std::move(credential.error()));
    auto stored = co_await imap::store_flag(imap::imap_target_of(ctx->account), std::move(*credential), folder, uid,
                                            flag, true);
    // A refusal ends here, before the cache write, so the cache never shows a mark the server
    // turned down. POP3 skips the whole block and goes straight to the cache.
    if (!stored) co_return stored;
  }
  (void)storage::message_flag_set(*ctx->db, ctx->account.id, folder, uid, column, true);
  co_return Result<void>{};
}

}  // namespace kelv::core::commands::messages
