// Functions of SettingsState: navigation, shared by the main window (which
// asks for a page) and the settings window (which shows it), and the notice
// texts the application layer asks for in the window's language.
#include "app/texts/settings_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

void SettingsState::go_to_settings_page(int page, int section) {
  set_page_index(page);
  set_section_index(section);
  set_open_address_index(-1);
  set_search_text(QString());
  if (get_narrow_layout()) set_narrow_page_shown(true);
}

void SettingsState::open_settings_page(int page, int section) {
  set_page_index(page);
  set_section_index(section);
  set_open_address_index(-1);
  set_search_text(QString());
  if (get_narrow_layout()) set_narrow_page_shown(true);
}

// One level back, innermost first: the search, the rule editor, a page's
// section, the open address, the narrow layout's page, then the window.
void SettingsState::escape_step() {
  if (!get_search_text().isEmpty()) {
    set_search_text(QString());
    invoke_search_changed(QString());
  } else if (get_rule_editor_open()) {
    invoke_close_rule_editor();
  } else if (get_section_index() != 0) {
    set_section_index(0);
  } else if (get_open_address_index() >= 0) {
    set_open_address_index(-1);
  } else if (get_narrow_layout() && get_narrow_page_shown()) {
    set_narrow_page_shown(false);
  } else {
    set_window_shown(false);
    invoke_settings_closed();
  }
}

QString SettingsState::notice_text(int kind, const QString& text_a, const QString& text_b, int count_a, int count_b) {
  const auto* record = qobject_cast<const GlobalsRecord*>(parent());
  const double language = record != nullptr ? record->language_number() : 0.0;
  return to_qstring(kelv::app::texts::settings::notice_text(kelv::app::texts::language_of(language), kind,
                                                             text_a.toStdString(), text_b.toStdString(), count_a,
                                                             count_b));
}

QString SettingsState::conversation_report_line(int line, const QString& text_a, const QString& text_b,
                                                const QString& text_c, const QString& text_d, const QString& text_e,
                                                const QString& text_f) {
  const auto* record = qobject_cast<const GlobalsRecord*>(parent());
  const double language = record != nullptr ? record->language_number() : 0.0;
  const std::string texts[6] = {to_utf8(text_a), to_utf8(text_b), to_utf8(text_c),
                                to_utf8(text_d), to_utf8(text_e), to_utf8(text_f)};
  const std::string_view views[6] = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
  return to_qstring(
      kelv::app::texts::settings::conversation_report_line(kelv::app::texts::language_of(language), line, views));
}

}  // namespace kelv::app::ui
