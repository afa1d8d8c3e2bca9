#include "app/attachments/attachments_install.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QQmlEngine>
#include <QQuickWindow>

#include <chrono>
#include <memory>

#include "app/attachments/attachment_handlers.h"
#include "app/attachments/pdf_viewer.h"
#include "app/reader/reader_handlers.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::attachments {

namespace {

// Lives as long as the user-interface thread's main window, which holds it.
struct Installed {
  std::shared_ptr<PortalSaveDialog> dialog;
  std::shared_ptr<PdfViewerHandlers> pdf;
  std::shared_ptr<AttachmentHandlers> attachments;
};

}  // namespace

InstalledAttachments install_attachments(shell::MainWindow& window, shim::AppHandle handle,
                                         reader::ReaderHandlers& reader) {
  sweep_leftover_copies(system_temp_root(), std::chrono::system_clock::now(), ::getpid());
  Installed slot;
  shell::MainWindow* w = &window;
  // Attachments, the PDF viewer and received transfers save through this
  // one dialog, titled with the window's "Save attachment" (the folder that
  // received transfers go into is asked under the desktop's own title).
  slot.dialog = std::make_shared<PortalSaveDialog>(QDBusConnection::sessionBus(),
                                                   [w] { return w->globals().reader().get_save_attachment_label(); });
  PdfViewerEnvironment pdf_env;
  pdf_env.scale = [w] {
    return w->window() != nullptr ? static_cast<float>(w->window()->effectiveDevicePixelRatio()) : 1.0F;
  };
  pdf_env.language = [w] { return w->language(); };
  pdf_env.save_dialog = slot.dialog->as_dialog();
  slot.pdf = std::make_shared<PdfViewerHandlers>(window.globals().pdf_viewer(), std::move(pdf_env));
  slot.pdf->install();
  window.engine().addImageProvider(QLatin1String(kPdfPageProvider), new PdfPageProvider(slot.pdf->images()));

  AttachmentEnvironment env;
  env.handle = std::move(handle);
  env.language = [w] { return w->language(); };
  env.save_dialog = slot.dialog->as_dialog();
  env.notify = [w](const ui::Notice& notice, int count) {
    w->globals().mail_list().set_toast_count(count);
    shell::show_toast(*w, notice);
  };
  env.pdf = slot.pdf.get();
  slot.attachments = std::make_shared<AttachmentHandlers>(window.globals().reader(), reader, std::move(env));
  slot.attachments->install();
  // A document of the message's attachments closes with the message, and
  // when another message opens in its place (a row, a key, a notice).
  reader.add_closed_hook([pdf = std::weak_ptr(slot.pdf)] {
    if (auto p = pdf.lock()) p->close_pdf_viewer();
  });
  reader.add_opened_hook([pdf = std::weak_ptr(slot.pdf)] {
    if (auto p = pdf.lock()) p->close_pdf_viewer();
  });
  InstalledAttachments made{slot.attachments, slot.pdf, slot.dialog};
  // The window holds them: they go with it, the handlers first.
  QObject::connect(&window, &QObject::destroyed, [held = std::move(slot)]() mutable {
    held.attachments.reset();
    held.pdf.reset();
    held.dialog.reset();
  });
  return made;
}

SaveDialog InstalledAttachments::save_dialog() const {
  auto dialog = portal.lock();
  return dialog ? dialog->as_dialog() : SaveDialog{};
}

FolderDialog InstalledAttachments::folder_dialog() const {
  auto dialog = portal.lock();
  return dialog ? dialog->as_folder_dialog() : FolderDialog{};
}

}  // namespace kelv::app::attachments
