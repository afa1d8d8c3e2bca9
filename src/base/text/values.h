// Value decoders and small record readers: stored vectors, SHA-256 text,
// Base64 fields, list identities, newsletter list headers and send-failure
// classes, the maker account's sign-in key and Gmail category codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace kelv::base::text {

std::vector<float> vector_from_blob(std::string_view bytes);
std::optional<std::vector<float>> decode_normalized_vector(std::string_view base64_text);
std::string sha256_hex(std::string_view bytes);
Result<std::string> decode_base64_field(std::string_view text);

struct ListIdentity {
  std::string id;
  std::string slug;
  std::string name;
  std::string command_address;  // JSON "commandAddress", lower case
  bool operator==(const ListIdentity&) const = default;
};
std::optional<ListIdentity> list_identity_from_json(const nlohmann::json& value);

// Newsletter support.
std::vector<std::pair<std::string, std::string>> newsletter_list_headers(std::string_view list_id,
                                                                         std::string_view unsubscribe_link,
                                                                         const std::optional<std::string>& command_address);
// Whether a failed send names a bad recipient (that subscriber is marked
// failed) rather than a limit of the server (the job pauses): a limit word
// ("quota", "rate", "limit", "too many", "daily", "4.7.", "5.4.5", "421",
// "454") anywhere decides "no", else a bad-recipient word ("5.1.1", "5.1.2",
// "5.1.10", "user unknown", "no such user", ...) decides "yes". The words of
// a mail address the answer quotes are not read.
bool is_bad_recipient_error(std::string_view failure);
std::optional<std::string> json_str_field(const nlohmann::json& value, std::string_view key);

// Maker account sign-in key.
bool is_hex_salt(std::string_view salt);
// Refused (Invalid) with a table text, or with the key derivation's own
// reason when it fails.
Result<std::string> auth_params_salt(const nlohmann::json& params);
Result<std::string> derive_auth_key(std::string_view password, std::string_view salt);
std::string random_hex16();

// Gmail category name to inbox category code (0 primary, 1 newsletters,
// 2 promotions, 3 notifications).
std::optional<int> gmail_category_code(std::string_view name, bool flag);

}  // namespace kelv::base::text
