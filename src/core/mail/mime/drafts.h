// Server copies of reply drafts and offline download helpers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {

Result<Bytes> build_draft_message(const Account& account, const ReplyDraft& draft);
// Codes: 0 HTML part, 1 several plain-text parts or attachments, 2 Cc,
// 3 Bcc, 4 unreadable (alone).
std::vector<int> draft_content_flags(std::string_view raw);
struct FolderEntry {
  std::string name;
  bool marked_drafts = false;
};
std::optional<std::string> drafts_folder_name(const std::vector<FolderEntry>& folders);
std::string uid_set_text(std::vector<std::uint32_t> uids);

std::vector<std::vector<std::uint32_t>> uid_batches(const std::vector<std::uint32_t>& uids,
                                                    const std::map<std::uint32_t, std::uint64_t>& sizes,
                                                    std::size_t max_count, std::uint64_t max_bytes);

}  // namespace kelv::core::mail::mime
