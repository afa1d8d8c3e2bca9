// The rule editor of the rules page: the draft lives here, on the
// user-interface thread, and every callback changes it and publishes it
// again. While the draft is complete, a count of the cached messages it
// would catch follows it: each change restarts a 300 ms wait on the
// process clock, and only the last request's answer is shown. Saving
// stores the rules through the edit queue and sorts the cache again.
#pragma once

#include <nlohmann/json.hpp>

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::settings::inbox {

void install_rule_editor_handlers(SettingsWindow& window);
// The stored rules the list shows, kept for the row actions.
void set_rules_backing(SettingsWindow& window, const nlohmann::json& rules);

}  // namespace kelv::app::settings::inbox
