#include "core/mail/openpgp/smime_bridge.h"

#include "core/mail/openpgp/codec.h"
#include "core/mail/security/certificate.h"
#include "core/mail/security/signed_data.h"
#include "core/mail/security/smime_records.h"
#include "core/mail/security/smime_verify.h"
#include "shim/log.h"

namespace kelv::core::mail::openpgp {
namespace {

std::string to_string(const security::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

SmimeHooks smime_hooks(std::shared_ptr<const security::TrustAnchors> anchors) {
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
  h.verify = [anchors](std::optional<std::string_view> detached, std::string_view cms,
                       const std::optional<std::string>& sender, std::int64_t now) {
    std::optional<security::ByteView> content;
    if (detached) content = security::as_bytes(*detached);
    std::optional<std::string_view> who;
    if (sender) who = *sender;
    auto check = security::verify_smime_signature(content, security::as_bytes(cms), who, *anchors, now);
    SmimeVerified v;
    v.check = security::to_signature_record(check);
    if (check.content) v.content = to_string(*check.content);
    return v;
  };
  return h;
}

SmimeHooks system_smime_hooks() {
  static const SmimeHooks hooks = [] {
    auto anchors = security::TrustAnchors::system();
    if (!anchors) {
      kelv::log::get("openpgp")->warn("magasin de certificats racines illisible : {}", anchors.error().text());
      return smime_hooks(std::make_shared<const security::TrustAnchors>());
    }
    return smime_hooks(std::make_shared<const security::TrustAnchors>(std::move(*anchors)));
  }();
  return hooks;
}

std::expected<DecryptedMessage, security::SmimeDecryptError> decrypt_smime_message(
    std::string_view der, const std::vector<security::SmimeIdentity>& identities,
    const std::optional<std::string>& sender) {
  auto content = security::decrypt_smime(security::as_bytes(der), identities);
  if (!content) return std::unexpected(content.error());
  std::string text(content->content.begin(), content->content.end());
  content->content.resize(content->content.capacity());
  volatile std::uint8_t* p = content->content.data();
  for (std::size_t i = 0; i < content->content.size(); ++i) p[i] = 0;
  auto done = finish_smime_decryption(std::move(text), content->authenticated, sender);
  if (!done) return std::unexpected(security::SmimeDecryptError{security::SmimeDecryptError::Malformed, done.error()});
  return std::move(*done);
}

}  // namespace kelv::core::mail::openpgp
