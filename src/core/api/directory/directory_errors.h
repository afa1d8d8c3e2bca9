// The user's sentence for a refusal of the maker's directory or account API:
// the "error" code of a JSON answer looked up in a fixed table, in the
// language it is shown in; an unknown code gives the service name, the status
// and the code. Also the transport-failure label and the local password
// length check, which speak with the same texts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::api::directory {

// At most this many bytes of an unknown answer reach the fallback text.
inline constexpr std::size_t kErrorBodyShownMax = 200;

base::texts::CodedText directory_error_message(std::uint16_t status, std::string_view body);
base::texts::CodedText directory_connection_label();
// Eight characters (Unicode scalar values) at least; a shorter one fails
// with the weak-password text as a plain message.
Result<void> check_password_length(std::string_view password);
base::texts::CodedText account_key_mismatch_text();

}  // namespace kelv::core::api::directory
