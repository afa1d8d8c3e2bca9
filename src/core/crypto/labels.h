// Fixed domain labels of the secure transfer. Each is part of what other
// devices, correspondents and the maker's services compute, so a value never
// changes once released; the sizes are part of the format.
#pragma once

#include <string_view>

namespace kelv::core::crypto::labels {

// HKDF info of the hybrid key (wrap and seal keys).
inline constexpr std::string_view kHybridKey = "kvpf-hybrid-kem-v1";
// Prefix of the pairing check-code digest.
inline constexpr std::string_view kPairing = "kvpf-pairing-v1";
// Prefixes of the identity and account-key fingerprints.
inline constexpr std::string_view kIdentityFingerprint = "kvpf-identity-fp-v1";
inline constexpr std::string_view kAccountKeyFingerprint = "kvpf-account-key-v1";
// Prefix of the self-signed bundle message.
inline constexpr std::string_view kSelfSignature = "kvpf-selfsig-v1";
// First bytes of an anonymous image-proxy token message.
inline constexpr std::string_view kImageToken = "kelvaran-img-token-v1";

static_assert(kHybridKey.size() == 18);
static_assert(kPairing.size() == 15);
static_assert(kIdentityFingerprint.size() == 19);
static_assert(kAccountKeyFingerprint.size() == 19);
static_assert(kAccountKeyFingerprint != kIdentityFingerprint);
static_assert(kSelfSignature.size() == 15);
static_assert(kImageToken.size() == 21);

}  // namespace kelv::core::crypto::labels
