// Byte-level readings for the messages the reader takes without GMime's
// parse tree: a header block of plain lines and a body in an identity,
// quoted-printable or Base64 transfer encoding. Each reading gives the same
// bytes GMime gives for such input, and gives none as soon as the input
// leaves the plain shape (the caller then lets GMime read the message), so
// that GMime's own recovery from damage stays the only one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"

namespace kelv::core::mail::mime::direct {

struct HeaderBlock {
  // Every field in order: the name as written, the raw value from after the
  // colon through the line end of its last line (folding and CR kept), as
  // GMime's header list holds them.
  std::vector<RawHeader> headers;
  std::size_t end = 0;         // where the empty line that closes the block starts
  std::size_t body_start = 0;  // just after that empty line
};

// The header block when every line is a field "name:value" (a name of
// printable ASCII without blanks) or a continuation of one with some text,
// the first line is a field, lines end in LF or CR LF with no other CR and
// no NUL byte, and an empty line closes the block. None otherwise.
std::optional<HeaderBlock> plain_header_block(std::string_view bytes);

// Quoted-printable bodies where every "=" starts a two-digit hex escape (of
// either case) or a soft line break ("=" LF or "=" CR LF); every other byte
// is kept. None for any other "=".
std::optional<std::string> decode_plain_quoted_printable(std::string_view body);

// Base64 bodies of whole quanta of the standard alphabet with blanks and
// line ends between them, padding only in the last quantum. None otherwise.
std::optional<std::string> decode_plain_base64(std::string_view body);

// Address lists of plain mailboxes only, separated by commas and blanks
// (a folded list is read unfolded): "addr",
// "<addr>", "Some Name <addr>" (a phrase of ASCII words, blanks and dots,
// not starting with a dot)
// and "\"Quoted Name\" <addr>" (printable ASCII without escapes), where
// addr is a dot-atom local part "@" a domain of letter, digit and hyphen
// labels, none of them IDNA ("xn--"). Names as GMime gives them: trimmed,
// "" for a bare address. None for any other list: comments, groups,
// encoded words, escapes, empty members, 8-bit or control bytes.
std::optional<std::vector<AddressItem>> plain_address_list(std::string_view list);

// Message-ID lists of "<local@domain>" ids only (the addresses' plain
// shape), with blanks and line ends between them: the ids without their
// brackets. None for any other list, an empty one included.
std::optional<std::vector<std::string>> plain_message_ids(std::string_view list);

}  // namespace kelv::core::mail::mime::direct
