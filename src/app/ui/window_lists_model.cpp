/*
 * Turns the language-dependent text tables into row models held by objects of one window's
 * GlobalsRecord. Each bind function fills its list at once, then again from the same lambda
 * whenever the language changes. A settings query reads back the installed index, so it matches
 * against the language the window shows, and writes its outcome to the same SettingsState.
 */
#include "app/ui/window_lists_model.h"

#include <vector>

#include "app/texts/settings_search.h"
#include "app/texts/window_lists.h"
#include "app/ui/globals_record.h"
#include "app/ui/text_table.h"

namespace kelv::app::ui {

namespace t = kelv::app::texts;

namespace {

SettingsSearchEntry to_row(const t::SettingsSearchEntry& e) {
  return {to_qstring(e.name), to_qstring(e.keywords), e.page, e.section, e.restricted};
}

t::SettingsSearchEntry from_row(const SettingsSearchEntry& e) {
  return {e.name.toStdString(), e.keywords.toStdString(), e.page, e.section, e.restricted};
}

// Gives null when no model is set or when its rows are of another type; the search then runs over
// an empty index.
RowModel<SettingsSearchEntry>* rows_of(RowModelBase* model) { return dynamic_cast<RowModel<SettingsSearchEntry>*>(model); }

}  // namespace

void bind_settings_search_index(GlobalsRecord& record) {
  // The lambda outlives this call, so it captures pointers to the record's parts and not the local
  // reference.
  SettingsState* state = &record.settings_state();
  Language* language = &record.language();
  auto refill = [state, language] {
    std::vector<SettingsSearchEntry> rows;
    rows.reserve(t::kSettingsSearchEntries);
    for (const auto& e : t::settings_search_index(t::language_of(language->get_language()))) rows.push_back(to_row(e));
    // A new model each time: whoever holds the previous list keeps it.
    state->set_search_index(new RowModel<SettingsSearchEntry>(std::move(rows)));
  };
  refill();
  // With state as the context object, Qt drops the connection when either end is destroyed, so
  // refill never runs on a dead state.
  QObject::connect(language, &Language::languageChanged, state, refill);
}

void bind_shortcut_rows(GlobalsRecord& record) {
  ShortcutHelp* help = &record.shortcut_help();
  Language* language = &record.language();
  auto refill = [help, language] {
    std::vector<ShortcutRow> rows;
    for (const auto& r : t::keyboard_shortcut_list(t::language_of(language->get_language()))) {
      QStringList keys;
      for (const auto& k : r.keys) keys << to_qstring(k);
      // The keys of one shortcut stay a list, in table order, beside their label.
      rows.push_back({to_qstring(r.label), keys});
    }
    help->set_shortcut_rows(new RowModel<ShortcutRow>(std::move(rows)));
  };
  refill();
  QObject::connect(language, &Language::languageChanged, help, refill);
}

void apply_settings_search(SettingsState& state, const QString& query) {
  std::vector<t::SettingsSearchEntry> index;
  if (auto* rows = rows_of(state.get_search_index())) {
    for (const auto& r : rows->rows()) index.push_back(from_row(r));
  }
  const auto outcome = t::run_settings_search(index, query.toStdString(), state.get_developer_mode());
  state.set_search_too_short(outcome.too_short);
  std::vector<SettingsSearchEntry> results;
  results.reserve(outcome.results.size());
  for (const auto& e : outcome.results) results.push_back(to_row(e));
  // A query without matches still installs a model, an empty one, which replaces the previous
  // results.
  state.set_search_results(new RowModel<SettingsSearchEntry>(std::move(results)));
}

}  // namespace kelv::app::ui
