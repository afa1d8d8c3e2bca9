// The notification-area icon on a private session bus: published only
// while a host (a stand-in StatusNotifierWatcher) runs, read back with
// gdbus as a host would, its menu and clicks, its refreshed texts, and the
// close handling's cached answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <functional>
#include <string>

#include "app/desktop/status_notifier.h"
#include "app/desktop/tray.h"
#include "app/desktop/tray_texts.h"
#include "support/log_capture.h"
#include "support/ui/private_bus.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::desktop {
namespace {

// A notification-area host as far as we need one: it owns the watcher's
// name and records the items announced to it.
class FakeWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

 public:
  explicit FakeWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAllSlots);
    bus_.registerService(QString::fromLatin1(kWatcherService));
  }
  ~FakeWatcher() override { leave(); }
  void leave() {
    bus_.unregisterService(QString::fromLatin1(kWatcherService));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
  }
  QStringList registered;

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) { registered << service; }

 private:
  QDBusConnection bus_;
};

bool wait_until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Runs gdbus against the bus while our event loop keeps answering.
std::string gdbus(const QString& address, QStringList args, bool* ok = nullptr) {
  QProcess p;
  p.setProgram(QStringLiteral("gdbus"));
  p.setArguments(args);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start();
  if (!p.waitForStarted(5000)) return "gdbus not started";
  wait_until([&] { return p.state() == QProcess::NotRunning; }, 10000);
  if (ok) *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  (void)address;
  return QString::fromUtf8(p.readAll()).toStdString();
}

class TrayOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ui::ensure_application();
    ASSERT_TRUE(bus_.running());
    app_bus_ = bus_.connect(QStringLiteral("tray-app-%1").arg(++n_));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(0x16, 0x68, 0xc9, 0xff));
    TraySource source{[this] { return lang_; }, [this] { return unread_; }};
    TrayActions actions{[this] { calls_ += "open;"; }, [this] { calls_ += "write;"; },
                        [this] { calls_ += "quit;"; }, [this] { calls_ += "toggle;"; }};
    tray_ = std::make_unique<Tray>(app_bus_, source, actions, sni_pixmaps(icon));
  }
  void TearDown() override {
    tray_.reset();
    QDBusConnection::disconnectFromBus(app_bus_.name());
  }
  std::string call(const QString& method, QStringList args, bool* ok = nullptr) {
    QStringList all{QStringLiteral("call"), QStringLiteral("--address"), bus_.address(),
                    QStringLiteral("--dest"), tray_->service().service_name(), QStringLiteral("--object-path")};
    all << args.takeFirst() << QStringLiteral("--method") << method << args;
    return gdbus(bus_.address(), all, ok);
  }
  std::string property(const QString& path, const QString& iface, const QString& name) {
    return call(QStringLiteral("org.freedesktop.DBus.Properties.Get"), {path, iface, name});
  }

  static inline int n_ = 0;
  test::ui::PrivateBus bus_;
  QDBusConnection app_bus_{QStringLiteral("unset")};
  std::unique_ptr<Tray> tray_;
  int lang_ = 1;
  long long unread_ = 7;
  std::string calls_;
};

TEST(TrayTexts, SummaryAndMenuInEachLanguage) {
  struct Case {
    int lang;
    long long unread;
    const char* summary;
    const char* quit;
  };
  const Case cases[] = {
      {1, 0, "Kelvaran — no unread", "Quit Kelvaran"},    {1, 1, "Kelvaran — 1 unread", "Quit Kelvaran"},
      {1, 7, "Kelvaran — 7 unread", "Quit Kelvaran"},     {0, 0, "Kelvaran — aucun non lu", "Quitter Kelvaran"},
      {0, 1, "Kelvaran — 1 non lu", "Quitter Kelvaran"}, {5, 12345, "Kelvaran — 12345 non lus", "Quitter Kelvaran"},
      {2, 0, "Kelvaran — keine ungelesenen", "Kelvaran beenden"}, {2, 3, "Kelvaran — 3 ungelesen", "Kelvaran beenden"},
  };
  for (const auto& c : cases) {
    const auto t = tray_texts(c.lang, c.unread);
    EXPECT_EQ(t.summary, c.summary);
    EXPECT_EQ(t.quit, c.quit);
  }
  EXPECT_EQ(tray_texts(2, 0).open, "Kelvaran öffnen");
  EXPECT_EQ(tray_texts(0, 0).write, "Écrire un mail");
}

TEST_F(TrayOnBus, WithoutHostNoIconAndAWarning) {
  test::LogCapture logs("app", spdlog::level::info);
  tray_->start(500);
  EXPECT_FALSE(tray_->area_present());
  EXPECT_FALSE(tray_->icon_present());
  bool warned = false;
  for (const auto& l : logs.lines()) warned = warned || (l.starts_with("warning") && l.find("zone de notification") != std::string::npos);
  EXPECT_TRUE(warned);
}

