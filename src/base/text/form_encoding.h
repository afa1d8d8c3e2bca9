// application/x-www-form-urlencoded, as query values and form bodies carry
// text: a space becomes "+", ASCII letters, digits and "*", "-", "." and
// "_" stay, every other byte is %XX (upper-case hex).
#pragma once

#include <string>
#include <string_view>

namespace kelv::base::text {

std::string form_urlencode(std::string_view text);

}  // namespace kelv::base::text
