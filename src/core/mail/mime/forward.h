// Attachments handed on when forwarding, and the helpers the forwarding code
// shares with the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {

PreparedAttachment prepared_attachment_of_part(const Part& p, std::uint64_t n);
// The shared content_type_value over a parsed Content-Type.
std::string content_type_value(const ContentType& ct, bool decoded_text);
// What a forward of the raw message attaches: as attachment, the message
// itself, unchanged, as one "message/rfc822" file named after its subject
// (even when it does not parse); otherwise each attachment of it, in
// message order (none when it does not parse).
std::vector<PreparedAttachment> forward_attachments(std::string_view raw, bool as_attachment);

}  // namespace kelv::core::mail::mime
