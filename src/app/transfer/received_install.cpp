/*
 * Wires received packages into the main window. install_received_transfer builds the environment,
 * creates the state from it, installs the state's callbacks and gives the window's engine a
 * provider reading the state's pictures. The window's destroyed signal holds the strong reference,
 * so the caller gets only a weak one.
 */
#include "app/transfer/received_install.h"

#include <QQmlEngine>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/reader/reader_handlers.h"
#include "app/shell/main_window.h"
#include "app/transfer/received_handlers.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::transfer {

FolderChooser received_folder_chooser(attachments::FolderDialog dialog) {
  return [dialog = std::move(dialog)](std::function<void(std::optional<FolderChoice>)> done) {
    // Read at each call, not once at installation. An empty value counts as unset, and here `done`
    // runs before the call returns.
    if (const char* folder = std::getenv("KELV_ESSAI_ENREGISTRER_DANS"); folder != nullptr && *folder != '\0') {
      done(FolderChoice{std::filesystem::path(folder)});
      return;
    }
    if (!dialog) {
      done(std::nullopt);
      return;
    }
    dialog([done = std::move(done)](attachments::SaveChoice choice) {
      // Only a Chosen answer that also carries a path counts; anything else reaches the caller as
      // no folder.
      if (choice.kind != attachments::SaveChoice::Kind::Chosen || choice.path.empty()) {
        done(std::nullopt);
        return;
      }
      done(FolderChoice{std::filesystem::path(choice.path)});
    });
  };
}

std::weak_ptr<ReceivedTransferState> install_received_transfer(shell::MainWindow& window, shim::AppHandle handle,
                                                               reader::ReaderHandlers& reader,
                                                               attachments::InstalledAttachments attachments) {
  shell::MainWindow* w = &window;
  ReceivedEnvironment env;
  env.handle = std::move(handle);
  env.language = [w] { return w->language(); };
  // The desktop's folder dialog, the one installed when the user saves.
  env.choose_folder = received_folder_chooser([source = std::move(attachments)](
                                                  std::function<void(attachments::SaveChoice)> done) {
    // Asked for again at each save, so the dialog used is the one `source` gives at that moment.
    auto dialog = source.folder_dialog();
    if (!dialog) {
      done(attachments::SaveChoice{});
      return;
    }
    dialog(std::move(done));
  });
  auto state = std::make_shared<ReceivedTransferState>(window.globals().transfer(), window.globals().reader(), reader,
                                                       std::move(env));
  state->transfer_callbacks_install();
  // The engine takes ownership of the provider, which shares the picture store with the state.
  window.engine().addImageProvider(QLatin1String(kReceivedImageProvider), new ReceivedImageProvider(state->images()));
  // Lives as long as the user-interface thread's main window, which holds it.
  QObject::connect(&window, &QObject::destroyed, [held = state]() mutable { held.reset(); });
  return state;
}

}  // namespace kelv::app::transfer
