// Follows the desktop's colour scheme through the desktop portal
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance",
// key "color-scheme": 1 prefers dark, 0 no preference, 2 prefers light),
// read once and then on every SettingChanged. Without a portal the
// application palette's window colour decides (dark when its lightness is
// below half).
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace kelv::app::ui {

// The "color-scheme" value of a portal answer (a variant possibly nested in
// further variants, as Read and ReadOne differ); nothing when it holds no
// unsigned number.
std::optional<uint> scheme_value(const QVariant& answer);

class ColorSchemeWatcher : public QObject {
  Q_OBJECT

 public:
  // `apply` receives the dark flag at the first answer and at every change.
  ColorSchemeWatcher(QDBusConnection bus, std::function<void(bool)> apply, QObject* parent = nullptr);

  std::optional<bool> dark() const { return dark_; }

 private slots:
  void setting_changed(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  void update(bool dark);
  void fall_back();

  QDBusConnection bus_;
  std::function<void(bool)> apply_;
  std::optional<bool> dark_;
};

// Watches the session bus and keeps `scheme_dark` and `system_dark` of the
// window's SettingsState in step.
class GlobalsRecord;
ColorSchemeWatcher* watch_color_scheme(GlobalsRecord& record, QDBusConnection bus = QDBusConnection::sessionBus());

}  // namespace kelv::app::ui
