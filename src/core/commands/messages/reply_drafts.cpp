/*
 * Saves and discards reply drafts in two places, the local table and the server's Drafts folder,
 * in opposite orders. `save_reply_draft` writes the local row first, so a failed upload loses no
 * text; `discard_draft` clears the server first, so a failure keeps the row and its Message-ID for
 * another try. Both go through `replace_server_draft`, with a message to replace the copy and
 * without one to remove it.
 */
#include "core/commands/messages/reply_drafts.h"

#include <chrono>

#include "core/commands/messages/account_session.h"
#include "core/commands/messages/server_drafts.h"
#include "core/commands/messages/time_limit.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/mime/drafts.h"
#include "core/mail/mime/encode.h"
#include "base/text/header_text.h"
#include "core/storage/features/reply_draft_merge.h"
#include "core/storage/features/reply_drafts.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
namespace mime = core::mail::mime;

namespace {
CoreError timed_out() { return CoreError::message("délai dépassé"); }
}  // namespace

asio::awaitable<Result<DraftSaveStatus>> save_reply_draft(state::AppState& state, std::string account_id,
                                                          records::ReplyDraft draft) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  draft.updatedAt =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  // A blank ID counts as missing. It is set before the save so that the row and the server copy
  // share it, which is how a later save or discard finds that copy.
  if (base::text::trim_ascii_space(draft.messageId).empty()) draft.messageId = mime::message_id_domain(ctx->account.email);
  auto saved = storage::save_reply_draft_merged(*ctx->db, ctx->account.id, std::move(draft));
  if (!saved) co_return fail(std::move(saved.error()));
  // The merge may have changed the draft, `localOnly` included, so the checks and the upload below
  // must use the stored version and not the caller's.
  draft = std::move(*saved);

  if (ctx->is_pop3()) co_return DraftSaveStatus::Pop3Account;
  if (draft.localOnly) co_return DraftSaveStatus::KeptLocal;
  auto credential = co_await oauth::session_credentials(ctx->account);
  if (!credential) co_return fail(std::move(credential.error()));
  auto built = mime::build_draft_message(ctx->account, draft);
  auto log = log::get("commands");
  if (!built) {
    log->info("brouillon gardé sur l'appareil seulement : {}", built.error().text());
    co_return DraftSaveStatus::MessageNotBuilt;
  }
  auto placed = co_await within(replace_server_draft(ctx->account, std::move(*credential), draft.messageId, std::move(*built)),
                                kServerDraftLimit);
  // The row is already saved, so from here on a failure becomes a status instead of an error.
  if (!placed) {
    log->warn("brouillon non déposé ({}) : délai dépassé", ctx->account.email);
    co_return DraftSaveStatus::UploadFailed;
  }
  if (!*placed) {
    log->warn("brouillon non déposé ({}) : {}", ctx->account.email, placed->error().text());
    co_return DraftSaveStatus::UploadFailed;
  }
  co_return **placed ? DraftSaveStatus::OnServer : DraftSaveStatus::NoDraftsFolder;
}

asio::awaitable<Result<void>> discard_draft(state::AppState& state, std::string account_id, std::string key,
                                            std::optional<std::string> message_id) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  // A store that cannot be read says nothing of which copy the server
  // holds: removing the caller's guess could take the wrong one.
  auto stored = storage::reply_draft_read(*ctx->db, ctx->account.id, key);
  if (!stored) co_return fail(std::move(stored.error()));
  const auto& draft = *stored;
  // The stored ID wins over the caller's: with `A` stored and `B` given, `A` is removed. A stored
  // but blank ID does not fall back on `B`; it is reset below and the server step is skipped.
  std::optional<std::string> on_server = draft ? std::optional(draft->messageId) : std::move(message_id);
  if (on_server && base::text::trim_ascii_space(*on_server).empty()) on_server.reset();
  if (on_server && !ctx->is_pop3()) {
    auto credential = co_await oauth::session_credentials(ctx->account);
    if (!credential) co_return fail(std::move(credential.error()));
    auto removed = co_await within(replace_server_draft(ctx->account, std::move(*credential), *on_server, std::nullopt), kServerDraftLimit);
    if (!removed) co_return fail(timed_out());
    // Only an error stops here. A `false` inside, meaning no Drafts folder was found, lets the
    // local row go.
    if (!*removed) co_return fail(std::move(removed->error()));
  }
  auto taken = storage::reply_draft_take(*ctx->db, ctx->account.id, key);
  if (!taken) co_return fail(std::move(taken.error()));
  co_return Result<void>{};
}

}  // namespace kelv::core::commands::messages
