// Recognition of secured mail and the security result of a message: signed
// and encrypted structures (PGP/MIME, inline OpenPGP, S/MIME, whole-message
// or nested under list footers), Autocrypt headers, and signature checks on
// the spot. Nothing here decrypts and nothing fails: unreadable structures
// give "nothing found" for their part of the result.
//
// S/MIME cryptography belongs to the S/MIME library; it plugs in through
// `SmimeHooks` (by default over the system's trust store, see
// smime_bridge.h). A context without hooks still recognises S/MIME
// structures; their signatures then come out "unverifiable" / "noVerifier".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/security_records.h"

namespace kelv::core::mail::openpgp {

// What a CMS SignedData without a usable signature still offers.
struct SmimeUnsigned {
  enum class Kind : std::uint8_t { Compressed, Content, Unusable } kind = Kind::Unusable;
  std::optional<std::string> content;  // for Content
};

struct SmimeVerified {
  SignatureCheck check;
  std::optional<std::string> content;  // the encapsulated content, if any
  std::optional<std::string> certificate;  // the signer's (DER), when the check had it
};

struct SmimeHooks {
  // Recipients of an EnvelopedData, or none when the DER is not one.
  std::function<std::optional<std::vector<std::string>>(std::string_view der)> enveloped_recipients;
  std::function<SmimeUnsigned(std::string_view der)> unsigned_signed_content;
  // (detached content or none, CMS DER, sender or none, now) → check.
  std::function<SmimeVerified(std::optional<std::string_view>, std::string_view,
                              const std::optional<std::string>&, std::int64_t)>
      verify;
};

// Replaces the default hooks (for instance with other trust anchors).
void set_default_smime_hooks(SmimeHooks hooks);
SmimeHooks default_smime_hooks();

using OpenPgpVerifier = std::function<GpgResult<GpgVerifyOutput>(std::string_view signed_data,
                                                                 std::string_view signature)>;

struct SecurityContext {
  OpenPgpVerifier openpgp_verifier;
  SmimeHooks smime;
  std::int64_t now = 0;  // Unix seconds, UTC
};

// The context used for incoming mail: gpg with the user's default home.
SecurityContext default_security_context(std::int64_t now);

struct SecurityAnalysis {
  std::optional<MailSecurity> security;
  std::optional<std::string> inner_content;
};

// An attachment as the MIME parser lists it, in the order of the message's
// attachment list.
struct AttachmentView {
  std::string mime_type;
  std::string_view content;
};

SecurityAnalysis message_security(std::string_view raw, const std::optional<std::string>& sender);
SecurityAnalysis analyse_security(std::string_view raw, const std::optional<std::string>& sender,
                                  const SecurityContext& ctx);

// `certificate`, when given, receives the S/MIME signer's certificate.
std::optional<SignatureCheck> verify_multipart_signed(const ContentType& ct, std::string_view body,
                                                      const std::optional<std::string>& sender,
                                                      const SecurityContext& ctx,
                                                      std::optional<std::string>* certificate = nullptr);
std::optional<SignatureCheck> find_nested_signature(const ContentType& ct, std::string_view body,
                                                    const std::optional<std::string>& sender,
                                                    const SecurityContext& ctx, int depth);

std::optional<MailSecurity> complete_message_security(std::optional<MailSecurity> security,
                                                      const std::vector<AttachmentView>& attachments,
                                                      const std::optional<std::string>& text_body);

// Recipients of the PKESK packets of an OpenPGP message (binary), as
// upper-case hex key ids (v3) or fingerprints (v6).
std::vector<std::string> openpgp_recipients(std::string_view binary);

}  // namespace kelv::core::mail::openpgp
