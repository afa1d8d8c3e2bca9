// TNEF (winmail.dat, [MS-OXTNEF]) decoding: the attachments and bodies
// inside, read from the attribute stream and its MAPI property lists under
// fixed limits (10,000 attributes, 4096 properties per list, 500
// attachments, embedded messages three levels deep). Never fails: a
// truncated or malformed stream gives what was read before the fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::mail::imap {

struct TnefAttachment {
  std::string name;
  std::optional<std::string> mime;
  std::optional<std::string> contentId;
  std::string data;
  bool operator==(const TnefAttachment&) const = default;
};

struct TnefContents {
  std::vector<TnefAttachment> attachments;
  std::optional<std::string> text;
  std::optional<std::string> html;
};

bool is_tnef_attachment(std::string_view name, std::string_view mime);
// Nothing when the bytes are not TNEF.
std::optional<TnefContents> decode_tnef(std::string_view bytes, int depth = 0);

}  // namespace kelv::core::mail::imap
