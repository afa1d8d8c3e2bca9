// TNEF containers (winmail.dat, [MS-OXTNEF]): the attachments and bodies
// inside, read from the attribute stream and its MAPI property lists under
// fixed limits (10,000 attributes, 4096 properties per list, 500
// attachments, embedded messages three levels deep). Never fails: a
// truncated or malformed stream gives what was read before the fault.
// Whether a part is one: base::text::is_tnef_attachment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::mail::mime {

struct TnefAttachment {
  std::string name;
  std::optional<std::string> mime;
  std::optional<std::string> content_id;
  std::string bytes;
  bool operator==(const TnefAttachment&) const = default;
};

struct TnefContents {
  std::vector<TnefAttachment> attachments;
  std::optional<std::string> text;
  std::optional<std::string> html;
};

// Nothing when the bytes are not TNEF (5 bytes or fewer, or another
// signature); `depth` is 0 for an attachment of the message itself.
std::optional<TnefContents> decode_tnef(std::string_view bytes, int depth = 0);

}  // namespace kelv::core::mail::mime
