// Normal forms of addresses and Message-IDs used for comparisons and keys, and
// the small rules on display names and automated senders. Pure text functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::security {

// "Name <Addr@Example>" or a bare address → the bare address, trimmed, with
// ASCII letters lower-cased. Never fails; no check that it is an address.
std::string normalize_email_address(std::string_view text);
// "<id@host>" → "id@host" (every leading "<" and trailing ">" removed).
std::string strip_angle_brackets(std::string_view text);

// Unicode white space removed from both ends.
std::string trim_white_space(std::string_view text);

std::optional<std::string> clean_display_name(std::optional<std::string_view> name, std::string_view address);
bool is_plausible_email(std::string_view text);
bool is_noreply_address(std::string_view address);
std::string format_name_address(std::string_view address, std::optional<std::string_view> name);

}  // namespace kelv::core::mail::security
