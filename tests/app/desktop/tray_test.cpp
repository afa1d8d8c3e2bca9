// The notification-area icon on a private session bus: published only
// while a host (a stand-in StatusNotifierWatcher) runs, read back with
// gdbus as a host would, its menu and clicks answered from the icon's own
// thread, its refreshed texts, the close handling's cached answer, and the
// settings window's system switches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QQuickWindow>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/status_notifier.h"
#include "app/desktop/tray.h"
#include "app/desktop/tray_texts.h"
#include "app/shell/main_window.h"
#include "app/shell/window_life.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "shell/shell_fixture.h"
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
    ++n_;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(0x16, 0x68, 0xc9, 0xff));
    TraySource source{[this] { return lang_; }, [this] { return unread_; }};
    // Each action notes itself and the thread it ran on.
    const auto note = [this](const char* name) {
      return [this, name] {
        calls_ += name;
        on_ui_thread_ = on_ui_thread_ && QThread::currentThread() == QCoreApplication::instance()->thread();
      };
    };
    TrayActions actions{note("open;"), note("write;"), note("quit;"), note("toggle;")};
    tray_ = std::make_unique<Tray>([this](const QString& name) { return bus_.connect(name); }, source, actions,
                                   sni_pixmaps(icon));
  }
  void TearDown() override { tray_.reset(); }
  QStringList call_args(const QString& method, QStringList args) {
    QStringList all{QStringLiteral("call"), QStringLiteral("--address"), bus_.address(),
                    QStringLiteral("--dest"), tray_->service_name(), QStringLiteral("--object-path")};
    all << args.takeFirst() << QStringLiteral("--method") << method << args;
    return all;
  }
  std::string call(const QString& method, QStringList args, bool* ok = nullptr) {
    return gdbus(bus_.address(), call_args(method, std::move(args)), ok);
  }
  std::string property(const QString& path, const QString& iface, const QString& name) {
    return call(QStringLiteral("org.freedesktop.DBus.Properties.Get"), {path, iface, name});
  }

  static inline int n_ = 0;
  test::ui::PrivateBus bus_;
  std::unique_ptr<Tray> tray_;
  int lang_ = 1;
  long long unread_ = 7;
  std::string calls_;
  bool on_ui_thread_ = true;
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
  EXPECT_EQ(watcher.registered.first(), tray_->service_name());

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

// The icon answers from its own thread: gdbus reads it while the
// user-interface thread is blocked, and the actions run on that thread
// once it is free again.
TEST_F(TrayOnBus, ClicksAndMenuEntriesRunTheirActionsOnTheUserInterfaceThread) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  tray_->start(2000);
  ASSERT_TRUE(wait_until([&] { return tray_->icon_present(); }));
  const QString menu = QString::fromLatin1(kMenuPath);
  for (const char* id : {"3", "4", "6", "1"}) {
    QProcess p;
    p.start(QStringLiteral("gdbus"), call_args(QStringLiteral("com.canonical.dbusmenu.Event"), {menu, id, "clicked", "<0>", "0"}));
    // No event of this thread runs while gdbus waits for its answer.
    ASSERT_TRUE(p.waitForFinished(10000)) << id;
    EXPECT_EQ(p.exitCode(), 0) << id << p.readAll().toStdString();
  }
  EXPECT_EQ(calls_, "");
  call(QStringLiteral("org.kde.StatusNotifierItem.Activate"), {QString::fromLatin1(kItemPath), "0", "0"});
  ASSERT_TRUE(wait_until([&] { return calls_.size() >= std::string("open;write;quit;toggle;").size(); }));
  // The summary line (1) is not clickable.
  EXPECT_EQ(calls_, "open;write;quit;toggle;");
  EXPECT_TRUE(on_ui_thread_);
}

