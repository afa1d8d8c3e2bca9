// Where the last INBOX UID handed to the list commands by mail is kept, per
// account: written by the commands task, read by the watcher's catch-up.
#pragma once

#include <string>
#include <string_view>

namespace kelv::core::lists {

// "listes_cmd_uid:" followed by the account id.
inline std::string list_command_uid_key(std::string_view account_id) {
  return "listes_cmd_uid:" + std::string(account_id);
}

}  // namespace kelv::core::lists
