// The window-level test tools: the accessibility dump of a small view, and
// the screenshot comparison catching a colour change of one element.
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "support/ui/accessibility_dump.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::app::ui {
namespace {

using kelv::test::ui::QmlEngineFixture;

// Background and button take their colours from the palette, so a theme switch changes the
// picture. The 18-pixel icon is centred in the 48 by 24 button: 15 + 18 + 15 across, 3 + 18 + 3
// down. The second item draws nothing and serves only the accessibility dump.
const char* kView =
    "import QtQuick\nimport Kelvaran.Globals as K\n"
    "Window { width: 64; height: 40; visible: true; color: K.Palette.colors.window_background\n"
    "  Rectangle { objectName: 'button'; x: 8; y: 8; width: 48; height: 24; radius: 6\n"
    "    color: K.Palette.colors.accent\n"
    "    Accessible.role: Accessible.Button; Accessible.name: 'Envoyer'\n"
    "    Image { x: 15; y: 3; source: 'image://icon/check?c=ffffff&s=18'; sourceSize: Qt.size(18, 18) } }\n"
    "  Item { Accessible.role: Accessible.CheckBox; Accessible.name: 'Signature'; Accessible.checked: true } }";

// Returns a null image when the view is not created as a window, so callers check for that before
// comparing.
QImage render(QmlEngineFixture& window) {
  auto* view = qobject_cast<QQuickWindow*>(window.create(QString::fromLatin1(kView)));
  if (view == nullptr) return {};
  return view->grabWindow();
}

QString reference(const char* name) {
  // KELV_TEST_DATA must name the test data directory; when unset it reads as empty and the path
  // starts at /ui/screens/.
  return QString::fromUtf8(qgetenv("KELV_TEST_DATA")) + QStringLiteral("/ui/screens/") + QLatin1String(name);
}

TEST(WindowSupport, AccessibilityDumpListsRolesNamesAndStates) {
  QmlEngineFixture window;
  auto* view = qobject_cast<QQuickWindow*>(window.create(QString::fromLatin1(kView)));
  ASSERT_NE(view, nullptr);
  const QString dump = kelv::test::ui::accessibility_dump(*view);
  // An entry is the role, the quoted name, then any state such as checked.
  EXPECT_TRUE(dump.contains(QStringLiteral("Button \"Envoyer\""))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("CheckBox \"Signature\" checked"))) << dump.toStdString();
  // Children are indented under their window.
  EXPECT_TRUE(dump.startsWith(QStringLiteral("Window"))) << dump.toStdString();
}

TEST(WindowSupport, ScreenshotMatchesItsReferenceInBothThemes) {
  QmlEngineFixture light;
  const QImage light_shot = render(light);
  ASSERT_FALSE(light_shot.isNull());
  const auto same = kelv::test::ui::compare_with_reference(light_shot, reference("button_light.png"));
  EXPECT_TRUE(same.same) << same.detail.toStdString();

  QmlEngineFixture dark;
  // The theme is set before the view is created, so the window is built with the dark colours from
  // the start.
  dark.globals().theme().set_dark(true);
  const QImage dark_shot = render(dark);
  const auto dark_same = kelv::test::ui::compare_with_reference(dark_shot, reference("button_dark.png"));
  EXPECT_TRUE(dark_same.same) << dark_same.detail.toStdString();
  // A theme swap shows as a difference against the other picture.
  const auto swapped = kelv::test::ui::compare_with_reference(dark_shot, reference("button_light.png"));
  // Without this check, a comparison that always answered "same" would pass both checks above.
  EXPECT_FALSE(swapped.same);
}

}  // namespace
}  // namespace kelv::app::ui
