// Pieces every mail the core composes itself shares (read receipts,
// reactions, calendar replies and invitations): the local time of writing,
// the random identifiers (injectable, so that tests can fix them), Base64
// bodies in 76-character lines, the sender's mailbox and encoded headers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::compose {

// A local date-time: the instant and the offset it is shown in.
struct LocalTime {
  std::int64_t unix_seconds = 0;
  int offset_minutes = 0;  // east of UTC
};

// Random version-4 UUIDs: 32 lower-case hex digits, or the 36-character
// hyphenated form.
struct IdSource {
  std::function<std::string()> hex32;
  std::function<std::string()> hyphenated;
};
IdSource random_ids();

// "Mon, 07 Jul 2025 09:05:03 +0200" in the time's own offset.
std::string rfc2822_date(const LocalTime& t);

// Standard Base64 with padding, in lines of 76 characters each followed by
// CR LF; nothing for empty input.
std::string base64_wrapped(std::string_view bytes);

// "<" hex32 "@" domain ">", the domain after the last "@" of the address
// (trimmed), or "kelvaran.invalid".
std::string composed_message_id(std::string_view address, const IdSource& ids);

// The From value: the address alone without a (non-blank) display name;
// otherwise the name as one quoted string or RFC 2047 words of at most 75
// characters, then "<address>". A name holding "," or ";" stays one mailbox.
std::string sender_mailbox(std::string_view address, const std::optional<std::string>& display_name);

// A header value: printable ASCII of reasonable length unchanged; anything
// else as RFC 2047 words of at most 75 characters, folded with CR LF and a
// space between them.
std::string encoded_header_value(std::string_view text);

// CR LF and lone LF become CR LF, lone CR stays.
std::string crlf_lines(std::string_view text);

}  // namespace kelv::core::mail::compose
