/*
 * Prepares what a mail command works with: account_context gives the database and account,
 * open_account_session turns that account into a connected session, and the other two functions
 * run on that session.
 */
#include "core/commands/messages/account_session.h"

#include <chrono>

#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"

namespace kelv::core::commands::messages {

namespace imap = core::mail::imap;
using namespace std::chrono_literals;

namespace {
// Passed to both SELECT and CAPABILITY, so a change affects both; connecting does not use it.
constexpr auto kCommand = 60s;
}  // namespace

Result<AccountContext> account_context(const state::AppState& state, std::string_view account_id) {
  auto db = state::database_handle(state);
  if (!db) return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) return fail(std::move(account.error()));
  return AccountContext{std::move(*db), std::move(*account)};
}

// The account is taken by value, so it stays valid across both awaits.
boost::asio::awaitable<Result<imap::ImapClient>> open_account_session(records::Account account) {
  auto credential = co_await oauth::session_credentials(account);
  if (!credential) co_return fail(std::move(credential.error()));
  co_return co_await imap::connect_imap(imap::imap_target_of(account), *credential);
}

boost::asio::awaitable<Result<void>> select_folder(imap::ImapClient& session, std::string folder) {
  auto opened = co_await session.select(folder, kCommand);
  if (!opened) co_return fail(imap::imap_error_text(opened.error()));
  co_return Result<void>{};
}

boost::asio::awaitable<bool> server_offers(imap::ImapClient& session, std::string capability) {
  // has_capability is asked only after this command succeeded, so it answers from what the server
  // has just listed.
  auto caps = co_await session.capability(kCommand);
  if (!caps) co_return false;
  co_return session.has_capability(capability);
}

}  // namespace kelv::core::commands::messages
