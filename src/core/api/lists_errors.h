// The user's sentence for a refusal of the lists service: its error code
// (compared byte for byte) in the given interface language (0 French,
// 1 English, 2 German; negative: the current one), or, for a code the
// table does not know, the service name, the status and the code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelv::core::api {

// Where the user writes about a suspended list.
inline constexpr std::string_view kListsContactAddress = "listes@kelvaran.app";

std::string lists_error_message(std::string_view code, std::uint16_t status, int lang = -1);

}  // namespace kelv::core::api