TEST_F(TrayOnBus, TextsFollowTheUnreadTotalAndTheLanguage) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  tray_->start(2000);
  ASSERT_TRUE(wait_until([&] { return tray_->icon_present(); }));
  const uint before = tray_->menu_revision();
  const int sent = tray_->texts_sent();
  tray_->tray_tick();
  // Nothing changed, nothing handed over or announced.
  EXPECT_EQ(tray_->texts_sent(), sent);
  unread_ = 1;
  tray_->tray_tick();
  EXPECT_EQ(tray_->texts_sent(), sent + 1);
  ASSERT_TRUE(wait_until([&] { return tray_->menu_revision() > before; }));
  EXPECT_NE(property(QString::fromLatin1(kItemPath), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip"))
                .find("Kelvaran — 1 unread"),
            std::string::npos);
  // The language alone changes the menu too.
  const uint english = tray_->menu_revision();
  lang_ = 2;
  tray_->tray_tick();
  ASSERT_TRUE(wait_until([&] { return tray_->menu_revision() > english; }));
  const std::string layout =
      call(QStringLiteral("com.canonical.dbusmenu.GetLayout"), {QString::fromLatin1(kMenuPath), "0", "int32 -1", "@as []"});
  EXPECT_NE(layout.find("Kelvaran beenden"), std::string::npos) << layout;
}

TEST_F(TrayOnBus, HostLeavingKeepsTheIconAndShutdownTakesItDown) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  auto watcher = std::make_unique<FakeWatcher>(watcher_bus);
  tray_->start(2000);
  ASSERT_TRUE(wait_until([&] { return tray_->icon_present(); }));
  watcher->leave();
  ASSERT_TRUE(wait_until([&] { return !tray_->area_present(); }));
  // The cached answer: no bus round trip when the window closes.
  EXPECT_TRUE(tray_->icon_present());
  tray_->shutdown();
  EXPECT_FALSE(tray_->icon_present());
  // The service's thread ends with the tray, off the bus.
  const QString name = tray_->service_name();
  tray_.reset();
  bool ok = true;
  gdbus(bus_.address(), {"call", "--address", bus_.address(), "--dest", name, "--object-path",
                         QString::fromLatin1(kItemPath), "--method", "org.freedesktop.DBus.Properties.Get",
                         "org.kde.StatusNotifierItem", "Id"},
        &ok);
  EXPECT_FALSE(ok);
}

// The log tells when the host comes and goes, once per change.
TEST_F(TrayOnBus, HostComingAndGoingIsLoggedOncePerChange) {
  test::LogCapture logs("app", spdlog::level::info);
  tray_->start(500);
  ASSERT_FALSE(tray_->area_present());
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  auto watcher = std::make_unique<FakeWatcher>(watcher_bus);
  ASSERT_TRUE(wait_until([&] { return tray_->area_present(); }));
  watcher->leave();
  ASSERT_TRUE(wait_until([&] { return !tray_->area_present(); }));
  std::vector<std::string> host_lines;
  for (const auto& l : logs.lines()) {
    if (l.find("zone de notification : hôte") != std::string::npos) host_lines.push_back(l);
  }
  const std::vector<std::string> want = {"info zone de notification : hôte apparu",
                                         "info zone de notification : hôte disparu"};
  EXPECT_EQ(host_lines, want);
}

// Quitting while the icon is still being published: the tray waits for
// the service, which leaves the bus before the tray is gone.
TEST_F(TrayOnBus, GoingWhileTheIconStartsLeavesNothingOnTheBus) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  tray_->start(2000);
  const QString name = tray_->service_name();
  ASSERT_FALSE(name.isEmpty());
  tray_.reset();
  bool ok = true;
  gdbus(bus_.address(), {"call", "--address", bus_.address(), "--dest", name, "--object-path",
                         QString::fromLatin1(kItemPath), "--method", "org.freedesktop.DBus.Properties.Get",
                         "org.kde.StatusNotifierItem", "Id"},
        &ok);
  EXPECT_FALSE(ok);
}

