// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/updates_handlers.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "update-client/client.h"
#include "update-client/run.h"
#include "updater/artifact.h"
#include "updater/config.h"
#include "updater/errors.h"

#include "app/runtime/ui_post.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/shell/update_offer.h"
#include "app/texts/catalogue.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"

namespace kelv::app::settings::general {

namespace {

std::string text_of(texts::Lang lang, texts::TextKey key) { return std::string(texts::text(key, lang)); }

// Asks the update service once; the status text, or the updater's
// absence, goes to the Version row. A version found is offered by the main
// window's banner too, unless an installation is under way (the banner
// then shows its progress); a mandatory one is not installed from here.
boost::asio::awaitable<void> check_updates_now(update_client::UpdaterCell* cell, QPointer<PrefsController> self,
                                        QPointer<shell::MainWindow> main) {
  std::optional<std::string> failure;
  std::optional<update_client::UpdateInfo> info;
  // Without an updater the line says so, in the same words whatever the
  // window's language.
  bool unavailable = false;
  {
    auto guard = co_await cell->lock.lock();
    if (!cell->client) {
      unavailable = true;
    } else {
      auto found = co_await update_client::check_for_update(*cell->client);
      if (!found) failure = updater::format_updater_error(found.error());
      else if (const auto& offered = *found) info = *offered;
    }
  }
  runtime::post_to_ui([self, main, failure, info, unavailable] {
    if (main && info && !shell::update_install_running()) {
      shell::show_update_offer(*main,
                               shell::UpdateOffer{info->version, info->current_version, info->size, info->mandatory,
                                                  info->delta_usable, info->apt_installed, info->notes.value_or("")});
    }
    if (!self) return;
    const auto lang = texts::language_of(self->window().globals().language().get_language());
    self->window().state().set_update_checking(false);
    const std::string line = unavailable ? text_of(lang, texts::TextKey::GeneralSettingsTexts_updates_unavailable)
                             : failure   ? *failure
                                         : update_status_text(lang, info);
    self->window().state().set_update_check_result(q(line));
  });
}

void start_check(PrefsController& prefs, update_client::UpdaterCell* cell, QPointer<shell::MainWindow> main) {
  prefs.window().state().set_update_checking(true);
  prefs.window().state().set_update_check_result(QString());
  QPointer<PrefsController> self(&prefs);
  shim::spawn_detached([cell, self, main]() { return check_updates_now(cell, self, main); });
}

// The channel file of the update client's state folder: "beta" exactly
// (surrounding white space aside) is the beta entry, anything else stable.
int stored_channel(update_client::UpdaterCell& cell) {
  if (!cell.client) return 0;
  return updater::update_channel(cell.client->config) == "beta" ? 1 : 0;
}

}  // namespace

std::string update_status_text(texts::Lang lang, const std::optional<update_client::UpdateInfo>& found) {
  using texts::TextKey;
  if (!found) return text_of(lang, TextKey::GeneralSettingsTexts_up_to_date);
  const std::string head = "Kelvaran " + found->version + " ";
  if (found->apt_installed) return head + text_of(lang, TextKey::GeneralSettingsTexts_already_installed_by_apt);
  return head + text_of(lang, TextKey::SettingsStrings_is_available);
}

std::expected<void, std::string> save_update_channel(const updater::UpdaterDefaults& config, int channel) {
  (void)updater::ensure_state_dir(config);
  const std::string text = channel == 1 ? "beta" : "stable";
  auto written = updater::write_file_atomically(updater::state_dir(config) / "canal", updater::bytes_of(text), 0600);
  if (!written) kelv::log::get("settings")->warn("canal de mise à jour non enregistré : {}", written.error());
  return written;
}

void install_updates_handlers(PrefsController& prefs, shell::MainWindow& main, update_client::UpdaterCell& cell) {
  ui::SettingsState& state = prefs.window().state();
  QPointer<PrefsController> self(&prefs);
  update_client::UpdaterCell* held = &cell;
  QPointer<shell::MainWindow> banner(&main);

  state.on_check_for_updates([self, held, banner] {
    if (self) start_check(*self, held, banner);
  });
  state.on_update_channel_changed([self, held, banner](int entry) {
    if (!self) return;
    // A channel that cannot be stored is logged and still shown for this
    // window; the window's next showing reads the stored one again, and the
    // check runs on the stored one.
    if (held->client) (void)save_update_channel(held->client->config, entry);
    else kelv::log::get("settings")->warn("canal de mise à jour non enregistré : mises à jour indisponibles");
    self->window().state().set_update_channel(entry);
    start_check(*self, held, banner);
  });
  // Each time the window comes on screen: the stored channel, no status.
  QObject::connect(&state, &ui::SettingsState::window_shownChanged, &prefs, [self, held] {
    if (!self || !self->window().state().get_window_shown()) return;
    self->window().state().set_update_channel(stored_channel(*held));
    self->window().state().set_update_check_result(QString());
  });

  // The offer is the main window's update banner's.
  ui::Updater* from = &main.globals().updater();
  ui::UpdateStatusGlobal* to = &prefs.window().globals().update_status_global();
  auto copy = [from, to] {
    to->set_update_state(from->get_update_state());
    to->set_update_version(from->get_new_version());
    to->set_update_installed(from->get_apt_installed());
  };
  copy();
  for (auto sig : {&ui::Updater::update_stateChanged, &ui::Updater::new_versionChanged, &ui::Updater::apt_installedChanged})
    QObject::connect(from, sig, to, copy);
  // The installation is the main window's: once it is gone, the chip does
  // nothing.
  to->on_install_update([main_updater = QPointer<ui::Updater>(from)] {
    if (main_updater) main_updater->invoke_install_update();
  });
}

}  // namespace kelv::app::settings::general
