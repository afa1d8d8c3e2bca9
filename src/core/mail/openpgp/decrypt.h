// Decrypting an OpenPGP message on the user's request and turning the
// plaintext into what the reader shows. The plaintext is re-wrapped as a
// small message (only its content headers kept) and read by the MIME layer
// like any incoming mail, so a signed-then-encrypted entity has its inner
// signature checked and its bodies and attachments come out as the reader
// shows those of any other message.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/recognition.h"
#include "core/mail/openpgp/security_records.h"
#include "core/records/mail.h"

namespace kelv::core::mail::openpgp {

struct DecryptedMessage {
  std::optional<SignatureCheck> signature;
  std::vector<records::Attachment> attachments;  // each with its content
  std::string body_text;
  std::optional<std::string> body_html;
  bool tamper_protected = false;
};

// The failures of a decryption, each with its table text.
enum class DecryptFailure : std::uint8_t {
  Tampered,
  NoSecretKey,
  BadPassphrase,
  PassphraseTimedOut,  // the passphrase prompt stayed unanswered past the limit
  TimedOut,            // gpg ran past the limit for another reason
  Cancelled,           // the user closed the passphrase prompt
  NotInstalled,        // no gpg program to run
  Other
};
base::texts::CodedText decrypt_failure_text(DecryptFailure f);
// What is said when there is no gpg program to run.
base::texts::CodedText gpg_not_installed_text();
DecryptFailure classify_decrypt_failure(std::string_view status);
DecryptFailure classify_decrypt_failure(const GpgError& e);

// Fails (plain-message kind) with the text of a DecryptFailure, or with the
// words of the MIME reader for a plaintext that does not read.
Result<DecryptedMessage> decrypt_openpgp_message(const GpgHome& home, std::string_view encrypted, bool as_inline,
                                                 const std::optional<std::string>& sender);

// The S/MIME side, after the S/MIME library has decrypted the CMS object:
// `content` is the decrypted entity, `authenticated` true when it came from
// AuthEnvelopedData. The content is wiped before release.
std::expected<DecryptedMessage, std::string> finish_smime_decryption(std::string content, bool authenticated,
                                                                     const std::optional<std::string>& sender,
                                                                     const SecurityContext* ctx = nullptr);
// Whether decrypted S/MIME content is protected against changes in transit:
// authenticated encryption, or an inner signature that held (even when the
// trust in its signer is missing).
bool smime_tamper_protected(bool authenticated, const std::optional<SignatureCheck>& inner);

std::string rebuild_decrypted_entity(std::string_view plaintext, const std::optional<std::string>& sender,
                                     bool as_inline);
// `ctx` checks the inner signature (the default context when none). An
// entity whose signed content the security reader unwrapped (an opaque
// S/MIME signature) shows that content, as any message the reader opens.
std::expected<DecryptedMessage, std::string> parse_decrypted_entity(std::string_view rebuilt,
                                                                    const std::optional<std::string>& sender,
                                                                    const SecurityContext* ctx = nullptr);

}  // namespace kelv::core::mail::openpgp
