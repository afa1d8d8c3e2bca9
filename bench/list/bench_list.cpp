// Figures of the message list with 10,000 rows in the main window, with the
// software renderer (offscreen unless a platform is set):
// - list_first_frame: from handing the rows to the model to the first frame
//   that shows them. Goal: at most 150 ms.
// - list_append_page: appending a page of 50 rows to the 10,000, until the
//   next frame. No model reset happens (the tests check it).
// - list_delegates: row instances alive after the first frame (only the
//   rows in view, not 10,000).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/qt_events.h"
#include "app/list/list_controller.h"
#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/ui/fonts.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "shim/clock.h"

void qml_register_types_Kelvaran_Globals();

namespace {

using Clock = std::chrono::steady_clock;
using kelv::app::list::ListEntry;

constexpr std::int64_t kNow = 1'700'000'000;

ListEntry entry(std::uint32_t uid) {
  kelv::core::records::MailListItem m;
  m.uid = uid;
  m.folder = "INBOX";
  m.fromName = "Sender " + std::to_string(uid % 97);
  m.fromAddr = "s" + std::to_string(uid % 97) + "@example.org";
  m.subject = "Subject of message " + std::to_string(uid);
  m.snippet = "The first words of message " + std::to_string(uid) + ", long enough to be cut at the edge";
  m.receivedAt = kNow - static_cast<std::int64_t>(uid) * 600;
  m.seen = uid % 4 != 0;
  m.flagged = uid % 17 == 0;
  m.hasAttachments = uid % 5 == 0;
  return ListEntry{"acc-1", std::move(m)};
}

// Milliseconds until the window has swapped a frame after `change`.
template <class F>
double until_frame(QQuickWindow* w, F change) {
  bool swapped = false;
  auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { swapped = true; });
  const auto start = Clock::now();
  change();
  w->update();
  QElapsedTimer guard;
  guard.start();
  while (!swapped && guard.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  QObject::disconnect(c);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using kelv::bench::settle;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  kelv::app::runtime::install_ui_pump();
  qml_register_types_Kelvaran_Globals();
  kelv::app::ui::set_application_font();
  kelv::shim::ScopedManualClock clock;

  auto made = kelv::app::shell::MainWindow::create();
  if (!made) {
    std::fprintf(stderr, "main window: %s\n", made.error().c_str());
    return 1;
  }
  auto w = *made;
  w->set_database_ready(true);
  auto controller = kelv::app::list::ListController::install(*w);
  // The list pane shows once the window knows an account.
  kelv::app::ui::RowModel<kelv::app::ui::Notice> accounts(std::vector<kelv::app::ui::Notice>(1));
  w->set_accounts(&accounts);
  (void)w->show();
  settle(300);

  std::vector<ListEntry> rows;
  rows.reserve(10'000);
  for (std::uint32_t uid = 1; uid <= 10'000; ++uid) rows.push_back(entry(uid));
  auto& state = controller->state();
  state.conversations = false;
  state.account_id = "acc-1";
  state.folder = "INBOX";
  const double first = until_frame(w->window(), [&] {
    state.replace_entries(std::move(rows), kNow);
    controller->refresh_message_list();
  });
  settle(100);
  int delegates = 0;
  if (auto* list = w->window()->findChild<QQuickItem*>(QStringLiteral("message_list_view"))) {
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* c : content->childItems()) delegates += c->property("row_width").isValid() ? 1 : 0;
  }
  std::vector<ListEntry> page;
  for (std::uint32_t uid = 10'001; uid <= 10'050; ++uid) page.push_back(entry(uid));
  const double append = until_frame(w->window(), [&] {
    controller->loader().receive_more(state.generation, 1, std::move(page));
  });
  std::printf("list_first_frame %.1f ms\n", first);
  std::printf("list_append_page %.1f ms\n", append);
  std::printf("list_delegates %d rows\n", delegates);
  (void)w->hide();
  return 0;
}
