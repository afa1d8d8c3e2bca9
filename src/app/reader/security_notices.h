// The security facts the reader shows under a message's header: warnings
// (the sender's domain failed authentication, the domain imitates another
// one, the message changed after it was signed), notes (signed by another
// address, decrypted without tamper protection) and the signature line.
// Pure functions of the loaded message, run each time its card is built.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/texts/language.h"
#include "core/records/message.h"
#include "core/records/security.h"

namespace kelv::app::reader {

struct SecurityChip {
  std::string title;
  std::string detail;
  // A warning, as opposed to a note.
  bool warning = false;
  bool operator==(const SecurityChip&) const = default;
};

struct SecurityNotices {
  std::vector<SecurityChip> chips;
  bool has_security_warning = false;
  // The chips' titles joined with " · ".
  std::string security_summary;
};

// `decrypted_unprotected`: the message was decrypted without protection
// against tampering.
SecurityNotices build_security_chips(const core::records::MailDetail& detail, bool decrypted_unprotected,
                                     texts::Lang lang);

// 0 verified, 1 cannot be verified or only part of the message, 2 invalid.
struct SignatureLine {
  int kind = 0;
  std::string text;
  bool operator==(const SignatureLine&) const = default;
};
SignatureLine signature_line(const core::records::SignatureCheck& signature, texts::Lang lang);

}  // namespace kelv::app::reader
