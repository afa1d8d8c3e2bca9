// Puts the attachment strip, the digests and the PDF viewer into the main
// window: their handlers on the `Reader` and `PdfViewer` globals, the page
// pictures on the window's engine, the portal's save dialog, and the sweep
// of private copies left by earlier runs.
#pragma once

#include <memory>

#include "app/attachments/file_saving.h"
#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::reader {
class ReaderHandlers;
}

namespace kelv::app::attachments {

class AttachmentHandlers;
class PdfViewerHandlers;

// What install_attachments made; all of it goes with the window. Empty
// (default) when nothing was installed.
struct InstalledAttachments {
  std::weak_ptr<AttachmentHandlers> attachments;
  std::weak_ptr<PdfViewerHandlers> pdf_viewer;
  std::weak_ptr<PortalSaveDialog> portal;
  // The portal's save dialog for other features' files; empty without it.
  SaveDialog save_dialog() const;
  // The portal's folder dialog; empty without it.
  FolderDialog folder_dialog() const;
};

// On the reader's handlers, which it extends.
InstalledAttachments install_attachments(shell::MainWindow& window, shim::AppHandle handle,
                                         reader::ReaderHandlers& reader);

}  // namespace kelv::app::attachments
