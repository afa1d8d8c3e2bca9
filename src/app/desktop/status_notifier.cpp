/*
 * Publishes a notification-area icon and its menu on the session bus and turns the host's calls
 * into queued actions. The service's start opens the connection, exports the item and menu
 * objects, claims the bus name and then announces it to the watcher. Both objects read texts, icon
 * and revision from the service, so a change of texts needs only new signals for the host to read
 * again. Clicks go through `run_action` to the receiver's thread. The stream operators fix the
 * wire layout and need their types registered first, which the constructor does.
 */
#include "app/desktop/status_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

#include <unistd.h>

#include <atomic>

#include "shim/log.h"

// D-Bus marshalling of the protocol's structures, found by QtDBus by
// argument-dependent lookup.
namespace kelv::app::desktop {

// The order of the fields is the wire signature, here (iiay); the reading operator must take them
// in the same order.
QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
  a.beginStructure();
  a << p.width << p.height << p.argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
  a.beginStructure();
  a >> p.width >> p.height >> p.argb;
  a.endStructure();
  return a;
}

// Wire signature (sa(iiay)ss): the pixmap list nests the structure above.
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
  a.beginStructure();
  a << t.icon_name << t.icon << t.title << t.description;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
  a.beginStructure();
  a >> t.icon_name >> t.icon >> t.title >> t.description;
  a.endStructure();
  return a;
}

// Children travel as variants holding the same structure (ia{sv}av).
QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& l) {
  // A D-Bus signature cannot contain itself, hence the variant around each child. The array is
  // opened with the variant's type so that an entry without children still sends a typed, empty
  // array.
  a.beginStructure();
  a << l.id << l.properties;
  a.beginArray(qMetaTypeId<QDBusVariant>());
  for (const auto& child : l.children) a << QDBusVariant(QVariant::fromValue(child));
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& l) {
  a.beginStructure();
  a >> l.id >> l.properties;
  // A layout that is read into twice would otherwise keep its earlier children.
  l.children.clear();
  a.beginArray();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
    MenuLayout child;
    // A structure inside a variant arrives still marshalled, as a QDBusArgument; reading it calls
    // this operator again, one level down.
    v.variant().value<QDBusArgument>() >> child;
    l.children.append(child);
  }
  a.endArray();
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuItemProperties& p) {
  a.beginStructure();
  a << p.id << p.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemProperties& p) {
  a.beginStructure();
  a >> p.id >> p.properties;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuItemKeys& k) {
  a.beginStructure();
  a << k.id << k.names;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemKeys& k) {
  a.beginStructure();
  a >> k.id >> k.names;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e) {
  a.beginStructure();
  a << e.id << e.event << e.data << e.timestamp;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e) {
  a.beginStructure();
  a >> e.id >> e.event >> e.data >> e.timestamp;
  a.endStructure();
  return a;
}

namespace {

// Numbers the services of this process so that their bus names differ: with process id 4242 the
// first is org.kde.StatusNotifierItem-4242-1, the second ends in -2.
std::atomic<int> service_counter{0};

// An empty list of names asks for every property; a name the entry does not have is left out of
// the answer.
QVariantMap filtered(const QVariantMap& all, const QStringList& names) {
  if (names.isEmpty()) return all;
  QVariantMap out;
  for (const auto& n : names) {
    if (auto it = all.find(n); it != all.end()) out.insert(n, *it);
  }
  return out;
}

QVariantMap separator() { return {{QStringLiteral("type"), QStringLiteral("separator")}}; }
QVariantMap label(const std::string& text) {
  return {{QStringLiteral("label"), QString::fromStdString(text)}};
}

}  // namespace

// The static initialiser runs once even when several threads arrive together. Each list type is
// registered beside its element type, because QtDBus needs both to marshal the list.
void register_sni_types() {
  static const bool done = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<MenuLayout>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<MenuItemPropertiesList>();
    qDBusRegisterMetaType<MenuItemKeys>();
    qDBusRegisterMetaType<MenuItemKeysList>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<MenuEventList>();
    qDBusRegisterMetaType<QList<int>>();
    return true;
  }();
  (void)done;
}

// Converting to ARGB32 also undoes premultiplied alpha. The channels are appended one by one, so
// the bytes come out as alpha, red, green, blue on any machine: the pixel 0x80FF4000 becomes 80 FF
// 40 00.
SniPixmap sni_pixmap(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  SniPixmap p{img.width(), img.height(), {}};
  p.argb.reserve(img.width() * img.height() * 4);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = line[x];
      p.argb.append(static_cast<char>(qAlpha(c)));
      p.argb.append(static_cast<char>(qRed(c)));
      p.argb.append(static_cast<char>(qGreen(c)));
      p.argb.append(static_cast<char>(qBlue(c)));
    }
  }
  return p;
}

// Each size is a bounding square, not the exact result: a 200x100 source gives 32x16, 48x24, 64x32
// and 128x64. A null source gives an empty list.
SniPixmaps sni_pixmaps(const QImage& source) {
  SniPixmaps out;
  if (source.isNull()) return out;
  for (int size : {32, 48, 64, 128}) {
    const QImage img = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (img.isNull()) continue;
    out.append(sni_pixmap(img));
  }
  return out;
}

