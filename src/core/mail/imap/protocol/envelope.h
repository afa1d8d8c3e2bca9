// The ENVELOPE of a FETCH response (RFC 3501 7.4.2): header facts as the
// server parsed them. Strings stay raw bytes; decoding belongs to the caller.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/mail/imap/protocol/token.h"

namespace kelv::core::mail::imap {

struct Address {
  std::optional<std::string> name;
  std::optional<std::string> adl;
  std::optional<std::string> mailbox;
  std::optional<std::string> host;
  bool operator==(const Address&) const = default;
};

struct Envelope {
  std::optional<std::string> date;
  std::optional<std::string> subject;
  std::vector<Address> from, sender, reply_to, to, cc, bcc;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> message_id;
  bool operator==(const Envelope&) const = default;
};

// Reads the ten-field list; the error says which field was malformed.
std::expected<Envelope, std::string> parse_envelope(Value v);

// An nstring: NIL gives nothing, a string, atom or number its text.
std::optional<std::string> nstring(const Value& v);
std::optional<std::string> nstring(Value&& v);

}  // namespace kelv::core::mail::imap
