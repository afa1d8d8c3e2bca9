/*
 * Gets the full detail of one message, from the cache where possible and from the IMAP server
 * otherwise. `get_email` splits off POP3 accounts, then reads the cache and on a miss hands over
 * to `fetch_uncached`. A cached message may still go to the server for its extras or its receipt
 * flag, under time limits that fall back on the cached copy. Successful openings pass through
 * `trusted` last, whereas `refetch_message` returns its detail unfiltered.
 */
#include "core/commands/messages/message_open.h"

#include "core/commands/messages/account_session.h"
#include "core/commands/messages/time_limit.h"
#include "core/commands/shared/mail_routines.h"
#include "core/mail/imap/auth_failure.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/flags.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/imap/protocol/token.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/sync/account_status.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;

namespace {

std::string account_domain(const records::Account& account) {
  const auto at = account.email.rfind('@');
  return at == std::string::npos ? std::string() : imap::ascii_lower(std::string_view(account.email).substr(at + 1));
}

// Applied on the way out only, after storing, so that the cache receives the detail as it was
// fetched.
records::MailDetail trusted(records::MailDetail detail, const records::Account& account) {
  return filter_by_same_provider(std::move(detail), account_domain(account));
}

asio::awaitable<Result<bool>> mdn_sent_on_server(records::Account account, std::string folder, std::uint32_t uid) {
  auto credential = co_await oauth::session_credentials(account);
  if (!credential) co_return fail(std::move(credential.error()));
  co_return co_await imap::server_has_mdn_sent(imap::imap_target_of(account), std::move(*credential),
                                               std::move(folder), uid);
}

asio::awaitable<Result<records::MailDetail>> fetch_uncached(shim::AppHandle handle, AccountContext ctx,
                                                            std::string folder, std::uint32_t uid) {
  // A placeholder that both branches overwrite; it lets a missing credential and a failed fetch
  // share the error path below.
  Result<records::MailDetail> fetched = fail(CoreError::invalid("no fetch"));
  auto credential = co_await oauth::session_credentials(ctx.account);
  if (!credential) fetched = fail(std::move(credential.error()));
  else
    fetched = co_await imap::fetch_rfc822(imap::imap_target_of(ctx.account), std::move(*credential), folder, uid,
                                          imap::ReadMark::MarkSeen);
  if (!fetched) {
    // Only a refused sign-in changes the account's status; other errors are just returned.
    if (imap::is_auth_failure(fetched.error()))
      sync::report_account_status(handle, ctx.account, sync::AccountStatus::RefusedCredentials, {});
    co_return fetched;
  }
  // The reader still gets the message when the cache cannot keep it.
  (void)storage::messages_store_full(*ctx.db, ctx.account.id, folder, *fetched);
  co_return trusted(std::move(*fetched), ctx.account);
}

}  // namespace

// Goes to the server without looking at the cache first. A failed store is ignored, so the caller
// still gets the fresh detail; a refused sign-in comes back as a plain error, with no account
// status reported.
asio::awaitable<Result<records::MailDetail>> refetch_message(state::AppState& state, records::Account account,
                                                             std::string folder, std::uint32_t uid) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto credential = co_await oauth::session_credentials(account);
  if (!credential) co_return fail(std::move(credential.error()));
  auto fetched =
      co_await imap::fetch_rfc822(imap::imap_target_of(account), std::move(*credential), folder, uid,
                                          imap::ReadMark::MarkSeen);
  if (!fetched) co_return fetched;
  (void)storage::messages_store_full(**db, account.id, folder, *fetched);
  co_return fetched;
}

asio::awaitable<Result<records::MailDetail>> get_email(shim::AppHandle handle, state::AppState& state,
                                                       std::string account_id, std::string folder,
                                                       std::uint32_t uid) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));

  if (ctx->is_pop3()) {
    auto opened = mailbox::load_cached_detail(*ctx->db, ctx->account.id, folder, uid);
    if (!opened) co_return fail(std::move(opened.error()));
    if (opened->newly_read) emit_inbox_changed(handle, ctx->account.id);
    co_return trusted(std::move(opened->detail), ctx->account);
  }

  auto cached = storage::message_get(*ctx->db, ctx->account.id, folder, uid);
  if (!cached) co_return fail(std::move(cached.error()));
  auto& stored = *cached;
  if (!stored) co_return co_await fetch_uncached(handle, std::move(*ctx), std::move(folder), uid);
  records::MailDetail detail = std::move(*stored);

  auto incomplete = storage::mail_extra_for_message(*ctx->db, ctx->account.id, folder, detail);
  if (!incomplete) co_return fail(std::move(incomplete.error()));
  if (*incomplete) {
    auto fresh = co_await within(refetch_message(state, ctx->account, folder, uid), kCalendarRefetchLimit);
    // The outer test is the time limit, the inner one the fetch itself; when either fails, the
    // code goes on with the cached detail.
    if (fresh && *fresh) co_return trusted(std::move(**fresh), ctx->account);
  }

  // Asked only while the cache does not show the receipt as sent, so a message already marked
  // costs no connection here.
  if (detail.receiptTo && !detail.mdnSent) {
    auto on_server = co_await within(mdn_sent_on_server(ctx->account, folder, uid), kReceiptCheckLimit);
    // Three layers: answered in time, without error, flag present. A time-out, an error or a plain
    // `false` leaves `mdnSent` as the cache had it.
    if (on_server && *on_server && **on_server) {
      auto marked = storage::message_mdn_mark(*ctx->db, ctx->account.id, folder, uid);
      if (!marked) co_return fail(std::move(marked.error()));
      // `detail` was read before the mark was written, so it is brought in line by hand.
      detail.mdnSent = true;
    }
  }
  co_return trusted(std::move(detail), ctx->account);
}

}  // namespace kelv::core::commands::messages
