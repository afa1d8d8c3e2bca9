/*
 * Turns refused answers and token payloads into plain values, reporting unusable input as an empty
 * optional or as OtherFailure.
 */
#include "core/api/api_failure.h"

#include "base/text/base64.h"

namespace kelv::core::api {

ApiFailureClass classify_api_failure(int status, std::string_view code) {
  using K = ApiFailureClass::Kind;
  if (status == 401 || status == 403) return {K::ServiceFailure, std::string(code)};
  if (status == 429) {
    if (code == "quota_exceeded") return {K::QuotaExceeded, {}};
    return {K::ServiceFailure, std::string(code)};
  }
  // The status alone is not enough here: 500 with "internal_error" is a ServiceFailure, 500 with
  // another code an OtherFailure.
  if (status >= 500 && status <= 599 && code == "internal_error") return {K::ServiceFailure, std::string(code)};
  return {K::OtherFailure, std::string(code)};
}

std::optional<std::int64_t> retry_after_seconds(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("retryAfter");
  if (it == value.end()) return std::nullopt;
  if (it->is_number_integer()) {
    // The JSON library keeps large positive integers as unsigned; one above INT64_MAX would turn
    // negative in the cast, so it counts as absent.
    if (it->is_number_unsigned()) {
      const auto u = it->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    return it->get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<std::string> decode_jwt_claims(std::string_view token, std::string_view claim) {
  const auto dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view payload = token.substr(dot + 1);
  // Without a second dot the rest of the token is taken: "a.b" and "a.b.c" both give "b".
  payload = payload.substr(0, payload.find('.'));
  auto bytes = base::text::base64url_decode(payload);
  if (!bytes) return std::nullopt;
  // The final false makes malformed JSON come back as a discarded value instead of an exception.
  const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find(std::string(claim));
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace kelv::core::api
