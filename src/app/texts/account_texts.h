// Texts of the account screens: the connection-security choices, the
// outcome line of a connection test or save (kinds 0 to 8), and the name of
// the way an address signs in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/texts/language.h"

namespace kelv::app::texts {

std::vector<std::string> security_choice_labels(Lang lang);
std::string server_settings_message(Lang lang, int kind, std::string_view text, std::string_view detail);
// 1 Google, 2 Microsoft, 3 POP3, any other value the word for password.
std::string sign_in_method_label(Lang lang, double method);

}  // namespace kelv::app::texts