SniPixmaps sni_pixmaps_from_pngs(const QStringList& paths) {
  SniPixmaps out;
  for (const QString& path : paths) {
    QImage img;
    if (!img.load(path, "PNG") || img.isNull()) {
      kelv::log::get("app")->debug("zone de notification : image d'icône illisible ({})", path.toStdString());
      continue;
    }
    out.append(sni_pixmap(img));
  }
  return out;
}

// The bus is not touched here, only in `start`; the service name is settled now and stays the same
// across stops and restarts.
StatusNotifierService::StatusNotifierService(BusOpener open_bus, QString connection_name, SniPixmaps icon,
                                             TrayActions actions, QObject* actions_to)
    : open_bus_(std::move(open_bus)),
      connection_name_(std::move(connection_name)),
      icon_(std::move(icon)),
      actions_(std::move(actions)),
      actions_to_(actions_to),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++service_counter)) {
  register_sni_types();
}

StatusNotifierService::~StatusNotifierService() { stop(); }

bool StatusNotifierService::start(const TrayTexts& texts, QString* error) {
  // A start while running succeeds without taking the new texts; those go through `update`.
  if (running_) return true;
  texts_ = texts;
  // A connection left open by an attempt that failed while publishing is used again.
  if (!bus_.isConnected()) bus_ = open_bus_(connection_name_);
  if (!bus_.isConnected()) {
    if (error) *error = bus_.lastError().message().isEmpty() ? QStringLiteral("bus de session injoignable")
                                                             : bus_.lastError().message();
    // A failed connection keeps its name: let it go so that the next
    // attempt connects afresh.
    QDBusConnection::disconnectFromBus(connection_name_);
    // QtDBus closes a connection only when its last reference goes, so the member must let go of
    // it too.
    bus_ = QDBusConnection(QString());
    return false;
  }
  item_ = new SniItemObject(*this);
  menu_ = new DbusMenuObject(*this);
  // Every property, slot and signal of the two classes becomes part of the bus interface, so
  // adding one there publishes it.
  const auto exported = QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots |
                        QDBusConnection::ExportAllSignals;
  // The objects come before the name, so that whoever sees the name appear finds both paths
  // answering. If one step fails, the error is read first, then both paths are withdrawn and the
  // objects deleted.
  if (!bus_.registerObject(QString::fromLatin1(kItemPath), item_, exported) ||
      !bus_.registerObject(QString::fromLatin1(kMenuPath), menu_, exported) || !bus_.registerService(service_)) {
    if (error) *error = bus_.lastError().message();
    bus_.unregisterObject(QString::fromLatin1(kItemPath));
    bus_.unregisterObject(QString::fromLatin1(kMenuPath));
    delete item_;
    delete menu_;
    item_ = nullptr;
    menu_ = nullptr;
    return false;
  }
  // Must be set before the announcement, which does nothing while the service is not running.
  running_ = true;
  announce();
  return true;
}

// The call is asynchronous, so a slow watcher does not block this thread. A refusal is only
// logged: the service stays published and can be announced again later.
void StatusNotifierService::announce() {
  if (!running_) return;
  auto call = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QStringLiteral("/StatusNotifierWatcher"),
                                             QString::fromLatin1(kWatcherService),
                                             QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
    if (w->isError()) {
      kelv::log::get("app")->warn("zone de notification : icône non annoncée ({})", w->error().message().toStdString());
    }
    w->deleteLater();
  });
}

// Equal texts send nothing. The revision rises before the signals go out, so the first change
// announces layout 2, and a host that asks at once gets that same number.
void StatusNotifierService::update(const TrayTexts& texts) {
  if (texts == texts_) return;
  texts_ = texts;
  if (!running_) return;
  ++revision_;
  Q_EMIT item_->NewTitle();
  Q_EMIT item_->NewToolTip();
  menu_->announce_layout();
}

// The paths are withdrawn before their objects are deleted, so no bus call can reach a dead one.
// The connection is closed even when the service never got to running, as after a failed
// publication; a second stop finds nothing left to do.
void StatusNotifierService::stop() {
  if (running_) {
    running_ = false;
    bus_.unregisterObject(QString::fromLatin1(kItemPath));
    bus_.unregisterObject(QString::fromLatin1(kMenuPath));
    bus_.unregisterService(service_);
    delete item_;
    delete menu_;
    item_ = nullptr;
    menu_ = nullptr;
  }
  if (!bus_.name().isEmpty()) {
    QDBusConnection::disconnectFromBus(bus_.name());
    bus_ = QDBusConnection(QString());
  }
}

void StatusNotifierService::run_action(const std::function<void()>& action) {
  // On the user-interface thread, after the bus call has returned: an
  // action may quit the event loop. Dropped once that thread's receiver
  // is gone.
  if (!action || !actions_to_) return;
  // The queued call holds its own copy of the action and so does not depend on this service still
  // existing when it runs.
  QMetaObject::invokeMethod(actions_to_, [action] { action(); }, Qt::QueuedConnection);
}

