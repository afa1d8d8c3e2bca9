/*
 * Asks the desktop portal over D-Bus whether a dark scheme is preferred and passes the first
 * result and later changes to a callback. The constructor subscribes to the change signal, then
 * sends an asynchronous read. Both kinds of answer are unwrapped by scheme_value and end in
 * update, which stores the system flag before calling back. Without a bus connection, or when the
 * read brings no value and no signal has come first, the palette decides instead.
 */
#include "app/ui/color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include "app/ui/globals_record.h"

namespace kelv::app::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kMaxNesting = 4;

}  // namespace

std::optional<uint> scheme_value(const QVariant& answer) {
  QVariant v = answer;
  // Peels one variant layer a turn, four at most; a value nested deeper is still a variant
  // afterwards and gives nothing.
  for (int depth = 0; depth < kMaxNesting && v.canConvert<QDBusVariant>() &&
                      v.metaType() == QMetaType::fromType<QDBusVariant>();
       ++depth) {
    v = v.value<QDBusVariant>().variant();
  }
  // The type must match exactly: a signed integer or a numeric string is not converted.
  if (v.metaType() == QMetaType::fromType<uint>()) return v.toUInt();
  return std::nullopt;
}

ColorSchemeWatcher::ColorSchemeWatcher(QDBusConnection bus, std::function<void(bool, bool)> apply, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), apply_(std::move(apply)) {
  // On this path `apply` runs inside the constructor, before the caller holds the watcher, so it
  // must be ready by then.
  if (!bus_.isConnected()) {
    fall_back();
    return;
  }
  // The slot's argument types must be known to the meta-type system before
  // QtDBus can match the signal's signature to it.
  qRegisterMetaType<QDBusVariant>();
  // Subscribing before the read keeps a change made between the two from being missed.
  const bool watching = bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                     SLOT(setting_changed(QString, QString, QDBusVariant)));
  if (!watching) qWarning("portail : changements du thème non suivis");
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << kNamespace << kKey;
  // As a child of this object, the pending call is deleted with it, and the lambda cannot run on a
  // destroyed watcher.
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusMessage reply = w->reply();
    const auto value = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                           ? scheme_value(reply.arguments().front())
                           : std::nullopt;
    if (value) {
      // Only 1 is dark; 0 and 2 both give false.
      update(*value == 1, *value == 1);
    } else if (!dark_) {
      // `!dark_` tests for no value yet, not for a light theme: a signal that arrived before a
      // failed read keeps its result.
      fall_back();
    }
  });
}

void ColorSchemeWatcher::setting_changed(const QString& ns, const QString& key, const QDBusVariant& value) {
  // The signal is sent for other settings too, so both namespace and key are checked.
  if (ns != kNamespace || key != kKey) return;
  if (const auto v = scheme_value(QVariant::fromValue(value))) update(*v == 1, *v == 1);
}

void ColorSchemeWatcher::update(bool reported_dark, bool system_dark) {
  dark_ = system_dark;
  apply_(reported_dark, system_dark);
}

// Nothing reports a scheme: the reported one is not dark, while the system
// theme takes the palette's guess, so that a dark desktop without a portal
// still gets the dark theme when the theme follows the system.
void ColorSchemeWatcher::fall_back() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  update(false, window.lightness() < 128);
}

ColorSchemeWatcher* watch_color_scheme(GlobalsRecord& record, QDBusConnection bus) {
  // The lambda keeps this bare pointer, so the state must live as long as the watcher, which
  // `record` owns as its parent.
  SettingsState* state = &record.settings_state();
  return new ColorSchemeWatcher(
      std::move(bus),
      [state](bool reported_dark, bool system_dark) {
        state->set_scheme_dark(reported_dark);
        state->set_system_dark(system_dark);
      },
      &record);
}

}  // namespace kelv::app::ui
