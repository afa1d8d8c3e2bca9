// Autocrypt (Level 1) headers read from incoming mail, and the rules applied
// before a sender's key is added to the user's keyring: the sender was
// authenticated by DMARC, the key data holds exactly one primary key, and
// every user id of it is at the sender's address.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/openpgp/security_records.h"

namespace kelv::core::mail::openpgp {

enum class AutocryptRefusal : std::uint8_t {
  SenderNotAuthenticated = 0,
  AddressMismatch = 1,
  NotSingleKey = 2,
  UnreadableKey = 3,
};

// The Autocrypt key of a message's header block for its sender, or none.
std::optional<AutocryptKey> read_autocrypt(std::string_view header_block, std::string_view sender);

std::expected<std::string, AutocryptRefusal> check_autocrypt_key(std::string_view key_bytes,
                                                                 std::string_view sender,
                                                                 const std::optional<AuthResults>& results);

bool differs_from_known_key(const std::optional<std::string>& known, std::string_view fresh,
                            const std::optional<std::string>& named);

}  // namespace kelv::core::mail::openpgp
