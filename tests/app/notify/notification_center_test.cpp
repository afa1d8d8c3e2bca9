// Desktop notifications against a mock notification service on a private
// session bus: replacing by slot, obsolete jobs, clicks and closes, and no
// thread per notification.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/notify/dbus_desktop_notifier.h"
#include "app/notify/notification_center.h"
#include "core/lang/ui_lang.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::app::notify {
namespace {

using namespace std::chrono_literals;

// One application object for the whole test program, whichever test makes it.
QCoreApplication& application() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "notify_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Runs the Qt event loop of this thread until `done` or about 10 s.
template <class F>
bool pump_until(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

class NotifyBus : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    auto out = test::run_capture("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
    std::istringstream lines(out);
    std::string address, pid;
    std::getline(lines, address);
    std::getline(lines, pid);
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    address_ = address;
    bus_pid_ = std::stoi(pid);
    log_ = dir_.path() / "mock.log";
    auto mock_pid = test::run_capture("DBUS_SESSION_BUS_ADDRESS='" + address_ +
                                      "' /usr/bin/python3 -m dbusmock --template notification_daemon -l '" +
                                      log_.string() + "' >/dev/null 2>&1 & echo $!");
    mock_pid_ = std::stoi(mock_pid);
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(address_), QStringLiteral("test")));
    ASSERT_TRUE(bus_->isConnected());
    ASSERT_TRUE(pump_until([&] {
      return bus_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    })) << "the mock service did not appear (python3-dbusmock missing?)";
    core::lang::set_ui_lang(1);
    center_ = std::make_unique<NotificationCenter>(*bus_);
  }
  void TearDown() override {
    center_.reset();
    core::lang::set_ui_lang(0);
    if (bus_) QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    if (mock_pid_ > 0) ::kill(mock_pid_, SIGTERM);
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
  }

  // The Notify calls the mock logged, one line each.
  std::vector<std::string> notify_calls() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.find(" Notify ") != std::string::npos) out.push_back(line);
    return out;
  }
  bool until_calls(std::size_t n) {
    return pump_until([&] { return notify_calls().size() >= n; });
  }
  void emit_signal(const char* name, QVariantList args, const char* signature) {
    auto msg = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                              QStringLiteral("/org/freedesktop/Notifications"),
                                              QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    msg << QStringLiteral("org.freedesktop.Notifications") << QString::fromLatin1(name) << QString::fromLatin1(signature)
        << args;
    auto reply = bus_->call(msg);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  }
  // Runs `fn` on the center's own thread and waits for it.
  void on_center(std::function<void()> fn) {
    QMetaObject::invokeMethod(center_.get(), std::move(fn), Qt::BlockingQueuedConnection);
  }

  test::TempDir dir_;
  std::string address_;
  int bus_pid_ = -1, mock_pid_ = -1;
  std::filesystem::path log_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<NotificationCenter> center_;
  std::thread::id ui_thread_ = std::this_thread::get_id();
};

TEST_F(NotifyBus, SameSlotReplacesAndBodiesAreEscaped) {
  center_->submit("Alice", "<b>offer</b> & more", 7, {});
  ASSERT_TRUE(until_calls(1));
  ASSERT_TRUE(pump_until([&] { return center_->shown_count() == 1; }));
  auto first = notify_calls()[0];
  EXPECT_NE(first.find("\"Kelvaran\" 0 \"kelvaran\" \"Alice\" \"&lt;b&gt;offer&lt;/b&gt; &amp; more\""),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("\"default\", \"Open\""), std::string::npos) << first;

  center_->submit("Alice", "second", 7, {});
  ASSERT_TRUE(until_calls(2));
  EXPECT_NE(notify_calls()[1].find("\"Kelvaran\" 1 "), std::string::npos) << "replaces the shown one: " << notify_calls()[1];

  // Two jobs of one slot queued together: only the newer one is shown.
  on_center([&] {
    center_->submit("old", "old", 8, {});
    center_->submit("new", "new", 8, {});
  });
  ASSERT_TRUE(until_calls(3));
  pump_until([] { return false; });  // give a stray call time to show up
  ASSERT_EQ(notify_calls().size(), 3u);
  EXPECT_NE(notify_calls()[2].find("\"new\" \"new\""), std::string::npos);
}

