// The failures of the transfer-package code that several paths meet, so that
// each reports them the same way: texts of the core's Kelvpass table in a
// language (1 English, 2 German, any other value French). Functions taking a
// `cause` append the lower layer's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/texts/core_texts.h"

namespace kelv::core::kelvpass {

using texts::CoreText;

inline std::unexpected<CoreError> fail_with(std::string text) { return fail(CoreError::message(std::move(text))); }

// The shared conversions of lower-layer failures.
std::string invalid_self_signature(std::string_view cause, std::uint8_t lang);
std::string invalid_payload_nonce(std::uint8_t lang);
std::string invalid_envelope_nonce(std::uint8_t lang);
std::string invalid_cek_size(std::uint8_t lang);
std::string unreadable_v3_container(std::string_view cause, std::uint8_t lang);
std::string zstd_decompression_failed(std::string_view cause, std::uint8_t lang);
std::string v3_header_serialization_failed(std::string_view cause, std::uint8_t lang);
std::string tar_entry_failed(std::string_view cause, std::uint8_t lang);
std::string tar_path_failed(std::string_view cause, std::uint8_t lang);
std::string tar_entry_read_failed(std::string_view cause, std::uint8_t lang);
std::string invalid_pairing_nonce(std::uint8_t lang);
std::string invalid_mldsa_seed(std::uint8_t lang);

}  // namespace kelv::core::kelvpass
