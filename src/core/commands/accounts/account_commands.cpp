/*
 * Each account change runs as a coroutine that takes the database row, the keyring secret and the
 * watcher in a fixed order. Adding writes the row, then the secret, then restarts the watcher; an
 * update tests the new servers with the stored password before saving them; removal goes the other
 * way, from watcher to secrets to row. Apart from results dropped with (void), a failed step
 * returns its error at once, so the sync request goes out only after the steps before it. The
 * hooks supply the watcher and that request, and either may be unset.
 */
#include "core/commands/accounts/account_commands.h"
#include "core/commands/accounts/certificate_pins.h"

#include <chrono>

#include "core/commands/accounts/account_support.h"
#include "core/keyring/keyring.h"
#include "core/mail/mime/encode.h"
#include "core/net/mail_error.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::commands::accounts {
namespace {

// The credential store answers over the session bus: its calls run on the
// blocking pool.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> blocking(F fn) {
  auto handle = shim::spawn_blocking(std::move(fn));
  auto r = co_await handle.join();
  // Two results are nested here: r tells whether the task itself completed, *r is what fn
  // returned. A failed task becomes an error of fn's own return type, so fn has to return a
  // Result.
  if (!r) co_return fail(task_error(handle.id(), r.error()));
  co_return std::move(*r);
}

boost::asio::awaitable<void> restart_watcher(state::AppState& state, const records::Account& account,
                                             const AccountHooks& hooks) {
  // Without a watcher hook nothing is restarted; only the account's refused-credentials mark is
  // cleared.
  if (!hooks.watcher) {
    state.clear_credentials_refused(account.id);
    co_return;
  }
  auto restart = state::restart_account_watcher(state, account.id, hooks.watcher(account));
  co_await std::move(restart);
}

void request_sync(const AccountHooks& hooks) {
  if (hooks.request_settings_sync) hooks.request_settings_sync();
}

}  // namespace

boost::asio::awaitable<Result<records::Account>> add_account(state::AppState& state, records::Account account,
                                                             std::string password, bool remember,
                                                             AccountHooks hooks) {
  // The id has to be settled before the insert, because the row, the keyring entry and the watcher
  // all use it. An id given by the caller is kept.
  if (account.id.empty()) account.id = mail::mime::random_uuid_hex(true);
  if (account.createdAt == 0)
    account.createdAt = shim::clock().unix_millis() / 1000;
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  if (auto inserted = storage::account_insert(**db, account); !inserted) co_return fail(inserted.error());
  const std::string id = account.id;
  auto stored = co_await blocking([&id, &password, remember]() -> Result<void> {
    return remember ? keyring::secret_set(id, password) : keyring::secret_keep_in_memory(id, password);
  });
  if (!stored) {
    // An account without its password would only ever fail to sign in: the
    // row goes too, and the caller reports the store's error.
    (void)storage::account_delete(**db, id);
    co_return fail(stored.error());
  }
  co_await restart_watcher(state, account, hooks);
  request_sync(hooks);
  co_return account;
}

boost::asio::awaitable<Result<ServersUpdate>> update_account_servers(state::AppState& state, std::string id,
                                                                     ServerSettings settings, AccountHooks hooks) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  auto account = storage::account_get(**db, id);
  if (!account) co_return fail(account.error());
  if (account->authMethod == records::AuthMethod::Oauth)
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsAccounts_the_servers_of_a_google_or));
  if (settings.protocol != account->protocol)
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsAccounts_the_incoming_protocol_cannot_change));
  auto password = co_await blocking([&id] { return keyring::secret_get(id); });
  if (!password) co_return fail(password.error());
  // settings is copied into the test, not moved, because save_tested_servers still needs it
  // afterwards.
  auto testing = test_servers(settings, account->email, std::move(*password), hooks.test_options);
  ServersUpdate out;
  out.test = co_await std::move(testing);
  auto saved = save_tested_servers(**db, id, settings, out.test);
  if (!saved) co_return fail(saved.error());
  out.account = std::move(*saved);
  // The account is empty when either side of the test failed. Nothing was stored then, so the
  // watcher is left alone, and the caller still gets a success whose test record says what went
  // wrong.
  if (out.account) {
    if (hooks.servers_stored) {
      if (auto done = hooks.servers_stored(*out.account); !done) co_return fail(done.error());
    }
    co_await restart_watcher(state, *out.account, hooks);
    request_sync(hooks);
  }
  co_return out;
}

boost::asio::awaitable<Result<void>> remove_account(state::AppState& state, std::string id, AccountHooks hooks) {
  // The watcher is stopped first so that it does not run on while its secrets and row are being
  // deleted.
  auto stopping = state::stop_account_watcher(state, id);
  co_await std::move(stopping);
  // An error here returns while the row still exists, so the account stays listed and the removal
  // can be asked for again.
  if (auto deleted = co_await blocking([&id] { return keyring::secret_delete(id); }); !deleted)
    co_return fail(deleted.error());
  (void)co_await blocking([&id] { return keyring::oauth_tokens_delete(id); });
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  if (auto r = storage::account_delete(**db, id); !r) co_return fail(r.error());
  // A later account with the same id must not inherit the accepted certificates.
  (void)certificate_pins_set(**db, id, {});
  request_sync(hooks);
  co_return Result<void>{};
}

}  // namespace kelv::core::commands::accounts
