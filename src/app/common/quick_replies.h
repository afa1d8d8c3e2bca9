// The quick replies offered under a reply: short texts the user drops into
// the reply with one click. The user's own list comes from the stored
// preferences ("quickReplies"); until there is one, three texts of the
// interface language are offered. The list is process-wide and may be set
// from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shim/app_handle.h"

namespace kelv::app::common {

// 0 French, 1 English, 2 German (any other number reads as French).
std::vector<std::string> default_quick_replies(int language);

// The text items of the preferences' "quickReplies" array, in order (other
// items skipped; an array without texts gives an empty list); none when the
// preferences hold no such array.
std::optional<std::vector<std::string>> quick_replies_in(const nlohmann::json& prefs);
// The same of the stored preferences, read from the database without
// waiting for it: none when it is not open yet, cannot be read or holds no
// such array. None leaves the defaults, which follow the language of the
// moment, rather than the defaults of one language written down as the
// user's own list.
std::optional<std::vector<std::string>> stored_quick_replies(const shim::AppHandle& handle);

// Replaces the process-wide list, each text trimmed and blank ones dropped;
// none goes back to the language defaults. The listener, when one is set,
// is told afterwards, on the thread that set the list.
void set_quick_reply_texts(std::optional<std::vector<std::string>> texts);
// The one listener of changes of the list (nullptr: none).
void on_quick_reply_texts_changed(std::function<void()> listener);
// The list set last, else the defaults of `language`.
std::vector<std::string> quick_reply_texts(int language);

}  // namespace kelv::app::common
