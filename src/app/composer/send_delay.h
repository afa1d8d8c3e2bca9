// The undoable send: how long a message is held before it goes (the
// `sendDelay` preference), and the short text the sending notice shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelv::app::composer {

// 0, 3 and 10 seconds as chosen; 5 for any other value, a missing or an
// unreadable preference.
int send_delay_seconds(const std::optional<nlohmann::json>& prefs);

// The subject the message is sent with, else (without one) the first line
// of the body that is neither blank nor quoted (">"), else empty; cut to 39
// characters and "…" when longer than 40.
std::string sending_preview(std::string_view body, std::string_view subject);

}  // namespace kelv::app::composer
