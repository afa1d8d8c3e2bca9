/*
 * Provides one application object for the process and a QML engine for each fixture, and routes
 * Qt's messages into GoogleTest. The application has to exist before an engine is made, which the
 * fixture's constructor sees to. From then on message_handler adds warnings to a shared list,
 * which take_qml_warnings empties under the same lock.
 */
#include "support/ui/qml_engine_fixture.h"

#include "app/ui/fonts.h"
#include "app/ui/window_engine.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QMutex>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtGlobal>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <cstdlib>

void qml_register_types_Kelvaran_Globals();

namespace kelv::test::ui {

namespace {

QMutex warnings_lock;
// A count and not a flag, so that ToleratedWarnings objects can nest: warnings fail the test again
// once the last of them is gone.
int tolerated = 0;
QStringList& warnings() {
  static QStringList list;
  return list;
}

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool from_qml = context.category != nullptr && QByteArray(context.category).startsWith("qml");
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg || from_qml) {
    // Debug and info messages of a qml category, such as console.log output, get this far and are
    // dropped unstored.
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    {
      QMutexLocker lock(&warnings_lock);
      warnings().append(text);
    }
    if (tolerated == 0) ADD_FAILURE() << "Qt warning: " << text.toStdString();
  }
}

}  // namespace

void ensure_application() {
  if (QGuiApplication::instance() != nullptr) return;
  // Set before the application object is built, since it picks its platform then. A value already
  // in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The software renderer draws the same pixels on every machine, as the
  // screenshot comparisons need.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Static, so that the folder lasts as long as the process that uses it.
    static QTemporaryDir runtime_dir;
    QFile::setPermissions(runtime_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toUtf8());
  }
  // QGuiApplication keeps references to argc and argv, which must therefore outlive this call.
  static int argc = 1;
  static char name[] = "kelvaran-tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
  qInstallMessageHandler(message_handler);
  qml_register_types_Kelvaran_Globals();
  kelv::app::ui::set_application_font();
}

ToleratedWarnings::ToleratedWarnings() { ++tolerated; }
ToleratedWarnings::~ToleratedWarnings() { --tolerated; }

QStringList take_qml_warnings() {
  QMutexLocker lock(&warnings_lock);
  QStringList out = warnings();
  warnings().clear();
  return out;
}

QmlEngineFixture::QmlEngineFixture() {
  ensure_application();
  engine_ = std::make_unique<QQmlEngine>();
  record_ = &kelv::app::ui::prepare_window_engine(*engine_);
}

QmlEngineFixture::~QmlEngineFixture() {
  // The created objects go first, as their bindings still need the engine.
  objects_.clear();
  engine_.reset();
}

QObject* QmlEngineFixture::create(const QString& qml) {
  QQmlComponent component(engine_.get());
  // The URL gives error messages a file name and relative imports a base; the content comes from
  // the text alone.
  component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Inline.qml")));
  QObject* object = component.create();
  if (object == nullptr) {
    ADD_FAILURE() << "QML did not load: " << component.errorString().toStdString();
    return nullptr;
  }
  objects_.emplace_back(object);
  return object;
}

bool wait_for_layout(QQuickWindow* window, int ms) { return QQuickTest::qWaitForPolish(window, ms); }

QQuickItem* find_named(QQuickItem* root, const QString& name, bool visible_only) {
  if (root->objectName() == name && (!visible_only || root->isVisible())) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_named(child, name, visible_only)) return found;
  return nullptr;
}

}  // namespace kelv::test::ui
