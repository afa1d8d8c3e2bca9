// Reading refused answers of the maker's API: their class, the waiting time
// a JSON error body may carry, and the claims of a signed token read
// without checking its signature (the OAuth sign-in's ID token).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelv::core::api {

struct ApiFailureClass {
  enum class Kind : std::uint8_t { QuotaExceeded, ServiceFailure, OtherFailure } kind = Kind::OtherFailure;
  std::string code;  // empty for QuotaExceeded
  bool operator==(const ApiFailureClass&) const = default;
};

ApiFailureClass classify_api_failure(int status, std::string_view code);
std::optional<std::int64_t> retry_after_seconds(const nlohmann::json& value);
std::optional<std::string> decode_jwt_claims(std::string_view token, std::string_view claim);

}  // namespace kelv::core::api
