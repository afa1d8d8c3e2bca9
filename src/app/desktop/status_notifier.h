// Our own small StatusNotifierItem over QtDBus: the item object
// (org.kde.StatusNotifierItem at /StatusNotifierItem) and its menu
// (com.canonical.dbusmenu at /MenuBar), published under a name of the
// process and announced to the notification-area host
// (org.kde.StatusNotifierWatcher). The service lives on a thread of its own
// with a bus connection of its own, so a slow or stuck bus never holds up
// the window; clicks and menu entries come back as the four actions, posted
// to the user-interface thread after the bus call has been answered.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

#include "app/desktop/tray_texts.h"

namespace kelv::app::desktop {

inline constexpr const char* kItemId = "app.kelv.mails";
inline constexpr const char* kItemTitle = "Kelvaran";
inline constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";

// One icon size in the protocol's form: ARGB32 in network byte order.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

struct SniToolTip {
  QString icon_name;
  SniPixmaps icon;
  QString title;
  QString description;
};

// One menu entry and, when asked for, its children (dbusmenu layout).
struct MenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<MenuLayout> children;
};

struct MenuItemProperties {
  int id = 0;
  QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

struct MenuItemKeys {
  int id = 0;
  QStringList names;
};
using MenuItemKeysList = QList<MenuItemKeys>;

struct MenuEvent {
  int id = 0;
  QString event;
  QDBusVariant data;
  uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

// Menu entry ids: the summary, the three actions, two separators.
enum MenuId : int { kMenuRoot = 0, kMenuSummary = 1, kMenuOpen = 3, kMenuWrite = 4, kMenuQuit = 6 };

struct TrayActions {
  std::function<void()> open;
  std::function<void()> write;
  std::function<void()> quit;
  std::function<void()> toggle;
};

// Registers the D-Bus types above (once per process).
void register_sni_types();

// One image in the protocol's form, at its own size.
SniPixmap sni_pixmap(const QImage& image);

// The icon's pixmaps from an image, at the four sizes hosts ask for.
SniPixmaps sni_pixmaps(const QImage& source);

// The icon's pixmaps from PNG pictures (resource or file paths), one for
// each picture that decodes, in order; one that does not is left out.
SniPixmaps sni_pixmaps_from_pngs(const QStringList& paths);

class SniItemObject;
class DbusMenuObject;

// Opens a connection of its own to the session bus under the given name.
using BusOpener = std::function<QDBusConnection(const QString& name)>;

// Every member runs on the service's own thread, except `service_name` and
// `menu_revision`, which any thread may read.
class StatusNotifierService : public QObject {
  Q_OBJECT

 public:
  // `connection_name` names the bus connection the service opens when it
  // starts; `actions_to` is the user-interface thread's object the actions
  // are posted to, and must outlive the service's thread.
  StatusNotifierService(BusOpener open_bus, QString connection_name, SniPixmaps icon, TrayActions actions,
                        QObject* actions_to);
  ~StatusNotifierService() override;

  // Opens the connection, publishes the item and the menu and announces
  // the item to the host; the error is the bus's.
  bool start(const TrayTexts& texts, QString* error);
  // Announces the item again (a host that started after us).
  void announce();
  // New texts: the host hears of the changed title, tool tip and menu.
  void update(const TrayTexts& texts);
  // Leaves the bus and closes the connection.
  void stop();
  bool running() const { return running_; }
  QString service_name() const { return service_; }

  const TrayTexts& texts() const { return texts_; }
  const SniPixmaps& icon() const { return icon_; }
  uint menu_revision() const { return revision_.load(); }
  void run_action(const std::function<void()>& action);
  const TrayActions& actions() const { return actions_; }

 private:
  BusOpener open_bus_;
  QString connection_name_;
  QDBusConnection bus_{QString()};
  SniPixmaps icon_;
  TrayActions actions_;
  QObject* actions_to_;
  TrayTexts texts_;
  const QString service_;
  bool running_ = false;
  std::atomic<uint> revision_{1};
  SniItemObject* item_ = nullptr;
  DbusMenuObject* menu_ = nullptr;
};

// The exported item; its properties are read by the host.
class SniItemObject : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ window_id)
  Q_PROPERTY(QString IconName READ empty_text)
  Q_PROPERTY(QString IconThemePath READ empty_text)
  Q_PROPERTY(QList<kelv::app::desktop::SniPixmap> IconPixmap READ icon_pixmap)
  Q_PROPERTY(QString OverlayIconName READ empty_text)
  Q_PROPERTY(QList<kelv::app::desktop::SniPixmap> OverlayIconPixmap READ no_pixmap)
  Q_PROPERTY(QString AttentionIconName READ empty_text)
  Q_PROPERTY(QList<kelv::app::desktop::SniPixmap> AttentionIconPixmap READ no_pixmap)
  Q_PROPERTY(QString AttentionMovieName READ empty_text)
  Q_PROPERTY(kelv::app::desktop::SniToolTip ToolTip READ tool_tip)
  Q_PROPERTY(bool ItemIsMenu READ item_is_menu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)

 public:
  explicit SniItemObject(StatusNotifierService& service) : QObject(&service), service_(service) {}

  QString category() const { return QStringLiteral("Communications"); }
  QString id() const { return QString::fromLatin1(kItemId); }
  QString title() const { return QString::fromLatin1(kItemTitle); }
  QString status() const { return QStringLiteral("Active"); }
  int window_id() const { return 0; }
  QString empty_text() const { return {}; }
  SniPixmaps icon_pixmap() const { return service_.icon(); }
  SniPixmaps no_pixmap() const { return {}; }
  SniToolTip tool_tip() const;
  bool item_is_menu() const { return false; }
  QDBusObjectPath menu() const { return QDBusObjectPath(QString::fromLatin1(kMenuPath)); }

 public Q_SLOTS:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierService& service_;
};

class DbusMenuObject : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ text_direction)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ icon_theme_path)

 public:
  explicit DbusMenuObject(StatusNotifierService& service) : QObject(&service), service_(service) {}

  uint version() const { return 3; }
  QString text_direction() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList icon_theme_path() const { return {}; }

  // The entries, in menu order, with their properties.
  QList<MenuItemProperties> entries() const;
  void announce_layout();

 public Q_SLOTS:
  uint GetLayout(int parent_id, int recursion_depth, const QStringList& property_names,
                 kelv::app::desktop::MenuLayout& layout);
  QList<kelv::app::desktop::MenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& property_names);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& event_id, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const QList<kelv::app::desktop::MenuEvent>& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& id_errors);

 Q_SIGNALS:
  void ItemsPropertiesUpdated(const QList<kelv::app::desktop::MenuItemProperties>& updated,
                              const QList<kelv::app::desktop::MenuItemKeys>& removed);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  bool activate(int id, const QString& event_id);
  StatusNotifierService& service_;
};

}  // namespace kelv::app::desktop

Q_DECLARE_METATYPE(kelv::app::desktop::SniPixmap)
Q_DECLARE_METATYPE(kelv::app::desktop::SniToolTip)
Q_DECLARE_METATYPE(kelv::app::desktop::MenuLayout)
Q_DECLARE_METATYPE(kelv::app::desktop::MenuItemProperties)
Q_DECLARE_METATYPE(kelv::app::desktop::MenuItemKeys)
Q_DECLARE_METATYPE(kelv::app::desktop::MenuEvent)
