// What a provider's refusal becomes for the user: the standard OAuth error
// codes, Microsoft's refusals sorted into five categories that say what to
// do, and the address and picture claims of an ID token. Only one error code
// ever reaches the text, never a provider's free-text description.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelv::core::oauth {

// One of the 17 standard codes (exact match), else "unknown_error".
std::string_view oauth_error_code_name(std::string_view value);

// The codes of `codes` followed by every "AADSTS<digits>" of the text.
std::vector<std::uint64_t> aadsts_codes(std::string_view description, const std::vector<std::uint64_t>& codes);

enum class MicrosoftRefusal : std::uint8_t { Expired, Organisation, Denied, Redirect, Refused };
MicrosoftRefusal microsoft_refusal_category(std::string_view error, const std::vector<std::uint64_t>& codes);

CoreError microsoft_sign_in_error(std::string_view error, std::string_view description,
                                  const std::vector<std::uint64_t>& codes);
// A token endpoint's refusal body (empty when it could not be read).
CoreError microsoft_error_from_body(std::string_view body);
std::optional<CoreError> microsoft_redirect_error(const std::map<std::string, std::string>& query);

// "email", else "preferred_username": trimmed, lower-cased, holding "@".
std::optional<std::string> microsoft_address_claim(std::string_view id_token);
// "email" lower-cased.
std::optional<std::string> google_email_claim(std::string_view id_token);
// The "picture" claim when it is an https URL.
std::optional<std::string> id_token_picture_url(std::string_view id_token);

}  // namespace kelv::core::oauth
