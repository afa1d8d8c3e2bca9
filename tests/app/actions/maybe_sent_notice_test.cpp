// The notice of sends that an earlier run cut off before the server
// answered, from the store's records to the window: each send gets its own
// notice naming its subject, the notice stays until the user closes or
// clicks it (however much time passes), and only a notice seen marks its
// send as told, so that the next start gives the unseen ones again.
// The core's headers use names that Qt defines as macros: they go first.
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/send_records.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "support/temp_dir.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/actions/pending_replay.h"
#include "app/desktop/desktop_views.h"
#include "app/list/list_controller.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"
#include "list/list_window.h"
#include "shell/memory_settings.h"
#include "shell/shell_fixture.h"

namespace kelv::app::actions {
namespace {

using namespace std::chrono_literals;
using test::shell::wait_until;

// Every visible text of the window that reads as this notice.
std::vector<std::string> shown(QQuickItem* from) {
  std::vector<std::string> out;
  if (!from || !from->isVisible()) return out;
  const QString t = from->property("text").toString();
  if (from->inherits("QQuickText") && t.contains(QStringLiteral("may have been sent"))) out.push_back(t.toStdString());
  for (QQuickItem* child : from->childItems())
    for (auto& inner : shown(child)) out.push_back(std::move(inner));
  return out;
}

QQuickItem* find_visual(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name && from->isVisible()) return from;
  for (QQuickItem* child : from->childItems())
    if (auto* found = find_visual(child, name)) return found;
  return nullptr;
}

std::string sentence(const char* subject) {
  return std::string("\"") + subject +
         "\" may have been sent: the send was cut off before the server answered. Check the \"Sent\" folder or ask "
         "the recipient; sent again, it keeps the same identifier (Message-ID).";
}
class MaybeSentNotice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = test::TempDir::until_exit();
    handle_ = new shim::AppHandle(shim::AppHandle::create(std::make_shared<shell::AppEventListener>()));
    handle_->manage(std::make_shared<core::state::AppState>(dir_->path()));
    shim::set_app_handle(*handle_);
    auto db = core::storage::db_open(dir_->path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = new std::shared_ptr<core::storage::CacheDb>(*db);
    core::state::app_state(*handle_).db->publish(*db_);
  }

  // A start of the program: a window with its banners and the replay. The
  // process window is the one whose timers reach it (the main-window cell
  // names it); a fresh one stands for the window of a later start.
  struct Start {
    std::shared_ptr<shell::MainWindow> owned;
    shell::MainWindow* window = nullptr;
    std::shared_ptr<list::ListController> list;
    std::shared_ptr<PendingReplay> replay;
  };
  Start start(bool process_window = false) {
    Start s;
    if (process_window) {
      s.window = &test::shell::process_main_window();
    } else {
      s.owned = test::shell::new_main_window();
      s.window = s.owned.get();
    }
    s.window->set_database_ready(true);
    s.window->set_language(1);
    list::give_one_account(*s.window);
    (void)desktop::install_desktop_views(*s.window, [] { return std::make_shared<test::shell::MemorySettings>(); });
    s.list = list::ListController::install(*s.window);
    s.replay = PendingReplay::install(*s.window, s.list);
    s.window->window()->resize(1000, 700);
    (void)s.window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window->window()));
    return s;
  }

  static std::int64_t interrupted_send(const char* subject, const char* message_id) {
    core::storage::SendRecord r;
    r.account_id = "acc-1";
    r.attempt = std::string("attempt-") + message_id;
    r.message_id = message_id;
    r.recipients = {"bob@example.org"};
    r.subject = subject;
    r.bytes = "Subject: x\r\n\r\nbody\r\n";
    r.created_at = 1'700'000'000;
    auto id = core::storage::send_record_begin(**db_, r);
    EXPECT_TRUE(id) << id.error().text();
    return id.value_or(0);
  }
  static std::vector<std::string> states() {
    std::vector<std::string> out;
    auto all = core::storage::send_records_list(**db_);
    EXPECT_TRUE(all) << all.error().text();
    for (const auto& r : all.value_or(std::vector<core::storage::SendRecord>{})) out.push_back(r.state);
    return out;
  }
  static void settle(int ms = 50) { QTest::qWait(ms); }

  static inline test::TempDir* dir_ = nullptr;
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
};

