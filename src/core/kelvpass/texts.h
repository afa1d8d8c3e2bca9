// The failures of the transfer-package code that several paths meet, so that
// each reports them the same way: texts of the core's Kelvpass table with
// their data, rendered where they are shown. Functions taking a `cause`
// fill the text with the lower layer's own words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/crypto/text.h"
#include "base/error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::kelvpass {

using base::texts::CoreText;

// A plain message: words shown as they are (a lower layer's), or a table text.
inline std::unexpected<CoreError> fail_with(std::string text) { return fail(CoreError::message(std::move(text))); }
inline std::unexpected<CoreError> fail_with(base::texts::CodedText text) { return fail(CoreError::message(std::move(text))); }

// A failure of crypto/: its table text, alone or as the datum of one of our
// texts, rendered where it is shown.
base::texts::CodedText crypto_words(const crypto::CryptoError& e);
inline std::unexpected<CoreError> fail_with(const crypto::CryptoError& e) { return fail_with(crypto_words(e)); }

// The shared conversions of lower-layer failures.
base::texts::CodedText invalid_self_signature(std::string_view cause);
base::texts::CodedText invalid_payload_nonce();
base::texts::CodedText invalid_envelope_nonce();
base::texts::CodedText invalid_cek_size();
base::texts::CodedText unreadable_v3_container(std::string_view cause);
base::texts::CodedText zstd_decompression_failed(std::string_view cause);
base::texts::CodedText v3_header_serialization_failed(std::string_view cause);
base::texts::CodedText tar_entry_failed(std::string_view cause);
base::texts::CodedText tar_path_failed(std::string_view cause);
base::texts::CodedText tar_entry_read_failed(std::string_view cause);
base::texts::CodedText invalid_pairing_nonce();
base::texts::CodedText invalid_mldsa_seed();

}  // namespace kelv::core::kelvpass
