// The user's sentence for a refusal of the lists service: the text of its
// error code (compared byte for byte), or, for a code the table does not
// know, the service name, the status and the code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/texts/coded_text.h"

namespace kelv::core::api {

// Where the user writes about a suspended list.
inline constexpr std::string_view kListsContactAddress = "listes@kelvaran.app";

base::texts::CodedText lists_error_text(std::string_view code, std::uint16_t status);
// The same rendered in a language number (0 French, 1 English, 2 German,
// any other value French; negative: the interface language now).
std::string lists_error_message(std::string_view code, std::uint16_t status, int lang = -1);

}  // namespace kelv::core::api
