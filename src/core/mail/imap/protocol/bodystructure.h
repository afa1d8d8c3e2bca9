// BODYSTRUCTURE (RFC 3501 7.4.2, RFC 9051 7.5.2): the complete recursive
// structure with the extension data of single parts and multiparts. The
// depth is bounded by the tokenizer, which refuses lists nested past its cap.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/mail/imap/protocol/envelope.h"
#include "core/mail/imap/protocol/token.h"

namespace kelv::core::mail::imap {

using Params = std::vector<std::pair<std::string, std::string>>;

struct Disposition {
  std::string type;
  Params params;
  bool operator==(const Disposition&) const = default;
};

struct BodyStructure {
  std::string type;     // as sent ("TEXT", "multipart", ...)
  std::string subtype;
  Params params;
  // Single parts.
  std::optional<std::string> id, description, encoding;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> lines;  // text/* and message/rfc822
  // message/rfc822: the carried message's envelope; its structure is children[0].
  std::shared_ptr<Envelope> envelope;
  // Multiparts: the parts in order.
  std::vector<BodyStructure> children;
  // Extension data.
  std::optional<std::string> md5;
  std::optional<Disposition> disposition;
  std::vector<std::string> language;
  std::optional<std::string> location;
  std::vector<Value> extensions;  // anything after the known fields

  bool is_multipart() const { return type.empty() || ascii_iequals(type, "MULTIPART"); }
  bool is_message_rfc822() const {
    return ascii_iequals(type, "MESSAGE") && (ascii_iequals(subtype, "RFC822") || ascii_iequals(subtype, "GLOBAL"));
  }
  // The value of a parameter, the name compared without ASCII case.
  std::optional<std::string> param(std::string_view name) const;
};

std::expected<BodyStructure, std::string> parse_bodystructure(const Value& v);

// What the structure alone reveals: "reaction" when a part has the
// disposition reaction (RFC 9078), "calendar-reply" when a text/calendar
// part has method REPLY; otherwise nothing. Reaction wins when both appear.
// Parts inside an attached message/rfc822 do not count.
std::optional<std::string> structure_kind(const BodyStructure& b);

}  // namespace kelv::core::mail::imap
