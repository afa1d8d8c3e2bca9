/*
 * Works out, for S/MIME and OpenPGP, which recipients lack a usable key and whether the sender has
 * one. security_readiness looks up the account's address, then runs compute_security_readiness in
 * a blocking job; that fills the S/MIME half from the key store and calls openpgp_readiness for
 * the gpg half. A store error ends the whole computation, whereas a key that is not found is only
 * reported in the result.
 */
#include "core/commands/secure/readiness.h"

#include "core/commands/send/secured_send.h"
#include "core/mail/security/address.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::commands::secure {

namespace sec = mail::security;

OpenPgpReadiness openpgp_readiness(const mail::openpgp::GpgHome& home, const std::vector<std::string>& recipients,
                                   std::string_view sender) {
  OpenPgpReadiness out;
  // Returning here leaves available and own_key at their default of false.
  if (!mail::openpgp::gpg_available()) {
    out.missing = recipients;
    return out;
  }
  out.available = true;
  out.own_key = mail::openpgp::gpg_find_key(home, sec::normalize_email_address(sender), true).has_value();
  // The lookup uses the normalized address, but the list receives the recipient as the caller
  // wrote it.
  for (const auto& r : recipients)
    if (!mail::openpgp::gpg_find_key(home, sec::normalize_email_address(r), false)) out.missing.push_back(r);
  return out;
}

Result<SecurityReadiness> compute_security_readiness(const sec::outgoing::SmimeKeySource& keys, std::string_view sender,
                                                     const std::vector<std::string>& recipient_texts,
                                                     const mail::openpgp::GpgHome& home, std::int64_t now) {
  // Normalized once, so both schemes check and report the same strings.
  const auto recipients = sec::outgoing::normalize_recipients(recipient_texts);
  auto identities = keys.identities();  // keys wiped when this goes
  if (!identities) return fail(std::move(identities.error()));
  SecurityReadiness out;
  for (const auto& r : recipients) {
    // Three outcomes: an error stops everything, an empty optional puts the recipient in the
    // missing list, and a certificate adds nothing. With three recipients of whom the second has
    // none, missing holds just the second.
    auto cert = sec::outgoing::recipient_certificate(*identities, keys.peer_certificate, sender, r, now);
    if (!cert) return fail(std::move(cert.error()));
    if (!*cert) out.smime.missing.push_back(r);
  }
  out.smime.available = true;
  out.smime.own_key = sec::outgoing::own_encryption_certificate(*identities, sender, now).has_value();
  out.openpgp = openpgp_readiness(home, recipients, sender);
  return out;
}

boost::asio::awaitable<Result<SecurityReadiness>> security_readiness(const state::AppState& app,
                                                                     std::string account_id,
                                                                     std::vector<std::string> recipients,
                                                                     mail::openpgp::GpgHome home) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  // Read once, so every certificate in this run is judged at the same moment.
  const std::int64_t now = shim::clock().unix_millis() / 1000;
  auto job = shim::spawn_blocking([db = *db, sender = account->email, recipients = std::move(recipients),
                                   home = std::move(home), now] {
    return compute_security_readiness(send::smime_keys_of(*db), sender, recipients, home, now);
  });
  // The outer failure is that of the job; the computation's own Result is inside and is returned
  // unchanged.
  auto r = co_await job.join();
  if (!r) co_return fail(task_error(job.id(), r.error()));
  co_return std::move(*r);
}

}  // namespace kelv::core::commands::secure
