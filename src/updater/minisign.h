// Signatures of update artefacts in the minisign format: Ed25519 over the
// artefact (or over its BLAKE2b-512 digest for prehashed signatures), a key
// identifier, and a global signature over the signature and its trusted
// comment.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kelv::updater {

// Both texts are base64 of the minisign files (white space around them
// allowed). Success, or the message of the failure.
std::expected<void, std::string> verify_update_signature(std::span<const std::uint8_t> data, std::string_view signature_b64,
                                                 std::string_view public_key_b64);

// The trusted comment of a signature text, when it decodes.
std::expected<std::string, std::string> minisign_trusted_comment(std::string_view signature_b64);

}  // namespace kelv::updater
