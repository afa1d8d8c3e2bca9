#include "core/kelvpass/texts.h"

#include <fmt/format.h>

namespace kelv::core::kelvpass {

namespace {
std::string_view form(std::uint8_t lang, const Words& w) { return lang == 1 ? w.en : lang == 2 ? w.de : w.fr; }
}  // namespace

std::string say(std::uint8_t lang, const Words& w) { return std::string(form(lang, w)); }
std::string say(std::uint8_t lang, const Words& w, std::string_view a) {
  return fmt::format(fmt::runtime(form(lang, w)), a);
}
std::string say(std::uint8_t lang, const Words& w, std::string_view a, std::string_view b) {
  return fmt::format(fmt::runtime(form(lang, w)), a, b);
}

std::string invalid_self_signature(std::string_view cause, std::uint8_t lang) {
  return say(lang, words::kInvalidSelfSignature, cause);
}
std::string invalid_payload_nonce(std::uint8_t lang) { return say(lang, words::kPayloadNonce); }
std::string invalid_envelope_nonce(std::uint8_t lang) { return say(lang, words::kEnvelopeNonce); }
std::string invalid_cek_size(std::uint8_t lang) { return say(lang, words::kCekSize); }
std::string unreadable_v3_container(std::string_view cause, std::uint8_t lang) {
  return say(lang, words::kV3Container, cause);
}
std::string zstd_decompression_failed(std::string_view cause, std::uint8_t lang) {
  return say(lang, words::kZstdDecompress, cause);
}
std::string v3_header_serialization_failed(std::string_view cause, std::uint8_t lang) {
  return say(lang, words::kV3HeaderSerialize, cause);
}
std::string tar_entry_failed(std::string_view cause, std::uint8_t lang) { return say(lang, words::kTarEntry, cause); }
std::string tar_path_failed(std::string_view cause, std::uint8_t lang) { return say(lang, words::kTarPath, cause); }
std::string tar_entry_read_failed(std::string_view cause, std::uint8_t lang) {
  return say(lang, words::kTarEntryRead, cause);
}
std::string invalid_pairing_nonce(std::uint8_t lang) { return say(lang, words::kPairingNonce); }
std::string invalid_mldsa_seed(std::uint8_t lang) { return say(lang, words::kMlDsaSeed); }

}  // namespace kelv::core::kelvpass
