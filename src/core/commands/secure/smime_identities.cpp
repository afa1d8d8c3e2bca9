/*
 * Imports, lists and removes the user's S/MIME identities in the database, and describes each
 * certificate by a CertSummary. An import decodes the file, then opens it and stores its
 * certificate and key in a blocking job; listing and removal call the store directly. The SHA-256
 * fingerprint made by certificate_summary links them: it is what an import stores the identity
 * under and what a removal is given.
 */
#include "core/commands/secure/smime_identities.h"

#include <algorithm>

#include "core/collections/command_lists.h"
#include "core/mail/security/certificate.h"
#include "core/mail/security/pkcs12.h"
#include "base/text/header_text.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "core/state/app_state.h"
#include "core/storage/features/smime_certs.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::commands::secure {

namespace sec = mail::security;

std::optional<CertSummary> certificate_summary(sec::ByteView der) {
  auto cert = sec::parse_certificate(der);
  if (!cert) return std::nullopt;
  CertSummary s;
  s.not_before = cert->not_before;
  s.not_after = cert->not_after;
  // Hashes the DER exactly as passed in, so the same bytes give the same fingerprint on each
  // import.
  s.fingerprint = sec::hex_colon(sec::digest_bytes(sec::DigestKind::Sha256, der));
  s.emails = cert->emails;
  s.issuer = cert->issuer;
  s.serial = sec::hex_colon(cert->serial);
  s.common_name = cert->common_name;
  return s;
}

namespace {

// Nothing is stored until the file has been opened and its certificate summarized, so a wrong
// password or an unreadable certificate leaves the database as it was.
Result<CertSummary> run_pkcs12_import(storage::CacheDb& db, const sec::Bytes& file, const std::string& password) {
  auto identity = sec::import_pkcs12(file, password);
  if (!identity) return fail(CoreError::message(sec::pkcs12_error_text(identity.error())));
  auto summary = certificate_summary(identity->cert);
  if (!summary)
    return fail(CoreError::message(sec::pkcs12_error_text(sec::Pkcs12Error{sec::Pkcs12Error::Unreadable, {}})));
  // A reference into identity, which must stay alive until the store call returns.
  const auto& key = identity->key_pkcs8.bytes();
  if (auto r = storage::smime_identity_add(db, summary->fingerprint, identity->cert, key,
                                           shim::clock().unix_millis() / 1000);
      !r)
    return fail(std::move(r.error()));
  return std::move(*summary);
}

}  // namespace

boost::asio::awaitable<Result<CertSummary>> smime_identity_import(const state::AppState& app,
                                                                  std::string file_base64, std::string password) {
  auto file = base::text::base64_decode(base::text::trim_ascii_space(file_base64));
  if (!file) co_return fail(CoreError::invalid(file.error()));
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  // The lambda is mutable because it overwrites its captured inputs once the import is done.
  auto job = shim::spawn_blocking([db = *db, file = std::move(*file), password = std::move(password)]() mutable {
    auto r = run_pkcs12_import(*db, file, password);
    // Runs after a failed import too, since the result is already held in r.
    sec::wipe_capacity(file);
    std::fill(password.begin(), password.end(), '\0');
    return r;
  });
  auto r = co_await job.join();
  if (!r) co_return fail(task_error(job.id(), r.error()));
  co_return std::move(*r);
}

// Returns no error: a caller cannot tell a failed read from a user without identities.
boost::asio::awaitable<std::vector<CertSummary>> smime_identity_list(const state::AppState& app) {
  auto db = state::database_handle(app);
  if (!db) co_return std::vector<CertSummary>{};
  auto certs = storage::smime_identity_certs(**db);
  if (!certs) co_return std::vector<CertSummary>{};
  co_return collections::certificate_summaries(*certs, [](const auto& der) { return certificate_summary(der); });
}

boost::asio::awaitable<Result<void>> smime_identity_remove(const state::AppState& app, std::string fingerprint) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  // The fingerprint goes to the store as given, so it should be the text a CertSummary carries, in
  // its colon-separated form.
  auto r = storage::smime_identity_delete(**db, fingerprint);
  if (!r) co_return fail(std::move(r.error()));
  co_return Result<void>{};
}

// Lowercases both sides, so "Ana" matches "ANA", but letters outside ASCII must match exactly. A
// certificate with several matching addresses is returned once, as a copy.
std::vector<CertSummary> summaries_for_address(const std::vector<CertSummary>& all, std::string_view address) {
  const auto wanted = base::text::ascii_lower(address);
  std::vector<CertSummary> out;
  for (const auto& s : all)
    if (std::ranges::any_of(s.emails, [&](const std::string& e) { return base::text::ascii_lower(e) == wanted; }))
      out.push_back(s);
  return out;
}

}  // namespace kelv::core::commands::secure
