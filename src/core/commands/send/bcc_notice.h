// What the user is told when a message reached its visible recipients but
// one or more separately secured Bcc copies were refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/texts/coded_text.h"

namespace kelv::core::commands::send {

// One Bcc recipient whose own copy was refused, with the error as shown:
// its display text, a table text in it still unrendered.
struct BccFailure {
  BccFailure(std::string address, base::texts::TextArg error) : address(std::move(address)), error(std::move(error)) {}
  // An error in words shown as they are.
  BccFailure(std::string address, std::string error)
      : BccFailure(std::move(address), base::texts::TextArg{std::move(error), {}}) {}

  std::string address;
  base::texts::TextArg error;
  bool operator==(const BccFailure&) const = default;
};

// What the notice's text begins with, in every language. A failure is told
// to be the notice by its key (CommandsSend_partial_bcc_notice), never by
// these words, which a server's answer may hold too.
inline constexpr std::string_view kPartialBccMarker = "partial_bcc: ";

// The sentence alone: the addresses joined with ", " (named twice), the
// errors with " ; ", both in the order of the failures.
base::texts::CodedText partial_bcc_text(const std::vector<BccFailure>& failures);

// kPartialBccMarker followed by partial_bcc_text.
base::texts::CodedText partial_bcc_notice(const std::vector<BccFailure>& failures);

}  // namespace kelv::core::commands::send
