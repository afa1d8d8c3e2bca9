// Lists the window keeps in its language: the settings search index of its
// SettingsState (a query then writes `search_too_short` and
// `search_results`) and the keyboard-shortcut help rows.
#pragma once

#include <QString>

namespace kelv::app::ui {

class GlobalsRecord;
class SettingsState;

// Fills `search_index` now and again at every language change of the window.
void bind_settings_search_index(GlobalsRecord& record);

// Fills ShortcutHelp's rows now and again at every language change.
void bind_shortcut_rows(GlobalsRecord& record);

// Runs a query over the installed index (the search of the settings field).
void apply_settings_search(SettingsState& state, const QString& query);

}  // namespace kelv::app::ui
