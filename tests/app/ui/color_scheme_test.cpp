// The desktop's colour scheme reaches scheme_dark through a stand-in portal
// on a private session bus, both ways, and the portal's answer forms parse.
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/ui/color_scheme.h"
#include "app/ui/globals_record.h"
#include "support/ui/private_bus.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::ui {
namespace {

using kelv::test::ui::FakePortal;
using kelv::test::ui::PrivateBus;
using kelv::test::ui::QmlEngineFixture;

// Runs the event loop until `done` holds or five seconds pass.
bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

TEST(ColorScheme, AnswerFormsParse) {
  struct Case {
    QVariant answer;
    std::optional<uint> expected;
  };
  const Case cases[] = {
      {QVariant::fromValue(uint(1)), 1u},
      {QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(2)))), 2u},
      {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1)))))), 1u},
      {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QString("dark")))), std::nullopt},
      {QVariant::fromValue(int(1)), std::nullopt},
      {QVariant(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(scheme_value(c.answer), c.expected);
}

TEST(ColorScheme, FakePortalDrivesSchemeDarkBothWays) {
  QmlEngineFixture window;
  PrivateBus bus;
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  QDBusConnection portal_side = bus.connect(QStringLiteral("fake-portal"));
  ASSERT_TRUE(portal_side.isConnected());
  FakePortal portal(portal_side, 1);  // prefers dark

  SettingsState& state = window.globals().settings_state();
  ColorSchemeWatcher* watcher = watch_color_scheme(window.globals(), bus.connect(QStringLiteral("app-side")));
  ASSERT_TRUE(wait_until([&] { return watcher->dark().has_value(); }));
  EXPECT_TRUE(state.get_scheme_dark());
  EXPECT_TRUE(state.get_system_dark());

  portal.set_scheme(2);  // prefers light
  EXPECT_TRUE(wait_until([&] { return !state.get_scheme_dark(); }));
  portal.set_scheme(1);
  EXPECT_TRUE(wait_until([&] { return state.get_scheme_dark(); }));
  portal.set_scheme(0);  // no preference is not dark
  EXPECT_TRUE(wait_until([&] { return !state.get_scheme_dark(); }));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  QDBusConnection::disconnectFromBus(QStringLiteral("app-side"));
}

// Nothing reports a scheme: the reported scheme is not dark, whatever the
// palette looks like, while the system theme takes the palette's guess.
TEST(ColorScheme, WithoutPortalOnlyTheSystemThemeTakesThePalettesGuess) {
  QmlEngineFixture window;
  PrivateBus bus;  // a bus where nobody serves the portal
  ASSERT_TRUE(bus.running());
  const QPalette before = QGuiApplication::palette();
  for (const QColor colour : {QColor(0x20, 0x20, 0x20), QColor(0xf0, 0xf0, 0xf0)}) {
    QPalette p = before;
    p.setColor(QPalette::Window, colour);
    QGuiApplication::setPalette(p);
    SettingsState& state = window.globals().settings_state();
    state.set_scheme_dark(true);
    ColorSchemeWatcher* watcher = watch_color_scheme(window.globals(), bus.connect(QStringLiteral("lonely")));
    ASSERT_TRUE(wait_until([&] { return watcher->dark().has_value(); }));
    const bool palette_dark = colour.lightness() < 128;
    EXPECT_FALSE(state.get_scheme_dark()) << colour.name().toStdString();
    EXPECT_EQ(state.get_system_dark(), palette_dark) << colour.name().toStdString();
    delete watcher;
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
  }
  QGuiApplication::setPalette(before);
}

}  // namespace
}  // namespace kelv::app::ui
