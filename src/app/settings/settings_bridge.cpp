#include "app/settings/settings_bridge.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

#include "app/runtime/ui_post.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "shim/log.h"

namespace kelv::app::settings {

namespace {

constexpr const char* kNormalPlace = "kelv_normal_place";

bool in_normal_state(const QWindow& w) {
  return !(w.windowStates() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// Keeps the place `w` has while neither maximised nor minimised: the
// window system reports the maximised geometry while a window is
// maximised, and the window taking its place must un-maximise to the size
// the user gave it.
void track_normal_place(QWindow& w) {
  auto note = [&w] {
    if (in_normal_state(w)) w.setProperty(kNormalPlace, w.geometry());
  };
  note();
  for (auto sig : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
    QObject::connect(&w, sig, &w, note);
  QObject::connect(&w, &QWindow::windowStateChanged, &w, note);
}

QRect normal_place(const QWindow& w) {
  const QVariant kept = w.property(kNormalPlace);
  return kept.isValid() && !in_normal_state(w) ? kept.toRect() : w.geometry();
}

// Gives `to` the place of `from`: un-maximised first, then the position and
// size `from` has when not maximised, then the maximised state of `from`.
void take_place(QWindow& to, const QWindow& from) {
  to.setWindowStates(to.windowStates() & ~Qt::WindowMaximized);
  to.setGeometry(normal_place(from));
  if (from.windowStates() & Qt::WindowMaximized) to.setWindowStates(to.windowStates() | Qt::WindowMaximized);
}

class CloseWatcher : public QObject {
 public:
  CloseWatcher(QObject* parent, std::function<void()> on_close) : QObject(parent), on_close_(std::move(on_close)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) on_close_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_close_;
};

void focus_main_view(shell::MainWindow& main) {
  if (QQuickWindow* w = main.window()) {
    w->requestActivate();
    if (QQuickItem* content = w->contentItem()) content->forceActiveFocus();
  }
}

}  // namespace

std::shared_ptr<SettingsBridge> SettingsBridge::connect_settings_window(const std::shared_ptr<shell::MainWindow>& main,
                                                        const std::shared_ptr<SettingsWindow>& settings) {
  std::shared_ptr<SettingsBridge> bridge(new SettingsBridge);
  bridge->main_ = main;
  bridge->settings_ = settings;
  std::weak_ptr<SettingsBridge> weak = bridge;

  // Theme and language follow the main window's. The dark flag is written
  // back to the main window too, so that its Theme global, the element
  // tree and the settings window all start from the same value.
  ui::GlobalsRecord& mg = main->globals();
  const bool dark = main->get_dark_theme();
  main->set_dark_theme(dark);
  settings->set_dark(dark);
  settings->set_language(mg.language().get_language());
  SettingsWindow* sw = settings.get();
  // The main window reports every change of its dark flag (its own or the
  // Theme global's, which it follows) through dark_theme_changed.
  main->callbacks().dark_theme_changed.install([weak_settings = std::weak_ptr<SettingsWindow>(settings)](bool dark) {
    if (!runtime::on_ui_thread()) return;
    if (auto s = weak_settings.lock()) s->set_dark(dark);
  });
  QObject::connect(&mg.language(), &ui::Language::languageChanged, settings.get(),
                   [sw, language = &mg.language()] { sw->set_language(language->get_language()); });
  // The same address rows as the main window's, not a copy.
  ui::Accounts* accounts = &mg.accounts();
  ui::AccountsGlobal* settings_accounts = &settings->globals().accounts_global();
  settings_accounts->set_accounts(accounts->get_accounts());
  QObject::connect(accounts, &ui::Accounts::accountsChanged, settings_accounts,
                   [accounts, settings_accounts] { settings_accounts->set_accounts(accounts->get_accounts()); });

  // A view of the main window asks for the settings window by choosing
  // the page and raising SettingsState.settings_open: the request is taken
  // (and lowered again, so that the next one is seen) and the window opens,
  // once the asking view has finished choosing (an address, for example).
  ui::SettingsState* requests = &mg.settings_state();
  QObject::connect(requests, &ui::SettingsState::settings_openChanged, settings.get(), [weak, requests] {
    if (!requests->get_settings_open()) return;
    QTimer::singleShot(0, requests, [weak, requests] { startup_screen_reset(weak, *requests); });
  });
  main->callbacks().settings_open_changed.install([weak](bool open) {
    if (!runtime::on_ui_thread()) return;
    auto b = weak.lock();
    if (!b || open == b->shown_) return;
    if (open) b->open_settings();
    else b->show_settings_window(false);
  });
  settings->callbacks().shown_changed.install([weak](bool open) {
    if (!runtime::on_ui_thread()) return;
    auto b = weak.lock();
    if (b && open != b->shown_) b->show_settings_window(open);
  });
  // Whatever raises the main window (a second start, the notification
  // area, a clicked notification) takes its place back first.
  main->callbacks().settings_give_back.install([weak] {
    if (auto b = weak.lock(); b && b->shown_) b->show_settings_window(false);
  });
  settings->callbacks().open_address_editor.install([weak](int index) {
    if (!runtime::on_ui_thread()) return;
    QTimer::singleShot(0, [weak, index] { deferred_open_address_editor(weak, index); });
  });
  // The address editor asked for from the settings window gives the place
  // back to that window once it closes: the user goes on where they asked
  // for it, on the page they left.
  QObject::connect(accounts, &ui::Accounts::editor_openChanged, settings.get(), [weak, accounts] {
    auto b = weak.lock();
    if (!b || accounts->get_editor_open() || !b->editor_from_settings_) return;
    b->editor_from_settings_ = false;
    if (!b->shown_) b->show_settings_window(true);
  });
  // Replaying the first-run tour: the main window takes its place back and
  // runs the tour there from its first step.
  settings->globals().settings_events().on_replay_tour([weak] {
    auto b = weak.lock();
    if (!b) return;
    auto main = b->main_.lock();
    if (!main) return;
    b->show_settings_window(false);
    main->globals().tour().invoke_replay();
  });
  if (QQuickWindow* w = main->window()) track_normal_place(*w);
  if (QQuickWindow* w = settings->window()) {
    track_normal_place(*w);
    // The window manager's close button gives the place back; the toolkit
    // then hides the window itself.
    w->installEventFilter(new CloseWatcher(w, [weak] {
      if (auto b = weak.lock()) b->show_settings_window(false);
    }));
  }
  return bridge;
}

void SettingsBridge::return_focus() {
  auto main = main_.lock();
  if (!main || shown_) return;
  // Asked at once, the window manager may still be mapping the window and
  // drop the request: ask again after the pending events.
  focus_main_view(*main);
  if (QQuickWindow* w = main->window()) {
    QTimer::singleShot(0, w, [weak = main_] {
      if (auto m = weak.lock()) focus_main_view(*m);
    });
  }
}

void SettingsBridge::open_settings() {
  auto main = main_.lock();
  auto settings = settings_.lock();
  if (!main || !settings) return;
  ui::SettingsState& from = main->globals().settings_state();
  ui::SettingsState& to = settings->state();
  to.set_page_index(from.get_page_index());
  to.set_section_index(from.get_section_index());
  to.set_open_address_index(from.get_open_address_index());
  to.set_search_text(from.get_search_text());
  to.set_narrow_page_shown(from.get_open_address_index() >= 0);
  // A request to import a certificate is the settings window's from now on.
  to.set_import_certificate_requested(from.get_import_certificate_requested());
  from.set_import_certificate_requested(false);
  show_settings_window(true);
  if (from.get_open_address_index() >= 0 && shown_) to.invoke_address_selected(from.get_open_address_index());
}

void SettingsBridge::show_settings_window(bool open) {
  auto main = main_.lock();
  auto settings = settings_.lock();
  if (!main || !settings) return;
  shown_ = open;
  settings->state().set_window_shown(open);
  if (!open) settings->state().set_import_certificate_requested(false);
  QQuickWindow* mw = main->window();
  QQuickWindow* sw = settings->window();
  if (open) {
    settings->set_dark(main->get_dark_theme());
    const bool maximised = mw && (mw->windowStates() & Qt::WindowMaximized);
    if (sw && mw) take_place(*sw, *mw);
    // The settings window is on screen and asked for the keyboard before the
    // main window goes, all in this one turn of the event loop: the window
    // manager hands the keyboard to a new window of the program that has
    // it, and no frame shows the two windows together.
    if (auto shown = settings->show(); !shown) {
      // Without the settings window the main window stays: never leave the
      // program without a window on screen.
      kelv::log::get("settings")->warn("fenêtre des réglages : {}", shown.error());
      shown_ = false;
      settings->state().set_window_shown(false);
      main->set_property("settings_open", false);
      focus_main_view(*main);
      return;
    }
    if (sw) {
      // Some platforms apply a state only to a window on screen.
      Qt::WindowStates states = sw->windowStates() & ~Qt::WindowMinimized;
      if (maximised) states |= Qt::WindowMaximized;
      sw->setWindowStates(states);
      sw->requestActivate();
    }
    (void)main->hide();
    return;
  }
  const bool maximised = sw && (sw->windowStates() & Qt::WindowMaximized);
  const bool place_known = sw && mw && sw->isVisible();
  if (place_known) take_place(*mw, *sw);
  // The place reached is the main window's next opening place, so that the
  // window opens again where it was left.
  ui::SettingsState& from = settings->state();
  ui::SettingsState& to = main->globals().settings_state();
  to.set_page_index(from.get_page_index());
  to.set_section_index(from.get_section_index());
  to.set_open_address_index(from.get_open_address_index());
  to.set_search_text(from.get_search_text());
  // The main window is back on screen before the settings window goes, for
  // the same reason as on opening.
  if (auto shown = main->show(); !shown) kelv::log::get("settings")->warn("fenêtre principale : {}", shown.error());
  if (place_known && mw) {
    Qt::WindowStates states = mw->windowStates() & ~Qt::WindowMaximized;
    if (maximised) states |= Qt::WindowMaximized;
    mw->setWindowStates(states);
  }
  (void)settings->hide();
  // The main window asks again with its next request.
  main->set_property("settings_open", false);
  focus_main_view(*main);
}

void SettingsBridge::startup_screen_reset(const std::weak_ptr<SettingsBridge>& weak, ui::SettingsState& requests) {
  requests.set_settings_open(false);
  auto b = weak.lock();
  if (!b) return;
  if (auto m = b->main_.lock()) m->set_property("settings_open", true);
}

void SettingsBridge::deferred_open_address_editor(const std::weak_ptr<SettingsBridge>& weak, int index) {
  if (auto b = weak.lock()) b->edit_address_from_settings(index);
}

void SettingsBridge::edit_address_from_settings(int index) {
  auto main = main_.lock();
  auto settings = settings_.lock();
  if (!main || !settings) return;
  settings->globals().accounts_global().set_address_editor_requested(false);
  show_settings_window(false);
  ui::Accounts& accounts = main->globals().accounts();
  // The name field starts from this address's stored name, not from the
  // one last typed for another address, which Save would store here.
  QString name;
  if (auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts.get_accounts());
      rows && index >= 0 && index < rows->count())
    name = rows->rows()[static_cast<std::size_t>(index)].display_name;
  accounts.set_edited_display_name(name);
  // A page left open on another address is closed first and built afresh,
  // so that neither its servers form, with that address's fields, nor its
  // removal question shows over this address.
  accounts.set_servers_open(false);
  if (accounts.get_editor_open()) accounts.set_editor_open(false);
  accounts.set_edited_address_index(index);
  editor_from_settings_ = true;
  accounts.set_editor_open(true);
}

}  // namespace kelv::app::settings
