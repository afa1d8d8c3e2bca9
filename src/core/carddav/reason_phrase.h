// The standard reason phrases of HTTP statuses, for the contacts server's
// failures.
#pragma once

#include <string_view>

namespace kelv::core::carddav {

// The standard reason phrase of an HTTP status, "<unknown status code>" for
// a code without one.
std::string_view http_reason_phrase(long status);

}  // namespace kelv::core::carddav
