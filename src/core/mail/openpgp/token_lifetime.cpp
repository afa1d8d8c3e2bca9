#include "core/mail/openpgp/token_lifetime.h"

#include <cstdint>
#include <limits>

#include "core/mail/openpgp/codec.h"

namespace kelv::core::mail::openpgp {
namespace {

constexpr std::int64_t kDefaultLifetime = 3600;

}  // namespace

nlohmann::json lifetime_seconds(nlohmann::json answer, const std::string& field) {
  std::int64_t seconds = kDefaultLifetime;
  if (answer.is_object() && answer.contains(field)) {
    const auto& v = answer[field];
    if (v.is_string()) {
      seconds = parse_i64(v.get<std::string>()).value_or(kDefaultLifetime);
    } else if (v.is_number_integer() || v.is_number_unsigned()) {
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        seconds = kDefaultLifetime;
      } else {
        seconds = v.get<std::int64_t>();
      }
    }
  }
  if (answer.is_object()) answer[field] = seconds;
  return answer;
}

}  // namespace kelv::core::mail::openpgp
