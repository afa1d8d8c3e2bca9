// Puts the attachment strip, the digests and the PDF viewer into the main
// window: their handlers on the `Reader` and `PdfViewer` globals, the page
// pictures on the window's engine, the portal's save dialog, and the sweep
// of private copies left by earlier runs.
#pragma once

#include "app/attachments/file_saving.h"
#include "shim/app_handle.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::attachments {

class AttachmentHandlers;
class PdfViewerHandlers;

// After install_reader, whose handlers it extends.
void install_attachments(shell::MainWindow& window, shim::AppHandle handle);
AttachmentHandlers* installed_attachments();
PdfViewerHandlers* installed_pdf_viewer();
// The portal's save dialog for other features' files; empty before
// install_attachments.
SaveDialog installed_save_dialog();
// The portal's folder dialog; empty before install_attachments.
FolderDialog installed_folder_dialog();

}  // namespace kelv::app::attachments
