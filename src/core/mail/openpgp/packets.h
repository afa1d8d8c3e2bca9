// What the client reads of OpenPGP itself: gpg's colon listings (to choose
// the key for an address), user ids, binary packets (key fingerprints of
// Autocrypt keys, facts of a signature packet) and ASCII armor. Every
// function is a single pass over one buffer and never fails: malformed input
// gives none, an empty result or a shorter list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::core::mail::openpgp {

struct OpenPgpPacket {
  std::uint8_t tag = 0;
  std::string_view body;  // a slice of the input
};

struct SignaturePacketInfo {
  std::optional<std::uint32_t> created;
  std::optional<std::string> issuer_fingerprint;  // upper-case hex
  std::optional<std::string> issuer_key_id;       // upper-case hex, 16 digits
  std::uint8_t version = 0;
  std::uint8_t public_key_algorithm = 0;
  std::uint8_t hash_algorithm = 0;
};

// The fingerprint of the key to use for `address` (already trimmed and
// lower-cased) in a "--with-colons" listing of public ("pub") or secret
// ("sec") keys.
std::optional<std::string> choose_key_from_listing(std::string_view listing, std::string_view address,
                                                   bool secret);

// "\xHH" escapes of a colon-listing field decoded; the result is UTF-8 with
// replacement.
std::string gpg_unescape(std::string_view field);

std::optional<std::string> user_id_name(std::string_view user_id);
std::optional<std::string> user_id_email(std::string_view user_id);

std::vector<OpenPgpPacket> openpgp_packets(std::string_view bytes);
std::optional<std::string> dearmor(std::string_view bytes);
std::optional<std::string> openpgp_key_fingerprint(std::string_view bytes);
std::optional<SignaturePacketInfo> read_signature_packet(std::string_view bytes);

// The issuer's key id (16 upper-case hex digits) of a detached signature
// in its plainest form, none for any other: one version 4 signature packet
// (binary, or armored with Version or Comment headers only and a checksum
// that matches) over a binary or text document, with a common public-key
// and hash algorithm, a creation time in its hashed area, no critical and
// no expiry subpacket, and its issuer named (by key id, fingerprint, or
// both agreeing). gpg answers such a signature from a key it lacks with
// "no public key", whatever the document.
std::optional<std::string> plain_signature_issuer(std::string_view signature);

// Colon-listing records split at ":" (empty fields kept), one per line.
std::vector<std::vector<std::string_view>> colon_records(std::string_view listing KELV_LIFETIMEBOUND);

}  // namespace kelv::core::mail::openpgp
