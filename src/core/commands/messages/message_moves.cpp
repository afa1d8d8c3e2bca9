#include "core/commands/messages/message_moves.h"

#include <algorithm>
#include <chrono>

#include "core/commands/messages/account_session.h"
#include "core/commands/shared/mail_routines.h"
#include "core/commands/mailbox/archive_folder.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/mail/imap/archive.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/imap/protocol/token.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/message_reads.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;

namespace {
constexpr auto kCommand = 60s;
constexpr auto kLogout = 5s;
}  // namespace

asio::awaitable<Result<void>> move_emails(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                          std::string folder, std::uint32_t uid, std::string target) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) {
    auto moved = mailbox::move_local_message(*ctx->db, ctx->account.id, folder, uid, target);
    if (!moved) co_return moved;
    emit_inbox_changed(handle, ctx->account.id);
    co_return Result<void>{};
  }
  auto session = co_await open_account_session(ctx->account);
  if (!session) co_return fail(std::move(session.error()));
  const bool has_move = co_await server_offers(*session, "MOVE");
  auto selected = co_await select_folder(*session, folder);
  if (!selected) co_return selected;
  auto moved = co_await imap::move_uids(*session, target, uid, has_move);
  if (!moved) co_return moved;
  (void)co_await session->logout(kLogout);
  (void)storage::messages_delete(*ctx->db, ctx->account.id, folder, uid);
  co_return Result<void>{};
}

asio::awaitable<Result<std::optional<std::string>>> archive_emails(state::AppState& state, std::string account_id,
                                                                   std::string folder) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) co_return std::optional<std::string>{};
  auto session = co_await open_account_session(ctx->account);
  if (!session) co_return fail(std::move(session.error()));
  const bool gmail = co_await server_offers(*session, "X-GM-EXT-1");
  auto archive = co_await mailbox::ensure_archive_folder(*session, *ctx->db, ctx->account, true);
  (void)co_await session->logout(kLogout);
  if (!archive || *archive == folder) co_return std::optional<std::string>{};
  if (gmail && !imap::ascii_iequals(folder, "INBOX")) co_return std::optional<std::string>{};
  co_return archive;
}

asio::awaitable<Result<bool>> move_by_message_id(state::AppState& state, std::string account_id, std::string folder,
                                                 std::string message_id, std::string target) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) co_return false;
  const auto key = imap::message_id_search_key(message_id);
  if (!key) co_return false;
  auto session = co_await open_account_session(ctx->account);
  if (!session) co_return fail(std::move(session.error()));
  const bool has_move = co_await server_offers(*session, "MOVE");
  auto selected = co_await select_folder(*session, folder);
  if (!selected) co_return fail(std::move(selected.error()));
  auto found = co_await session->uid_search(*key, kCommand);
  if (!found) co_return fail(imap::imap_error_text(found.error()));
  if (found->empty()) {
    (void)co_await session->logout(kLogout);
    co_return false;
  }
  const auto newest = *std::max_element(found->begin(), found->end());
  auto moved = co_await imap::move_uids(*session, target, newest, has_move);
  if (!moved) co_return fail(std::move(moved.error()));
  (void)co_await session->logout(kLogout);
  co_return true;
}

}  // namespace kelv::core::commands::messages
