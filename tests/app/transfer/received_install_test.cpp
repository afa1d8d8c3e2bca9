// On the program's main window: the received packages' callbacks of the
// Reader and Transfer globals answered, and the view shown by its slot.
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/attachments/attachments_install.h"
#include "app/reader/reader_install.h"
#include "app/shell/main_window.h"
#include "app/transfer/received_install.h"
#include "app/transfer/send_dialog.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::app::transfer {
namespace {

QQuickItem* find_in(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_in(child, name)) return found;
  return nullptr;
}

TEST(ReceivedInstall, TheMainWindowAnswersThePackageCallbacksAndShowsTheView) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = reader::install_reader(*window, handle);
  const auto shown_attachments = attachments::install_attachments(*window, handle, *reader_made.lock().get());
  const auto received = install_received_transfer(*window, handle, *reader_made.lock().get(), shown_attachments);
  ASSERT_NE(received.lock(), nullptr);

  const QStringList reader_missing = window->globals().reader().callbacks_without_handler();
  for (const char* name : {"verify_transfer_package", "open_transfer_package"})
    EXPECT_FALSE(reader_missing.contains(QString::fromLatin1(name))) << name;
  // With the sending side's own, every callback of the global is answered.
  const auto send_dialog = SendDialog::install(window, send_dialog_core_for(handle, window, {}));
  const QStringList transfer_missing = window->globals().transfer().callbacks_without_handler();
  EXPECT_TRUE(transfer_missing.isEmpty()) << transfer_missing.join(QStringLiteral(", ")).toStdString();

  // The view lives in the window's own slot while the global asks for it.
  auto& transfer = window->globals().transfer();
  transfer.set_received_view_open(true);
  ASSERT_NE(window->window(), nullptr);
  EXPECT_NE(find_in(window->window()->contentItem(), QStringLiteral("received_file_view")), nullptr);
  // Both transfer overlays share one host over the whole window, the
  // received file's view drawn above the send dialog.
  transfer.set_send_panel_open(true);
  QQuickItem* host = find_in(window->window()->contentItem(), QStringLiteral("transfer_overlay_host"));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->size(), window->window()->contentItem()->size());
  const QList<QQuickItem*> layers = host->childItems();
  const auto at = [&](const char* name) {
    for (qsizetype i = 0; i < layers.size(); ++i)
      if (layers[i]->objectName() == QLatin1String(name)) return i;
    return qsizetype{-1};
  };
  ASSERT_GE(at("send_dialog_slot"), 0);
  EXPECT_GT(at("received_file_slot"), at("send_dialog_slot"));
  EXPECT_NE(find_in(host, QStringLiteral("received_file_view")), nullptr);
  transfer.invoke_cancel_send_dialog();
  // Called from a worker thread, the view's callbacks do nothing.
  std::thread([&] { transfer.invoke_close_received_view(); }).join();
  EXPECT_TRUE(transfer.get_received_view_open());
  transfer.invoke_close_received_view();
  EXPECT_FALSE(transfer.get_received_view_open());
  EXPECT_EQ(find_in(window->window()->contentItem(), QStringLiteral("received_file_view")), nullptr);
  // With neither dialog asked for, the host itself is gone.
  EXPECT_FALSE(transfer.get_send_panel_open());
  EXPECT_EQ(find_in(window->window()->contentItem(), QStringLiteral("transfer_overlay_host")), nullptr);

  window.reset();
  EXPECT_EQ(received.lock(), nullptr);
}

// The folder of the received files: the one the environment names, without
// a dialog; else the folder picked in the desktop's folder dialog; nothing
// when it is cancelled or fails.
TEST(ReceivedInstall, TheFolderComesFromTheEnvironmentOrTheFolderDialog) {
  using Kind = attachments::SaveChoice::Kind;
  struct Case {
    const char* what;
    std::optional<std::string> env_folder;
    Kind answer;
    std::optional<std::string> folder;
    int dialogs;
  };
  const Case cases[] = {
      {"environment", "/tmp/received here", Kind::Chosen, "/tmp/received here", 0},
      {"empty environment", "", Kind::Chosen, "/home/u/Documents", 1},
      {"dialog", std::nullopt, Kind::Chosen, "/home/u/Documents", 1},
      {"cancelled", std::nullopt, Kind::Cancelled, std::nullopt, 1},
      {"failed", std::nullopt, Kind::Failed, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::EnvGuard env;
    env.set("KELV_ESSAI_ENREGISTRER_DANS", c.env_folder);
    int dialogs = 0;
    const auto choose = received_folder_chooser([&](std::function<void(attachments::SaveChoice)> done) {
      ++dialogs;
      attachments::SaveChoice choice;
      choice.kind = c.answer;
      if (c.answer == Kind::Chosen) choice.path = "/home/u/Documents";
      done(choice);
    });
    bool answered = false;
    std::optional<FolderChoice> got;
    choose([&](std::optional<FolderChoice> choice) {
      answered = true;
      got = std::move(choice);
    });
    ASSERT_TRUE(answered);
    EXPECT_EQ(dialogs, c.dialogs);
    ASSERT_EQ(got.has_value(), c.folder.has_value());
    if (got) {
      EXPECT_EQ(got->folder, std::filesystem::path(*c.folder));
    }
  }
}

}  // namespace
}  // namespace kelv::app::transfer
