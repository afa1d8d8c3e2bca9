/*
 * Builds the coded texts for failures met while handling packages, keeping each message's code in
 * one place. Functions that take a cause attach it as the message's argument, and the others
 * return a fixed code. The openers in reader.cpp pass several of them to fail_with; nothing is
 * stored here.
 */
#include "core/kelvpass/texts.h"

namespace kelv::core::kelvpass {

// The crypto error already holds a coded text, so it is passed on without a new code or a prefix.
base::texts::CodedText crypto_words(const crypto::CryptoError& e) { return e.what; }

base::texts::CodedText invalid_self_signature(std::string_view cause) {
  return base::texts::coded(CoreText::Kelvpass_invalid_self_signature, cause);
}
base::texts::CodedText invalid_payload_nonce() { return CoreText::Kelvpass_invalid_payload_nonce; }
// unwrap_cek uses this for a wrapping nonce that is not 12 bytes, while the payload's own nonce
// has the separate text above.
base::texts::CodedText invalid_envelope_nonce() { return CoreText::Kelvpass_invalid_envelope_nonce; }
base::texts::CodedText invalid_cek_size() { return CoreText::Kelvpass_unwrapped_cek_has_an_invalid_size; }
base::texts::CodedText unreadable_v3_container(std::string_view cause) {
  return base::texts::coded(CoreText::Kelvpass_unreadable_v3_payload_container, cause);
}
base::texts::CodedText zstd_decompression_failed(std::string_view cause) {
  return base::texts::coded(CoreText::Kelvpass_zstd_decompression_failed, cause);
}
base::texts::CodedText v3_header_serialization_failed(std::string_view cause) {
  return base::texts::coded(CoreText::Kelvpass_v3_header_serialization_failed, cause);
}
base::texts::CodedText tar_entry_failed(std::string_view cause) { return base::texts::coded(CoreText::Kelvpass_tar_entry, cause); }
base::texts::CodedText tar_path_failed(std::string_view cause) { return base::texts::coded(CoreText::Kelvpass_tar_path, cause); }
base::texts::CodedText tar_entry_read_failed(std::string_view cause) {
  return base::texts::coded(CoreText::Kelvpass_reading_tar_entry, cause);
}
base::texts::CodedText invalid_pairing_nonce() { return CoreText::Kelvpass_invalid_nonce; }
base::texts::CodedText invalid_mldsa_seed() { return CoreText::Kelvpass_ml_dsa_seed_has_an_invalid_size; }

}  // namespace kelv::core::kelvpass
