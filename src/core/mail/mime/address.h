// Mailbox texts as the user types them: "addr@host", "Name <addr@host>" or
// "\"Doe, John\" <addr@host>". Strict: control characters, unbalanced
// brackets and malformed local parts or domains are refused with one of the
// parser's five messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelv::core::mail::mime {

struct Mailbox {
  std::optional<std::string> name;  // display name, unquoted, untrimmed inside
  std::string addr;                 // local@domain
  bool operator==(const Mailbox&) const = default;
};

inline constexpr std::string_view kErrMissingParts = "Missing domain or user";
inline constexpr std::string_view kErrUnbalanced = "Unbalanced angle bracket";
inline constexpr std::string_view kErrUser = "Invalid email user";
inline constexpr std::string_view kErrDomain = "Invalid email domain";
inline constexpr std::string_view kErrInput = "Invalid input";

// A bare address (local part, "@", domain). Error: one of the texts above.
std::expected<std::string, std::string_view> parse_bare_address(std::string_view text);
// A mailbox: optional display name and an address in angle brackets, or a
// bare address.
std::expected<Mailbox, std::string_view> parse_mailbox(std::string_view text);
// Each text as a mailbox; the first failure gives a plain-message CoreError
// whose text is the parser's message alone.
Result<std::vector<Mailbox>> parse_mailbox_list(const std::vector<std::string>& texts);

// The header form: bare address, or name (quoted or encoded) and "<addr>".
// Gives tokens that a folding writer may separate with folding white space.
std::vector<std::string> mailbox_header_tokens(const Mailbox& m);

}  // namespace kelv::core::mail::mime
