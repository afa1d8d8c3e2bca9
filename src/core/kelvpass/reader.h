// Opening a received package with the local transfer identities: the
// preamble picks the opener of the version, the header is checked against
// the ciphertext, the content key is unwrapped from the block of the first
// local identity that has one, the payload is decrypted and its checksums
// compared. A bad signature does not stop the opening: it shows as
// `valid` false in the signer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/crypto/identity_keys.h"
#include "base/error.h"
#include "core/kelvpass/package_info.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/records/transfer.h"

namespace kelv::core::kelvpass {

struct OpenOptions {
  // Ceiling of every decompressed or inflated size.
  std::uint64_t max_payload = kMaxPayloadBytes;
  // The keyring that opens legacy packages.
  mail::openpgp::GpgHome gpg_home;
};

struct OpenedPayload {
  // Version 2: the decrypted ZIP container; versions 1 and 3: the carried
  // data (the file, or the tar archive of the files).
  std::vector<std::uint8_t> data;
  PackageInfo info;
  // The carried file's name as the sender wrote it; info.filename is its
  // safe last component, the name shown and written.
  std::string sent_filename;
};

using LocalIdentities = std::vector<crypto::TransferIdentity>;

Result<OpenedPayload> open_v3_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                      const OpenOptions& opts = {});
Result<OpenedPayload> open_v2_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                      const OpenOptions& opts = {});
// Starts gpg.
Result<OpenedPayload> open_v1_package(std::span<const std::uint8_t> file, const OpenOptions& opts = {});
// Any version, through its opener.
Result<OpenedPayload> open_any_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                       const OpenOptions& opts = {});

Result<PackageInfo> open_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                 const OpenOptions& opts = {});
// A legacy package is refused with a text that begins "needs_gnupg",
// without starting gpg.
Result<PackageInfo> open_package_unless_legacy(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                               const OpenOptions& opts = {});

// The sender's dual signature over a header's digest, checked against the
// keys of its own bundle once the bundle holds: a signature whose Ed25519
// part is not 64 bytes is refused as such. The openers keep only whether
// it held; the digest is computed only when the earlier checks pass.
Result<void> verify_header_signature(const records::PublicBundle& sender, const records::DualSig& sig,
                                     const std::function<Result<std::array<std::uint8_t, 32>>()>& digest);

// Legacy bodies are stored XORed with this mask; unmasking is the same.
void mask_v1_body(std::span<std::uint8_t> body);

}  // namespace kelv::core::kelvpass
