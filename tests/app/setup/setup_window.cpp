/*
 * Runs the account setup in a main window while the test plays the core, unless a real core is
 * given. The setup's detect, test and add calls are queued with their requests, and the coroutine
 * behind a call polls a shared promise until the test fulfils it. Pushes, counts and teardown take
 * one mutex, as calls can arrive from the core runtime. A test opens the panel, then uses settle
 * to let results reach the window; destruction answers whatever is left.
 */
#include "setup_window.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>

#include <gtest/gtest.h>

#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "shell/shell_fixture.h"

namespace kelv::test::setup {

namespace {

// Waits on the core runtime, without holding a thread, for the answer.
template <class Out>
boost::asio::awaitable<Out> answered(std::shared_ptr<std::promise<Out>> promise) {
  // get_future works once per promise, so a promise can have one waiter here. An answer set before
  // this line runs is kept and found by the first poll.
  auto future = promise->get_future();
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  co_return future.get();
}

}  // namespace

// 0 counts detections, 1 tests and any other value adds. Answering a promise does not shrink its
// queue; an entry counts until it is removed.
std::size_t ScriptedCore::count(int which) {
  std::lock_guard lock(mutex);
  return which == 0 ? detections.size() : which == 1 ? tests.size() : adds.size();
}

app::accounts_setup::SetupCore ScriptedCore::core() {
  app::accounts_setup::SetupCore c;
  c.detect = [this](std::string address, bool) {
    // The queued copy and p share one promise through the shared_ptr, so an answer given to the
    // queued entry ends this call's wait. The lock covers the push alone, not the wait.
    Pending<std::string, accounts::DetectedServers> p{address};
    {
      std::lock_guard lock(mutex);
      detections.push_back(p);
    }
    return answered(p.answer);
  };
  c.test = [this](accounts::ServerSettings servers, std::string address, std::string password,
                  accounts::ConnectionTestOptions options) {
    Pending<TestRequest, accounts::ConnectionTest> p{{servers, address, password, options}};
    {
      std::lock_guard lock(mutex);
      tests.push_back(p);
    }
    return answered(p.answer);
  };
  c.add = [this](core::records::Account account, std::string password, bool remember,
                 accounts::CertificatePins pins) {
    Pending<AddRequest, core::Result<core::records::Account>> p{{account, password, remember, pins}};
    {
      std::lock_guard lock(mutex);
      adds.push_back(p);
    }
    return answered(p.answer);
  };
  return c;
}

SetupWindow::SetupWindow(int language, bool dark, std::optional<app::accounts_setup::SetupCore> real) {
  window_ = shell::new_main_window();
  window_->set_language(language);
  window_->set_dark_theme(dark);
  app::accounts_setup::SetupHooks hooks;
  // The flag is set first, so on_added already sees it as true.
  hooks.account_added = [this](const std::string&) {
    added = true;
    if (on_added) on_added();
  };
  hooks.open_external = [this](const QString& url) {
    opened.push_back(url);
    return opener_error;
  };
  controller_ = app::accounts_setup::install_account_setup(*window_, real ? std::move(*real) : core_.core(), hooks);
  window_->window()->resize(1190, 760);
}

SetupWindow::~SetupWindow() {
  // Unanswered calls end so that no task waits for ever.
  std::lock_guard lock(core_.mutex);
  // A second set_value throws future_error; catching it per promise lets the loops go on to the
  // remaining entries.
  auto end = [](auto& promise, auto value) {
    try {
      promise.set_value(std::move(value));
    } catch (const std::future_error&) {
      // answered by the test already
    }
  };
  for (auto& d : core_.detections) end(*d.answer, accounts::DetectedServers{});
  for (auto& t : core_.tests) end(*t.answer, accounts::ConnectionTest{});
  for (auto& a : core_.adds)
    end(*a.answer, core::Result<core::records::Account>(core::fail(core::CoreError::message("ended"))));
}

app::ui::Accounts& SetupWindow::accounts() { return window_->globals().accounts(); }

QQuickItem* SetupWindow::item(const char* name) { return shell::find_item(window_->window(), name); }

void SetupWindow::open() {
  QQmlComponent c(&window_->engine());
  c.setData("import QtQml.Models\nListModel {}", QUrl(QStringLiteral("qrc:/test/NoRows.qml")));
  QObject* rows = c.create();
  // create leaves ownership with the caller; with the window as parent, the rows are deleted along
  // with it.
  rows->setParent(window_->window());
  window_->set_accounts(rows);
  window_->set_database_ready(true);
  (void)window_->show();
  window_->set_property("add_account_open", true);
  settle();
}

// Runs for the full time even when nothing is pending, as no condition ends it early; with ms at 0
// no event is processed.
void SetupWindow::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Parts whose condition went are deleted later: let them go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

bool SetupWindow::wait_for(const std::function<bool()>& done, int ms) { return shell::wait_until(done, ms); }

int SetupWindow::page() {
  auto* view = item("account_setup_view");
  return view ? view->property("setup_page").toInt() : -1;
}

// 0 stands for no notice, whether the property is invalid or null.
int SetupWindow::notice_kind(const char* property) {
  const auto v = get(property);
  if (!v.isValid() || v.isNull()) return 0;
  return v.value<app::ui::Notice>().kind;
}

}  // namespace kelv::test::setup
