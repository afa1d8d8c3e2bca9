// Turns gpg's status lines, the colon listing of the signing key and the
// signature packet read locally into a `SignatureCheck`. A good signature is
// "verified" only when the key carries a user id with exactly the sender's
// address and gpg holds that user id as fully or ultimately valid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/security_records.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::openpgp {

// A status line split after its "[GNUPG:] " prefix at every blank (empty
// words kept); word 0 is the keyword. Lines without the exact prefix are
// not status lines.
std::vector<std::vector<std::string_view>> status_lines(std::string_view status KELV_LIFETIMEBOUND);

// "RSA, SHA-256" and the like.
std::string algorithm_label(std::uint8_t public_key_algorithm, std::uint8_t hash_algorithm);

std::optional<SignatureCheck> openpgp_check_from_status(std::string_view status, std::string_view listing,
                                                        const std::optional<std::string>& expected);

SignatureCheck openpgp_signature_check(std::string_view status, std::string_view listing,
                                       const std::optional<SignaturePacketInfo>& packet,
                                       const std::optional<std::string>& expected);

}  // namespace kelv::core::mail::openpgp
