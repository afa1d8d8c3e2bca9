// Where the last INBOX UID handed to the list commands by mail is kept, per
// account: written by the commands task, read by the watcher's catch-up.
#pragma once

#include <string>
#include <string_view>

namespace kelv::core::lists {

// The progress key: "listes_cmd_uid:" followed by the account's text as the
// caller gives it (the watcher and the commands task pass the account id).
inline std::string format_display_to_string(std::string_view account) {
  return "listes_cmd_uid:" + std::string(account);
}

}  // namespace kelv::core::lists
