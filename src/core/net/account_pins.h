// The certificates the user accepted for each account although they do not
// verify, as SHA-256 fingerprints, one for the incoming server and one for
// the outgoing one. Every connection an account makes (setup, watchers,
// commands, sending) takes its pin from here, so that accepting a
// certificate once holds for all of them. Loaded from the store once the
// database is open and updated whenever a pin is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::net {

struct AccountPins {
  std::optional<std::string> incoming;
  std::optional<std::string> smtp;
};

// Replaces the account's pins (both empty forgets the account).
void account_pins_put(std::string_view account_id, AccountPins pins);
std::optional<std::string> account_pin_incoming(std::string_view account_id);
std::optional<std::string> account_pin_smtp(std::string_view account_id);

}  // namespace kelv::core::net
