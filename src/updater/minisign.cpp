/*
 * Checks an artefact against a minisign signature and public key, each handed over as base64 of a
 * whole minisign text. Decoding goes in two layers: the outer base64 gives the lines of the text,
 * and the base64 lines among them give binary records of fixed size. verify_update_signature
 * parses both texts, matches algorithm and key identifier, then needs two Ed25519 checks to pass:
 * one over the data or its digest, one over the signature bytes followed by the trusted comment.
 * Failures come back as message texts, and nothing is kept between calls.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/crypto/base64.h"
#include "core/crypto/classic.h"
#include "updater/dpkg.h"

namespace kelv::updater {

namespace {

constexpr std::string_view kBadBase64 = "base64 illisible";
constexpr std::string_view kBadEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kOtherKey = "The signature was created with a different key than the one provided";
constexpr std::string_view kFailed = "The signature verification failed";
constexpr std::string_view kUnexpectedAlg = "Unexpected signature algorithm";
constexpr std::string_view kUnsupportedAlg = "This signature algorithm is not supported by this implementation";

// The views point into `text`, which must outlive them. A final newline adds no empty line, blank
// lines inside are kept, and one '\r' is cut from the end of a line: "a\r\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = nl + 1;
  }
  return out;
}

// Undoes the outer layer. The result has to be text, because lines_of splits it next; bytes that
// are not UTF-8 get the same message as broken base64.
std::expected<std::string, std::string> outer_decode(std::string_view b64) {
  auto bytes = core::crypto::base64_decode(trim_unicode_space(b64));
  if (!bytes) return std::unexpected(std::string(kBadBase64));
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) return std::unexpected(std::string(kBadBase64));
  return text;
}

// Undoes the base64 of a single line. The result is raw key or signature bytes, so there is no
// UTF-8 test here; the callers check its exact length instead.
std::optional<std::vector<std::uint8_t>> inner_decode(std::string_view line) {
  auto bytes = core::crypto::base64_decode(trim_unicode_space(line));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

struct PublicKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 2> alg{};
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global{};
};

std::expected<PublicKey, std::string> parse_key(std::string_view text) {
  const auto lines = lines_of(text);
  // A bare key line, or a comment line and the key line.
  std::string_view line;
  if (lines.size() == 1) {
    line = lines[0];
  } else if (lines.size() >= 2 && lines[0].starts_with("untrusted comment:")) {
    line = lines[1];
  } else {
    return std::unexpected(std::string(kBadEncoding));
  }
  auto raw = inner_decode(line);
  // 42 bytes are 2 of algorithm, 8 of key identifier and 32 of key. With the size settled here,
  // the copies below cannot run past the end.
  if (!raw || raw->size() != 42) return std::unexpected(std::string(kBadEncoding));
  // The key is marked "Ed" even when the signatures it checks are of the prehashed "ED" kind.
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::unexpected(std::string(kUnsupportedAlg));
  PublicKey k;
  std::copy_n(raw->begin() + 2, 8, k.id.begin());
  std::copy_n(raw->begin() + 10, 32, k.key.begin());
  return k;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:")) return std::unexpected(std::string(kBadEncoding));
  auto raw = inner_decode(lines[1]);
  // 74 bytes are 2 of algorithm, 8 of key identifier and 64 of signature. The algorithm is only
  // copied out below; verify_update_signature decides whether it is accepted.
  if (!raw || raw->size() != 74) return std::unexpected(std::string(kBadEncoding));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (!lines[2].starts_with(kTrusted)) return std::unexpected(std::string(kBadEncoding));
  auto global = inner_decode(lines[3]);
  if (!global || global->size() != 64) return std::unexpected(std::string(kBadEncoding));
  Signature s;
  std::copy_n(raw->begin(), 2, s.alg.begin());
  std::copy_n(raw->begin() + 2, 8, s.id.begin());
  std::copy_n(raw->begin() + 10, 64, s.sig.begin());
  // The global signature covers exactly this text, without prefix or line ending. Trimming it
  // further would make the second check fail.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), s.global.begin());
  return s;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<std::uint8_t, 64> out{};
  unsigned len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  // In pieces: one call over gigabytes would pass the update's int sizes
  // of some providers.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  // 40 MiB go in as pieces of 16, 16 and 8 MiB. Empty data skips the loop and yields the digest of
  // an empty message.
  for (std::size_t off = 0; off < data.size(); off += kChunk) {
    const std::size_t n = std::min(kChunk, data.size() - off);
    if (EVP_DigestUpdate(ctx.get(), data.data() + off, n) != 1) return std::nullopt;
  }
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != 64) return std::nullopt;
  return out;
}

}  // namespace

std::expected<void, std::string> verify_update_signature(std::span<const std::uint8_t> data, std::string_view signature_b64,
                                                 std::string_view public_key_b64) {
  auto key_text = outer_decode(public_key_b64);
  if (!key_text) return std::unexpected(key_text.error());
  auto sig_text = outer_decode(signature_b64);
  if (!sig_text) return std::unexpected(sig_text.error());
  auto key = parse_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto sig = parse_signature(*sig_text);
  if (!sig) return std::unexpected(sig.error());

  const bool prehashed = sig->alg[0] == 'E' && sig->alg[1] == 'D';
  const bool legacy = sig->alg[0] == 'E' && sig->alg[1] == 'd';
  if (!prehashed && !legacy) return std::unexpected(std::string(kUnexpectedAlg));
  // Compared before any Ed25519 work, so that a signature made with another key gets its own
  // message rather than the general failure.
  if (sig->id != key->id) return std::unexpected(std::string(kOtherKey));

  bool ok = false;
  if (prehashed) {
    const auto digest = blake2b512(data);
    if (!digest) return std::unexpected(std::string(kFailed));
    ok = core::crypto::ed25519_verify(key->key, *digest, sig->sig);
  } else {
    ok = core::crypto::ed25519_verify(key->key, data, sig->sig);
  }
  if (!ok) return std::unexpected(std::string(kFailed));

  // The global signature is made over the 64 signature bytes and then the comment, in that order.
  // This ties the comment to this very signature: one moved over from another signature fails
  // here.
  std::vector<std::uint8_t> global_msg(sig->sig.begin(), sig->sig.end());
  global_msg.insert(global_msg.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (!core::crypto::ed25519_verify(key->key, global_msg, sig->global)) return std::unexpected(std::string(kFailed));
  return {};
}

// Parses only; neither signature is checked. The comment can be relied on only after
// verify_update_signature has succeeded for the same signature text.
std::expected<std::string, std::string> minisign_trusted_comment(std::string_view signature_b64) {
  auto sig_text = outer_decode(signature_b64);
  if (!sig_text) return std::unexpected(sig_text.error());
  auto sig = parse_signature(*sig_text);
  if (!sig) return std::unexpected(sig.error());
  return sig->trusted_comment;
}

}  // namespace kelv::updater
