// Reference pictures of the attachment strip with online attachments, of a
// digest, and of the PDF viewer with its pages and with its password prompt
// after a refused password, light and dark, in French, English and German,
// on the software renderer.
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/attachments/attachment_handlers.h"
#include "app/attachments/attachment_rows_model.h"
#include "app/attachments/pdf_viewer.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "reader/reader_fixture.h"
#include "support/temp_dir.h"
#include "support/ui/screenshot_compare.h"
#include "test_pdfs.h"

namespace {

using namespace kelv;
using test::reader::ShotCase;

// Each test opens a stored message or a document, waits until the view holds what is to be drawn,
// and compares a grab of the window with a reference picture. The two builders supply raw messages
// whose Subject is the title their test passes to open(), while the PDF tests call the viewer's
// handlers directly and open no message. The fixture puts the PDF and attachment handlers on top
// of the reader's and applies the theme and language of the current case. The attachment bodies
// are filler: 3000 base64 characters decode to 2250 bytes and 400 to 300.
std::string files_message() {
  return "From: Claire Martin <claire@example.org>\r\nTo: Me <me@example.org>\r\nSubject: Quarterly files\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <shots@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "Here are the files for Thursday. The large deck is on https://www.dropbox.com/s/k2j/deck-final.pptx\r\n"
         "and the photos on https://we.tl/t-9Xc2\r\n"
         "--b1\r\nContent-Type: application/pdf; name=\"Quarterly report 2026.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"Quarterly report 2026.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         + std::string(3000, 'A') + "\r\n"
         "--b1\r\nContent-Type: image/jpeg; name=\"site-visit.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"site-visit.jpg\"\r\n\r\n" + std::string(400, 'A') + "\r\n--b1--\r\n";
}

// The long rule ends the list's introduction and the shorter ones separate the two items. No topic
// list precedes them, so the items' own headers are the only source for their subjects and
// senders.
std::string digest_message() {
  return "From: list-request@example.org\r\nTo: me@example.org\r\nSubject: Gardening Digest, Vol 3\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <digest3@example.org>\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\n"
         "Send Gardening mailing list submissions to gardening@example.org\r\n\r\n"
         "----------------------------------------------------------------------\r\n\r\n"
         "Message: 1\r\nDate: Mon, 30 Nov 2026 10:00:00 +0000\r\nFrom: Ann Lee <ann@example.org>\r\n"
         "Subject: Tomatoes\r\nMessage-ID: <t1@example.org>\r\n\r\nMine are red already, and the basil loves the heat.\r\n\r\n"
         "------------------------------\r\n\r\n"
         "Message: 2\r\nDate: Mon, 30 Nov 2026 11:00:00 +0000\r\nFrom: Bob Stone <bob@example.org>\r\n"
         "Subject: Roses\r\nMessage-ID: <r2@example.org>\r\n\r\nPrune them in March, just above an outward bud.\r\n\r\n"
         "------------------------------\r\n\r\n"
         "End of Gardening Digest, Vol 3\r\n******************************\r\n";
}

class AttachmentScreens : public test::reader::ReaderFixture, public ::testing::WithParamInterface<ShotCase> {
 protected:
  // The base comes first because its globals and handlers are used below; the PDF handlers come
  // before the attachment handlers, which are given a pointer to them.
  void SetUp() override {
    ReaderFixture::SetUp();
    app::attachments::PdfViewerEnvironment pdf_env;
    // Read at the time of the call, so the language set at the end of SetUp still applies.
    pdf_env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    pdf_ = std::make_unique<app::attachments::PdfViewerHandlers>(fixture_.globals().pdf_viewer(), std::move(pdf_env));
    pdf_->install();
    // The engine takes ownership of the provider, hence the plain new.
    fixture_.engine().addImageProvider(QLatin1String(app::attachments::kPdfPageProvider),
                                       new app::attachments::PdfPageProvider(pdf_->images()));
    app::attachments::AttachmentEnvironment env;
    env.handle = handle_;
    // A borrowed pointer: pdf_ has to outlive attachments_.
    env.pdf = pdf_.get();
    attachments_ = std::make_unique<app::attachments::AttachmentHandlers>(fixture_.globals().reader(), *handlers_,
                                                                          std::move(env));
    attachments_->install();
    fixture_.globals().theme().set_dark(GetParam().dark);
    fixture_.globals().language().set_language(GetParam().language);
  }
  // Reverse of SetUp: the attachment handlers go before the PDF handlers they point to, and both
  // before the base takes down what they were built on.
  void TearDown() override {
    attachments_.reset();
    pdf_.reset();
    ReaderFixture::TearDown();
  }
  // The files the open message's card lists.
  int file_count() {
    // A null model counts as no files, so a caller that waits for a number simply polls again.
    const auto* model = app::attachments::AttachmentRowsModel::of(row(0).attachments);
    return model != nullptr ? model->count() : 0;
  }
  // For screen "pdf" and a case named c the picture is pdf_c.png; with the gallery variant v the
  // reference is pdf_c_v.png, while the saved shot keeps the shorter name.
  void expect_picture(const char* screen) {
    settle(300);
    const QImage shot = window_->grabWindow();
    const QString file = QStringLiteral("%1_%2").arg(QLatin1String(screen), QLatin1String(GetParam().name));
    // Saved before the comparison, so a differing picture can still be looked at. The directory
    // must exist, as QImage::save creates none.
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/") + file + QStringLiteral(".png"));
    const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
    const QString reference = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                              QStringLiteral("/app/attachments/") + file +
                              (variant.isEmpty() ? QString() : QStringLiteral("_") + variant) + QStringLiteral(".png");
    const auto result = test::ui::compare_with_reference(shot, reference, 16, 0.005);
    EXPECT_TRUE(result.same) << result.detail.toStdString();
  }

