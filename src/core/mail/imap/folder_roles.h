// Small decision tables the folder operations share: a folder's role from
// its name, the shown name of a role, the Sent folder, providers that file
// sent mail themselves, media types by file extension and the Message-ID
// search key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::core::mail::imap {

records::FolderRole folder_role_by_name(std::string_view name);
std::string default_folder_display_name(records::FolderRole role, std::string_view name);
std::optional<std::string> find_sent_folder(const std::vector<std::pair<std::string, records::FolderRole>>& folders);
bool server_keeps_sent(const records::Account& account);
std::string mime_type_for_name(std::string_view file_name);
std::optional<std::string> message_id_search_key(std::string_view message_id);

}  // namespace kelv::core::mail::imap
