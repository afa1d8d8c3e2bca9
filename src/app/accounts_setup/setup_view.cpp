/*
 * Connects the setup controller to the main window: property access and the test-and-save callback
 * go in first, then two QML components are loaded and handed over as window properties. The
 * callback holds the controller weakly, so it does nothing once the returned pointer is dropped.
 */
#include "app/accounts_setup/setup_view.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"
#include "shim/log.h"

namespace kelv::app::accounts_setup {

std::shared_ptr<SetupController> install_account_setup(shell::MainWindow& window, SetupCore core, SetupHooks hooks) {
  SetupWindow access;
  // Becomes null when the window is destroyed: reads then give an invalid QVariant and writes do
  // nothing.
  QPointer<shell::MainWindow> target(&window);
  access.get = [target](const char* name) { return target ? target->property_value(name) : QVariant(); };
  access.set = [target](const char* name, const QVariant& value) {
    if (target) target->set_property(name, value);
  };
  auto controller =
      SetupController::install(window.globals().accounts(), std::move(access), std::move(core), std::move(hooks));
  std::weak_ptr<SetupController> weak = controller;
  window.callbacks().setup_test_and_save.install([weak] {
    // A call from another thread is dropped, not queued.
    if (!runtime::on_ui_thread()) return;
    if (auto c = weak.lock()) c->test_and_save();
  });

  // The view's module and the widget kit are found in the resources.
  window.engine().addImportPath(QStringLiteral("qrc:/"));
  // Created after the import path is added, because loading resolves the view's imports; the
  // window, as parent, deletes the component.
  auto* component = new QQmlComponent(&window.engine(), QUrl(QStringLiteral("qrc:/Kelvaran/Setup/AccountSetupView.qml")),
                                      QQmlComponent::PreferSynchronous, &window);
  if (component->isError()) {
    kelv::log::get("app")->error("vue d'ajout de compte : {}", component->errorString().toStdString());
  }
  window.set_property("account_panel_view", QVariant::fromValue(component));
  auto* brand = new QQmlComponent(&window.engine(), QUrl(QStringLiteral("qrc:/Kelvaran/Setup/SetupBrandPanel.qml")),
                                  QQmlComponent::PreferSynchronous, &window);
  // A load error is only logged: the component is still handed over and the controller returned.
  if (brand->isError()) {
    kelv::log::get("app")->error("panneau de marque : {}", brand->errorString().toStdString());
  }
  window.set_property("account_panel_brand", QVariant::fromValue(brand));
  return controller;
}

}  // namespace kelv::app::accounts_setup
