#include "app/shell/qml_window.h"

#include <QQmlComponent>
#include <QUrl>

#include "app/ui/globals_record.h"
#include "app/ui/window_engine.h"

namespace kelv::app::shell {

std::expected<QmlWindow, std::string> build_qml_window(const QString& url, QObject* logic) {
  QmlWindow out;
  out.engine = std::make_unique<QQmlEngine>();
  out.globals = &ui::prepare_window_engine(*out.engine);
  QQmlComponent component(out.engine.get(), QUrl(url));
  if (!component.isReady()) return std::unexpected(component.errorString().trimmed().toStdString());
  QObject* obj = component.createWithInitialProperties({{QStringLiteral("logic"), QVariant::fromValue(logic)}});
  out.window = qobject_cast<QQuickWindow*>(obj);
  if (!out.window) {
    delete obj;
    return std::unexpected(component.errorString().trimmed().toStdString());
  }
  QQmlEngine::setObjectOwnership(out.window, QQmlEngine::CppOwnership);
  return out;
}

}  // namespace kelv::app::shell