TEST_F(TrayOnBus, HostStartingLaterGetsTheItemReadableWithGdbus) {
  tray_->start(500);
  ASSERT_FALSE(tray_->icon_present());
  bool active = false;
  QObject::connect(tray_.get(), &Tray::icon_state_changed, [&](bool a) { active = a; });
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  ASSERT_TRUE(wait_until([&] { return tray_->icon_present() && !watcher.registered.isEmpty(); }));
  EXPECT_TRUE(active);
  EXPECT_TRUE(tray_->area_present());
  EXPECT_EQ(watcher.registered.first(), tray_->service().service_name());

  const QString item = QString::fromLatin1(kItemPath);
  const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
  EXPECT_EQ(property(item, sni, QStringLiteral("Id")), "(<'app.kelv.mails'>,)\n");
  EXPECT_EQ(property(item, sni, QStringLiteral("Title")), "(<'Kelvaran'>,)\n");
  EXPECT_EQ(property(item, sni, QStringLiteral("Menu")), "(<objectpath '/MenuBar'>,)\n");
  EXPECT_NE(property(item, sni, QStringLiteral("ToolTip")).find("Kelvaran — 7 unread"), std::string::npos);
  const std::string pixmaps = property(item, sni, QStringLiteral("IconPixmap"));
  EXPECT_NE(pixmaps.find("(32, 32, "), std::string::npos) << pixmaps.substr(0, 200);
  EXPECT_NE(pixmaps.find("(128, 128, "), std::string::npos);

  const std::string layout =
      call(QStringLiteral("com.canonical.dbusmenu.GetLayout"), {QString::fromLatin1(kMenuPath), "0", "int32 -1", "@as []"});
  const auto at = [&](const char* s) { return layout.find(s); };
  ASSERT_NE(at("'label': <'Kelvaran — 7 unread'>"), std::string::npos) << layout;
  EXPECT_NE(at("'enabled': <false>"), std::string::npos) << layout;
  EXPECT_LT(at("Kelvaran — 7 unread"), at("'type': <'separator'>"));
  EXPECT_LT(at("'type': <'separator'>"), at("Open Kelvaran"));
  EXPECT_LT(at("Open Kelvaran"), at("Write an email"));
  EXPECT_LT(at("Write an email"), at("Quit Kelvaran"));
}

TEST_F(TrayOnBus, ClicksAndMenuEntriesRunTheirActions) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  tray_->start(2000);
  ASSERT_TRUE(tray_->icon_present());
  const QString menu = QString::fromLatin1(kMenuPath);
  for (const char* id : {"3", "4", "6", "1"}) {
    bool ok = false;
    call(QStringLiteral("com.canonical.dbusmenu.Event"), {menu, id, "clicked", "<0>", "0"}, &ok);
    EXPECT_TRUE(ok) << id;
  }
  call(QStringLiteral("org.kde.StatusNotifierItem.Activate"), {QString::fromLatin1(kItemPath), "0", "0"});
  ASSERT_TRUE(wait_until([&] { return calls_.size() >= std::string("open;write;quit;toggle;").size(); }));
  // The summary line (1) is not clickable.
  EXPECT_EQ(calls_, "open;write;quit;toggle;");
}

TEST_F(TrayOnBus, TextsFollowTheUnreadTotalAndTheLanguage) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  tray_->start(2000);
  ASSERT_TRUE(tray_->icon_present());
  const uint before = tray_->service().menu_revision();
  tray_->tick();
  EXPECT_EQ(tray_->service().menu_revision(), before);  // nothing changed, nothing announced
  unread_ = 1;
  tray_->tick();
  EXPECT_GT(tray_->service().menu_revision(), before);
  EXPECT_NE(property(QString::fromLatin1(kItemPath), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip"))
                .find("Kelvaran — 1 unread"),
            std::string::npos);
  lang_ = 2;
  tray_->tick();
  const std::string layout =
      call(QStringLiteral("com.canonical.dbusmenu.GetLayout"), {QString::fromLatin1(kMenuPath), "0", "int32 -1", "@as []"});
  EXPECT_NE(layout.find("Kelvaran beenden"), std::string::npos) << layout;
}

TEST_F(TrayOnBus, HostLeavingKeepsTheIconAndShutdownTakesItDown) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  auto watcher = std::make_unique<FakeWatcher>(watcher_bus);
  tray_->start(2000);
  ASSERT_TRUE(tray_->icon_present());
  watcher->leave();
  ASSERT_TRUE(wait_until([&] { return !tray_->area_present(); }));
  // The cached answer: no bus round trip when the window closes.
  EXPECT_TRUE(tray_->icon_present());
  tray_->shutdown();
  EXPECT_FALSE(tray_->icon_present());
  bool ok = true;
  gdbus(bus_.address(), {"call", "--address", bus_.address(), "--dest", tray_->service().service_name(), "--object-path",
                         QString::fromLatin1(kItemPath), "--method", "org.freedesktop.DBus.Properties.Get",
                         "org.kde.StatusNotifierItem", "Id"},
        &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace kelv::app::desktop

#include "tray_test.moc"
