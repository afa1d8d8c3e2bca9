#include "app/settings/settings_handlers.h"

#include <QPointer>
#include <QTimer>

#include "app/settings/settings_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/window_lists_model.h"

namespace kelv::app::settings {

namespace {

// The generation of the notice shown last, kept on the window's state so
// that the timer of an older notice leaves a newer one alone.
constexpr const char* kNoticeGeneration = "kelv_notice_generation";

quint64 generation_of(const ui::SettingsState& state) { return state.property(kNoticeGeneration).toULongLong(); }

quint64 next_generation(ui::SettingsState& state) {
  const quint64 next = generation_of(state) + 1;
  state.setProperty(kNoticeGeneration, QVariant::fromValue(next));
  return next;
}

void clear_notice(ui::SettingsState& state) {
  next_generation(state);
  state.set_toast(ui::SettingsToast{});
}

// The end of the notice shown under `generation`; a later one keeps its
// own time.
void settings_model_clear(ui::SettingsState& state, quint64 generation) {
  if (generation_of(state) == generation) state.set_toast(ui::SettingsToast{});
}

}  // namespace

void install_settings_shell_handlers(SettingsWindow& window, ShellHooks hooks) {
  ui::SettingsState* state = &window.state();
  ui::Language* language = &window.globals().language();

  state->on_search_changed([state](const QString& text) { ui::apply_settings_search(*state, text); });
  // The index follows the language: a search under way is run again in it.
  QObject::connect(language, &ui::Language::languageChanged, state, [state] {
    if (!state->get_search_text().isEmpty()) ui::apply_settings_search(*state, state->get_search_text());
  });
  state->on_settings_opened([state] { state->set_app_version(QStringLiteral(KELV_VERSION)); });
  state->on_settings_closed([return_focus = std::move(hooks.return_focus)] {
    if (return_focus) return_focus();
  });
  // Undo of a hidden suggestion: the address is suggested again.
  state->on_undo_requested([state](const QString& token) {
    const bool hidden_suggestion = state->get_toast().kind == 15;
    clear_notice(*state);
    if (hidden_suggestion && !token.isEmpty()) state->invoke_unhide_contact(token);
  });
  // Undo of restored notifications: they are switched off again for the
  // same target.
  state->on_undo_notifications_requested([state] {
    const ui::SettingsToast notice = state->get_toast();
    if (notice.kind != 22) return;
    clear_notice(*state);
    if (!notice.detail.isEmpty()) state->invoke_notify_toggled(notice.detail, false);
  });
}

void show_settings_notice(SettingsWindow& window, const SettingsNotice& notice, int lifetime_ms) {
  ui::SettingsState& state = window.state();
  const quint64 mine = next_generation(state);
  ui::SettingsToast toast;
  toast.text = notice.text;
  toast.detail = notice.undo_token;
  toast.shown = true;
  toast.kind = notice.kind;
  toast.count = notice.count;
  state.set_toast(toast);
  QPointer<ui::SettingsState> guard(&state);
  QTimer::singleShot(lifetime_ms, &state, [guard, mine] {
    if (guard) settings_model_clear(*guard, mine);
  });
}

}  // namespace kelv::app::settings
