// The reading of a token lifetime in the answers of sign-in token
// endpoints, a small helper that lives beside the security code but serves
// other areas.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kelv::core::mail::openpgp {

// The answer with `field` turned into whole seconds (3600 when unreadable).
nlohmann::json lifetime_seconds(nlohmann::json answer, const std::string& field = "expires_in");

}  // namespace kelv::core::mail::openpgp
