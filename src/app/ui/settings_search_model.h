// The settings search on the globals: the window keeps `search_index` of its
// SettingsState in the current language, and a query writes
// `search_too_short` and `search_results`.
#pragma once

#include <QString>

namespace kelv::app::ui {

class GlobalsRecord;
class SettingsState;

// Fills `search_index` now and again at every language change of the window.
void bind_settings_search_index(GlobalsRecord& record);

// Runs a query over the installed index (the search of the settings field).
void apply_settings_search(SettingsState& state, const QString& query);

}  // namespace kelv::app::ui
