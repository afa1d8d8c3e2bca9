// The start-up that main() runs, run here the same way: every hook through
// which one feature reaches another must be installed by it, and every
// context it hands the features must be complete. A feature whose hook only
// a test installs would pass its own tests and do nothing in the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <future>
#include <thread>

#include "app/program/program_start.h"
#include "app/runtime/ui_post.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/composer/composer_handlers.h"
#include "app/composer/compose_draft.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "app/ui/row_model.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/fonts.h"
#include "core/api/token_week.h"
#include "core/keyring/keyring.h"
#include "core/state/app_state.h"
#include "core/state/watcher_registry.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"

void qml_register_types_Kelvaran_Globals();

namespace kelv::test {
namespace {

TEST(ProgramStart, InstallsEveryHookAndCompletesEveryContext) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QByteArray path = (home.path() + "/" + var).toUtf8();
    QDir().mkpath(QString::fromUtf8(path));
    QFile::setPermissions(QString::fromUtf8(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(var, path);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");

  // Before the start-up, the check sees the defaults (it is not blind).
  EXPECT_THAT(app::program::unset_hooks(), testing::Contains("draft_hooks().open_new_draft"));
  EXPECT_THAT(app::shell::events_without_handler(), testing::Contains("mail:categories_changed"));

  static int argc = 1;
  static char name[] = "kelvaran";
  static char* argv[] = {name, nullptr};
  QApplication qt_app(argc, argv);
  app::runtime::install_ui_pump();
  qml_register_types_Kelvaran_Globals();
  app::ui::set_application_font();
  auto handle = shim::AppHandle::create(std::make_shared<app::shell::AppEventListener>());
  auto dir = handle.app_data_dir();
  ASSERT_TRUE(dir) << dir.error().text();
  shim::set_app_handle(handle);

  auto program = app::program::install_program(handle, *dir, argc, argv);
  ASSERT_TRUE(program) << program.error();
  EXPECT_THAT(program->missing, testing::IsEmpty()) << "contexts handed to the features with a hook left empty";
  // The start-up view's follow-up of the database waits for the caller to
  // start the database thread; the single-instance listener already runs.
  EXPECT_TRUE(static_cast<bool>(program->start_poll));
  EXPECT_NE(program->listener, nullptr);
  EXPECT_THAT(app::program::unset_hooks(&*program), testing::IsEmpty()) << "hooks the start-up left at their defaults";
  EXPECT_THAT(app::shell::events_without_handler(), testing::IsEmpty())
      << "events of the core that reach no handler in the program";
  // The main window's focus changes reach the state the watchers read.
  {
    QQuickWindow* window = program->window->window();
    ASSERT_NE(window, nullptr);
    auto& state = core::state::app_state(handle);
    for (const auto type : {QEvent::FocusOut, QEvent::FocusIn, QEvent::FocusOut}) {
      QFocusEvent e(type, Qt::ActiveWindowFocusReason);
      QCoreApplication::sendEvent(window, &e);
      EXPECT_EQ(state.in_foreground.load(), type == QEvent::FocusIn) << type;
    }
  }
  const auto plan = app::program::database_plan(core::state::app_state(handle));
  EXPECT_TRUE(plan.start_indexer && plan.startup_reindex && plan.app_startup_tasks && plan.wait_first_paint);

  // The first address added in a run that started without one opens the
  // first-run tour, unless it was seen; a later list does not open it again.
  {
    auto db = core::storage::db_open(home.path().toStdString() + "/cache.sqlite", std::string(64, 'b'), {}, {});
    ASSERT_TRUE(db) << db.error().detail();
    core::state::app_state(handle).db->publish(*db);
    auto& tour = program->window->globals().tour();
    const auto state_accounts = [] {
      return app::state::ui_state().with([](const app::state::UiState& u) { return static_cast<int>(u.accounts.size()); });
    };
    const auto accounts = [](int n, bool seen) {
      app::sidebar::NavigationData data;
      for (int i = 0; i < n; ++i) {
        core::records::Account a;
        a.id = "acc-" + std::to_string(i);
        a.email = "me" + std::to_string(i) + "@example.org";
        data.accounts.push_back(std::move(a));
      }
      data.welcome_seen = seen;
      return data;
    };
    const struct {
      const char* what;
      int accounts;
      bool seen;
      bool tour;
    } steps[] = {
        {"a start without addresses", 0, false, false},
        {"the first address, the tour seen before", 1, true, false},
        {"all removed again", 0, false, false},
        {"the first address", 1, false, true},
        {"a second one", 2, false, false},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      tour.set_visible(false);
      app::sidebar::apply_navigation(*program->window, accounts(step.accounts, step.seen));
      EXPECT_EQ(tour.get_visible(), step.tour);
      if (step.tour) {
        EXPECT_EQ(tour.get_step(), 0);
      }
    }
    tour.set_visible(false);
    // The list reads that the shown address started end before the windows go.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 1500) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }

    // The tasks run as the database opens start the stored accounts' mail
    // watchers and the image-token refresh there, not once the first list
    // page is painted: a window that never paints one (or a program that
    // ends first) still gets its mail.
    auto& state = core::state::app_state(handle);
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
      core::records::Account a;
      a.id = "watched-" + std::to_string(i);
      a.email = "watched" + std::to_string(i) + "@example.org";
      a.imapHost = a.smtpHost = "127.0.0.1";
      a.imapPort = a.smtpPort = 1;
      a.createdAt = 1000 + i;
      ASSERT_TRUE(core::storage::account_insert(**db, a));
      ids.push_back(a.id);
    }
    const auto watched = [&](const std::string& id) {
      auto has = shim::block_on([&]() { return core::state::has_account_watcher(state, id); });
      return has && *has;
    };
    for (const auto& id : ids) EXPECT_FALSE(watched(id)) << id;
    plan.app_startup_tasks(*db);
    for (const auto& id : ids) {
      QElapsedTimer waited;
      waited.start();
      while (!watched(id) && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
      }
      EXPECT_TRUE(watched(id)) << id;
    }
    EXPECT_FALSE(core::api::spawn_token_refresh_once(*db, 20, 120)) << "the token refresh already waits";
    for (const auto& id : ids)
      shim::block_on([&]() { return core::state::stop_account_watcher(state, id); });
    QCoreApplication::processEvents();

    // The only address removed on the accounts page while a message written
    // from it is open: the composer closes, saying why, rather than stay
    // with nothing to send from, and the address's folders leave the
    // sidebar.
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    for (const auto& id : ids) ASSERT_TRUE(core::storage::account_delete(**db, id));
    core::records::Account only;
    only.id = "only";
    only.email = "only@example.org";
    only.imapHost = only.smtpHost = "127.0.0.1";
    only.imapPort = only.smtpPort = 1;
    only.createdAt = 2000;
    ASSERT_TRUE(core::storage::account_insert(**db, only));
    auto& w = *program->window;
    const auto until = [](const std::function<bool()>& done) {
      QElapsedTimer waited;
      waited.start();
      while (!done() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
      }
      return done();
    };
    const auto folder_rows = [&w] {
      auto* rows = qobject_cast<app::ui::RowModelBase*>(w.property_value("folders").value<QObject*>());
      return rows ? rows->rowCount() : 0;
    };
    app::sidebar::read_navigation(**db);
    ASSERT_TRUE(until([&] { return state_accounts() == 1; }));
    app::sidebar::apply_folder_list(w, "only",
                                    {core::records::Folder{"INBOX", "INBOX", 0, 0, core::records::FolderRole::Inbox, true},
                                     core::records::Folder{"Archive", "Archive", 0, 0, core::records::FolderRole::Archive, true}});
    ASSERT_TRUE(until([&] { return folder_rows() == 2; })) << folder_rows();
    auto composer = program->features.composer.lock();
    ASSERT_NE(composer, nullptr);
    composer->open_composer_with_draft(app::composer::new_draft("only", "only@example.org"), 0, 0);
    auto& c = w.globals().composer();
    ASSERT_TRUE(c.get_composer_window_visible());
    w.globals().accounts().invoke_remove_address(QStringLiteral("only"));
    EXPECT_TRUE(until([&] { return !composer->draft() && !c.get_composer_window_visible(); }))
        << "the composer stays open with no address to send from";
    EXPECT_NE(c.get_notice().text.toStdString().find("only@example.org"), std::string::npos)
        << "the status line says which address went: " << c.get_notice().text.toStdString();
    EXPECT_TRUE(until([&] { return folder_rows() == 0; })) << folder_rows() << " folder rows of the removed address";
  }

  program->window.reset();
  program = std::unexpected(std::string());
  QCoreApplication::processEvents();
  app::runtime::remove_ui_pump();
}

// Leaving the program never waits for a database some task still holds:
// the log is left for the next open then, and truncated once it is free.
TEST(ExitCheckpoint, TruncatesTheLogOnlyWhenNobodyHoldsTheDatabase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto db = core::storage::db_open(std::filesystem::path(dir.path().toStdString()) / "kelv-mails.sqlite",
                                   std::string(64, 'e'), {}, {});
  ASSERT_TRUE(db) << db.error().text();
  ASSERT_TRUE(core::storage::kv_setting_set(**db, "k", "v"));
  ASSERT_GT(core::storage::db_wal_size(**db), 0u);

  std::promise<void> held, release;
  auto released = release.get_future();
  std::thread holder([&] {
    auto g = (*db)->lock();
    held.set_value();
    released.wait();
  });
  held.get_future().wait();
  EXPECT_FALSE(app::program::exit_checkpoint(**db));
  EXPECT_GT(core::storage::db_wal_size(**db), 0u);
  release.set_value();
  holder.join();

  EXPECT_TRUE(app::program::exit_checkpoint(**db));
  EXPECT_EQ(core::storage::db_wal_size(**db), 0u);
}

}  // namespace
}  // namespace kelv::test