// A start hidden in the notification area needs a host to come back from:
// without one the window shows, and the log says why.
TEST_F(TrayOnBus, AHiddenStartShowsTheWindowUnlessAHostRuns) {
  tray_->start(500);
  // The end of a run takes the icon down: the first run, which the second
  // follows on the same icon, leaves it up.
  shell::TrayHooks hooks{
      .area_available = [this] { return tray_->area_present(); },
      .icon_present = [this] { return tray_->icon_present(); },
      .shutdown = {},
  };
  // Whether the window is on screen once the event loop runs.
  const auto shown_when_running = [&hooks](shell::MainWindow& w) {
    bool shown = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
      shown = w.window()->isVisible();
      QCoreApplication::exit(0);
    });
    EXPECT_TRUE(shell::run(w, true, hooks).has_value());
    w.window()->hide();
    return shown;
  };
  {
    test::LogCapture logs("app", spdlog::level::info);
    auto w = test::shell::new_main_window();
    EXPECT_TRUE(shown_when_running(*w));
    bool warned = false;
    for (const auto& l : logs.lines()) warned = warned || (l.starts_with("warning") && l.find("sans zone de notification") != std::string::npos);
    EXPECT_TRUE(warned);
  }
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  ASSERT_TRUE(wait_until([&] { return tray_->icon_present(); }));
  hooks.shutdown = [this] { tray_->shutdown(); };
  auto w = test::shell::new_main_window();
  EXPECT_FALSE(shown_when_running(*w));
  EXPECT_FALSE(tray_->icon_present()) << "the end of the run takes the icon down";
  shell::notification_area_present.store(false);
}

// The icon a host reads from the program's own start of the tray: the
// application icon (its blue tile with the white envelope, transparent
// corners), decoded from the stored pictures at 32, 48, 64 and 128 pixels,
// not a line drawing of the interface's icons scaled down.
TEST_F(TrayOnBus, StartTrayPublishesTheApplicationIconAtItsFourSizes) {
  auto watcher_bus = bus_.connect(QStringLiteral("watcher-%1").arg(n_));
  FakeWatcher watcher(watcher_bus);
  auto w = test::shell::new_main_window();
  shell::TrayHooks hooks;
  start_tray(*w, hooks, nullptr, nullptr, [this](const QString& name) { return bus_.connect(name); });
  ASSERT_TRUE(wait_until([&] { return !watcher.registered.isEmpty(); }));
  EXPECT_TRUE(wait_until([&] { return w->globals().system_global().get_tray_available(); }));

  auto reader = bus_.connect(QStringLiteral("icon-reader-%1").arg(n_));
  auto get = QDBusMessage::createMethodCall(watcher.registered.first(), QString::fromLatin1(kItemPath),
                                            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
  const QDBusMessage reply = reader.call(get, QDBus::Block, 5000);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  const QDBusArgument arg = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
  struct Read {
    int width = 0, height = 0;
    QByteArray argb;
    // Alpha, red, green, blue of the pixel at (x, y).
    std::array<int, 4> at(int x, int y) const {
      const int i = (y * width + x) * 4;
      return {static_cast<uchar>(argb[i]), static_cast<uchar>(argb[i + 1]), static_cast<uchar>(argb[i + 2]),
              static_cast<uchar>(argb[i + 3])};
    }
  };
  std::vector<Read> pixmaps;
  arg.beginArray();
  while (!arg.atEnd()) {
    Read r;
    arg.beginStructure();
    arg >> r.width >> r.height >> r.argb;
    arg.endStructure();
    pixmaps.push_back(r);
  }
  arg.endArray();
  ASSERT_EQ(pixmaps.size(), 4u);
  const int sizes[] = {32, 48, 64, 128};
  for (std::size_t i = 0; i < pixmaps.size(); ++i) {
    const Read& p = pixmaps[i];
    const int s = sizes[i];
    SCOPED_TRACE(s);
    ASSERT_EQ(p.width, s);
    ASSERT_EQ(p.height, s);
    ASSERT_EQ(p.argb.size(), s * s * 4);
    EXPECT_EQ(p.at(0, 0)[0], 0) << "a transparent corner";
    // The tile, left of the envelope, and the envelope below its flap.
    const auto tile = p.at(s * 26 / 256, s / 2);
    const auto envelope = p.at(s / 2, s * 165 / 256);
    EXPECT_EQ(tile[0], 255);
    EXPECT_NEAR(tile[1], 0x2f, 12);
    EXPECT_NEAR(tile[2], 0x5f, 12);
    EXPECT_NEAR(tile[3], 0xb3, 12);
    EXPECT_EQ(envelope[0], 255);
    for (int c = 1; c < 4; ++c) EXPECT_GT(envelope[c], 235);
  }
  shell::notification_area_present.store(false);
}

// Pictures that do not decode as PNG are left out of the icon; the others
// keep their own size, in the protocol's byte order.
TEST(TrayIcon, PixmapsFromPngsLeaveOutWhatDoesNotDecode) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage two(2, 1, QImage::Format_ARGB32);
  two.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xff));
  two.setPixel(1, 0, qRgba(0, 0, 0, 0));
  const QString good = dir.filePath(QStringLiteral("good.png"));
  ASSERT_TRUE(two.save(good, "PNG"));
  const QString bad = dir.filePath(QStringLiteral("bad.png"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\x89PNG\r\n\x1a\n not really");
  f.close();
  const SniPixmaps got = sni_pixmaps_from_pngs({bad, dir.filePath(QStringLiteral("missing.png")), good});
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].width, 2);
  EXPECT_EQ(got[0].height, 1);
  EXPECT_EQ(got[0].argb, QByteArray::fromHex("ff112233") + QByteArray(4, '\0'));
}

