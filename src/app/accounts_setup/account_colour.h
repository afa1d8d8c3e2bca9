// The colour a new account gets: one of ten palette entries, chosen by a
// hash of the address as typed, so one address always gets the same one.
#pragma once

#include <string>
#include <string_view>

namespace kelv::app::accounts_setup {

// "#rrggbb" from the UTF-16 code units of the address (h = h * 31 + u).
std::string account_colour(std::string_view address);

}  // namespace kelv::app::accounts_setup
