#include "core/mail/openpgp/token_lifetime.h"

#include <optional>

#include "core/records/oauth.h"

namespace kelv::core::mail::openpgp {

nlohmann::json lifetime_seconds(nlohmann::json answer, const std::string& field) {
  if (!answer.is_object()) return answer;
  std::optional<nlohmann::json> value;
  if (auto it = answer.find(field); it != answer.end()) value = *it;
  // The same reading as a Microsoft token answer's lifetime.
  answer[field] = records::lifetime_seconds(value);
  return answer;
}

}  // namespace kelv::core::mail::openpgp
