/*
 * Builds the pair of connected windows that a settings test drives, and gives the test the means
 * to find items, send input and read painted pixels. The constructor creates both windows, shows
 * the main one, connects them through the bridge and lets events run; the destructor checks the
 * texts and the network, then releases everything. Tests usually look an item up by object name,
 * act on it and then settle or wait, because the effects arrive through the event loop. The free
 * functions at the end send synthetic events straight to a window, so no real pointer or keyboard
 * takes part.
 */
#include "settings_fixture.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "app/ui/globals_record.h"
#include "support/ui/plain_text_walker.h"

namespace kelv::test::settings {

namespace {

// Depth first, a parent before its children: if two items share a name, the first one met in child
// order is returned.
QQuickItem* find_in_tree(QQuickItem* at, const QString& name) {
  if (!at) return nullptr;
  if (at->objectName() == name) return at;
  for (QQuickItem* child : at->childItems()) {
    if (QQuickItem* found = find_in_tree(child, name)) return found;
  }
  return nullptr;
}

void polish_tree(QQuickItem* at) {
  at->ensurePolished();
  for (QQuickItem* child : at->childItems()) polish_tree(child);
}

}  // namespace

SettingsFixture::SettingsFixture() {
  main_ = shell::new_main_window();
  auto made = app::settings::SettingsWindow::create();
  EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
  settings_ = *made;
  main_->set_language(1);
  main_->set_dark_theme(false);
  main_->window()->setGeometry(120, 90, 1190, 700);
  (void)main_->show();
  bridge_ = app::settings::SettingsBridge::connect_settings_window(main_, settings_);
  app::settings::install_settings_shell_handlers(*settings_, {[this] { ++focus_returns; }});
  settle();
}

// The texts are read while the window still exists, hence before the resets. canary_ is declared
// ahead of the windows, so it is constructed before them and destroyed after them.
SettingsFixture::~SettingsFixture() {
  if (settings_->window()) {
    EXPECT_EQ(ui::non_plain_texts(*settings_->window()->contentItem()), QStringList());
  }
  EXPECT_EQ(canary_.connections_after(0), 0);
  bridge_.reset();
  settings_.reset();
  main_.reset();
  settle();
}

void SettingsFixture::open() {
  main_->set_property("settings_open", true);
  settle();
}

QQuickItem* SettingsFixture::item(const char* name) const {
  if (!settings_->window()) return nullptr;
  return find_in_tree(settings_->window()->contentItem(), QString::fromLatin1(name));
}

// Null stands for two cases: no item of that name, or a Loader that currently holds nothing.
QQuickItem* SettingsFixture::slot(const char* name) const {
  QQuickItem* loader = item(name);
  return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// The body runs before the time is tested, so even 0 ms gives one round of event processing.
void SettingsFixture::settle(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (t.elapsed() < ms);
}

void SettingsFixture::lay_out() {
  if (!settings_->window()) return;
  // A second pass: a row laid out in the first can change the size its
  // column lays out by.
  for (int pass = 0; pass < 2; ++pass) polish_tree(settings_->window()->contentItem());
}

bool SettingsFixture::wait_for(const std::function<bool()>& done, int ms) { return shell::wait_until(done, ms); }

void SettingsFixture::install_view(const char* property, const QString& qml) {
  auto* component = new QQmlComponent(&settings_->engine(), settings_->window());
  component->setData(QStringLiteral("import Kelvaran.Globals\nimport QtQuick\n").toUtf8() + qml.toUtf8(), QUrl());
  ASSERT_TRUE(component->isReady()) << component->errorString().toStdString();
  settings_->window()->setProperty(property, QVariant::fromValue(component));
}

void press(QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->actionInterface(), nullptr);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

HoveredCorners hover_last_line(SettingsFixture& f, QQuickItem* line) {
  HoveredCorners out;
  if (!line) return out;
  f.lay_out();
  f.settle();
  QQuickWindow& window = f.window();
  auto grab = [&] { return window.grabWindow().convertToFormat(QImage::Format_RGB32); };
  auto at = [&](const QImage& shot, QPointF local) {
    // Scene positions are in logical units, the grab in device pixels. With a window 1000 wide
    // grabbed 2000 wide the factor is 2, and (10, 20) reads pixel (20, 40).
    const QPointF p = line->mapToScene(local) * (double(shot.width()) / window.width());
    return shot.pixelColor(p.toPoint());
  };
  const double w = line->width();
  const double h = line->height();
  // Bottom corners come first, so a caller can compare just the first two. A line of 100 by 40
  // gives (1, 38), (98, 38), (1, 1) and (98, 1), with its middle taken at (50, 28).
  const QPointF corners[] = {QPointF(1, h - 2), QPointF(w - 2, h - 2), QPointF(1, 1), QPointF(w - 2, 1)};
  const QPointF middle(w / 2, h - 12);
  const QImage before = grab();
  const QPointF over = line->mapToScene(middle);
  QMouseEvent move(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &move);
  f.settle();
  const QImage hovered = grab();
  for (int i = 0; i < 4; ++i) {
    out.before[i] = at(before, corners[i]);
    out.hovered[i] = at(hovered, corners[i]);
  }
  out.middle = at(hovered, middle);
  QMouseEvent away(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &away);
  f.settle();
  return out;
}

void expect_hover_keeps_corners(SettingsFixture& f, QQuickItem* line, bool dark, bool also_top) {
  ASSERT_NE(line, nullptr);
  const HoveredCorners seen = hover_last_line(f, line);
  // Without this check the corner comparison would also pass if the hover had never taken effect.
  EXPECT_EQ(seen.middle, QColor(dark ? "#172133" : "#f7f5f0")) << "the line shows its hover";
  for (int i = 0; i < (also_top ? 4 : 2); ++i) EXPECT_EQ(seen.hovered[i], seen.before[i]) << "corner " << i;
}

void key(QQuickWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QString t = text;
  if (t.isEmpty() && key == Qt::Key_Escape) t = QStringLiteral("\x1b");
  QKeyEvent press_event(QEvent::KeyPress, key, modifiers, t);
  QCoreApplication::sendEvent(&window, &press_event);
  QKeyEvent release_event(QEvent::KeyRelease, key, modifiers, t);
  QCoreApplication::sendEvent(&window, &release_event);
}

void type_text(QQuickWindow& window, const QString& text) {
  for (QChar c : text) {
    Qt::Key k = Qt::Key_unknown;
    // 'c' becomes Key_A + 2, which is Key_C; 'C' gives the same key with Shift. A digit or an
    // accented letter keeps Key_unknown and is carried by the event's text alone.
    if (c.isLetter() && c.toUpper().unicode() >= 'A' && c.toUpper().unicode() <= 'Z')
      k = static_cast<Qt::Key>(Qt::Key_A + (c.toUpper().unicode() - 'A'));
    else if (c == QLatin1Char(' ')) k = Qt::Key_Space;
    else if (c == QLatin1Char(',')) k = Qt::Key_Comma;
    key(window, k, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
  }
}

}  // namespace kelv::test::settings
