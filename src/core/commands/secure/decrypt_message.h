// Decrypting the message open in the reader, on the user's request. The
// encrypted payload (the text body of an inline OpenPGP message, otherwise
// the attachment the security reader named, fetched from the server when the
// reader does not hold its content) is decrypted on the blocking pool: by gpg
// for OpenPGP, with the user's stored identities for S/MIME. Nothing is
// written to the cache except, after an S/MIME decryption whose content was
// signed, the signer's certificate, kept by the correspondents' certificate
// store under its own rules (so that replies can be encrypted).
//
// Failures carry a kind: 0 to 4 are the S/MIME decryption errors (no
// identity, not a recipient, unsupported algorithm, decryption failed,
// malformed) with their detail; -1 is any other failure, whose text is shown
// as it is.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/security/trust_anchors.h"
#include "core/records/message.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::secure {

struct DecryptFailed {
  int kind = -1;
  std::string text;
  bool operator==(const DecryptFailed&) const = default;
};
inline constexpr int kDecryptOtherFailure = -1;
inline constexpr int kDecryptMalformed = 4;

using DecryptAnswer = std::expected<mail::openpgp::DecryptedMessage, DecryptFailed>;

// (attachment index, its name) → the content as Base64.
using AttachmentFetch =
    std::function<boost::asio::awaitable<Result<std::string>>(std::size_t index, std::optional<std::string> name)>;

struct DecryptOptions {
  mail::openpgp::GpgHome gpg_home;  // the user's keyring unless set
  // Roots an inner S/MIME signature is checked against; the system's store
  // unless set.
  std::shared_ptr<const mail::security::TrustAnchors> anchors;
  // How a payload attachment without content is fetched; the attachment
  // content command on the message's account, folder and UID unless set.
  AttachmentFetch fetch_attachment;
};

boost::asio::awaitable<DecryptAnswer> decrypt_openpgp_command(const state::AppState& app,
                                                              std::string payload_base64, bool as_inline,
                                                              std::optional<std::string> sender,
                                                              DecryptOptions options = {});

boost::asio::awaitable<DecryptAnswer> decrypt_smime_command(const state::AppState& app, std::string payload_base64,
                                                            std::optional<std::string> sender,
                                                            DecryptOptions options = {});

// What the reader hands over when the user asks, copied from its state.
struct DecryptRequest {
  records::MailDetail message;  // its encryption, attachments and text body are read
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::optional<std::string> sender;
};

// The background work of the reader's request: finds the payload, then runs
// the command of the message's scheme.
boost::asio::awaitable<DecryptAnswer> decrypt_open_message(state::AppState& app, DecryptRequest request,
                                                           DecryptOptions options = {});

// The reader's record of decryption for the message it shows. An answer is
// taken only for the message it was asked for: one that arrives after the
// user moved to another message changes nothing.
class ShownDecryption {
 public:
  // The reader now shows the message of `token`; what was decrypted for the
  // previous one is forgotten.
  void show(std::uint64_t token);
  // False (and nothing changed) when `token` is not the message shown.
  bool apply(std::uint64_t token, DecryptAnswer answer);

  std::uint64_t token() const { return token_; }
  const std::optional<mail::openpgp::DecryptedMessage>& decrypted() const { return decrypted_; }
  const std::optional<DecryptFailed>& failure() const { return failure_; }
  // Kinds 0 and 1: no key of this device opens the message.
  bool not_decryptable_here() const { return not_decryptable_here_; }

 private:
  std::uint64_t token_ = 0;
  std::optional<mail::openpgp::DecryptedMessage> decrypted_;
  std::optional<DecryptFailed> failure_;
  bool not_decryptable_here_ = false;
};

}  // namespace kelv::core::commands::secure
