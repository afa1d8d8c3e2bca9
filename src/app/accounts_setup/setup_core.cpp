/*
 * Binds the three setup operations to core calls, as lambdas that return awaitables. Detection and
 * storing hold `state` by reference, while the connection test needs only its arguments. Storing
 * also writes the accepted certificate pins, and undoes that when the account can't be added.
 */
#include "app/accounts_setup/setup_core.h"

#include "core/mail/mime/encode.h"

namespace kelv::app::accounts_setup {

SetupCore setup_core_for(core::state::AppState& state, accounts::AccountHooks hooks) {
  SetupCore core;
  core.detect = [&state](std::string address, bool exhaustive) {
    return accounts::detect_servers(state, std::move(address), exhaustive);
  };
  core.test = [](accounts::ServerSettings servers, std::string address, std::string password,
                 accounts::ConnectionTestOptions options) {
    return accounts::test_account(std::move(address), std::move(password), std::move(servers), std::move(options));
  };
  // The coroutine reads `state` and `hooks` through this lambda, so the function object it was
  // called on must live until it finishes.
  core.add = [&state, hooks](core::records::Account account, std::string password, bool remember,
                      accounts::CertificatePins pins) -> boost::asio::awaitable<core::Result<core::records::Account>> {
    // The pins go in first: the account's watcher starts with the row.
    std::shared_ptr<core::storage::CacheDb> pinned_in;
    if (pins.incoming || pins.smtp) {
      auto db = core::state::database_handle(state);
      if (!db) co_return core::fail(db.error());
      // Pins are stored under the account id, so it is needed before the account is added.
      if (account.id.empty()) account.id = core::mail::mime::random_uuid_hex(true);
      if (auto stored = accounts::certificate_pins_set(**db, account.id, pins); !stored)
        co_return core::fail(stored.error());
      pinned_in = *db;
    }
    const std::string id = account.id;
    auto adding = accounts::add_account(state, std::move(account), std::move(password), remember, hooks);
    auto added = co_await std::move(adding);
    // Overwrites the pins stored above with empty ones; a failure here is ignored and the caller
    // gets the error from adding.
    if (!added && pinned_in) (void)accounts::certificate_pins_set(*pinned_in, id, {});
    co_return added;
  };
  return core;
}

}  // namespace kelv::app::accounts_setup
