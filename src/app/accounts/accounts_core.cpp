/*
 * Runs each account operation as a coroutine over the application state and binds them all into
 * the `AccountsCore` table that the controller calls. An operation reads the account's row or pins
 * when it needs them, checks the change, stores it, then usually restarts the account's watcher
 * and asks for a settings sync. The order of the writes matters: credentials go to the keyring
 * before the row that relies on them, and pins before the row that allows them. A connection test
 * that does not pass is a normal result carried in `SaveOutcome::failure`, while a `Result` error
 * means the operation itself could not be done.
 */
#include "app/accounts/accounts_core.h"

#include "base/text/fingerprint.h"
#include "app/accounts_setup/account_colour.h"
#include "app/texts/failure_cause.h"
#include "core/commands/accounts/account_support.h"
#include "core/keyring/keyring.h"
#include "core/mail/mime/encode.h"
#include "base/text/unicode.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"
#include "core/storage/cache/account_settings.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::accounts {

namespace {

using core::CoreError;
using core::fail;
using core::Result;
using core::state::AppState;

// The credential store answers over the session bus: its calls run on the
// blocking pool.
template <class F>
Task<std::invoke_result_t<F&>> blocking(F fn) {
  // Callers pass lambdas that capture their locals by reference. That holds because the caller's
  // coroutine stays suspended, with its locals alive, until the join ends; a caller that did not
  // await at once would leave the pool thread with dangling references.
  auto handle = shim::spawn_blocking(std::move(fn));
  auto r = co_await handle.join();
  // A job that could not be joined becomes an ordinary error, so callers check one `Result` for
  // both the job and the call it made. `fn` must therefore return a `Result` itself.
  if (!r) co_return fail(CoreError::message(r.error().text()));
  co_return std::move(*r);
}

// Called after the change is stored, with the account as stored, because the new watcher is built
// from that record.
Task<void> restart_watcher(AppState& state, const Account& account, const cmd::AccountHooks& hooks) {
  // With no watcher to build, nothing restarts, but the mark of refused credentials must still go
  // or the account would keep showing as refused.
  if (!hooks.watcher) {
    state.clear_credentials_refused(account.id);
    co_return;
  }
  auto restart = core::state::restart_account_watcher(state, account.id, hooks.watcher(account));
  co_await std::move(restart);
}

// An unset hook makes this do nothing, so the operations call it without a check of their own.
void request_sync(const cmd::AccountHooks& hooks) {
  if (hooks.request_settings_sync) hooks.request_settings_sync();
}

// Each side keeps its own pin, and a side without one stays empty: a certificate accepted for the
// incoming server says nothing about the outgoing one.
cmd::ConnectionTestOptions options_with(const cmd::CertificatePins& pins) {
  cmd::ConnectionTestOptions o;
  o.incoming_pinned_cert = pins.incoming;
  o.smtp_pinned_cert = pins.smtp;
  return o;
}

// Callers keep the shared handle in a local for the whole operation, so the database stays open
// across their awaits. In `**db` the first star opens the result, the second the handle.
Task<Result<std::shared_ptr<core::storage::CacheDb>>> database(AppState& state) {
  auto db = core::state::database_handle(state);
  if (!db) co_return fail(db.error());
  co_return *db;
}

// The servers go through the account command, which refuses what may not
// change (a provider account's servers, the incoming protocol) and stores
// only servers that passed the connection test. With `accept_unverified`, a
// side refused for a certificate that does not verify is tried once more
// with exactly the certificate it presented.
Task<Result<SaveOutcome>> save_servers(AppState& state, cmd::AccountHooks hooks, std::string id,
                                       cmd::ServerSettings servers, bool accept_unverified) {
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  // Pins already given keep holding while the switch stays on; turning it
  // off drops them. Only turning it on accepts the certificate presented
  // now: a certificate that changed later is refused and shown again.
  cmd::CertificatePins pins;
  // With the switch off `pins` stays empty, and that empty pair is what gets stored. Pins that
  // cannot be read count as none.
  if (accept_unverified) {
    auto stored = cmd::certificate_pins_get(**db, id);
    if (stored) pins = *stored;
  }
  const auto account = core::storage::account_get(**db, id);
  // An account that cannot be read counts as one that did not allow such certificates.
  const bool was_allowed = account && account->allowInvalidCerts;
  // Example: the account already allows them and has incoming pin A. If the server now presents B,
  // this is false, so B is refused and shown rather than pinned. If the account allows them but
  // has no pin on either side, it is true, as when the switch is first turned on.
  const bool pin_presented = accept_unverified && (!was_allowed || (!pins.incoming && !pins.smtp));
  // Reads `pins` at the time of the call, so the second call picks up the certificates added after
  // the first. The captures are references to this coroutine's locals, so each task must be
  // awaited here.
  auto attempt = [&state, &hooks, &id, &servers, &pins, &db, accept_unverified]() {
    // The flag follows the pins, not the switch alone. On a first acceptance the first attempt
    // runs with it false, the server presents C, C becomes the pin, and the second attempt runs
    // with it true.
    servers.allowInvalidCerts = accept_unverified && (pins.incoming || pins.smtp);
    const cmd::CertificatePins kept = servers.allowInvalidCerts ? pins : cmd::CertificatePins{};
    cmd::AccountHooks with_pins = hooks;
    with_pins.test_options = options_with(kept);
    // This hook owns its handle and its copy of the pins, and replaces any `servers_stored` the
    // caller's hooks carried. It writes the pins of the very attempt that was stored, and an empty
    // pair replaces earlier pins.
    with_pins.servers_stored = [db = *db, kept](const Account& stored) -> Result<void> {
      if (auto r = cmd::certificate_pins_set(*db, stored.id, kept); !r) return r;
      if (kept.incoming || kept.smtp)
        kelv::log::get("app")->info("serveurs de {} : certificat accepté {} {}", stored.email,
                                    kept.incoming.value_or("-"), kept.smtp.value_or("-"));
      return {};
    };
    return cmd::update_account_servers(state, id, servers, std::move(with_pins));
  };
  auto first = attempt();
  auto update = co_await std::move(first);
  if (!update) co_return fail(update.error());
  SaveOutcome out;
  out.failure = accounts_setup::failure_of_test(update->test);
  // At most one more try, and only when nothing was stored and a certificate was offered.
  if (!update->account && pin_presented && out.failure && out.failure->certificate_offered()) {
    // A side that offered no certificate keeps the pin it had.
    if (out.failure->incoming_certificate) pins.incoming = out.failure->incoming_certificate;
    if (out.failure->smtp_certificate) pins.smtp = out.failure->smtp_certificate;
    auto second = attempt();
    update = co_await std::move(second);
    if (!update) co_return fail(update.error());
    // The second test replaces the first one's failure, so a certificate just accepted is no
    // longer reported.
    out.failure = accounts_setup::failure_of_test(update->test);
  }
  if (!update->account) co_return out;
  out.account = std::move(update->account);
  co_return out;
}

Task<Result<Account>> rename_account_task(AppState& state, cmd::AccountHooks hooks, std::string id,
                                          std::string name) {
  // A name that is refused ends here, before the database is touched.
  auto normalised = cmd::normalize_display_name(name);
  if (!normalised) co_return fail(normalised.error());
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  // Only the name changes: a row removed meanwhile stays removed, and
  // columns another writer changed meanwhile keep their new values.
  if (auto r = core::storage::account_display_name_update(**db, id, *normalised); !r) co_return fail(r.error());
  // Read again after the write, so the watcher and the caller get the row as it now stands,
  // including what others wrote.
  auto stored = core::storage::account_get(**db, id);
  if (!stored) co_return fail(stored.error());
  co_await restart_watcher(state, *stored, hooks);
  request_sync(hooks);
  co_return std::move(*stored);
}

// Takes no hooks: a new colour neither restarts the watcher nor asks for a sync.
Task<Result<Account>> set_account_color_task(AppState& state, std::string id, std::string colour) {
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  auto account = core::storage::account_get(**db, id);
  if (!account) co_return fail(account.error());
  // An empty string clears the colour instead of storing an empty one.
  account->color = colour.empty() ? std::nullopt : std::optional<std::string>(colour);
  if (auto r = core::storage::account_update(**db, *account); !r) co_return fail(r.error());
  co_return std::move(*account);
}

Task<Result<Account>> set_pop3_options_task(AppState& state, cmd::AccountHooks hooks, std::string id, bool leave,
                                            std::optional<std::uint32_t> days) {
  // Checked before any write, so a refused number of days leaves both options as they were.
  if (auto checked = cmd::check_pop3_retention(days); !checked) co_return fail(checked.error());
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  if (auto r = core::storage::account_pop3_update(**db, id, {.leaveOnServer = leave, .deleteAfterDays = days}); !r)
    co_return fail(r.error());
  auto stored = core::storage::account_get(**db, id);
  if (!stored) co_return fail(stored.error());
  co_await restart_watcher(state, *stored, hooks);
  request_sync(hooks);
  co_return std::move(*stored);
}

Task<Result<SaveOutcome>> repair_password_task(AppState& state, cmd::AccountHooks hooks,
                                               PasswordRepair repair) {
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  auto account = core::storage::account_get(**db, repair.account_id);
  if (!account) co_return fail(account.error());
  auto pins = cmd::certificate_pins_get(**db, repair.account_id);
  // Certificates accepted now override the stored pins side by side. With stored incoming A and
  // outgoing S, accepting incoming B tests with B and S.
  cmd::CertificatePins used = pins ? *pins : cmd::CertificatePins{};
  if (repair.accepted.incoming) used.incoming = repair.accepted.incoming;
  if (repair.accepted.smtp) used.smtp = repair.accepted.smtp;
  auto testing = cmd::test_account(account->email, repair.password, cmd::server_settings_of(*account),
                                   options_with(used));
  const auto test = co_await std::move(testing);
  SaveOutcome out;
  // The incoming server decides whether the password is kept: it is the one
  // whose refusal brought the user here. Both servers are reported, each
  // with its own cause (a refused password, a server out of reach), so that
  // a repair never says it worked while the outgoing server still refuses.
  out.failure = accounts_setup::failure_of_test(test);
  if (!test.incomingOk) {
    // Only the incoming side's certificate is offered: the repair is about
    // that server.
    if (out.failure) out.failure->smtp_certificate.reset();
    co_return out;
  }
  // The password goes to the credential store before anything else
  // changes; a store that fails leaves the account as it was.
  const std::string id = account->id;
  // The pool thread reads these two locals by reference; `id` is also needed for the token
  // deletion further down.
  const std::string password = std::move(repair.password);
  auto kept = co_await blocking([&id, &password] { return core::keyring::secret_set(id, password); });
  if (!kept) co_return fail(kept.error());
  // The method and the provider change together, so no password account keeps a provider.
  if (repair.switch_to_password) {
    account->authMethod = core::records::AuthMethod::Password;
    account->provider.reset();
  }
  // Without a certificate accepted in this attempt, the stored pins and the flag stay untouched.
  // Otherwise the pins are written first, so the flag is not stored when they fail.
  if (repair.accepted.incoming || repair.accepted.smtp) {
    if (auto r = cmd::certificate_pins_set(**db, id, used); !r) co_return fail(r.error());
    account->allowInvalidCerts = true;
  }
  if (auto r = core::storage::account_update(**db, *account); !r) co_return fail(r.error());
  // The tokens go only once the row says password: had the row update failed, the account would
  // still need them. The result is ignored because the repair already stands.
  if (repair.switch_to_password) (void)co_await blocking([&id] { return core::keyring::oauth_tokens_delete(id); });
  co_await restart_watcher(state, *account, hooks);
  request_sync(hooks);
  // `failure` may be set beside the account, when the incoming server passed and the outgoing one
  // did not.
  out.account = std::move(*account);
  co_return out;
}

Task<Result<SaveOutcome>> accept_certificate(AppState& state, cmd::AccountHooks hooks, std::string id,
                                             std::string fingerprint, bool outgoing) {
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  auto account = core::storage::account_get(**db, id);
  if (!account) co_return fail(account.error());
  auto password = co_await blocking([&id] { return core::keyring::secret_get(id); });
  if (!password) co_return fail(password.error());
  auto stored = cmd::certificate_pins_get(**db, id);
  // Unreadable pins end the operation here, because the whole pair is written back and the other
  // side's pin would be lost.
  if (!stored) co_return fail(stored.error());
  cmd::CertificatePins pins = *stored;
  // This one normalised form is tested, compared and stored.
  const std::string accepted = base::text::normalize_fingerprint(fingerprint);
  (outgoing ? pins.smtp : pins.incoming) = accepted;
  auto testing = cmd::test_account(account->email, std::move(*password), cmd::server_settings_of(*account),
                                   options_with(pins));
  const auto test = co_await std::move(testing);
  // Gives the certificate a side was refused for, and nothing when the side passed or its error is
  // not about a certificate.
  const auto refused_with = [](bool ok, const std::optional<core::CoreError>& error) {
    return !ok && error ? core::net::refused_certificate(*error) : std::nullopt;
  };
  SaveOutcome out;
  // Another certificate again (the server changed it once more, or someone
  // stands between): nothing is pinned, the new one is shown.
  if (refused_with(outgoing ? test.smtpOk : test.incomingOk, outgoing ? test.smtpError : test.incomingError)) {
    // Marking the other side as passed in a copy keeps its troubles out of this review. With
    // `outgoing` true, `incomingOk` is set, so the failure speaks of the outgoing server.
    auto side = test;
    (outgoing ? side.incomingOk : side.smtpOk) = true;
    out.failure = accounts_setup::failure_of_test(side);
    if (out.failure) (outgoing ? out.failure->incoming_certificate : out.failure->smtp_certificate).reset();
    co_return out;
  }
  // The other server presenting the very same certificate is the same
  // server renewed; any other certificate there is not accepted by this.
  if (auto other = refused_with(outgoing ? test.incomingOk : test.smtpOk, outgoing ? test.incomingError : test.smtpError);
      other && other->fingerprint == accepted)
    (outgoing ? pins.incoming : pins.smtp) = accepted;
  if (auto r = cmd::certificate_pins_set(**db, id, pins); !r) co_return fail(r.error());
  account->allowInvalidCerts = true;
  if (auto r = core::storage::account_update(**db, *account); !r) co_return fail(r.error());
  // `stored` was left unchanged while `pins` was edited, so it still gives the earlier pin.
  kelv::log::get("app")->info("serveurs de {} : nouveau certificat accepté {} (avant {})", account->email, accepted,
                              (outgoing ? stored->smtp : stored->incoming).value_or("-"));
  co_await restart_watcher(state, *account, hooks);
  request_sync(hooks);
  out.account = std::move(*account);
  co_return out;
}

// The fields are filled by position, refresh token before access token, so this order must follow
// the record's.
core::records::OAuthTokens tokens_of(const core::records::PendingOAuth& p) {
  return {p.provider, p.refreshToken, p.accessToken, p.expiresAt};
}

Task<Result<Account>> add_provider_account(AppState& state, cmd::AccountHooks hooks,
                                           core::oauth::OAuthSignInResult r) {
  auto pending = core::oauth::take_pending_oauth(state, r.pendingId);
  if (!pending) co_return fail(pending.error());
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  Account a;
  a.id = core::mail::mime::random_uuid_hex(true);
  a.email = r.address;
  a.imapHost = r.imapHost;
  a.imapPort = r.imapPort;
  a.imapSecurity = r.imapSecurity;
  a.smtpHost = r.smtpHost;
  a.smtpPort = r.smtpPort;
  a.smtpSecurity = r.smtpSecurity;
  a.authMethod = core::records::AuthMethod::Oauth;
  a.provider = r.provider;
  a.color = accounts_setup::account_colour(r.address);
  a.createdAt = shim::clock().unix_millis() / 1000;
  // Runs before anything is stored, but after the account is filled in, since it compares the
  // account with the parked sign-in.
  if (auto checked = core::oauth::check_new_account_address(*pending, a); !checked) co_return fail(checked.error());
  const std::string id = a.id;
  const auto tokens = tokens_of(*pending);
  auto saved = co_await blocking([&id, &tokens] { return core::keyring::oauth_tokens_save(id, tokens); });
  if (!saved) co_return fail(saved.error());
  // The insertion error is the one reported; the outcome of the token deletion is ignored.
  if (auto inserted = core::storage::account_insert(**db, a); !inserted) {
    (void)co_await blocking([&id] { return core::keyring::oauth_tokens_delete(id); });
    co_return fail(inserted.error());
  }
  co_await restart_watcher(state, a, hooks);
  request_sync(hooks);
  co_return a;
}

Task<Result<Account>> renew_provider_tokens(AppState& state, cmd::AccountHooks hooks, std::string id,
                                            core::oauth::OAuthSignInResult r) {
  auto pending = core::oauth::take_pending_oauth(state, r.pendingId);
  if (!pending) co_return fail(pending.error());
  auto db = co_await database(state);
  if (!db) co_return fail(db.error());
  auto account = core::storage::account_get(**db, id);
  if (!account) co_return fail(account.error());
  // Must come before the save, which goes under this account's id: a sign-in as someone else would
  // otherwise replace its tokens.
  if (auto checked = core::oauth::check_reauthorized_account(*pending, *account); !checked)
    co_return fail(checked.error());
  const auto tokens = tokens_of(*pending);
  auto saved = co_await blocking([&id, &tokens] { return core::keyring::oauth_tokens_save(id, tokens); });
  if (!saved) co_return fail(saved.error());
  // No column of the row changed, so no sync is asked for and the row read above is returned.
  co_await restart_watcher(state, *account, hooks);
  co_return std::move(*account);
}

}  // namespace

