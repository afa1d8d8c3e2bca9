// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/notifications_handlers.h"
#include "app/texts/settings_texts.h"

#include "app/settings/general/views.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"

namespace kelv::app::settings::general {

namespace {

using nlohmann::json;


}  // namespace

void install_notification_handlers(PrefsController& prefs) {
  ui::SettingsState& state = prefs.window().state();
  QPointer<PrefsController> self(&prefs);

  // An address switch: the address leaves "notifyOff", or joins it at the
  // end when its notifications go off. It is stored in the form the new-mail
  // notices look it up in, so an address with capitals is silenced too.
  state.on_notify_toggled([self](const QString& address, bool on) {
    if (!self) return;
    self->edit([address = notify_off_entry(address.toStdString()), on](json& p) {
      set_address_notifications(p, address, on);
      return true;
    });
  });
  // Unmute: the group's identifiers as last shown leave the mutes; the
  // notice offers to put them back.
  state.on_unmute_conversation([self](const QString& key) {
    if (!self) return;
    const std::vector<std::string> ids = self->group_ids(key.toStdString());
    const std::string date = self->group_date(key.toStdString());
    auto undo = std::make_shared<MuteUndo>();
    self->edit_once(
        "unmute|" + key.toStdString(),
        [ids, date, undo](json& p) {
          *undo = lift_mutes(p, ids);
          undo->date = date;
          return true;
        },
        [self, undo](const json&) {
          if (!self) return;
          self->undo_slot = *undo;
          SettingsWindow& w = self->window();
          const auto lang = texts::language_of(w.globals().language().get_language());
          const std::string text = texts::settings::notice_text(lang, 31, undo->date, {}, 0, 0);
          show_settings_notice(w, {22, q(text), QString(), 0});
        });
  });
  // Undo of the last unmute: what it removed comes back; the notice goes
  // once that is stored.
  state.on_undo_notifications_requested([self] {
    if (!self || self->window().state().get_toast().kind != 22 || !self->undo_slot) return;
    const MuteUndo undo = *self->undo_slot;
    self->undo_slot.reset();
    self->edit_once(
        "undo-unmute",
        [undo](json& p) {
          restore_mutes(p, undo);
          return true;
        },
        [self](const json&) {
          if (self) self->window().state().set_toast(ui::SettingsToast{});
        });
  });
}

void mirror_system_global(ui::SystemGlobal& main, ui::SystemGlobal& settings) {
  ui::SystemGlobal* m = &main;
  ui::SystemGlobal* s = &settings;
  auto copy = [m, s] {
    s->set_keep_in_background(m->get_keep_in_background());
    s->set_tray_available(m->get_tray_available());
    s->set_autostart(m->get_autostart());
    s->set_autostart_available(m->get_autostart_available());
    s->set_notifications_allowed(m->get_notifications_allowed());
  };
  copy();
  for (auto sig : {&ui::SystemGlobal::keep_in_backgroundChanged, &ui::SystemGlobal::tray_availableChanged,
                   &ui::SystemGlobal::autostartChanged, &ui::SystemGlobal::autostart_availableChanged,
                   &ui::SystemGlobal::notifications_allowedChanged}) {
    QObject::connect(m, sig, s, copy);
  }
  s->on_keep_in_background_toggled([m](bool on) { m->invoke_keep_in_background_toggled(on); });
  s->on_autostart_toggled([m](bool on) { m->invoke_autostart_toggled(on); });
}

void install_notification_views(SettingsWindow& window) {
  install_view(window, "notification_settings_view", "NotificationsPage.qml");
  install_view(window, "muted_conversations_view", "MutedConversationsPage.qml");
}

}  // namespace kelv::app::settings::general
