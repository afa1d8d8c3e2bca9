// Two small helpers that live beside the security code but serve other
// areas: the writer of an iCalendar component tree (invitations and replies
// the client sends) and the reading of a token lifetime in the answers of
// sign-in token endpoints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::core::mail::openpgp {

struct IcalComponent {
  std::string name;                     // "VCALENDAR", "VEVENT", ...
  std::vector<std::string> properties;  // prepared content lines, unfolded
  std::vector<IcalComponent> children;
};

// One content line folded at 75 octets (CR LF and a space before each
// continuation, never inside a UTF-8 sequence), ended by CR LF.
std::string ical_fold_line(std::string_view line);

// Appends the component's lines (BEGIN, properties, children, END) to `out`.
void write_ical_component(const IcalComponent& component, std::string& out);

// The answer with `field` turned into whole seconds (3600 when unreadable).
nlohmann::json lifetime_seconds(nlohmann::json answer, const std::string& field = "expires_in");

}  // namespace kelv::core::mail::openpgp
