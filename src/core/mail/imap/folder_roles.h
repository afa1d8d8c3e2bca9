// Small decision tables the folder operations share: the shown name of a
// role, the Sent folder, providers that file sent mail themselves, media
// types by file extension and the Message-ID search key. A folder's role
// from its name is the text library's folder_role_by_name (record form:
// mime::folder_role_by_name).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::core::mail::imap {

// A role's own name, else the last level of the name (after its last "/",
// else its last ".") decoded from modified UTF-7. A name that does not
// decode, or whose last level is empty, is shown whole as the server sent
// it (its invisible characters marked): never as a fragment nor as nothing.
std::string default_folder_display_name(records::FolderRole role, std::string_view name);
std::optional<std::string> find_sent_folder(const std::vector<std::pair<std::string, records::FolderRole>>& folders);
bool server_keeps_sent(const records::Account& account);
std::string mime_type_for_name(std::string_view file_name);
std::optional<std::string> message_id_search_key(std::string_view message_id);

}  // namespace kelv::core::mail::imap