TEST_F(NotifyBus, ClicksOpenOnceClosingForgetsAndTakenOverSlotsDoNothing) {
  std::atomic<int> opened_a{0}, opened_b{0};
  std::atomic<bool> b_on_ui{false};
  center_->submit("A", "a", 3, [&] { ++opened_a; });
  ASSERT_TRUE(pump_until([&] { return center_->shown_count() == 1; }));

  // A click on a notification whose slot a newer job took over: nothing.
  on_center([&] {
    center_->submit("B", "b", 3, [&] {
      b_on_ui = std::this_thread::get_id() == ui_thread_;
      ++opened_b;
    });
    QMetaObject::invokeMethod(center_.get(), "on_action_invoked", Qt::DirectConnection, Q_ARG(uint, 1u),
                              Q_ARG(QString, QStringLiteral("default")));
  });
  ASSERT_TRUE(until_calls(2));
  ASSERT_TRUE(pump_until([&] { return center_->shown_count() == 1; }));
  pump_until([&] { return opened_a + opened_b > 0; });
  EXPECT_EQ(opened_a + opened_b, 0);
  EXPECT_EQ(center_->slot_count(), 1u);

  // The click on the shown one runs its action, once, on the UI thread.
  emit_signal("ActionInvoked", {QVariant::fromValue(1u), QStringLiteral("default")}, "us");
  ASSERT_TRUE(pump_until([&] { return opened_b == 1; }));
  EXPECT_TRUE(b_on_ui) << "the open action runs on the application's thread";
  emit_signal("ActionInvoked", {QVariant::fromValue(1u), QStringLiteral("default")}, "us");
  pump_until([] { return false; });
  EXPECT_EQ(opened_b, 1);
  EXPECT_EQ(center_->slot_count(), 0u);

  // Closing: the slot is forgotten, no action, the next job is new.
  center_->submit("C", "c", 4, [&] { ++opened_a; });
  ASSERT_TRUE(until_calls(3));
  ASSERT_TRUE(pump_until([&] { return center_->shown_count() == 1; }));
  emit_signal("NotificationClosed", {QVariant::fromValue(2u), QVariant::fromValue(2u)}, "uu");
  ASSERT_TRUE(pump_until([&] { return center_->slot_count() == 0; }));
  center_->submit("D", "d", 4, {});
  ASSERT_TRUE(until_calls(4));
  EXPECT_NE(notify_calls()[3].find("\"Kelvaran\" 0 "), std::string::npos) << notify_calls()[3];
  EXPECT_EQ(opened_a, 0);
}

// The "Open" label is read when each notification is shown: a language
// chosen after the center started applies to the next notification.
TEST_F(NotifyBus, OpenLabelFollowsTheLanguageChosenSinceStartUp) {
  struct Case {
    std::uint8_t lang;
    const char* label;
  };
  const Case cases[] = {{2, "\"default\", \"Öffnen\""}, {0, "\"default\", \"Ouvrir\""}, {1, "\"default\", \"Open\""}};
  std::uint32_t slot = 20;
  std::size_t calls = 0;
  for (const auto& c : cases) {
    core::lang::set_ui_lang(c.lang);
    center_->submit("S", "b", slot++, {});
    ASSERT_TRUE(until_calls(++calls));
    const auto line = notify_calls()[calls - 1];
    EXPECT_NE(line.find(c.label), std::string::npos) << "language " << int(c.lang) << ": " << line;
  }
}

// New mail of a conversation whose notice is still up adds its lines to
// that notice; once the notice is closed, the next one starts afresh.
TEST_F(NotifyBus, ALaterNoticeOfAConversationStillShownKeepsItsEarlierLines) {
  DbusDesktopNotifier notifier(std::shared_ptr<NotificationCenter>(center_.get(), [](NotificationCenter*) {}), {});
  core::mail::mime::MailNotice notice;
  notice.account_label = "me@example.org";
  notice.subject = "Lunch";
  notice.notice_id = 42;
  const auto with_line = [&](std::string label, std::string text, std::uint32_t uid) {
    auto n = notice;
    n.examples = {{std::move(label), std::move(text), 0, uid}};
    return n;
  };

  notifier.show(with_line("Ann", "first", 1));
  ASSERT_TRUE(until_calls(1));
  ASSERT_TRUE(pump_until([&] { return center_->shown_count() == 1; }));
  EXPECT_NE(notify_calls()[0].find("\"kelvaran\" \"Ann\" \"Lunch"), std::string::npos) << notify_calls()[0];

  notifier.show(with_line("Bob", "second", 2));
  ASSERT_TRUE(until_calls(2));
  EXPECT_NE(notify_calls()[1].find("\"Kelvaran\" 1 \"kelvaran\" \"Lunch \u00b7 2 messages\" \"Ann: first"),
            std::string::npos)
      << notify_calls()[1];

  // The title goes on counting past the six lines kept; a message already
  // counted (uid 2 again) is not counted twice: 2 + 7 - 1.
  auto more = notice;
  for (std::uint32_t uid : {2u, 10u, 11u, 12u, 13u, 14u}) more.examples.push_back({"Dan", "more", 0, uid});
  more.message_count = 7;
  notifier.show(more);
  ASSERT_TRUE(until_calls(3));
  EXPECT_NE(notify_calls()[2].find("\"Lunch \u00b7 8 messages\""), std::string::npos) << notify_calls()[2];

  emit_signal("NotificationClosed", {QVariant::fromValue(1u), QVariant::fromValue(2u)}, "uu");
  ASSERT_TRUE(pump_until([&] { return !center_->slot_open(42); }));
  notifier.show(with_line("Cid", "third", 3));
  ASSERT_TRUE(until_calls(4));
  EXPECT_NE(notify_calls()[3].find("\"Kelvaran\" 0 \"kelvaran\" \"Cid\" \"Lunch"), std::string::npos)
      << notify_calls()[3];
}

TEST_F(NotifyBus, AThousandJobsLeaveTheThreadCountFlat) {
  center_->submit("warm", "up", 1, {});
  ASSERT_TRUE(until_calls(1));
  const auto before = thread_count();
  for (std::uint32_t i = 0; i < 1000; ++i) center_->submit("n", "b", 100 + i, {});
  ASSERT_TRUE(pump_until([&] { return center_->shown_count() >= 256; }));
  EXPECT_LE(thread_count(), before + 1);
  EXPECT_LE(center_->shown_count(), 256u) << "unanswered notifications are bounded";
}

}  // namespace
}  // namespace kelv::app::notify
