/*
 * Lends the S/MIME library to the mail side as a set of callbacks, and runs the decryption that
 * uses them. The callbacks turn string views into byte views for the library and repack its
 * results into the mail side's own records. Decryption passes the plaintext to
 * finish_smime_decryption with a context that carries these callbacks. During that call the
 * verifier also files its full checks in a shared list, from which the one behind the shown
 * signature is picked afterwards.
 */
#include "core/mail/openpgp/smime_bridge.h"

#include "core/mail/openpgp/codec.h"
#include "core/mail/security/certificate.h"
#include "core/mail/security/crypto.h"
#include "core/mail/security/signed_data.h"
#include "core/mail/security/smime_records.h"
#include "core/mail/security/smime_verify.h"
#include "shim/log.h"

#include <ctime>

namespace kelv::core::mail::openpgp {
namespace {

std::string to_string(const security::Bytes& b) { return std::string(b.begin(), b.end()); }

using SignerChecks = std::vector<security::SmimeSignatureCheck>;

// `seen`, when given, keeps every full check the verifier made.
SmimeHooks hooks_over(std::shared_ptr<const security::TrustAnchors> anchors, std::shared_ptr<SignerChecks> seen) {
  SmimeHooks h;
  h.enveloped_recipients = [](std::string_view der) { return security::enveloped_recipients(security::as_bytes(der)); };
  h.unsigned_signed_content = [](std::string_view der) {
    auto u = security::unsigned_signed_content(security::as_bytes(der));
    SmimeUnsigned out;
    switch (u.kind) {
      case security::UnsignedContent::Compressed: out.kind = SmimeUnsigned::Kind::Compressed; break;
      case security::UnsignedContent::Content: out.kind = SmimeUnsigned::Kind::Content; break;
      case security::UnsignedContent::Unusable: out.kind = SmimeUnsigned::Kind::Unusable; break;
    }
    if (u.content) out.content = to_string(*u.content);
    return out;
  };
  // Both pointers are captured by value, so the hooks keep the anchors and the list alive after
  // this function returns. `anchors` is dereferenced on each check and must not be null; `seen`
  // may be.
  h.verify = [anchors, seen](std::optional<std::string_view> detached, std::string_view cms,
                       const std::optional<std::string>& sender, std::int64_t now) {
    std::optional<security::ByteView> content;
    // No detached part leaves `content` unset, which is not the same as a detached part of zero
    // bytes: that one is a set, empty view.
    if (detached) content = security::as_bytes(*detached);
    std::optional<std::string_view> who;
    if (sender) who = *sender;
    auto check = security::verify_smime_signature(content, security::as_bytes(cms), who, *anchors, now);
    SmimeVerified v;
    v.check = security::to_signature_record(check);
    if (check.content) v.content = to_string(*check.content);
    if (check.certificate) v.certificate = to_string(*check.certificate);
    if (seen) {
      // The content was already copied into `v`, so the kept check drops its own; the certificate
      // stays, since the signer is later read from this list.
      check.content.reset();
      seen->push_back(std::move(check));
    }
    return v;
  };
  return h;
}

}  // namespace

SmimeHooks smime_hooks(std::shared_ptr<const security::TrustAnchors> anchors) {
  return hooks_over(std::move(anchors), nullptr);
}

std::shared_ptr<const security::TrustAnchors> system_trust_anchors() {
  // Built on the first call and kept for the life of the process. A failed load is kept too: the
  // empty set is returned from then on, without another attempt.
  static const std::shared_ptr<const security::TrustAnchors> anchors = [] {
    auto loaded = security::TrustAnchors::system();
    if (!loaded) {
      kelv::log::get("openpgp")->warn("magasin de certificats racines illisible : {}", loaded.error().text());
      return std::make_shared<const security::TrustAnchors>();
    }
    return std::make_shared<const security::TrustAnchors>(std::move(*loaded));
  }();
  return anchors;
}

SmimeHooks system_smime_hooks() {
  static const SmimeHooks hooks = smime_hooks(system_trust_anchors());
  return hooks;
}

std::expected<SmimeDecrypted, security::SmimeDecryptError> decrypt_smime_with_signer(
    std::string_view der, const std::vector<security::SmimeIdentity>& identities,
    const std::optional<std::string>& sender, std::shared_ptr<const security::TrustAnchors> anchors,
    std::int64_t now) {
  auto content = security::decrypt_smime(security::as_bytes(der), identities);
  if (!content) return std::unexpected(content.error());
  std::string text(content->content.begin(), content->content.end());
  // The library's plaintext buffer is wiped once `text` holds its copy; the two lines cannot be
  // swapped. Only the `authenticated` flag is read from `content` after this.
  security::wipe_capacity(content->content);
  auto seen = std::make_shared<SignerChecks>();
  SecurityContext ctx;
  // The list is filled while finish_smime_decryption runs, so it can be searched only after that
  // call.
  ctx.smime = hooks_over(std::move(anchors), seen);
  ctx.now = now;
  auto done = finish_smime_decryption(std::move(text), content->authenticated, sender, &ctx);
  if (!done) return std::unexpected(security::SmimeDecryptError{security::SmimeDecryptError::Malformed, done.error()});
  SmimeDecrypted out{std::move(*done), std::nullopt};
  // The check behind the signature the reader shows.
  if (out.message.signature && out.message.signature->scheme == Scheme::Smime) {
    // The verifier may have run more than once, so the list is searched for the first check whose
    // record equals the one in the message. If none is equal, `signer` stays empty.
    for (auto& check : *seen) {
      if (security::to_signature_record(check) == *out.message.signature) {
        out.signer = std::move(check);
        break;
      }
    }
  }
  return out;
}

std::expected<DecryptedMessage, security::SmimeDecryptError> decrypt_smime_message(
    std::string_view der, const std::vector<security::SmimeIdentity>& identities,
    const std::optional<std::string>& sender) {
  auto done = decrypt_smime_with_signer(der, identities, sender, system_trust_anchors(),
                                        static_cast<std::int64_t>(std::time(nullptr)));
  if (!done) return std::unexpected(done.error());
  return std::move(done->message);
}

}  // namespace kelv::core::mail::openpgp