// Only the title is filled, with the summary text; icon name, pixmaps and description stay empty.
SniToolTip SniItemObject::tool_tip() const {
  return SniToolTip{{}, {}, QString::fromStdString(service_.texts().summary), {}};
}

// The click position is ignored.
void SniItemObject::Activate(int, int) { service_.run_action(service_.actions().toggle); }
void SniItemObject::SecondaryActivate(int, int) { service_.run_action(service_.actions().open); }
// Answers without doing anything; the host finds the menu through the item's `Menu` property.
void SniItemObject::ContextMenu(int, int) {}
void SniItemObject::Scroll(int, const QString&) {}

// Built anew from the current texts at each call, so nothing here can be out of date. Ids 2 and 5
// are the separators that fill the gaps in `MenuId`; the summary is disabled and serves as a
// heading.
QList<MenuItemProperties> DbusMenuObject::entries() const {
  const TrayTexts& t = service_.texts();
  QVariantMap summary = label(t.summary);
  summary.insert(QStringLiteral("enabled"), false);
  return {
      {kMenuSummary, summary}, {2, separator()},         {kMenuOpen, label(t.open)},
      {kMenuWrite, label(t.write)}, {5, separator()}, {kMenuQuit, label(t.quit)},
  };
}

// Sends the properties of all entries with none removed, then the layout signal with the revision,
// which the caller has already raised.
void DbusMenuObject::announce_layout() {
  Q_EMIT ItemsPropertiesUpdated(entries(), {});
  Q_EMIT LayoutUpdated(service_.menu_revision(), kMenuRoot);
}

// The menu is one level deep: depth 0 gives the root alone, any other depth, -1 included, gives
// the root and its six entries. The returned revision and the `layout` reference are both output
// arguments of the bus call.
uint DbusMenuObject::GetLayout(int parent_id, int recursion_depth, const QStringList& property_names,
                               MenuLayout& layout) {
  layout = MenuLayout{};
  if (parent_id == kMenuRoot) {
    layout.id = kMenuRoot;
    layout.properties = filtered({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, property_names);
    if (recursion_depth != 0) {
      for (const auto& e : entries()) layout.children.append(MenuLayout{e.id, filtered(e.properties, property_names), {}});
    }
    return service_.menu_revision();
  }
  for (const auto& e : entries()) {
    if (e.id == parent_id) {
      layout = MenuLayout{e.id, filtered(e.properties, property_names), {}};
      return service_.menu_revision();
    }
  }
  // Unknown id: an empty entry, as hosts expect rather than an error.
  layout.id = parent_id;
  return service_.menu_revision();
}

// An empty id list means all entries. Unknown ids are passed over: asking for 4 and 99 returns
// entry 4 only.
QList<MenuItemProperties> DbusMenuObject::GetGroupProperties(const QList<int>& ids, const QStringList& property_names) {
  QList<MenuItemProperties> out;
  for (const auto& e : entries()) {
    if (ids.isEmpty() || ids.contains(e.id)) out.append({e.id, filtered(e.properties, property_names)});
  }
  return out;
}

QDBusVariant DbusMenuObject::GetProperty(int id, const QString& name) {
  for (const auto& e : entries()) {
    if (e.id == id) return QDBusVariant(e.properties.value(name));
  }
  return QDBusVariant(QVariant(QString()));
}

// True means that an action was handed to `run_action`, not that it has run. Events other than a
// click, and clicks on the summary or a separator, do nothing.
bool DbusMenuObject::activate(int id, const QString& event_id) {
  if (event_id != QLatin1String("clicked")) return false;
  const TrayActions& a = service_.actions();
  switch (id) {
    case kMenuOpen: service_.run_action(a.open); return true;
    case kMenuWrite: service_.run_action(a.write); return true;
    case kMenuQuit: service_.run_action(a.quit); return true;
    default: return false;
  }
}

void DbusMenuObject::Event(int id, const QString& event_id, const QDBusVariant&, uint) { activate(id, event_id); }

// Returns the ids that are not in the menu and still handles the rest: clicks on 4 and 99 post the
// write action and return 99. A separator's id is known, so it is neither acted on nor returned.
QList<int> DbusMenuObject::EventGroup(const QList<MenuEvent>& events) {
  QList<int> unknown;
  for (const auto& e : events) {
    bool known = false;
    for (const auto& entry : entries()) known = known || entry.id == e.id;
    if (!known) {
      unknown.append(e.id);
      continue;
    }
    activate(e.id, e.event);
  }
  return unknown;
}

// False tells the host that its layout needs no refresh before opening; changes are announced when
// the texts change.
bool DbusMenuObject::AboutToShow(int) { return false; }

QList<int> DbusMenuObject::AboutToShowGroup(const QList<int>&, QList<int>& id_errors) {
  id_errors.clear();
  return {};
}

}  // namespace kelv::app::desktop
