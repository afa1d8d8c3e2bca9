// Navigation functions of SettingsState, shared by the main window (which
// asks for a page) and the settings window (which shows it).
#include "app/ui/globals.h"

namespace kelv::app::ui {

void SettingsState::go_to_settings_page(int page, int section) {
  set_page_index(page);
  set_section_index(section);
  set_open_address_index(-1);
  if (get_narrow_layout()) set_narrow_page_shown(true);
}

void SettingsState::open_settings_page(int page, int section) {
  set_page_index(page);
  set_section_index(section);
  set_open_address_index(-1);
  set_search_text(QString());
  if (get_narrow_layout()) set_narrow_page_shown(true);
}

}  // namespace kelv::app::ui
