/*
 * Turns an encrypted payload into a decrypted message and keeps the reader's record of the
 * outcome. decrypt_open_message takes the payload from the text body or an attachment, as Base64,
 * and hands it to the command of the message's scheme. Each command decodes it before starting a
 * blocking job that owns its inputs. Failures of decoding, of the pool and of decryption itself
 * all end up as a DecryptFailed. ShownDecryption then compares the token given with the answer to
 * that of the message on display.
 */
#include "core/commands/secure/decrypt_message.h"

#include "core/commands/messages/attachment_content.h"
#include "core/commands/send/secured_send.h"
#include "core/commands/shared/blocking_job.h"
#include "core/mail/openpgp/smime_bridge.h"
#include "base/text/header_text.h"
#include "base/text/base64.h"
#include "core/state/app_state.h"
#include "core/storage/features/smime_certs.h"
#include "shim/clock.h"
#include "shim/wipe.h"

namespace kelv::core::commands::secure {

namespace pgp = mail::openpgp;
namespace sec = mail::security;

namespace {

// Keeps only the error's text under kind -1, so a database or pool failure is not taken for one of
// the S/MIME kinds 0 to 4.
DecryptFailed other_failure(const CoreError& e) { return {kDecryptOtherFailure, e.text()}; }

// The payload text, trimmed, as canonical standard Base64.
Result<std::string> payload_bytes(std::string_view payload_base64) {
  auto bytes = base::text::base64_decode(base::text::trim_ascii_space(payload_base64));
  if (!bytes) return fail(CoreError::invalid(bytes.error()));
  std::string out(bytes->begin(), bytes->end());
  // The string holds its own copy by now, so the decoded buffer is wiped before it is freed.
  sec::wipe_capacity(*bytes);
  return out;
}

}  // namespace

boost::asio::awaitable<DecryptAnswer> decrypt_openpgp_command(const state::AppState&, std::string payload_base64,
                                                              bool as_inline, std::optional<std::string> sender,
                                                              DecryptOptions options) {
  auto encrypted = payload_bytes(payload_base64);
  if (!encrypted) co_return std::unexpected(other_failure(encrypted.error()));
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto job = [home = std::move(options.gpg_home), bytes = std::move(*encrypted), as_inline,
              sender = std::move(sender)]() mutable {
    // The result waits in r so that the payload is wiped after decryption, whether it succeeded or
    // failed.
    auto r = pgp::decrypt_openpgp_message(home, bytes, as_inline, sender);
    shim::wipe(bytes);
    return r;
  };
  // Two results are nested: the outer one fails when the job itself did not complete, the inner
  // one when decryption failed. Both become kind -1, the outer with text() and the inner with
  // detail().
  auto done = co_await on_blocking_pool<Result<pgp::DecryptedMessage>>(std::move(job));
  if (!done) co_return std::unexpected(other_failure(done.error()));
  if (!*done) co_return std::unexpected(DecryptFailed{kDecryptOtherFailure, done->error().detail()});
  co_return std::move(**done);
}

boost::asio::awaitable<DecryptAnswer> decrypt_smime_command(const state::AppState& app, std::string payload_base64,
                                                            std::optional<std::string> sender,
                                                            DecryptOptions options) {
  auto der = payload_bytes(payload_base64);
  if (!der) co_return std::unexpected(other_failure(der.error()));
  // Taken before the job is built, so a database that cannot be had is answered without using the
  // pool.
  auto db = state::database_handle(app);
  if (!db) co_return std::unexpected(other_failure(db.error()));
  auto anchors = options.anchors ? std::move(options.anchors) : pgp::system_trust_anchors();
  using JobAnswer = std::expected<pgp::DecryptedMessage, DecryptFailed>;
  // The job captures its inputs by value because it runs outside this coroutine; the database
  // handle goes with it for the identity read and the certificate store.
  auto job = [db = std::move(*db), der = std::move(*der), sender = std::move(sender),
              anchors = std::move(anchors)]() -> JobAnswer {
    auto identities = send::smime_keys_of(*db).identities();
    if (!identities) return std::unexpected(other_failure(identities.error()));
    // Whole seconds, the fraction dropped: 1700000000999 ms gives 1700000000.
    const auto now = shim::clock().unix_millis() / 1000;
    auto r = pgp::decrypt_smime_with_signer(der, *identities, sender, anchors, now);
    // The enumerator's number becomes the kind. The values of SmimeDecryptError must therefore
    // stay in step with the kinds listed in the header, and ShownDecryption::apply compares
    // against the same enumerators.
    if (!r) return std::unexpected(DecryptFailed{static_cast<int>(r.error().kind), r.error().text});
    // Remembering the signer's certificate never changes the answer:
    // the store logs its own failure.
    if (sender) storage::smime_peer_remember_from_security(*db, r->signer, *sender);
    return std::move(r->message);
  };
  auto done = co_await on_blocking_pool<JobAnswer>(std::move(job));
  if (!done) co_return std::unexpected(other_failure(done.error()));
  co_return std::move(*done);
}

boost::asio::awaitable<DecryptAnswer> decrypt_open_message(state::AppState& app, DecryptRequest request,
                                                           DecryptOptions options) {
  // A reference into request, which lives in the coroutine's frame. request.message must not be
  // moved from while this is in use, and the final dispatch still reads inline_.
  const auto& encryption = request.message.security.encryption;
  if (!encryption) co_return std::unexpected(DecryptFailed{kDecryptMalformed, "message mal formé"});
  const bool openpgp = encryption->scheme == records::Scheme::Openpgp;
  std::string payload;
  if (openpgp && encryption->inline_) {
    // value_or returns a temporary; binding it to a const reference keeps it alive while its bytes
    // are encoded. A missing body gives an empty payload, not a failure. The encoding lets inline
    // text go through the same Base64 input as an attachment.
    const std::string& text = request.message.bodyText.value_or("");
    payload = base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  } else {
    const auto& attachments = request.message.attachments;
    // The index comes with the message, so it is checked before use: with two attachments, 0 and 1
    // pass, while 2 or no index at all is answered as malformed.
    if (!encryption->payloadAttachment || *encryption->payloadAttachment >= attachments.size())
      co_return std::unexpected(DecryptFailed{kDecryptMalformed, "message mal formé"});
    const auto index = static_cast<std::size_t>(*encryption->payloadAttachment);
    const auto& attachment = attachments[index];
    if (attachment.contentBase64) {
      payload = *attachment.contentBase64;
    } else {
      std::optional<std::string> name;
      // An empty name is passed on as no name.
      if (!attachment.name.empty()) name = attachment.name;
      // Starts as a failure only because a Result needs some state; both branches below overwrite
      // it.
      Result<std::string> fetched = fail(CoreError::message(""));
      if (options.fetch_attachment) {
        fetched = co_await options.fetch_attachment(index, std::move(name));
      } else {
        fetched = co_await messages::get_attachment_content(app, request.account_id, request.folder, request.uid,
                                                            index, std::move(name));
      }
      // A failed fetch also gets kind 4, but with the fetch error's own text.
      if (!fetched) co_return std::unexpected(DecryptFailed{kDecryptMalformed, fetched.error().text()});
      payload = std::move(*fetched);
    }
  }
  if (openpgp)
    co_return co_await decrypt_openpgp_command(app, std::move(payload), encryption->inline_,
                                               std::move(request.sender), std::move(options));
  co_return co_await decrypt_smime_command(app, std::move(payload), std::move(request.sender), std::move(options));
}

// Sets the token that later answers must carry and clears all three results, so nothing from the
// previous message shows under the new one.
void ShownDecryption::show(std::uint64_t token) {
  token_ = token;
  decrypted_.reset();
  failure_.reset();
  not_decryptable_here_ = false;
}

// Takes an answer for the current token. Success clears an earlier failure; a failure leaves
// content already decrypted under the same token in place, so both can be set.
bool ShownDecryption::apply(std::uint64_t token, DecryptAnswer answer) {
  if (token != token_) return false;
  if (answer) {
    decrypted_ = std::move(*answer);
    failure_.reset();
    not_decryptable_here_ = false;
    return true;
  }
  // Must be worked out before the next statement moves the error away.
  not_decryptable_here_ = answer.error().kind == sec::SmimeDecryptError::NoIdentity ||
                          answer.error().kind == sec::SmimeDecryptError::NotARecipient;
  failure_ = std::move(answer.error());
  return true;
}

}  // namespace kelv::core::commands::secure
