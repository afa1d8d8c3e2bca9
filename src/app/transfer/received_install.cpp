#include "app/transfer/received_install.h"

#include <QQmlEngine>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/attachments/attachments_install.h"
#include "app/reader/reader_install.h"
#include "app/shell/main_window.h"
#include "app/transfer/received_handlers.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::transfer {

namespace {

// Lives as long as the user-interface thread's main window.
std::unique_ptr<ReceivedTransferState>& installed() {
  static std::unique_ptr<ReceivedTransferState> slot;
  return slot;
}

}  // namespace

FolderChooser received_folder_chooser(attachments::SaveDialog dialog) {
  return [dialog = std::move(dialog)](const std::string& proposed,
                                      std::function<void(std::optional<FolderChoice>)> done) {
    if (const char* folder = std::getenv("KELV_ESSAI_ENREGISTRER_DANS"); folder != nullptr && *folder != '\0') {
      done(FolderChoice{std::filesystem::path(folder), std::nullopt});
      return;
    }
    if (!dialog) {
      done(std::nullopt);
      return;
    }
    // The save dialog names the file and so its folder; the files of a
    // package go into that folder under their own names.
    dialog(proposed, std::nullopt, [done = std::move(done)](attachments::SaveChoice choice) {
      if (choice.kind != attachments::SaveChoice::Kind::Chosen || choice.path.empty()) {
        done(std::nullopt);
        return;
      }
      const std::filesystem::path path(choice.path);
      done(FolderChoice{path.parent_path(), path.filename().string()});
    });
  };
}

void install_received_transfer(shell::MainWindow& window, shim::AppHandle handle) {
  auto* reader = reader::installed_reader();
  if (reader == nullptr) return;
  shell::MainWindow* w = &window;
  ReceivedEnvironment env;
  env.handle = std::move(handle);
  env.language = [w] { return w->language(); };
  // The save dialog is the one installed when the user saves.
  env.choose_folder = received_folder_chooser(
      [](const std::string& proposed, const std::optional<attachments::FileFilter>& filter,
         std::function<void(attachments::SaveChoice)> done) {
        auto dialog = attachments::installed_save_dialog();
        if (!dialog) {
          done(attachments::SaveChoice{});
          return;
        }
        dialog(proposed, filter, std::move(done));
      });
  auto& slot = installed();
  slot = std::make_unique<ReceivedTransferState>(window.globals().transfer(), window.globals().reader(), *reader,
                                            std::move(env));
  slot->transfer_callbacks_install();
  window.engine().addImageProvider(QLatin1String(kReceivedImageProvider), new ReceivedImageProvider(slot->images()));
  QObject::connect(&window, &QObject::destroyed, [] { installed().reset(); });
}

ReceivedTransferState* installed_received_transfer() { return installed().get(); }

}  // namespace kelv::app::transfer
