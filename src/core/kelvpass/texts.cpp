#include "core/kelvpass/texts.h"

namespace kelv::core::kelvpass {

std::string invalid_self_signature(std::string_view cause, std::uint8_t lang) {
  return texts::format(CoreText::Kelvpass_invalid_self_signature, lang, cause);
}
std::string invalid_payload_nonce(std::uint8_t lang) { return std::string(texts::text(CoreText::Kelvpass_invalid_payload_nonce, lang)); }
std::string invalid_envelope_nonce(std::uint8_t lang) { return std::string(texts::text(CoreText::Kelvpass_invalid_envelope_nonce, lang)); }
std::string invalid_cek_size(std::uint8_t lang) { return std::string(texts::text(CoreText::Kelvpass_unwrapped_cek_has_an_invalid_size, lang)); }
std::string unreadable_v3_container(std::string_view cause, std::uint8_t lang) {
  return texts::format(CoreText::Kelvpass_unreadable_v3_payload_container, lang, cause);
}
std::string zstd_decompression_failed(std::string_view cause, std::uint8_t lang) {
  return texts::format(CoreText::Kelvpass_zstd_decompression_failed, lang, cause);
}
std::string v3_header_serialization_failed(std::string_view cause, std::uint8_t lang) {
  return texts::format(CoreText::Kelvpass_v3_header_serialization_failed, lang, cause);
}
std::string tar_entry_failed(std::string_view cause, std::uint8_t lang) { return texts::format(CoreText::Kelvpass_tar_entry, lang, cause); }
std::string tar_path_failed(std::string_view cause, std::uint8_t lang) { return texts::format(CoreText::Kelvpass_tar_path, lang, cause); }
std::string tar_entry_read_failed(std::string_view cause, std::uint8_t lang) {
  return texts::format(CoreText::Kelvpass_reading_tar_entry, lang, cause);
}
std::string invalid_pairing_nonce(std::uint8_t lang) { return std::string(texts::text(CoreText::Kelvpass_invalid_nonce, lang)); }
std::string invalid_mldsa_seed(std::uint8_t lang) { return std::string(texts::text(CoreText::Kelvpass_ml_dsa_seed_has_an_invalid_size, lang)); }

}  // namespace kelv::core::kelvpass
