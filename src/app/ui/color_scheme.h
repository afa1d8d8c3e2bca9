// Follows the desktop's colour scheme through the desktop portal
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance",
// key "color-scheme": 1 prefers dark, 0 no preference, 2 prefers light),
// read once and then on every SettingChanged. The reported scheme is dark
// only for 1; without a portal nothing reports one (not dark), and the
// system theme falls back on the application palette's window colour
// (dark when its lightness is below half).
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
  // `apply` receives, at the first answer and at every change, whether the
  // desktop reports a dark scheme and whether the system theme is dark
  // (the same, or the palette's guess when nothing reports a scheme).
  ColorSchemeWatcher(QDBusConnection bus, std::function<void(bool reported_dark, bool system_dark)> apply,
                     QObject* parent = nullptr);

  // The system theme's dark flag, once known.
  std::optional<bool> dark() const { return dark_; }

 private Q_SLOTS:
  void setting_changed(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  void update(bool reported_dark, bool system_dark);
  void fall_back();

  QDBusConnection bus_;
  std::function<void(bool, bool)> apply_;
  std::optional<bool> dark_;
};

// Watches the session bus and keeps `scheme_dark` (the reported scheme) and
// `system_dark` (the system theme) of the window's SettingsState in step.
class GlobalsRecord;
ColorSchemeWatcher* watch_color_scheme(GlobalsRecord& record, QDBusConnection bus = QDBusConnection::sessionBus());

}  // namespace kelv::app::ui
