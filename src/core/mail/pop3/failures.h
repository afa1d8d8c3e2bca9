// The two failure values of the POP3 code: a refusal shown as "POP3: ..."
// that the watchers classify as a refused command, and a protocol failure
// of the POP3 kind that prints the same text.
#pragma once

#include <string>

#include "base/error.h"

namespace kelv::core::mail::pop3 {

// Classified as a refused command (number 6); text "POP3: " + detail.
CoreError pop3_error(std::string detail);
CoreError pop3_error(base::texts::CodedText detail);
// The POP3 kind holding the detail; shown "POP3: " + detail.
CoreError pop3_error_kind(std::string detail);

}  // namespace kelv::core::mail::pop3
