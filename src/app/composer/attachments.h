// Files attached to the draft: the checks made when one is added (a
// readable regular file, the 25 MiB total) and the kind shown as its icon.
// The file itself is read only when the message is sent.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/composer/compose_draft.h"
#include "app/ui/enums.h"

namespace kelv::app::composer {

// The total of one draft's attachments, the new file included.
inline constexpr std::uint64_t kMaxAttachmentTotal = 26'214'400;

// From the extension after the last ".", in any case; Other for a name
// without one or with one of no listed kind.
ui::DraftFileKind file_kind_of_name(std::string_view name);

struct AttachmentRefusal {
  // AttachFailed: the file cannot be attached (`detail` says why);
  // AttachmentLimit: the total would pass the limit (`total` is it).
  ui::ComposerNoticeKind kind = ui::ComposerNoticeKind::AttachFailed;
  std::string name;
  std::string detail;
  std::uint64_t total = 0;
  bool operator==(const AttachmentRefusal&) const = default;
};

// The attachment for `path`, or why it is refused; `attached` is the size
// of what the draft already carries.
std::expected<DraftAttachment, AttachmentRefusal> check_attachment(std::string_view path, std::uint64_t attached);

// A dropped URL ("file:///..." or a plain path) as a local path; empty for
// any other scheme.
std::string local_path_of_drop(std::string_view url);

}  // namespace kelv::app::composer
