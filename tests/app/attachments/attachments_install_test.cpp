// The attachments and the PDF viewer as the program installs them on its
// main window: every callback of the `PdfViewer` global answered, the
// reader's attachment callbacks answered, the PDF viewer closed with the
// reader's message or when another opens, and the handlers gone with the window.
#include <gtest/gtest.h>

#include "app/attachments/attachments_install.h"
#include "app/reader/reader_handlers.h"
#include "app/reader/reader_install.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "core/state/app_state.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::app::attachments {
namespace {

TEST(AttachmentsInstall, ThePdfViewerAndTheAttachmentCallbacksAreAnswered) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = reader::install_reader(*window, handle);
  const auto installed = install_attachments(*window, handle, *reader_made.lock().get());
  ASSERT_NE(installed.attachments.lock(), nullptr);
  ASSERT_NE(installed.pdf_viewer.lock(), nullptr);

  const auto missing = window->globals().pdf_viewer().callbacks_without_handler();
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
  const auto reader_missing = window->globals().reader().callbacks_without_handler();
  for (const char* name : {"save_attachment", "open_attachment", "preview_attachment", "open_online_attachment",
                           "toggle_digest_section", "reply_to_digest_entry", "risky_open_answer", "retry_attachment"})
    EXPECT_FALSE(reader_missing.contains(QString::fromLatin1(name))) << name;

  // A document shown over the message closes when the reader lets the
  // message go.
  window->globals().pdf_viewer().set_pdf_viewer_open(true);
  reader_made.lock().get()->close();
  EXPECT_FALSE(window->globals().pdf_viewer().get_pdf_viewer_open());
  // So does one left open when another message opens in the reader.
  window->globals().pdf_viewer().set_pdf_viewer_open(true);
  reader::OpenRequest next;
  next.account_id = "acc-1";
  next.item.folder = "INBOX";
  next.item.uid = 7;
  next.item.seen = true;
  reader_made.lock().get()->open(next);
  EXPECT_FALSE(window->globals().pdf_viewer().get_pdf_viewer_open());

  window.reset();
  EXPECT_EQ(installed.attachments.lock(), nullptr);
  EXPECT_EQ(installed.pdf_viewer.lock(), nullptr);
}

}  // namespace
}  // namespace kelv::app::attachments
