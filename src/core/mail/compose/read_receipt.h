// The read receipt the user sends when a message asks for one: a message
// disposition notification (RFC 8098) saying the message was displayed.
// The human part and the report fields are French whatever the interface
// language; the refusal of a bad address is a table text, read in the
// language of wherever it is shown.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "core/mail/compose/outgoing_parts.h"

namespace kelv::core::mail::compose {

struct ReceiptInput {
  std::string account_email;
  std::optional<std::string> display_name;
  std::string receipt_to;  // where the original asked the receipt to go
  std::optional<std::string> original_message_id;
  std::optional<std::string> original_subject;
  LocalTime read_at;
};

// The whole message, CR LF line ends. Fails (plain-message kind) when the
// receipt address holds CR, LF, white space or angle brackets, or no "@".
Result<std::string> build_read_receipt(const ReceiptInput& in, const IdSource& ids = random_ids());

}  // namespace kelv::core::mail::compose
