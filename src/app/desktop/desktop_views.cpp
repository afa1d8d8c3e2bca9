// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "app/desktop/desktop_views.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "app/desktop/connection_status.h"
#include "app/shell/main_window.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"

namespace kelv::app::desktop {
namespace {

// Loads one QML view at once where the URL allows it. A load error is only logged and the
// component is still returned, so one broken view does not stop the others from being installed.
// The window is its parent and owns it.
QQmlComponent* view_component(shell::MainWindow& window, const char* url) {
  auto* component = new QQmlComponent(&window.engine(), QUrl(QString::fromLatin1(url)),
                                      QQmlComponent::PreferSynchronous, &window);
  if (component->isError())
    kelv::log::get("app")->error("vue du bureau : {}", component->errorString().toStdString());
  return component;
}

}  // namespace

ForgetAccountStatus install_desktop_views(shell::MainWindow& window, SettingsIfOpen settings_if_open) {
  // Has to come before the components below: they resolve their imports while loading.
  window.engine().addImportPath(QStringLiteral("qrc:/"));
  window.set_property("banner_view", QVariant::fromValue(view_component(window, "qrc:/Kelvaran/Desktop/BannerStack.qml")));
  window.set_property("tour_view", QVariant::fromValue(view_component(window, "qrc:/Kelvaran/Desktop/TourOverlay.qml")));
  window.set_property("shortcuts_view",
                      QVariant::fromValue(view_component(window, "qrc:/Kelvaran/Desktop/ShortcutsDialog.qml")));
  window.set_property("update_dialog_view",
                      QVariant::fromValue(view_component(window, "qrc:/Kelvaran/Desktop/VersionUnsupportedNotice.qml")));
  // The hooks keep a reference to the window, so it must outlive the tour's handlers.
  TourHooks hooks;
  hooks.settings_if_open = std::move(settings_if_open);
  hooks.focus_main_view = [&window] { window.focus_main_view(); };
  hooks.raise_window = [&window] { shell::raise_main_window(window); };
  hooks.close_popups = [&window] { window.close_popups(); };
  install_tour_callbacks(window.globals().tour(), std::move(hooks));
  // Installed last; the call it returns goes straight to the caller, which runs it after a
  // repaired sign-in.
  return install_connection_banners(window);
}

}  // namespace kelv::app::desktop
