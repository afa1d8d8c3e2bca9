// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "app/shell/apt_offer.h"

#include <QPointer>
#include <QQuickWindow>
#include <QThread>

#include <memory>
#include <utility>

#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

void install_apt_offer_callbacks(MainWindow& window, AptHooks hooks) {
  auto& apt = window.globals().apt_source();
  // What touches the window runs only on its thread while it exists.
  QPointer<QQuickWindow> alive(window.window());
  // The pointer turns null when the window is destroyed, and the test then stops before asking for
  // its thread.
  const auto on_window_thread = [alive] { return alive && QThread::currentThread() == alive->thread(); };
  // The add and decline handlers share this one copy, which lives as long as either of them.
  auto held = std::make_shared<const AptHooks>(std::move(hooks));
  apt.on_add_repository([&apt, on_window_thread, held] {
    if (!on_window_thread() || apt.get_apt_busy()) return;
    // Set before the addition starts, so a second click returns at the test above until
    // complete_apt_setup clears the flag.
    apt.set_apt_busy(true);
    // Removes the Cancelled or Failed step left by an earlier attempt.
    apt.set_banner_step(ui::AptBannerStep::None);
    if (const auto& start = held->start_add) start();
  });
  apt.on_dismiss([&apt, on_window_thread] {
    if (on_window_thread()) apt.set_apt_offer_state(ui::AptOfferState::Hidden);
  });
  apt.on_decline([&apt, on_window_thread, held] {
    if (on_window_thread()) apt.set_apt_offer_state(ui::AptOfferState::Hidden);
    // The refusal is recorded whatever became of the banner.
    if (const auto& record = held->record_refusal) record();
  });
}

// Can only bring the offer up: when one of the three conditions fails, for example after a
// refusal, the banner's state is left as it was.
void complete_apt_offer(MainWindow& window, const AptStatus& status) {
  if (status.offer_applicable && !status.repository_listed && !status.offer_refused)
    window.globals().apt_source().set_apt_offer_state(ui::AptOfferState::Offered);
}

void complete_apt_setup(MainWindow& window, const AptAddResult& result) {
  auto& apt = window.globals().apt_source();
  // Cleared for every outcome, so the user can try again. Cancelled and Failed change only the
  // step and leave the offer state alone; Added is the one outcome that moves it.
  apt.set_apt_busy(false);
  switch (result.outcome) {
    case AptAddResult::Outcome::Added:
      // The text is set before the state, so the banner already has the suite when it switches to
      // Added.
      apt.set_apt_suite_text(QString::fromStdString(result.suite));
      apt.set_apt_offer_state(ui::AptOfferState::Added);
      break;
    case AptAddResult::Outcome::Cancelled:
      apt.set_banner_step(ui::AptBannerStep::Cancelled);
      break;
    case AptAddResult::Outcome::Failed:
      kelv::log::get("app")->warn("dépôt apt : {}", result.error);
      apt.set_apt_error(QString::fromStdString(result.error));
      apt.set_banner_step(ui::AptBannerStep::Failed);
      break;
  }
}

}  // namespace kelv::app::shell