TEST_F(MaybeSentNotice, EachSendGetsANoticeNamingItsSubjectKeptUntilSeen) {
  shim::ScopedManualClock clock;
  ASSERT_TRUE((*db_)->lock()->exec("DELETE FROM send_records"));
  interrupted_send("Devis de mars", "<m1@kelvaran.test>");
  interrupted_send("Réunion\r\n de jeudi", "<m2@kelvaran.test>");
  auto run = start(/*process_window=*/true);
  QQuickItem* root = run.window->window()->contentItem();
  run.replay->replay("acc-1");
  ASSERT_TRUE(wait_until([&] { return !shown(root).empty(); })) << "no notice shown";

  // One notice at a time, the whole sentence around the subject, on as many
  // lines as the window's width needs, none of it cut.
  EXPECT_EQ(shown(root), std::vector<std::string>{sentence("Devis de mars")});
  QQuickItem* banner = find_visual(root, QStringLiteral("maybe_sent_banner"));
  QQuickItem* text = find_visual(root, QStringLiteral("maybe_sent_text"));
  EXPECT_TRUE(banner && text) << "no notice line in the banners";
  if (banner && text) {
    EXPECT_EQ(banner->width(), 1000);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    // The stack gives the line its height at the window's next polish.
    EXPECT_TRUE(wait_until([&] {
      const QRectF box = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
      return box.contains(text->mapRectToScene(QRectF(0, 0, text->width(), text->height())));
    })) << banner->height() << " for a text " << text->height() << " high";
  }
  // Nothing was seen yet: both sends are still to be told.
  EXPECT_EQ(states(), (std::vector<std::string>{"sending", "sending"}));

  // Time alone takes nothing away, and a replay asked again (the next inbox
  // event) adds no second copy of a notice.
  clock->advance(10min);
  run.replay->replay("acc-1");
  settle(300);
  EXPECT_EQ(shown(root), std::vector<std::string>{sentence("Devis de mars")});

  // Closed: that send is told, and the second takes its place, its subject
  // on one line.
  QQuickItem* close = find_visual(root, QStringLiteral("maybe_sent_close"));
  ASSERT_NE(close, nullptr) << "nothing closes the notice";
  QTest::mouseClick(run.window->window(), Qt::LeftButton, Qt::NoModifier,
                    close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
  EXPECT_TRUE(wait_until([&] { return shown(root) == std::vector<std::string>{sentence("Réunion de jeudi")}; }));
  EXPECT_TRUE(wait_until([&] { return states() == std::vector<std::string>{"told", "sending"}; }));

  // A click on the notice itself counts as seen too; then none is left.
  text = find_visual(root, QStringLiteral("maybe_sent_text"));
  ASSERT_NE(text, nullptr);
  QTest::mouseClick(run.window->window(), Qt::LeftButton, Qt::NoModifier,
                    text->mapToScene(QPointF(20, text->height() / 2)).toPoint());
  EXPECT_TRUE(wait_until([&] { return shown(root).empty(); }));
  EXPECT_TRUE(wait_until([&] { return states() == std::vector<std::string>{"told", "told"}; }));
  EXPECT_TRUE(wait_until([&] { return banner->height() == 0; })) << banner->height();
  EXPECT_EQ(find_visual(root, QStringLiteral("maybe_sent_line")), nullptr);
  run.replay->replay("acc-1");
  settle(300);
  EXPECT_TRUE(shown(root).empty());
}

// The program ends with a notice on screen that the user never closed (a
// kill, a window left in the notification area): the next start shows it
// again, then the other one.
TEST_F(MaybeSentNotice, ANoticeNeverSeenIsGivenAgainAtTheNextStart) {
  ASSERT_TRUE((*db_)->lock()->exec("DELETE FROM send_records"));
  interrupted_send("Devis de mars", "<m1@kelvaran.test>");
  interrupted_send("Facture 2031", "<m2@kelvaran.test>");
  {
    auto first = start();
    first.replay->replay("acc-1");
    QQuickItem* root = first.window->window()->contentItem();
    ASSERT_TRUE(wait_until([&] { return !shown(root).empty(); }));
    settle(300);
  }
  EXPECT_EQ(states(), (std::vector<std::string>{"sending", "sending"}));

  auto next = start();
  QQuickItem* root = next.window->window()->contentItem();
  next.replay->replay("acc-1");
  EXPECT_TRUE(wait_until([&] { return shown(root) == std::vector<std::string>{sentence("Devis de mars")}; }))
      << (shown(root).empty() ? std::string("nothing shown") : shown(root).front());
  next.window->globals().mail_list().invoke_maybe_sent_seen();
  EXPECT_TRUE(wait_until([&] { return shown(root) == std::vector<std::string>{sentence("Facture 2031")}; }));
}

}  // namespace
}  // namespace kelv::app::actions
