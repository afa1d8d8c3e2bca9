#include "app/shell/update_offer.h"

#include <algorithm>
#include <atomic>

#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/texts/builders.h"
#include "app/texts/language.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"

namespace kelv::app::shell {

namespace {

// One installation at a time in the process. A failed run gives the flag
// back: the required-update notice, which covers the window, offers "Try
// again" after a failure, and that button must start a run.
std::atomic<bool> install_running{false};

texts::Lang lang_of(MainWindow& window) { return texts::language_of(window.language()); }

}  // namespace

void install_update_handlers(MainWindow& window, std::shared_ptr<const UpdateHooks> hooks) {
  auto& updater = window.globals().updater();
  // The banner's buttons act only on the interface's thread.
  updater.on_install_update([&window, hooks] {
    if (runtime::on_ui_thread()) start_update_install(window, *hooks);
  });
  updater.on_dismiss_update([&updater] {
    if (runtime::on_ui_thread()) updater.set_update_state(ui::UpdateState::None);
  });
  updater.on_restart_now([hooks] {
    if (!runtime::on_ui_thread()) return;
    if (const auto& hook = hooks->restart) hook();
  });
}

bool update_install_running() { return install_running.load(); }

void show_update_offer(MainWindow& window, const UpdateOffer& offer, const UpdateHooks* install) {
  auto& updater = window.globals().updater();
  updater.set_new_version(q(offer.version));
  updater.set_current_version(q(offer.current_version));
  if (offer.size) {
    const auto written = texts::written_size(lang_of(window), *offer.size);
    updater.set_update_size_unit(written.unit);
    updater.set_update_size(q(written.amount));
  } else {
    updater.set_update_size_unit(0);
    updater.set_update_size(QString());
  }
  updater.set_release_notes(q(offer.notes));
  updater.set_apt_installed(offer.apt_installed);
  updater.set_mandatory(offer.mandatory);
  // A required update shows the version-unsupported notice instead of the
  // ordinary banner, whatever the installation's state.
  updater.set_banner_hidden(offer.mandatory);
  updater.set_delta_usable(offer.delta_usable);
  updater.set_update_error(QString());
  // Nothing is known of the download yet: the bar runs without a figure.
  updater.set_update_progress(-1.0f);
  updater.set_update_phase_index(-1);
  updater.set_update_state(ui::UpdateState::Offered);
  if (install != nullptr && offer.mandatory && !offer.apt_installed) start_update_install(window, *install);
}

bool start_update_install(MainWindow& window, const UpdateHooks& hooks) {
  if (install_running.exchange(true)) return false;
  auto& updater = window.globals().updater();
  updater.set_update_error(QString());
  // "Preparing…" under the pulsing bar until the download first reports.
  updater.set_update_phase_index(-1);
  updater.set_update_progress(-1.0f);
  updater.set_update_state(ui::UpdateState::Installing);
  if (const auto& run = hooks.start_run) run(updater.get_apt_installed());
  return true;
}

void report_update_progress(MainWindow& window, std::uint64_t done, std::uint64_t total) {
  auto& updater = window.globals().updater();
  const auto lang = lang_of(window);
  updater.set_update_phase_index(0);
  const auto written_done = texts::written_size(lang, done);
  updater.set_downloaded_unit(written_done.unit);
  updater.set_downloaded_amount(q(written_done.amount));
  if (total == 0) {
    updater.set_total_unit(0);
    updater.set_total_amount(QString());
    updater.set_update_progress(-1.0f);
    return;
  }
  const auto written_total = texts::written_size(lang, total);
  updater.set_total_unit(written_total.unit);
  updater.set_total_amount(q(written_total.amount));
  updater.set_update_progress(static_cast<float>(std::min(1.0, static_cast<double>(done) / static_cast<double>(total))));
}

void complete_update_phase(MainWindow& window, int step) {
  auto& updater = window.globals().updater();
  updater.set_update_phase_index(step);
  updater.set_update_progress(1.0f);
}

void complete_update_failed(MainWindow& window, std::string_view error) {
  auto& updater = window.globals().updater();
  updater.set_update_error(QString::fromUtf8(error.data(), static_cast<qsizetype>(error.size())));
  updater.set_update_state(ui::UpdateState::Failed);
  install_running.store(false);
}

void complete_no_update(MainWindow& window) {
  auto& updater = window.globals().updater();
  updater.set_update_state(ui::UpdateState::None);
}

}  // namespace kelv::app::shell