// The icon's total counts what each address has unread; a negative count
// (not known yet) takes nothing away.
TEST(TrayUnread, TotalOfTheAddressesPositiveCounts) {
  test::ui::ensure_application();
  auto w = test::shell::new_main_window();
  auto& accounts = w->globals().accounts();
  EXPECT_EQ(unread_total_of(*w), 0);
  std::vector<ui::AccountRow> rows(3);
  rows[0].unread = 3;
  rows[1].unread = -2;
  rows[2].unread = 4;
  accounts.set_accounts(new ui::RowModel<ui::AccountRow>(std::move(rows), &accounts));
  EXPECT_EQ(unread_total_of(*w), 7);
}

// The settings window's system switches show the main window's values and
// reach its handlers.
TEST(SystemSwitches, TheSettingsWindowFollowsTheMainWindowsValuesAndHandlers) {
  test::ui::QmlEngineFixture main_engine;
  test::ui::QmlEngineFixture settings_engine;
  auto& main = main_engine.globals().system_global();
  auto& settings = settings_engine.globals().system_global();
  main.set_tray_available(true);
  std::vector<std::string> calls;
  main.on_autostart_toggled([&](bool on) { calls.push_back(on ? "autostart on" : "autostart off"); });
  main.on_keep_in_background_toggled([&](bool on) { calls.push_back(on ? "keep on" : "keep off"); });
  follow_system_switches(main, settings);
  EXPECT_TRUE(settings.get_tray_available());
  EXPECT_FALSE(settings.get_notifications_allowed());
  main.set_notifications_allowed(true);
  main.set_autostart(true);
  main.set_keep_in_background(true);
  main.set_tray_available(false);
  EXPECT_TRUE(settings.get_notifications_allowed());
  EXPECT_TRUE(settings.get_autostart());
  EXPECT_TRUE(settings.get_keep_in_background());
  EXPECT_FALSE(settings.get_tray_available());
  settings.invoke_autostart_toggled(false);
  settings.invoke_keep_in_background_toggled(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"autostart off", "keep on"}));
}

}  // namespace
}  // namespace kelv::app::desktop

#include "tray_test.moc"
