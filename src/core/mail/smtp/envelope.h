// The SMTP envelope of a message whose sender and recipients are given as
// address texts (the newsletter sender's messages).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/mail/mime/writer.h"

namespace kelv::core::mail::smtp {

// Every recipient, then the sender, parsed as a bare address; the first
// failure is an `Invalid` error with the parser's text. No recipient gives
// no envelope (whatever the sender).
Result<std::optional<mime::Envelope>> build_envelope(const std::string& sender,
                                                     const std::vector<std::string>& recipients);

}  // namespace kelv::core::mail::smtp