// The lambdas keep `state` by reference and their own copies of the hooks and sign-in options.
// They are plain functions that return the task: the operations here take their other arguments by
// value, so these live in the task and not in the lambda call.
AccountsCore accounts_core_for(AppState& state, cmd::AccountHooks hooks, core::oauth::SignInOptions sign_in) {
  AccountsCore c;
  c.save_servers = [&state, hooks](std::string id, cmd::ServerSettings servers, bool accept) {
    return save_servers(state, hooks, std::move(id), std::move(servers), accept);
  };
  c.rename_account_task = [&state, hooks](std::string id, std::string name) {
    return rename_account_task(state, hooks, std::move(id), std::move(name));
  };
  c.set_account_color_task = [&state](std::string id, std::string colour) {
    return set_account_color_task(state, std::move(id), std::move(colour));
  };
  c.set_pop3_options_task = [&state, hooks](std::string id, bool leave, std::optional<std::uint32_t> days) {
    return set_pop3_options_task(state, hooks, std::move(id), leave, days);
  };
  c.remove = [&state, hooks](std::string id) { return cmd::remove_account(state, std::move(id), hooks); };
  c.repair_password_task = [&state, hooks](PasswordRepair repair) {
    return repair_password_task(state, hooks, std::move(repair));
  };
  c.accept_certificate = [&state, hooks](std::string id, std::string fingerprint, bool outgoing) {
    return accept_certificate(state, hooks, std::move(id), std::move(fingerprint), outgoing);
  };
  c.provider_sign_in = [&state, sign_in](std::string provider) {
    return core::oauth::oauth_sign_in(state, std::move(provider), sign_in);
  };
  c.add_provider_account = [&state, hooks](core::oauth::OAuthSignInResult r) {
    return add_provider_account(state, hooks, std::move(r));
  };
  c.renew_provider_tokens = [&state, hooks](std::string id, core::oauth::OAuthSignInResult r) {
    return renew_provider_tokens(state, hooks, std::move(id), std::move(r));
  };
  return c;
}

}  // namespace kelv::app::accounts
