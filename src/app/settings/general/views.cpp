/*
 * Loads a QML file of the settings module as a component owned by the window's root and hands it
 * to a root property; without a root nothing happens.
 */
#include "app/settings/general/views.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QUrl>

#include "app/settings/settings_window.h"

namespace kelv::app::settings::general {

void install_view(SettingsWindow& window, const char* property, const char* file) {
  QQuickWindow* root = window.window();
  if (!root) return;
  auto* component = new QQmlComponent(
      &window.engine(), QUrl(QStringLiteral("qrc:/Kelvaran/Settings/") + QLatin1String(file)), root);
  root->setProperty(property, QVariant::fromValue(component));
}

}  // namespace kelv::app::settings::general
