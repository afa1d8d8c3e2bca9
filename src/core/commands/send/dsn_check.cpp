/*
 * Asks the account's SMTP server whether it supports DSN, within a time limit. Failures before the
 * server is contacted (database, account, credential) are returned as errors; from the probe on,
 * every failure becomes false.
 */
#include "core/commands/send/dsn_check.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/commands/send/sign_in.h"
#include "core/mail/smtp/login_secret.h"
#include "core/mail/smtp/dsn.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::commands::send {

namespace asio = boost::asio;

asio::awaitable<Result<bool>> smtp_dsn_supported(const state::AppState& app, std::string account_id,
                                                 DsnCheckOptions options) {
  using namespace asio::experimental::awaitable_operators;
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  auto credential = co_await credential_for(*account, options.credentials);
  if (!credential) co_return fail(std::move(credential.error()));
  const auto secret = mail::smtp::login_secret_of(*credential);
  const auto server = mail::smtp::smtp_server_of(*account, options.smtp_pinned_cert_sha256);
  // The composer asks before it offers the choice: always the server's
  // answer of now, never what an earlier session remembered.
  mail::smtp::dsn_support_forget(account->id);
  // The || operator ends when one side finishes and cancels the other, so a silent server holds
  // the caller for about ten seconds at most. Index 0 is the probe's answer, index 1 the timer.
  auto raced = co_await (mail::smtp::smtp_probe_dsn(server, secret, options.smtp) ||
                         shim::clock().sleep_for(kDsnProbeLimit));
  if (raced.index() == 1) co_return false;
  auto& answer = std::get<0>(raced);
  // The reason is only logged, at debug level, because the caller just sees false.
  if (!answer) {
    log::get("send")->debug("extension DSN non vérifiée pour {} : {}", account->email, answer.error().text());
    co_return false;
  }
  co_return *answer;
}

}  // namespace kelv::core::commands::send