  // Declared before attachments_, so destruction in reverse order also keeps the pointer valid.
  std::unique_ptr<app::attachments::PdfViewerHandlers> pdf_;
  std::unique_ptr<app::attachments::AttachmentHandlers> attachments_;
};

TEST_P(AttachmentScreens, FilesAndOnlineAttachments) {
  open(store(files_message()), "Quarterly files");
  // Two files, the PDF and the photo; the links in the text are not among them. The list item is
  // awaited too, since a filled model does not prove that the view has built it.
  ASSERT_TRUE(wait_for([&] { return file_count() == 2 && find_named(QStringLiteral("attachment_list")); }));
  expect_picture("files");
}

TEST_P(AttachmentScreens, Digest) {
  open(store(digest_message()), "Gardening Digest, Vol 3");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_view")) != nullptr; }));
  expect_picture("digest");
}

TEST_P(AttachmentScreens, PdfViewer) {
  pdf_->open_document(test::attachments::make_pdf(3), "Quarterly report 2026.pdf");
  // The page total alone does not show that a page has been drawn, so the first page's rendered
  // flag is awaited next.
  ASSERT_TRUE(wait_for([&] { return fixture_.globals().pdf_viewer().get_pdf_page_total() == 3; }));
  ASSERT_TRUE(wait_for([&] {
    auto* m = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(fixture_.globals().pdf_viewer().get_pdf_pages());
    return m && m->count() > 0 && m->get(0).value<app::ui::PdfPage>().rendered;
  }));
  expect_picture("pdf");
}

TEST_P(AttachmentScreens, PdfPasswordRefused) {
  std::ifstream in(test::test_data("pdfview/a4_encrypted.pdf"), std::ios::binary);
  // A stream iterator does not convert to a byte, so the braces choose the range constructor, with
  // {} as the end of the stream.
  std::vector<std::uint8_t> locked{std::istreambuf_iterator<char>(in), {}};
  auto& viewer = fixture_.globals().pdf_viewer();
  pdf_->open_document(std::move(locked), "Bank statement.pdf");
  // The viewer must have asked before an answer is submitted; the state then moves from Required
  // to Wrong, which tells the refusal from the first prompt.
  ASSERT_TRUE(wait_for([&] { return viewer.get_pdf_error_kind() == app::ui::PdfPasswordState::Required; }));
  viewer.invoke_pdf_submit_password(QStringLiteral("wrong"));
  ASSERT_TRUE(wait_for([&] { return viewer.get_pdf_error_kind() == app::ui::PdfPasswordState::Wrong && find_named(QStringLiteral("pdf_password_error")); }));
  expect_picture("pdf_password");
}

// Every test above runs once per case, so a new case needs four more reference pictures, one for
// each screen.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, AttachmentScreens, test::reader::shot_cases(), test::reader::shot_name);

}  // namespace
